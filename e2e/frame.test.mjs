// The page frame in the real shell against the local demo server: the way in
// through sign-in, the workspace with its counts, the navigation search, the
// office switch, unknown addresses, the sign-in deep link and signing out.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { auditPage } from "./lib/audit.mjs";
import { displayWindows, launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const DEMO_EMAIL = "demo@pellam.test";
const DEMO_PASSWORD = process.env.PELLAM_DEMO_PASSWORD ?? "pellam-demo";
const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

const pathOf = (app) => app.run(() => location.pathname);

async function waitForPath(app, pathname, timeout = 15000) {
  await waitFor(async () => (await pathOf(app)) === pathname, { timeout, message: `the window at ${pathname}` });
}

/** Text of the page's body, white space collapsed. */
const bodyText = (app) => app.run(() => document.body.innerText.replace(/\s+/g, " "));

async function waitForText(app, text, timeout = 15000) {
  await waitFor(async () => (await bodyText(app)).includes(text), { timeout, message: JSON.stringify(text) });
}

async function submitSignIn(app, password) {
  const email = await app.findByRole("textbox", "Email");
  await email.clear();
  await email.sendKeys(DEMO_EMAIL);
  const field = await app.findByCss('input[name="password"]');
  await field.clear();
  await field.sendKeys(password);
  await (await app.findByRole("button", "Sign in")).click();
}

/** Labels of the navigation items shown in the "Office" landmark. */
const navLabels = (app) =>
  app.run(() =>
    [...document.querySelectorAll('nav[aria-label="Office"] [data-nav-id]')].map((b) =>
      b.querySelector(".nav-label").textContent.trim(),
    ),
  );

const activeOffice = (app) =>
  app.run(() => document.querySelector(".office-button .office-name")?.textContent.trim() ?? null);

async function chooseOffice(app, name) {
  await (await app.findByCss(".office-button")).click();
  const item = await waitFor(
    () =>
      app.run(
        (office) =>
          [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find(
            (el) => el.querySelector(".menu-item-label")?.textContent.trim() === office,
          ) ?? null,
        name,
      ),
    { message: `the menu item ${name}` },
  );
  await item.click();
  await waitFor(async () => (await activeOffice(app)) === name, { message: `office ${name}` });
}

test("the way in: /login, a wrong password, then the workspace with its counts", { skip }, async (t) => {
  const app = await launchApp(t, { server: true });
  await app.open("/");
  await waitForPath(app, "/login");
  await app.findByRole("heading", "Welcome back to Pellam");
  assert.equal(await app.run(() => document.title), "Sign in — Pellam CRM");
  await auditPage(app, "sign-in");

  await submitSignIn(app, "not-the-password");
  await waitForText(app, "That email and password don't match. Check for typos and try again.");
  await app.screenshot("frame-sign-in-error");
  await auditPage(app, "sign-in with an error");

  await submitSignIn(app, DEMO_PASSWORD);
  await waitFor(async () => (await pathOf(app)).startsWith("/dashboard"), { timeout: 15000, message: "the workspace" });
  await app.findByRole("navigation", "Office");
  // The counts arrive beside the queue ("All open 12" as the item's name).
  await waitFor(
    async () =>
      app.run(() => {
        const button = document.querySelector('[data-nav-id="all_open"]');
        return /^\d+$/.test(button?.querySelector(".nav-count")?.textContent ?? "");
      }),
    { timeout: 15000, message: "the view counts" },
  );
  await waitForText(app, "Open files");
  await auditPage(app, "workspace home");
  await app.screenshot("frame-workspace");
});

test("the workspace: navigation search, office switch and back, reload keeps the office", { skip }, async (t) => {
  const app = await launchApp(t, { server: true });
  await app.open("/login");
  await submitSignIn(app, DEMO_PASSWORD);
  await app.findByRole("navigation", "Office");

  // The workspace hands over to its queue screen, which may take the focus as
  // it mounts: type until the navigation search holds the text.
  const search = await app.findByCss("[data-sidebar-search]");
  await waitFor(
    async () => {
      const value = await app.run(() => document.querySelector("[data-sidebar-search]").value);
      if (value === "tags") return true;
      await search.click();
      await search.sendKeys(Key.BACK_SPACE.repeat(value.length) + "tags");
      return false;
    },
    { timeout: 15000, interval: 500, message: "the navigation search to hold the text" },
  );
  await waitFor(async () => JSON.stringify(await navLabels(app)) === JSON.stringify(["Labels"]), {
    message: "only Labels",
  });
  assert.equal(await app.run(() => document.body.innerText.includes("Queue snapshot")), false);
  // Typed away like a person would, so the field's input events fire.
  await search.sendKeys(Key.BACK_SPACE.repeat(4));
  await waitForText(app, "Queue snapshot");

  const first = await activeOffice(app);
  const offices = await app.run(() => {
    document.querySelector(".office-button").click();
    const names = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((i) => i.textContent);
    document.querySelector(".office-button").click();
    return names;
  });
  assert.ok(offices.length >= 2, `two demo offices, got ${offices}`);
  assert.ok(!offices.some((name) => /admin/i.test(name) && !/riding/i.test(name)), "no platform organisation offered");
  const second = offices.map((o) => o.replace(/^[A-Z]{2}/, "")).find((name) => name !== first);
  await chooseOffice(app, second);
  const secondId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));

  await app.driver.navigate().refresh();
  await app.waitForLoad();
  await app.findByRole("navigation", "Office");
  assert.equal(await activeOffice(app), second);
  assert.equal(await app.run(() => sessionStorage.getItem("crm-active-org-id")), secondId);

  await chooseOffice(app, first);
});

