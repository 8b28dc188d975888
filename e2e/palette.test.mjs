// The command palette and the shortcut sheet in the real shell against the
// local demo server: Ctrl+K finds a demo case by its reference and a
// constituent by surname and opens each; "?" and the account menu's
// "Keyboard shortcuts" show the sheet.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { auditPage } from "./lib/audit.mjs";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";
import { displayWindows, launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

/** A GET through the shell's own request command, as the page sends it; a fresh query so no cached answer. */
async function apiGet(app, pathname, params = {}) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const query = new URLSearchParams({ organizationId: orgId, ...params, fresh: String(Date.now()) });
  const answer = await app.invoke("api_request", {
    request: { method: "GET", path: `${pathname}?${query}`, headers: { accept: "application/json" } },
  });
  assert.equal(answer.ok && answer.value.status, 200, `GET ${pathname}`);
  return JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8"));
}

const pathname = (app) => app.run(() => location.pathname);
/** Whether the palette ("palette") or the sheet ("sheet") is showing. */
const surfaceOpen = (app, which) =>
  app.run((w) => document.querySelector(w === "palette" ? "[data-command-palette]" : "[data-shortcut-sheet]") !== null, which);
const idSelector = (id) => `#${id.replace(/[^\w-]/g, (c) => `\\${c}`)}`;

async function press(app, ...keys) {
  await (await app.findByCss("body")).sendKeys(...keys);
}

/** Opens the palette with Ctrl+K from wherever the focus is, types `text` and waits for the entry `entryId`. */
async function searchPalette(app, text, entryId) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  const input = await app.findByRole("combobox", "Search the command palette");
  await input.sendKeys(text);
  await app.findByCss(`[role="option"]${idSelector(entryId)}`, { timeout: 20000 });
  // The entry is found; wait until the selection rests on the first entry of the ready list.
  await waitFor(async () => (await input.getAttribute("aria-activedescendant")) === entryId, {
    message: `${entryId} selected`,
  });
  return input;
}

test("Ctrl+K finds a case by its reference and a constituent by surname and opens each, or an entry in a new window; ? and the account menu show the sheet", { skip }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);
  await waitFor(() => app.run(() => sessionStorage.getItem("crm-active-org-id")), { timeout: 15000, message: "the active office" });

  const cases = await apiGet(app, "/api/crm/cases", { status: "all" });
  const demoCase = cases.find((c) => typeof c.reference === "string" && c.reference !== "");
  assert.ok(demoCase, "the demo office has a case with a reference");
  const people = await apiGet(app, "/api/crm/constituents");
  const person = people.find((p) => typeof p.lastName === "string" && p.lastName.length > 3);
  assert.ok(person, "the demo office has a constituent with a surname");

  // A case by its reference, opened with Enter.
  const caseEntry = `palette-item-case-${demoCase.id}`;
  const input = await searchPalette(app, demoCase.reference, caseEntry);
  const firstOption = await app.run(() => document.querySelector('[role="option"]').id);
  assert.equal(firstOption, caseEntry, "the case is the first entry (no constituent carries its reference)");
  await app.screenshot("palette-case-search");
  await auditPage(app, "command palette");
  await input.sendKeys(Key.ENTER);
  await waitFor(async () => (await pathname(app)) === `/dashboard/cases/${encodeURIComponent(demoCase.id)}`, {
    timeout: 15000,
    message: "the case page",
  });
  assert.equal(await surfaceOpen(app, "palette"), false, "the palette closed");

  // A constituent by surname.
  const personEntry = `palette-item-person-${person.id}`;
  await searchPalette(app, person.lastName, personEntry);
  await (await app.findByCss(idSelector(personEntry))).click();
  await waitFor(async () => (await pathname(app)) === `/dashboard/constituents/${encodeURIComponent(person.id)}`, {
    timeout: 15000,
    message: "the constituent's record",
  });

  // "?" shows the sheet and closes it again; Escape closes it too.
  await app.open("/dashboard/cases");
  await app.findByRole("navigation", "Office");
  await press(app, "?");
  const sheet = await app.findByRole("dialog", "Keyboard shortcuts");
  assert.match(await sheet.getText(), /Command palette[\s\S]*Send \/ save/);
  await app.screenshot("palette-shortcut-sheet");
  await auditPage(app, "shortcut sheet");
  await sheet.sendKeys("?");
  await waitFor(async () => !(await surfaceOpen(app, "sheet")), { message: "the sheet to close on ?" });

  // The account menu's "Keyboard shortcuts".
  const account = await app.findByCss(".account-button");
  await account.click();
  // The item's accessible name is "Keyboard shortcuts"; its text also holds the "?" caption.
  await (await app.findByCss('[role="menu"] [role="menuitem"][aria-keyshortcuts="?"]')).click();
  const fromMenu = await app.findByRole("dialog", "Keyboard shortcuts");
  await fromMenu.sendKeys(Key.ESCAPE);
  await waitFor(async () => !(await surfaceOpen(app, "sheet")), { message: "the sheet to close on Escape" });

  // Ctrl+Enter opens the selected entry in a second shell window; this one stays.
  const field = await searchPalette(app, "labels", "palette-item-nav-labels");
  await field.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
  await waitFor(async () => (await displayWindows()).filter((w) => w.title === "Pellam").length === 2, {
    timeout: 15000,
    message: "a second Pellam window",
  });
  assert.equal(await pathname(app), "/dashboard/cases");
});
