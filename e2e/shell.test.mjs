// First journeys in the real shell: the window, the asset protocol, the
// content security policy and the command channel.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { apiBaseUrl, displayWindows, freePort, launchApp, waitFor } from "./lib/harness.mjs";

/**
 * A loopback HTTP server that records every request it receives and every
 * TCP connection opened to it (a preconnect opens one and sends nothing).
 */
async function recordingServer(port) {
  const requests = [];
  const connections = [];
  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, url: req.url, origin: req.headers.origin });
    res.writeHead(200, { "content-type": "application/json", "x-probe": "yes" });
    res.end(JSON.stringify({ probe: true, path: req.url }));
  });
  server.on("connection", (socket) => connections.push(socket.remotePort));
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const close = () =>
    new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    });
  return { port, requests, connections, close };
}

/**
 * Resolves true as soon as `condition` holds, false once `bound` ms passed
 * without it: for faults that show as something happening (a connection
 * arriving) where nothing in the page marks the moment it would have.
 */
function happensWithin(condition, bound) {
  return waitFor(condition, { timeout: bound, interval: 20 }).then(
    () => true,
    () => false,
  );
}

test("the window opens on the bundle at 1280 x 800 titled Pellam", async (t) => {
  const app = await launchApp(t);
  await app.open("/");
  assert.equal(await app.driver.getCurrentUrl(), "app://localhost/");
  // The window's own title is the product name, whatever the page calls itself.
  const windows = await displayWindows();
  assert.deepEqual(
    windows.filter((w) => w.title === "Pellam").map((w) => [w.width, w.height]),
    [[1280, 800]],
    JSON.stringify(windows),
  );
  const rect = await app.driver.manage().window().getRect();
  assert.deepEqual([rect.width, rect.height], [1280, 800]);
  // The page booted from the bundle and has the shell's primitives.
  assert.equal(await app.run(() => typeof window.__PELLAM_IPC__?.invoke), "function");
  await app.findByCss("#root > *");
  await app.screenshot("window-opens");
});

test("a reload at a deep address serves the single page again", async (t) => {
  const app = await launchApp(t);
  await app.open("/dashboard/cases/3f1e2d4c");
  await app.driver.navigate().refresh();
  await app.waitForLoad();
  assert.equal(await app.driver.getCurrentUrl(), "app://localhost/dashboard/cases/3f1e2d4c");
  const page = await app.run(() => ({
    root: !!document.getElementById("root"),
    entry: [...document.scripts].some((s) => /\/assets\/index-[\w-]+\.js$/.test(s.src)),
    ipc: typeof window.__PELLAM_IPC__,
  }));
  assert.deepEqual(page, { root: true, entry: true, ipc: "object" });

  // A missing static file is a not-found, not the page in disguise.
  const missing = await app.runAsync(
    () =>
      new Promise((resolve) => {
        const s = document.createElement("link");
        s.rel = "stylesheet";
        s.href = "/assets/missing-00000000.css";
        s.onload = () => resolve("loaded");
        s.onerror = () => resolve("error");
        document.head.append(s);
      }),
  );
  assert.deepEqual(missing, { ok: true, value: "error" });
});

