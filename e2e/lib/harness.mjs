// Shared harness for the end-to-end journeys: starts WebKitWebDriver, opens a
// WebDriver session on the real pellam binary (automation mode), optionally
// starts the local API server with fresh demo data, and offers helpers to wait
// on conditions, find elements by role and accessible name, run scripts and
// take screenshots. Every launch gets its own session bus and its own
// temporary data, configuration and home directories, so launches never meet
// each other (or the desktop of whoever runs the tests) and nothing of the
// real user's files is touched; `app.spawnSecondLaunch(args)` starts another
// copy of pellam in the same environment.
//
//   import { test } from "node:test";
//   import { launchApp } from "./lib/harness.mjs";
//   test("opens", async (t) => {
//     const app = await launchApp(t, { server: true });
//     await app.open("/");
//     await app.findByRole("button", "Sign in");
//   });
//
// The build directory comes from PELLAM_BUILD_DIR (default: ../build).
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
export const artifactsDir = path.join(repoRoot, "e2e", "artifacts");
export const appOrigin = "app://localhost";

export function buildDir() {
  return path.resolve(repoRoot, process.env.PELLAM_BUILD_DIR ?? "build");
}

export function pellamBinary() {
  return path.join(buildDir(), "desktop", "src", "pellam");
}

export function serverBinary() {
  return path.join(buildDir(), "server", "pellam-server");
}

/** The API base URL compiled into this build (from its CMakeCache.txt). */
export function apiBaseUrl() {
  const cache = readFileSync(path.join(buildDir(), "CMakeCache.txt"), "utf8");
  const match = cache.match(/^PELLAM_API_BASE_URL:[A-Z]+=(.*)$/m);
  return (match ? match[1].trim() : "http://127.0.0.1:8787").replace(/\/$/, "");
}

