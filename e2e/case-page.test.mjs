// The case page in the real shell against the local demo server: a case opened
// from the list with the keyboard, a status change and its audit line,
// "Assign to me", a file dragged from another window onto the case (the X
// server's own drag and drop, driven through XTest) and downloaded again.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { signIn } from "./lib/demoServer.mjs";
import { auditPage } from "./lib/audit.mjs";
import { buildDir, launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const dragSourceBinary = () => path.join(buildDir(), "desktop", "tests", "pellam-test-drag-source");

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

/**
 * The real pointer of the X display, moved and pressed through the XTest
 * extension: the X server sees it as a hand on the mouse, so a drag between
 * two programs runs through the real drag-and-drop protocol. Speaks the X11
 * wire protocol directly over the display's local socket.
 */
class XPointer {
  static async open(display = process.env.DISPLAY ?? "") {
    const match = /^:(\d+)/.exec(display);
    if (!match) throw new Error(`not a local X display: ${display}`);
    const socket = net.createConnection(`/tmp/.X11-unix/X${match[1]}`);
    await once(socket, "connect");
    const pointer = new XPointer(socket);
    // Connection set-up: little-endian, protocol 11.0, no authorisation.
    const setup = Buffer.alloc(12);
    setup[0] = 0x6c;
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    const head = await pointer.read(8);
    const rest = await pointer.read(head.readUInt16LE(6) * 4);
    if (head[0] !== 1) throw new Error(`the X server refused the connection: ${rest.toString("latin1").trim()}`);
    pointer.opcode = await pointer.queryExtension("XTEST");
    return pointer;
  }

  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.waiting = null;
    socket.on("data", (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.waiting?.();
    });
  }

  async read(length) {
    while (this.buffer.length < length) {
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("the X server did not answer")), 5000);
        this.waiting = () => {
          clearTimeout(timer);
          resolve();
        };
      });
    }
    const out = this.buffer.subarray(0, length);
    this.buffer = this.buffer.subarray(length);
    return out;
  }

  /** The next reply, skipping events; an X error is thrown. */
  async reply() {
    for (;;) {
      const head = await this.read(32);
      if (head[0] === 0) throw new Error(`X error ${head[1]}`);
      if (head[0] === 1) return Buffer.concat([head, await this.read(head.readUInt32LE(4) * 4)]);
    }
  }

  async queryExtension(name) {
    const padded = Math.ceil(name.length / 4) * 4;
    const request = Buffer.alloc(8 + padded);
    request[0] = 98; // QueryExtension
    request.writeUInt16LE(request.length / 4, 2);
    request.writeUInt16LE(name.length, 4);
    request.write(name, 8, "latin1");
    this.socket.write(request);
    const answer = await this.reply();
    if (!answer[8]) throw new Error(`the X server has no ${name} extension`);
    return answer[9];
  }

  /** One XTest FakeInput: 6 motion (to x, y on the root), 4 button press, 5 release. */
  fake(type, detail, x = 0, y = 0) {
    const request = Buffer.alloc(36);
    request[0] = this.opcode;
    request[1] = 2; // FakeInput
    request.writeUInt16LE(9, 2);
    request[4] = type;
    request[5] = detail;
    request.writeInt16LE(x, 24);
    request.writeInt16LE(y, 26);
    this.socket.write(request);
  }

  /** Waits until the server has handled every request sent so far. */
  async sync() {
    const request = Buffer.alloc(4);
    request[0] = 43; // GetInputFocus
    request.writeUInt16LE(1, 2);
    this.socket.write(request);
    await this.reply();
  }

  async moveTo(x, y) {
    this.fake(6, 0, Math.round(x), Math.round(y));
    await this.sync();
  }

  async button(down) {
    this.fake(down ? 4 : 5, 1);
    await this.sync();
  }

  close() {
    this.socket.destroy();
  }
}