test("page fetch() is blocked while the command channel reaches the API origin", async (t) => {
  const base = new URL(apiBaseUrl());
  const api = await recordingServer(Number(base.port || 80)).catch((error) => {
    throw new Error(`cannot listen on the compiled API origin ${base.origin}: ${error.message}`);
  });
  t.after(() => api.close());
  const other = await recordingServer(await freePort());
  t.after(() => other.close());

  const app = await launchApp(t);
  await app.open("/");

  const direct = await app.runAsync(
    async (urls) => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const results = [];
      for (const url of urls) {
        try {
          await fetch(url);
          results.push("reached");
        } catch {
          results.push("blocked");
        }
      }
      await new Promise((r) => setTimeout(r, 0));
      return { results, violations };
    },
    [`${base.origin}/api/probe`, `http://127.0.0.1:${other.port}/`],
  );
  assert.equal(direct.ok, true, direct.error);
  assert.deepEqual(direct.value.results, ["blocked", "blocked"]);
  assert.ok(direct.value.violations.every((d) => d.startsWith("connect-src")), direct.value.violations.join());
  // The page's own start-up calls reach the API through the shell; only the probe matters here.
  const probes = () => api.requests.filter((r) => r.url.startsWith("/api/probe"));
  assert.deepEqual(probes(), [], "no request may leave the page directly");

  const viaShell = await app.invoke("api_request", {
    request: { method: "get", path: "/api/probe?x=1", headers: { accept: "application/json" } },
  });
  // Needs the real bridge (api_request over libcurl): the request reaches the
  // API origin and its answer comes back as an ApiResponse.
  assert.equal(viaShell.ok, true, `api_request failed: ${viaShell.error}`);
  assert.equal(viaShell.value.status, 200);
  assert.deepEqual(JSON.parse(Buffer.from(viaShell.value.body, "base64").toString()), {
    probe: true,
    path: "/api/probe?x=1",
  });
  assert.deepEqual(probes().map((r) => `${r.method} ${r.url}`), ["GET /api/probe?x=1"]);
  assert.equal(other.requests.length, 0);

  // Nor does any other way out: the web view opens no connection of its own.
  const tried = await app.runAsync(async (target) => {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
    const hints = ["preconnect", "dns-prefetch", "prefetch", "preload"].map((rel) => {
      const link = document.createElement("link");
      link.rel = rel;
      link.href = `${target}/${rel}`;
      if (rel === "preload") link.as = "fetch";
      document.head.append(link);
      return link;
    });
    const image = new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve("loaded");
      img.onerror = () => resolve("error");
      img.src = `${target}/image.png`;
    });
    const styled = document.createElement("div");
    styled.textContent = "styled";
    styled.style.backgroundImage = `url("${target}/background.png")`;
    document.body.append(styled);
    const ping = document.createElement("a");
    ping.href = "#pinged";
    ping.ping = `${target}/ping`;
    ping.textContent = "ping";
    document.body.append(ping);
    ping.click();
    const form = document.createElement("form");
    form.method = "post";
    form.action = `${target}/form`;
    const field = document.createElement("input");
    field.name = "secret";
    field.value = "42";
    form.append(field);
    document.body.append(form);
    form.submit();
    // Settled when the image has failed and both it and the background were
    // refused by the policy (bounded: the answer says what was seen).
    const imageResult = await image;
    const refusedImages = () => violations.filter((d) => d.startsWith("img-src")).length;
    for (const until = Date.now() + 5000; refusedImages() < 2 && Date.now() < until; ) {
      await new Promise((r) => requestAnimationFrame(r));
    }
    return { image: imageResult, refusedImages: refusedImages(), violations, at: location.href, hints: hints.length };
  }, `http://127.0.0.1:${other.port}`);
  assert.equal(tried.ok, true, tried.error);
  assert.equal(tried.value.image, "error");
  assert.equal(tried.value.refusedImages, 2, tried.value.violations.join());
  assert.match(tried.value.at, /^app:\/\/localhost\//, "the form post must not navigate away");
  // A preconnect has no event of its own in the page: give the web view's
  // network process a moment in which its connection would arrive.
  const connected = await happensWithin(() => other.connections.length > 0, 1500);
  assert.equal(connected, false, `the web view connected to the listener ${other.connections.length} time(s)`);
  assert.deepEqual(other.requests, []);
});

test("a foreign frame cannot reach the command channel", async (t) => {
  const foreign = await recordingServer(await freePort());
  t.after(() => foreign.close());
  const app = await launchApp(t);
  await app.open("/");

  // A frame from another origin is refused by the policy and the navigation rules.
  const blocked = await app.runAsync(
    (url) =>
      new Promise((resolve) => {
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
        const frame = document.createElement("iframe");
        frame.src = url;
        frame.id = "foreign";
        document.body.append(frame);
        const check = () => {
          let readable = false;
          try {
            readable = frame.contentDocument?.location.href === url;
          } catch {}
          if (violations.length) resolve({ violations, readable });
          else setTimeout(check, 20);
        };
        check();
      }),
    `http://127.0.0.1:${foreign.port}/frame.html`,
  );
  assert.equal(blocked.ok, true, blocked.error);
  assert.ok(blocked.value.violations.some((d) => d.startsWith("frame-src")));
  assert.equal(foreign.requests.length, 0, "the foreign frame must not load");

  // Even a frame the page builds itself, with an opaque origin, sees no channel.
  await app.run(() => {
    const frame = document.createElement("iframe");
    frame.id = "opaque";
    frame.setAttribute("sandbox", "allow-scripts");
    frame.srcdoc = "<p>frame</p>";
    document.body.append(frame);
  });
  const frameEl = await app.findByCss("#opaque");
  await waitFor(async () => {
    await app.driver.switchTo().frame(frameEl);
    const ready = await app.run(() => document.readyState === "complete" && !!document.querySelector("p"));
    if (!ready) await app.driver.switchTo().defaultContent();
    return ready;
  }, { message: "the sandboxed frame to load" });
  const inFrame = await app.run(() => {
    const seen = {
      primitives: typeof window.__PELLAM_IPC__,
      handlers: Object.keys(window.webkit?.messageHandlers ?? {}).length,
    };
    // Posting the relay's own event inside the frame reaches nobody. The call
    // is one the shell answers at once, so a reply would come before the
    // answer to any later call.
    window.__settled = "no reply";
    document.addEventListener("pellam-ipc-reply", () => (window.__settled = "reply"));
    document.dispatchEvent(
      new CustomEvent("pellam-ipc-call", { detail: JSON.stringify({ id: 1, cmd: "no_such_command", args: {} }) }),
    );
    return seen;
  });
  assert.deepEqual(inFrame, { primitives: "undefined", handlers: 0 });
  await app.driver.switchTo().defaultContent();

  // The top frame still has its channel; once its call is answered, any
  // answer to the frame's earlier call would have arrived too.
  const fromTop = await app.invoke("event_listen", { event: "pellam-probe", target: { kind: "Any" }, handler: 1 });
  assert.equal(fromTop.ok, true, fromTop.error);
  await app.driver.switchTo().frame(frameEl);
  assert.equal(await app.run(() => window.__settled), "no reply");
  await app.driver.switchTo().defaultContent();
});

