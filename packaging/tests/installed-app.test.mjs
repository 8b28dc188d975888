// The installed shell, started as the menu would start it: it shows the
// sign-in screen, registers the pellam link scheme for the user with its
// installed path, and its window carries the class the menu entry names.
// Run under Xvfb by scripts/test-all.d/50-package.sh, with an API server on the
// origin compiled into the shell:
//   PELLAM_INSTALLED_ROOT=/ node --test packaging/tests/installed-app.test.mjs
// PELLAM_INSTALLED_ROOT is where the package was unpacked ("/" once installed).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { App, displayWindows, privateEnvironment, startDriver, waitFor } from "../../e2e/lib/harness.mjs";

// selenium-webdriver is installed for the journeys, beside the harness.
const { Builder } = createRequire(new URL("../../e2e/package.json", import.meta.url))("selenium-webdriver");

const root = process.env.PELLAM_INSTALLED_ROOT ?? "/";
const binary = path.join(root, "usr/bin/pellam");
const menuEntry = readFileSync(path.join(root, "usr/share/applications/pellam.desktop"), "utf8");

function entryValue(text, key) {
  return text.match(new RegExp(`^${key}=(.*)$`, "m"))?.[1];
}

async function launchInstalled(t) {
  const stops = [];
  t.after(async () => {
    while (stops.length) await stops.pop()().catch(() => {});
  });
  const own = await privateEnvironment();
  stops.push(() => own.stop());
  const driverProc = await startDriver(own.env);
  stops.push(() => driverProc.stop());
  const driver = await new Builder()
    .usingServer(driverProc.url)
    .withCapabilities({ browserName: "pellam", "webkitgtk:browserOptions": { binary, args: [] } })
    .build();
  stops.push(() => driver.quit());
  return new App(driver, driverProc, null, async () => {}, own.env);
}

test("the installed pellam opens on the sign-in screen and registers its link scheme", async (t) => {
  const app = await launchInstalled(t);
  await app.open("/");
  // Without a session the start page hands over to sign-in.
  await waitFor(async () => (await app.run(() => location.pathname)) === "/login", {
    timeout: 20000,
    message: "the sign-in address",
  });
  await app.findByRole("heading", "Welcome back to Pellam", { timeout: 20000 });
  await app.findByRole("button", "Sign in");
  await app.screenshot("installed-sign-in");

  const handler = readFileSync(path.join(app.env.XDG_DATA_HOME, "applications", "pellam-handler.desktop"), "utf8");
  assert.equal(entryValue(handler, "Exec"), `"${binary}" %u`);
  assert.equal(entryValue(handler, "MimeType"), "x-scheme-handler/pellam");
  const defaults = readFileSync(path.join(app.env.XDG_CONFIG_HOME, "mimeapps.list"), "utf8");
  assert.match(defaults, /^x-scheme-handler\/pellam=pellam-handler\.desktop;?$/m);

  // The desktop groups the window under the menu entry by its WM_CLASS.
  const [window] = (await displayWindows()).filter((w) => w.title === "Pellam");
  assert.ok(window, "the Pellam window is on the display");
  const { stdout } = await promisify(execFile)("xprop", ["-id", window.id, "WM_CLASS"]);
  const wmClass = stdout.match(/= "([^"]*)", "([^"]*)"/);
  assert.ok(wmClass, stdout);
  assert.equal(wmClass[2], entryValue(menuEntry, "StartupWMClass"));
});