/** A stand-in file manager: a small window offering `file` by drag, at x, y. */
async function startDragSource(t, file, x, y) {
  const child = spawn(dragSourceBinary(), [pathToFileURL(file).href, String(x), String(y)], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  t.after(() => child.stdin.end());
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  await waitFor(() => output.startsWith("ready"), { timeout: 10000, message: "the drag source window" });
  return child;
}

const settle = (ms = 40) => new Promise((resolve) => setTimeout(resolve, ms));

/** Presses on the source window, moves in steps onto the target, lingers there as a hand does, releases. */
async function dragAcrossScreen(from, to) {
  const pointer = await XPointer.open();
  try {
    await pointer.moveTo(from.x, from.y);
    await settle();
    await pointer.button(true);
    await settle();
    for (let step = 1; step <= 20; step++) {
      await pointer.moveTo(from.x + ((to.x - from.x) * step) / 20, from.y + ((to.y - from.y) * step) / 20);
      await settle();
    }
    // WebKit answers each motion from the web process; a release before the
    // page accepted the drag is no drop.
    for (let wiggle = 0; wiggle < 8; wiggle++) {
      await pointer.moveTo(to.x + (wiggle % 2), to.y);
      await settle(80);
    }
    await pointer.button(false);
  } finally {
    pointer.close();
  }
}

const pathOf = (app) => app.run(() => location.pathname + location.search);
const textOf = (app, selector) =>
  app.run((sel) => document.querySelector(sel)?.textContent.replace(/\s+/g, " ").trim() ?? null, selector);

/** Lines of the audit log, as shown. */
const auditLines = (app) =>
  app.run(() => [...document.querySelectorAll(".audit-line")].map((li) => li.textContent.replace(/\s+/g, " ").trim()));

test("the case page in the real window", { skip, timeout: 240000 }, async (t) => {
  const app = await launchApp(t, { server: true });
  await signIn(app);
  const me = await app.invoke("api_request", { request: { method: "GET", path: "/api/me", headers: {} } });
  assert.ok(me.ok, `GET /api/me: ${me.error}`);
  const userName = JSON.parse(Buffer.from(me.value.body, "base64").toString("utf8")).user.name;

  let casePath;
  await t.test("Enter opens the selected case of the list", async () => {
    await app.open("/dashboard/cases?queue=open");
    await app.findByRole("list", "Cases", { timeout: 15000 });
    await app.run(() => document.activeElement?.blur());
    const body = await app.findByCss("body");
    await body.sendKeys("j");
    const selected = await waitFor(
      () => app.run(() => document.querySelector('.case-row-link[aria-current="true"]')?.getAttribute("href")?.split("?")[0] ?? null),
      { message: "a selected row" },
    );
    await body.sendKeys(Key.ENTER);
    await waitFor(async () => (await pathOf(app)).split("?")[0] === selected, { message: "the case's address" });
    await app.findByCss("h1.case-title", { timeout: 15000 });
    await app.findByRole("tablist", "Case sections");
    casePath = selected;
  });

  await t.test("a new status is saved and shows in the audit log", async () => {
    await (await app.findByCss(".status-menu-anchor > button")).click();
    const menu = await app.findByRole("menu", "Set status");
    const current = await app.run((m) => m.querySelector('[aria-checked="true"]')?.textContent.trim(), menu);
    const target = current === "Review" ? "Hold" : "Review";
    await (await app.findByRole("menuitemradio", target)).click();
    await waitFor(async () => (await textOf(app, ".status-menu-anchor > button"))?.endsWith(`Now ${target}`), {
      timeout: 15000,
      message: "the new status on the button",
    });
    await waitFor(
      async () => (await auditLines(app)).some((line) => line.startsWith(`${userName} changed status from ${current} to ${target}`)),
      { timeout: 15000, message: "the audit line of the change" },
    );
  });

  await t.test("Assign to me puts the case on the user", async () => {
    const assign = await app.findByCss(".assign-button");
    if ((await assign.getText()) === userName) {
      // Already the user's: hand it away first, so the journey always assigns.
      await assign.click();
      await (await app.findByRole("option", "Unassign")).click();
      await waitFor(async () => (await (await app.findByCss(".assign-button")).getText()) === "Assign", { message: "the case unassigned" });
    }
    await (await app.findByCss(".assign-button")).click();
    await (await app.findByRole("option", "Assign to me", { timeout: 15000 })).click();
    await waitFor(async () => (await (await app.findByCss(".assign-button")).getText()) === userName, {
      timeout: 15000,
      message: "the user's name on the assign button",
    });
  });

  await t.test("a busy demo case shows every kind of entry, its labels and files", async () => {
    await app.driver.manage().setTimeouts({ script: 120000 });
    const busiest = await app.runAsync(async () => {
      const org = sessionStorage.getItem("crm-active-org-id");
      const get = async (path) => {
        const answer = await window.__PELLAM_IPC__.invoke("api_request", { request: { method: "GET", path, headers: {} } });
        return JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))));
      };
      const cases = await get(`/api/crm/cases?organizationId=${org}&status=all`);
      let best = null;
      // The first cases of the office are enough to find a busy one.
      for (const item of cases.slice(0, 25)) {
        const detail = await get(`/api/crm/cases/${encodeURIComponent(item.id)}?organizationId=${org}`);
        const kinds = new Set(detail.interactions.map((i) => (i.type === "phone_call" ? "call" : "email")));
        if (detail.notes.length) kinds.add("note");
        if (detail.statusEvents.length) kinds.add("status");
        if (detail.documents.length) kinds.add("document");
        const score = kinds.size * 100 + (detail.labels?.length ?? 0) * 10 + detail.notes.length + detail.interactions.length;
        if (!best || score > best.score) best = { id: item.id, score };
      }
      return best;
    });
    assert.ok(busiest.ok && busiest.value, `no busy case: ${busiest.error}`);
    await app.open(`/dashboard/cases/${encodeURIComponent(busiest.value.id)}`);
    await app.findByCss("h1.case-title", { timeout: 15000 });
    await app.findByRole("group", "Filter activity");
    await app.findByCss('section[aria-label="Similar cases"]');
    await waitFor(() => app.run(() => !document.querySelector('[aria-label="Loading audit log"], [aria-label="Loading suggestions"]')), {
      message: "the audit log and similar cases loaded",
    });
    await app.screenshot("case-page-busy");
    await auditPage(app, "case page");
  });

  const dir = mkdtempSync(path.join(os.tmpdir(), "pellam-case-drop-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const fileName = `tenancy letter ${Date.now()}.txt`;
  const bytes = Buffer.from(`Dear constituent,\nyour tenancy is safe.\n${"x".repeat(3000)}\n`);
  writeFileSync(path.join(dir, fileName), bytes);

  await t.test("a file dragged from another window onto the case is attached", async () => {
    const sourceAt = { x: 40, y: 860 };
    await startDragSource(t, path.join(dir, fileName), sourceAt.x, sourceAt.y);
    const target = await app.run(() => {
      const rect = document.querySelector('section[aria-label="Case"] .case-header').getBoundingClientRect();
      return { x: window.screenX + rect.left + rect.width / 2, y: window.screenY + rect.top + rect.height / 2 };
    });
    await dragAcrossScreen({ x: sourceAt.x + 60, y: sourceAt.y + 60 }, target);
    await waitFor(async () => (await textOf(app, '[aria-labelledby="uploads-heading"] .file-row'))?.endsWith("Attached"), {
      timeout: 15000,
      message: "the upload attached",
    });
    await app.findByRole("button", `Download ${fileName}`, { timeout: 15000 });
  });

  await t.test("downloading it puts the same bytes in Downloads", async () => {
    await (await app.findByRole("button", `Download ${fileName}`)).click();
    const downloads = path.join(app.env.HOME, "Downloads");
    const saved = await waitFor(
      () => {
        if (!existsSync(downloads)) return null;
        const name = readdirSync(downloads).find((f) => f === fileName);
        if (!name) return null;
        const content = readFileSync(path.join(downloads, name));
        return content.length === bytes.length ? content : null;
      },
      { timeout: 15000, message: "the file in Downloads" },
    );
    assert.ok(saved.equals(bytes), "the downloaded bytes are the dropped file's");
    assert.ok(casePath.startsWith("/dashboard/cases/"));
  });
});