/** Polls `condition` until it returns a truthy value, at most `timeout` ms. */
export async function waitFor(condition, { timeout = 10000, interval = 50, message } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await condition();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const why = message ?? "condition";
      throw new Error(`Timed out after ${timeout} ms waiting for ${why}` + (lastError ? `: ${lastError.message}` : ""));
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/** A TCP port that was free a moment ago on 127.0.0.1. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** True once something accepts connections on host:port. */
export function portAccepts(port, host = "127.0.0.1") {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

function startProcess(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
  let output = "";
  const keep = (chunk) => {
    output = (output + chunk.toString()).slice(-20000);
  };
  child.stdout.on("data", keep);
  child.stderr.on("data", keep);
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    output: () => output,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

/** Starts WebKitWebDriver on a free port; the program it launches runs in automation mode. */
export async function startDriver(extraEnv = {}) {
  const port = await freePort();
  const env = { ...process.env, PELLAM_AUTOMATION: "1", NO_AT_BRIDGE: "1", ...extraEnv };
  const proc = startProcess("WebKitWebDriver", [`--port=${port}`], { env });
  await waitFor(() => portAccepts(port), { timeout: 10000, message: "WebKitWebDriver to listen" });
  return { port, url: `http://127.0.0.1:${port}`, ...proc };
}

/**
 * Starts a private session bus (dbus-daemon) and returns its address; stop()
 * ends it.
 */
export async function startSessionBus() {
  const proc = startProcess("dbus-daemon", ["--session", "--nofork", "--print-address=1"]);
  const address = await waitFor(
    () => {
      if (proc.child.exitCode !== null) throw new Error(`dbus-daemon exited: ${proc.output()}`);
      return proc.output().match(/^(unix:\S+)\n/m)?.[1];
    },
    { timeout: 10000, message: "dbus-daemon to print its address" },
  );
  return { address, ...proc };
}

/**
 * A private environment for one launch: its own session bus and temporary
 * XDG data, configuration and cache directories and home. stop() ends the bus
 * and removes the directories.
 */
export async function privateEnvironment() {
  const root = mkdtempSync(path.join(os.tmpdir(), "pellam-e2e-env-"));
  const dirs = {
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    HOME: path.join(root, "home"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  let bus;
  try {
    bus = await startSessionBus();
  } catch (error) {
    rmSync(root, { recursive: true, force: true });
    throw error;
  }
  return {
    env: { ...dirs, DBUS_SESSION_BUS_ADDRESS: bus.address },
    async stop() {
      await bus.stop();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/**
 * Starts the local API server on the port of the compiled-in base URL with a
 * fresh temporary database seeded with the demo data. Returns null when this
 * build has no server.
 */
export async function startServer() {
  const binary = serverBinary();
  if (!existsSync(binary)) return null;
  const base = new URL(apiBaseUrl());
  if (base.protocol !== "http:") throw new Error(`cannot serve ${base.origin} locally`);
  const port = Number(base.port || 80);
  if (await portAccepts(port)) throw new Error(`port ${port} of ${base.origin} is already in use`);
  const dir = mkdtempSync(path.join(os.tmpdir(), "pellam-e2e-db-"));
  const proc = startProcess(binary, [
    "--listen", "127.0.0.1", "--port", String(port), "--db", path.join(dir, "pellam.db"), "--seed", "demo",
  ]);
  try {
    await waitFor(async () => {
      if (proc.child.exitCode !== null) throw new Error(`server exited: ${proc.output()}`);
      return portAccepts(port);
    }, { timeout: 30000, message: "pellam-server to listen" });
  } catch (error) {
    await proc.stop();
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
  return {
    port,
    origin: base.origin,
    ...proc,
    async stop() {
      await proc.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Top-level windows on $DISPLAY that are shown, as the X server sees them:
 * [{ id, title, width, height }] (needs xwininfo from x11-utils).
 */
export async function displayWindows() {
  const proc = startProcess("xwininfo", ["-root", "-children"]);
  const { code } = await proc.exited;
  if (code !== 0) throw new Error(`xwininfo failed: ${proc.output()}`);
  const windows = [];
  for (const line of proc.output().split("\n")) {
    const m = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)[+-]/);
    if (m) windows.push({ id: m[1], title: m[2], width: Number(m[3]), height: Number(m[4]) });
  }
  const shown = [];
  for (const w of windows) {
    const info = startProcess("xwininfo", ["-id", w.id]);
    if ((await info.exited).code === 0 && /Map State: IsViewable/.test(info.output())) shown.push(w);
  }
  return shown;
}

/** The desktop theme of a launch in this colour scheme ("light" or "dark"). */
export function themeEnvironment(colorScheme) {
  if (colorScheme !== "light" && colorScheme !== "dark") throw new Error(`unknown colour scheme ${colorScheme}`);
  return { GTK_THEME: colorScheme === "dark" ? "Adwaita:dark" : "Adwaita" };
}

const findByRoleScript = `
const [role, name] = arguments;
const implicit = (el) => {
  const tag = el.tagName.toLowerCase();
  const type = (el.getAttribute("type") || "text").toLowerCase();
  if (tag === "button" || (tag === "input" && ["button", "submit", "reset"].includes(type))) return "button";
  if (tag === "a" && el.hasAttribute("href")) return "link";
  if (/^h[1-6]$/.test(tag)) return "heading";
  if (tag === "input" && type === "checkbox") return "checkbox";
  if (tag === "input" && type === "radio") return "radio";
  if (tag === "input" && type === "search") return "searchbox";
  if ((tag === "input" && ["text", "email", "password", "tel", "url", "number"].includes(type)) || tag === "textarea") return "textbox";
  if (tag === "select") return "combobox";
  const map = { main: "main", nav: "navigation", dialog: "dialog", ul: "list", ol: "list", li: "listitem", table: "table", form: "form", img: "img", aside: "complementary", header: "banner", footer: "contentinfo" };
  return map[tag] || null;
};
const textOf = (id) => { const el = document.getElementById(id); return el ? el.textContent.trim() : ""; };
const nameOf = (el) => {
  const labelled = el.getAttribute("aria-labelledby");
  if (labelled) return labelled.split(/\\s+/).map(textOf).join(" ").trim();
  const label = el.getAttribute("aria-label");
  if (label) return label.trim();
  if (el.id) { const forLabel = document.querySelector('label[for="' + CSS.escape(el.id) + '"]'); if (forLabel) return forLabel.textContent.trim(); }
  const wrapping = el.closest("label");
  if (wrapping && wrapping !== el) return wrapping.textContent.trim();
  if (el.tagName === "IMG") return (el.getAttribute("alt") || "").trim();
  if (el.tagName === "INPUT" || el.tagName === "TEXTAREA") return (el.getAttribute("placeholder") || el.getAttribute("title") || "").trim();
  return (el.textContent || el.getAttribute("title") || "").replace(/\\s+/g, " ").trim();
};
const visible = (el) => !el.closest("[hidden],[aria-hidden=true]") && el.getClientRects().length > 0;
for (const el of document.querySelectorAll("*")) {
  const r = el.getAttribute("role") || implicit(el);
  if (r !== role || !visible(el)) continue;
  const n = nameOf(el);
  if (name === null || n === name) return el;
}
return null;`;

/**
 * Launches the app under WebDriver. Everything started is stopped when the
 * test `t` ends (pass null and call stop() yourself).
 * options.server: also start the API server with demo data (skipped when the
 * build has none). options.env: extra environment for the app, over the
 * launch's private one (e.g. HOME). options.colorScheme: "dark" launches
 * with the desktop's dark GTK theme, which the shell passes on to the page as
 * prefers-color-scheme: dark; "light" (default) keeps the light one.
 */
export async function launchApp(t, { server = false, env = {}, colorScheme = "light" } = {}) {
  const stops = [];
  const stopAll = async () => {
    while (stops.length) await stops.pop()().catch(() => {});
  };
  t?.after(stopAll);
  try {
    const api = server ? await startServer() : null;
    if (api) stops.push(() => api.stop());
    const own = await privateEnvironment();
    stops.push(() => own.stop());
    const appEnv = { ...own.env, ...themeEnvironment(colorScheme), ...env };
    const driverProc = await startDriver(appEnv);
    stops.push(() => driverProc.stop());
    const driver = await new Builder()
      .usingServer(driverProc.url)
      .withCapabilities({
        browserName: "pellam",
        "webkitgtk:browserOptions": { binary: pellamBinary(), args: [] },
      })
      .build();
    stops.push(() => driver.quit());
    return new App(driver, driverProc, api, stopAll, appEnv);
  } catch (error) {
    await stopAll();
    throw error;
  }
}

export class App {
  constructor(driver, driverProcess, server, stop, env) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.server = server;
    this.stop = stop;
    /** The launch's private environment (bus address, XDG directories, HOME). */
    this.env = env;
  }

  /**
   * Starts pellam again with `args`, as the desktop would, in this launch's
   * environment (same session bus and directories) and waits for it to end:
   * { code, signal, output }. A copy still running after `timeout` ms is
   * killed and reported as an error.
   */
  async spawnSecondLaunch(args = [], { timeout = 20000 } = {}) {
    const env = { ...process.env, ...this.env };
    delete env.PELLAM_AUTOMATION;
    const proc = startProcess(pellamBinary(), args, { env });
    const timer = setTimeout(() => proc.child.kill("SIGKILL"), timeout);
    const { code, signal } = await proc.exited;
    clearTimeout(timer);
    if (signal === "SIGKILL") throw new Error(`the second launch still ran after ${timeout} ms: ${proc.output()}`);
    return { code, signal, output: proc.output() };
  }

  /** Navigates to an application path ("/dashboard") and waits for the document to load. */
  async open(appPath = "/") {
    await this.driver.get(appOrigin + appPath);
    await this.waitForLoad();
  }

  async waitForLoad(timeout = 10000) {
    await waitFor(async () => (await this.run(() => document.readyState)) === "complete", {
      timeout,
      message: "the document to load",
    });
  }

  /** Runs `fn` (or a script text) in the page and returns its result. */
  run(fn, ...args) {
    const body = typeof fn === "function" ? `return (${fn}).apply(null, arguments);` : fn;
    return this.driver.executeScript(body, ...args);
  }

  /** Runs an async function in the page and returns what its promise resolves to. */
  runAsync(fn, ...args) {
    const body = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message || error) }));`;
    return this.driver.executeAsyncScript(body, ...args);
  }

  /** Calls a shell command through the page's channel: {ok, value} or {ok: false, error}. */
  invoke(command, args = {}) {
    return this.runAsync((c, a) => window.__PELLAM_IPC__.invoke(c, a), command, args);
  }

  /** Waits for the element with this ARIA role and accessible name (null: any name). */
  findByRole(role, name = null, { timeout = 10000 } = {}) {
    return waitFor(() => this.driver.executeScript(findByRoleScript, role, name), {
      timeout,
      message: `role=${role} name=${JSON.stringify(name)}`,
    });
  }

  findByCss(selector, { timeout = 10000 } = {}) {
    return waitFor(async () => (await this.driver.findElements({ css: selector }))[0], {
      timeout,
      message: `css ${selector}`,
    });
  }

  /**
   * Saves a PNG of the screen (the real window as the display shows it) to
   * e2e/artifacts/<name>.png and returns its path. Taken with ImageMagick on
   * $DISPLAY: WebDriver's own screenshot never answers while the shell runs
   * with WEBKIT_DISABLE_DMABUF_RENDERER=1, which it sets by default.
   */
  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = path.join(artifactsDir, `${name.replace(/[^\w.-]+/g, "-")}.png`);
    const proc = startProcess("import", ["-window", "root", file]);
    const { code } = await proc.exited;
    if (code !== 0) throw new Error(`screenshot failed: ${proc.output()}`);
    return file;
  }
}

/**
 * Puts a journey's screenshot in place of the README's picture in docs/, only
 * when PELLAM_DOCS_SCREENSHOTS=1 (to refresh the pictures on purpose): a test
 * run leaves the source tree as it found it. `crop` keeps the window's
 * 1280 x 800 from the top of the display.
 */
export function docsScreenshot(shot, name, { crop = false } = {}) {
  if (process.env.PELLAM_DOCS_SCREENSHOTS !== "1") return;
  const target = path.join(repoRoot, "docs", name);
  if (crop) execFileSync("convert", [shot, "-crop", "1280x800+0+0", "+repage", target]);
  else copyFileSync(shot, target);
}
