// Case work in the real shell against the local demo server: the queue list,
// the board with drag and drop (saved, and rolled back on a failing server),
// keyboard navigation, and the new case dialog.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";
import { auditPage } from "./lib/audit.mjs";
import { launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

/** The first element of `selector` whose text starts with `prefix`. */
function byText(app, selector, prefix) {
  return waitFor(
    () =>
      app.run(
        (sel, text) => [...document.querySelectorAll(sel)].find((el) => el.textContent.replace(/\s+/g, " ").trim().startsWith(text)) ?? null,
        selector,
        prefix,
      ),
    { message: `${selector} starting with ${prefix}` },
  );
}

const path_ = (app) => app.run(() => location.pathname + location.search);
/** The status the server holds for a case, read through the shell (a fresh query each time, so never a cached answer). */
async function serverStatus(app, caseId) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const path = `/api/crm/cases/${encodeURIComponent(caseId)}?organizationId=${encodeURIComponent(orgId)}&fresh=${Date.now()}`;
  const answer = await app.invoke("api_request", { request: { method: "GET", path, headers: { accept: "application/json" } } });
  if (!answer.ok || answer.value.status !== 200) return null;
  const body = JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8"));
  return body.case?.status ?? null;
}

async function fileCount(app) {
  const count = await app.findByCss(".case-count");
  return Number((await count.getText()).split(" ")[0]);
}

/** The status column (data-column value) that holds the card of this case. */
function columnOf(app, caseId) {
  return app.run((id) => document.querySelector(`[data-case-id="${CSS.escape(id)}"]`)?.closest("[data-column]")?.dataset.column ?? null, caseId);
}

/**
 * Drags the card of `caseId` onto the column of `status` with a real pointer:
 * press, a few pixels to start the drag, then over the target column's header
 * and release. Both ends are brought into view first and addressed in window
 * coordinates, so the moves never leave the viewport.
 */
async function dragCard(app, caseId, status) {
  const points = await app.run(
    (id, target) => {
      const card = document.querySelector(`[data-case-id="${CSS.escape(id)}"]`);
      const column = document.querySelector(`[data-column="${CSS.escape(target)}"]`);
      if (!card || !column) return null;
      column.scrollIntoView({ inline: "nearest", block: "nearest" });
      card.scrollIntoView({ inline: "nearest", block: "nearest" });
      const from = card.getBoundingClientRect();
      const to = column.querySelector(".column-header").getBoundingClientRect();
      return {
        from: { x: Math.round(from.left + from.width / 2), y: Math.round(from.top + Math.min(from.height / 2, 20)) },
        to: { x: Math.round(to.left + to.width / 2), y: Math.round(to.bottom + 20) },
      };
    },
    caseId,
    status,
  );
  assert.ok(points, `the card ${caseId} and the ${status} column`);
  const { from, to } = points;
  await app.driver
    .actions({ async: true })
    .move({ origin: "viewport", x: from.x, y: from.y })
    .press()
    .move({ origin: "viewport", x: from.x + 10, y: from.y + 10 })
    .move({ origin: "viewport", x: Math.round((from.x + to.x) / 2), y: to.y, duration: 100 })
    .move({ origin: "viewport", x: to.x, y: to.y, duration: 100 })
    .release()
    .perform();
}