test("a made-up address shows This page isn't available", { skip }, async (t) => {
  const app = await launchApp(t, { server: true });
  await app.open("/login");
  await submitSignIn(app, DEMO_PASSWORD);
  await app.findByRole("navigation", "Office");
  await app.open("/dashboard/no-such-screen/here");
  await waitForText(app, "This page isn't available");
  await waitForText(app, "The requested page could not be found.");
});

test("Log out ends on /login, and a reload stays there", { skip }, async (t) => {
  const app = await launchApp(t, { server: true });
  await app.open("/login");
  await submitSignIn(app, DEMO_PASSWORD);
  await app.findByRole("navigation", "Office");
  await (await app.findByCss(".account-button")).click();
  await (await app.findByRole("menuitem", "Log out")).click();
  await waitForPath(app, "/login");
  await app.findByRole("heading", "Welcome back to Pellam");
  assert.equal(await app.run(() => sessionStorage.getItem("crm-active-org-id")), null);
  await app.driver.navigate().refresh();
  await app.waitForLoad();
  await app.findByRole("heading", "Welcome back to Pellam");
  await waitForPath(app, "/login");
});

test("a pellam://sign-in link from a second launch takes the window to /login", { skip }, async (t) => {
  const app = await launchApp(t, { server: true });
  // The password reset screen is where a person waits for the link.
  await app.open("/forgot-password");
  await app.findByRole("heading", "Forgot password");
  await auditPage(app, "forgot password");

  // The running copy registered the scheme with the desktop as it started.
  const entry = readFileSync(path.join(app.env.XDG_DATA_HOME, "applications", "pellam-handler.desktop"), "utf8");
  assert.match(entry, /^Exec="[^"]*\/pellam" %u$/m);
  assert.match(entry, /^MimeType=x-scheme-handler\/pellam$/m);
  const defaults = readFileSync(path.join(app.env.XDG_CONFIG_HOME, "mimeapps.list"), "utf8");
  assert.match(defaults, /^x-scheme-handler\/pellam=pellam-handler\.desktop;?$/m);

  const second = await app.spawnSecondLaunch(["pellam://sign-in"]);
  assert.equal(second.code, 0, second.output);
  await waitForPath(app, "/login");
  await app.findByRole("heading", "Welcome back to Pellam");
});

test("a second launch without arguments ends and leaves the one window where it was", { skip }, async (t) => {
  const app = await launchApp(t, { server: true });
  await app.open("/forgot-password");
  await app.findByRole("heading", "Forgot password");

  const second = await app.spawnSecondLaunch([]);
  assert.equal(second.code, 0, second.output);
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  assert.equal((await displayWindows()).filter((w) => w.title === "Pellam").length, 1);
  assert.equal(await pathOf(app), "/forgot-password");
  await app.findByRole("heading", "Forgot password");
});
