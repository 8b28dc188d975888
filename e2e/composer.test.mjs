// The case composer in the real shell against the local demo server: a reply
// with a subject is logged and shows in the timeline; a note that sets a
// status shows the change in the audit log; a save on a failing
// server puts the whole draft back, recipient included, and the retry logs it
// against the same person.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { launchApp, serverBinary, waitFor } from "./lib/harness.mjs";
import { auditPage } from "./lib/audit.mjs";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

/** The case detail the server holds now, read through the shell with a fresh query (never a cached answer). */
async function serverCase(app, caseId) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const path = `/api/crm/cases/${encodeURIComponent(caseId)}?organizationId=${encodeURIComponent(orgId)}&fresh=${Date.now()}`;
  const answer = await app.invoke("api_request", { request: { method: "GET", path, headers: { accept: "application/json" } } });
  assert.ok(answer.ok && answer.value.status === 200, "the case detail");
  return JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8"));
}

/** The first open case of the office, by the list the server gives. */
async function firstOpenCase(app) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const path = `/api/crm/cases?organizationId=${encodeURIComponent(orgId)}&queue=open`;
  const answer = await app.invoke("api_request", { request: { method: "GET", path, headers: { accept: "application/json" } } });
  assert.ok(answer.ok && answer.value.status === 200, "the case list");
  const cases = JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8"));
  assert.ok(Array.isArray(cases) && cases.length > 0, "an open case in the demo office");
  return cases[0].id;
}

/** The composer sheet's element of `role` and accessible name. */
function inSheet(app, selector) {
  return waitFor(
    () => app.run((sel) => document.querySelector(`[data-composer-sheet]:not([hidden]) ${sel}`), selector),
    { message: `${selector} in the open composer` },
  );
}

const value = (app, el) => app.run((e) => e.value, el);
const sheetOpen = (app) => app.run(() => document.querySelector("[data-composer-sheet]:not([hidden])") !== null);
const timelineText = (app) =>
  app.run(() => [...document.querySelectorAll(".timeline-content")].map((entry) => entry.textContent).join("\n"));

/**
 * Presses the case page's composer button of `label` and waits for the sheet
 * and for its own focus move onto the message, which comes a moment after the
 * sheet opens: keys sent to another field before it would follow the focus.
 */
async function openComposer(app, label) {
  await (await app.findByRole("button", label)).click();
  await waitFor(() => sheetOpen(app), { message: "the composer to open" });
  await waitFor(
    () => app.run(() => document.activeElement?.matches("[data-composer-sheet]:not([hidden]) textarea") === true),
    { message: "the composer's message to take the focus" },
  );
}

async function typeInto(app, selector, text) {
  const field = await inSheet(app, selector);
  await field.clear();
  await field.sendKeys(text);
}

async function chooseOption(app, selector, label) {
  const select = await inSheet(app, selector);
  const found = await app.run(
    (sel, text) => {
      const option = [...sel.options].find((o) => o.textContent.trim() === text);
      if (!option) return false;
      sel.value = option.value;
      sel.dispatchEvent(new Event("change", { bubbles: true }));
      return true;
    },
    select,
    label,
  );
  assert.ok(found, `the option ${label}`);
}

test("the case composer in the real window", { skip, timeout: 180000 }, async (t) => {
  const server = await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);
  const caseId = await firstOpenCase(app);
  await app.open(`/dashboard/cases/${encodeURIComponent(caseId)}`);
  await app.findByRole("toolbar", "Case actions", { timeout: 15000 });

  await t.test("a reply with a subject is logged and shows in the timeline", async () => {
    const subject = `Passport update ${Date.now()}`;
    await openComposer(app, "Reply");
    await typeInto(app, 'textarea[aria-label="Subject"]', subject);
    await typeInto(app, 'textarea[aria-label="Reply message"]', "Your appointment is confirmed for Tuesday.");
    await app.screenshot("composer-reply");
    await auditPage(app, "composer");
    await (await inSheet(app, "button.composer-send")).click();

    await waitFor(async () => !(await sheetOpen(app)), { message: "the composer to close" });
    await waitFor(async () => (await timelineText(app)).includes(subject), { message: "the reply in the timeline" });
    const detail = await serverCase(app, caseId);
    const saved = detail.interactions.find((i) => typeof i.body === "string" && i.body.startsWith(subject));
    assert.ok(saved, "the reply on the server");
    assert.equal(saved.type, "email");
    assert.equal(saved.body, `${subject}\n\nYour appointment is confirmed for Tuesday.`);
  });

  await t.test("a note that sets a status shows the change in the audit log", async () => {
    await openComposer(app, "Internal note");
    await typeInto(app, 'textarea[aria-label="Internal note"]', "Documents checked, sending for review.");
    await chooseOption(app, "select", "Review");
    await (await inSheet(app, "button.composer-send")).click();
    await waitFor(
      async () =>
        (await app.run(() => [...document.querySelectorAll(".audit-line")].map((line) => line.textContent).join("\n"))).match(/status (from .+ )?to Review/),
      { timeout: 15000, message: "the status change in the audit log" },
    );
    assert.equal((await serverCase(app, caseId)).case.status, "review");
  });

  await t.test("a save on a failing server restores the draft with its recipient", async () => {
    const contactName = `Al Ito ${Date.now()}`;
    await openComposer(app, "Reply");
    await typeInto(app, 'textarea[aria-label="Subject"]', "Following up");
    await typeInto(app, 'textarea[aria-label="Reply message"]', "We spoke to the office today.");
    await chooseOption(app, "select", "+ New contact…");
    await typeInto(app, 'input[aria-label="New contact name (required)"]', contactName);
    await typeInto(app, 'input[autocomplete="organization"]', "City Hall");

    await server.setFaults(["500:POST /api/crm/cases/*/interactions"]);
    try {
      await (await inSheet(app, "button.composer-send")).click();
      const alert = await inSheet(app, '[role="alert"]');
      assert.equal(await alert.getText(), "Couldn't save — your draft was restored. Please try again.");
    } finally {
      await server.setFaults([]);
    }
    assert.equal(await value(app, await inSheet(app, 'textarea[aria-label="Reply message"]')), "We spoke to the office today.");
    assert.equal(await value(app, await inSheet(app, 'textarea[aria-label="Subject"]')), "Following up");
    assert.equal(await value(app, await inSheet(app, "select")), "new", "the recipient is still the new contact");
    assert.equal(await value(app, await inSheet(app, 'input[aria-label="New contact name (required)"]')), contactName);
    assert.equal(await value(app, await inSheet(app, 'input[autocomplete="organization"]')), "City Hall");
    await app.screenshot("composer-restored");

    await (await inSheet(app, "button.composer-send")).click();
    await waitFor(async () => !(await sheetOpen(app)), { message: "the composer to close after the retry" });
    await waitFor(async () => (await timelineText(app)).includes(`logged an email to ${contactName}`), {
      message: "the retried reply in the timeline, to the new contact",
    });
    const detail = await serverCase(app, caseId);
    const saved = detail.interactions.find((i) => i.body === "Following up\n\nWe spoke to the office today.");
    assert.ok(saved, "the retried reply on the server");
    assert.equal(saved.externalContactName, contactName);
  });
});