test("case work in the real window", { skip, timeout: 240000 }, async (t) => {
  const server = await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);

  await t.test("the sidebar's My queue opens the list with its count", async () => {
    const link = await byText(app, 'nav[aria-label="Office"] a, nav[aria-label="Office"] button', "My queue");
    // The view counts load after the frame; then the number follows the entry's label.
    const sidebarCount = await waitFor(async () => {
      const match = (await app.run((el) => el.textContent, link)).match(/^\s*My queue\s*(\d+)/);
      return match ? Number(match[1]) : null;
    }, { message: "the My queue count in the sidebar" });
    await link.click();
    await waitFor(async () => (await path_(app)) === "/dashboard/cases?queue=mine", { message: "the My queue list" });
    await app.findByRole("list", "Cases");
    assert.equal(await fileCount(app), sidebarCount);
    await auditPage(app, "case list");
  });

  await t.test("a status tab and a search narrow the list", async () => {
    const all = await fileCount(app);
    await (await app.findByRole("tab", "Need more info")).click();
    await waitFor(async () => (await path_(app)).includes("status=need_more_info"), { message: "the status in the address" });
    const byStatus = await fileCount(app);
    assert.ok(byStatus <= all);
    await (await app.findByRole("searchbox", "Search cases")).sendKeys("zzzz-no-such-case");
    await waitFor(async () => (await path_(app)).includes("search=zzzz-no-such-case"), { message: "the search in the address" });
    await app.findByRole("button", "Clear filters");
    await (await app.findByRole("button", "Clear filters")).click();
    await waitFor(async () => (await path_(app)) === "/dashboard/cases?queue=mine", { message: "filters cleared" });
  });

  await t.test("Board shows the status columns; a drop is saved", async () => {
    await (await app.findByRole("button", "Board")).click();
    await waitFor(async () => (await path_(app)) === "/dashboard", { message: "the board" });
    // The whole office, so every column has cards to move.
    await (await byText(app, "button.menu-button", "Assignee")).click();
    await (await app.findByRole("menuitemradio", "All")).click();
    // The columns of "Mine" stay until the reload for "All" starts, so wait
    // for the menu's new label and the columns drawn after it.
    await waitFor(
      () =>
        app.run(
          () =>
            [...document.querySelectorAll("button.menu-button")].some((b) => b.textContent.trim() === "Assignee: All") &&
            !document.querySelector('[aria-label="Loading cases"]') &&
            document.querySelectorAll('[role="region"][aria-label="Status columns"] [data-column]').length === 9,
        ),
      { message: "the whole office's nine columns" },
    );
    await app.screenshot("board-demo-office");
    await auditPage(app, "case board");

    const caseId = await waitFor(
      () => app.run(() => document.querySelector('[data-column="need_more_info"] [data-case-id]')?.dataset.caseId ?? null),
      { message: "a case in Need more info" },
    );
    await dragCard(app, caseId, "call");
    await waitFor(async () => (await columnOf(app, caseId)) === "call", { message: "the card in Call" });
    // Saved, not just shown: the server answers with the new status before the reload.
    await waitFor(async () => (await serverStatus(app, caseId)) === "call", { message: "the server to hold Call" });
    await app.driver.navigate().refresh();
    await app.waitForLoad();
    await app.findByRole("region", "Status columns", { timeout: 15000 });
    await waitFor(async () => (await columnOf(app, caseId)) === "call", { message: "the card still in Call after a reload" });
  });

  await t.test("a drop on a failing server puts the card back and says so", async () => {
    const caseId = await app.run(() => document.querySelector('[data-column="call"] [data-case-id]')?.dataset.caseId);
    assert.ok(caseId, "a case in Call");
    await server.setFaults(["500:PATCH /api/crm/cases/*"]);
    try {
      await dragCard(app, caseId, "need_more_info");
      const alert = await app.findByRole("alert", null, { timeout: 10000 });
      assert.equal(await alert.getText(), "Couldn't change the status. The card is back in its column.");
      assert.equal(await columnOf(app, caseId), "call");
    } finally {
      await server.setFaults([]);
    }
  });

  // The single keys come from the workspace's key map, which runs the board's
  // next, previous and open commands.
  await t.test("J, K and Enter open a case address", async () => {
    await app.run(() => document.activeElement?.blur());
    const selected = () => app.run(() => document.querySelector('[data-case-id][aria-pressed="true"]')?.dataset.caseId ?? null);
    const first = await waitFor(selected, { message: "a selected card" });
    const body = await app.findByCss("body");
    await body.sendKeys("j");
    await waitFor(async () => (await selected()) !== first, { message: "J to move the selection" });
    await body.sendKeys("k");
    await waitFor(async () => (await selected()) === first, { message: "K to move it back" });
    await body.sendKeys(Key.ENTER);
    await waitFor(async () => (await path_(app)) === `/dashboard/cases/${first}`, { message: "the selected case's address" });
  });

  await t.test("Mod+N opens the dialog; empty Create shows three messages; a filled one creates a case", async () => {
    await app.open("/dashboard");
    await app.findByRole("region", "Status columns", { timeout: 15000 });
    await app.run(() => document.activeElement?.blur());
    await (await app.findByCss("body")).sendKeys(Key.chord(Key.CONTROL, "n"));
    await app.findByRole("dialog", "New case");
    await (await byText(app, '[role="dialog"] button[type="submit"]', "Create case")).click();
    for (const message of [
      "Choose a constituent to create the case.",
      "Choose a contact method to create the case.",
      "Add a title to create the case.",
    ]) {
      await byText(app, '[role="dialog"] [role="alert"]', message);
    }
    await auditPage(app, "new case dialog");
    await (await app.findByRole("button", "Constituent")).click();
    await (await byText(app, '[role="option"]', "")).click();
    await (await byText(app, '[role="radio"]', "Phone")).click();
    const title = `Passport renewal check ${Date.now()}`;
    await (await app.findByRole("textbox", "Title")).sendKeys(title);
    await (await byText(app, '[role="dialog"] button[type="submit"]', "Create case")).click();
    await waitFor(async () => (await app.run(() => document.querySelector('[role="dialog"]'))) === null, { message: "the dialog to close" });
    await app.open("/dashboard/cases?queue=open");
    await byText(app, ".case-row-title", title);
  });
});