test("an unknown command is refused and the shell keeps running", async (t) => {
  const app = await launchApp(t);
  await app.open("/");
  const calls = await app.runAsync(async () => {
    const ipc = window.__PELLAM_IPC__;
    const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: e.message }));
    return Promise.all([
      settle(ipc.invoke("no_such_command", { x: 1 })),
      settle(ipc.invoke("plugin:deep-link|get_current")),
      settle(ipc.invoke("event_listen", { event: "bad name" , handler: 1 })),
      settle(ipc.invoke("event_listen", { event: "pellam-probe", target: { kind: "Any" }, handler: ipc.registerCallback(() => {}) })),
      settle(ipc.invoke("clear_api_cache")),
    ]);
  });
  assert.equal(calls.ok, true, calls.error);
  const [unknown, deepLink, badArgs, listen, clearCache] = calls.value;
  assert.deepEqual(clearCache, { ok: true, v: null });
  assert.deepEqual(unknown, { ok: false, e: "Command no_such_command not found" });
  assert.deepEqual(deepLink, { ok: false, e: "Command plugin:deep-link|get_current not found" });
  assert.equal(badArgs.ok, false);
  assert.equal(listen.ok, true);
  assert.equal(typeof listen.v, "number");

  // Still alive: the page answers and a reload works.
  await app.driver.navigate().refresh();
  await app.waitForLoad();
  const unlisten = await app.invoke("event_unlisten", { event: "pellam-probe", eventId: 1 });
  assert.deepEqual(unlisten, { ok: true, value: null });
});

test("a download lands in Downloads under a safe name and never overwrites", async (t) => {
  const home = mkdtempSync(path.join(os.tmpdir(), "pellam-e2e-home-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  const app = await launchApp(t, { env: { HOME: home, XDG_CONFIG_HOME: path.join(home, ".config") } });
  await app.open("/");
  const downloads = path.join(home, "Downloads");
  const saved = () => {
    try {
      return readdirSync(downloads).filter((f) => !f.endsWith(".wkdownload")).sort();
    } catch {
      return [];
    }
  };
  for (const [i, text] of ["first", "second"].entries()) {
    await app.run((body, id) => {
      const a = document.createElement("a");
      a.id = id;
      a.textContent = "Export";
      a.href = URL.createObjectURL(new Blob([body], { type: "text/csv" }));
      a.download = "../../.report.csv";
      document.body.append(a);
    }, text, `dl${i}`);
    await (await app.findByCss(`#dl${i}`)).click();
    await waitFor(() => saved().length === i + 1, { message: `download ${i + 1} to finish` });
  }
  assert.deepEqual(saved(), ["report (1).csv", "report.csv"]);
  assert.equal(readFileSync(path.join(downloads, "report.csv"), "utf8"), "first");
  assert.equal(readFileSync(path.join(downloads, "report (1).csv"), "utf8"), "second");
});

test("a link to an application address in a new window opens a second shell window", async (t) => {
  const app = await launchApp(t);
  await app.open("/");
  await app.run(() => {
    const a = document.createElement("a");
    a.id = "new-window";
    a.textContent = "Open in new window";
    a.href = "/dashboard";
    a.target = "_blank";
    document.body.append(a);
  });
  await (await app.findByCss("#new-window")).click();
  const windows = await waitFor(async () => {
    const shown = (await displayWindows()).filter((w) => w.title === "Pellam");
    return shown.length === 2 && shown;
  }, { message: "a second Pellam window" });
  assert.deepEqual(windows.map((w) => [w.width, w.height]), [[1280, 800], [1280, 800]]);
});
