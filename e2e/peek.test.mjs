// The board's case peek in the real shell against the local demo server: a
// selected card opens the peek; R opens its reply, "/" lists the office's
// templates and choosing one fills the constituent's first name while
// {agency} stays highlighted and sending stays blocked until it is filled; a
// note is saved and shows under "Latest"; assigning from the peek shows the
// new assignee on the card at once and is saved.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { auditPage } from "./lib/audit.mjs";
import { launchApp, serverBinary, waitFor } from "./lib/harness.mjs";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

/** Sends one API request through the shell and returns { status, body }. */
async function api(app, method, pathAndQuery, json) {
  const request = { method, path: pathAndQuery, headers: { accept: "application/json" } };
  if (json !== undefined) {
    request.headers["content-type"] = "application/json";
    request.body = { kind: "json", text: JSON.stringify(json) };
  }
  const answer = await app.invoke("api_request", { request });
  assert.ok(answer.ok, `${method} ${pathAndQuery}: ${answer.error}`);
  const text = Buffer.from(answer.value.body ?? "", "base64").toString("utf8");
  return { status: answer.value.status, body: text ? JSON.parse(text) : null };
}

const orgQuery = async (app) =>
  `organizationId=${encodeURIComponent(await app.run(() => sessionStorage.getItem("crm-active-org-id")))}`;

/** The peek's element matching `selector`, once it is there. */
const inPeek = (app, selector, message) =>
  waitFor(() => app.run((sel) => document.querySelector(`aside[aria-label="Case peek"] ${sel}`), selector), {
    message: message ?? `${selector} in the peek`,
  });

const peekText = (app) => app.run(() => document.querySelector('aside[aria-label="Case peek"]')?.textContent ?? "");
const valueOf = (app, el) => app.run((e) => e.value, el);

/** Presses a single key on the page body, outside any field, as the key map expects. */
async function pressOnBoard(app, key) {
  await app.run(() => document.activeElement?.blur());
  await (await app.findByCss("body")).sendKeys(key);
}

test("the case peek on the board in the real window", { skip, timeout: 180000 }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);

  const templateName = `Agency follow-up ${Date.now()}`;
  const created = await api(app, "POST", `/api/crm/templates?${await orgQuery(app)}`, {
    name: templateName,
    category: null,
    subject: null,
    body: "Dear {first_name}, we have written to {agency} about your file.",
    shared: true,
  });
  assert.ok(created.status >= 200 && created.status < 300, `the template is created (${created.status})`);

  await app.open("/dashboard/cases?queue=open");
  await (await app.findByRole("button", "Board", { timeout: 15000 })).click();
  await app.findByRole("region", "Status columns", { timeout: 15000 });

  // A card of the open queue, selected with a click: the peek opens beside the columns.
  const caseId = await waitFor(
    () => app.run(() => document.querySelector("[data-column] [data-case-id]")?.dataset.caseId),
    { message: "a card on the board" },
  );
  const card = () => app.run((id) => document.querySelector(`[data-case-id="${CSS.escape(id)}"]`), caseId);
  await (await card()).click();
  await app.findByRole("complementary", "Case peek");
  await waitFor(async () => (await peekText(app)).includes("Latest"), { timeout: 15000, message: "the peek's thread" });
  assert.equal(await app.run((el) => el.hasAttribute("data-peeked"), await card()), true, "the selected card is outlined");
  const firstName = (await app.run((el) => el.querySelector(".card-constituent").textContent, await card())).split(/\s+/)[0];

  await t.test("R opens the reply; a template fills the first name and {agency} blocks sending", async () => {
    await pressOnBoard(app, "r");
    const reply = await inPeek(app, 'textarea[aria-label="Reply message"]');
    await waitFor(() => app.run((el) => document.activeElement === el, reply), { message: "the reply to take the focus" });
    await reply.sendKeys("/");
    const option = await waitFor(
      () =>
        app.run(
          (name) => [...document.querySelectorAll('[role="dialog"][aria-label="Reply templates"] [role="option"]')].find((o) => o.textContent.includes(name)),
          templateName,
        ),
      { message: "the new template in the picker" },
    );
    await option.click();
    const expected = `Dear ${firstName}, we have written to {agency} about your file.`;
    await waitFor(async () => (await valueOf(app, reply)) === expected, { message: "the filled template in the reply" });
    const marks = await app.run(() => [...document.querySelectorAll('aside[aria-label="Case peek"] mark')].map((m) => m.textContent));
    assert.deepEqual(marks, ["{agency}"], "only {agency} is highlighted");
    const send = await inPeek(app, "button.peek-send");
    assert.equal(await send.isEnabled(), false, "sending is blocked while {agency} is unfilled");
    await app.screenshot("peek-reply-template");
    await auditPage(app, "board case peek, reply");

    await reply.clear();
    await reply.sendKeys(`Dear ${firstName}, we have written to the housing office about your file.`);
    await waitFor(() => send.isEnabled(), { message: "sending allowed once filled" });
    await send.click();
    const alert = await inPeek(app, '[role="alert"]');
    assert.equal(await alert.getText(), "Reply by email is not available yet. It ships with Microsoft 365 mail.");
  });

  await t.test("a note is saved and shows under Latest", async () => {
    const noteCount = async () => (await api(app, "GET", `/api/crm/cases/${encodeURIComponent(caseId)}?${await orgQuery(app)}&fresh=${Date.now()}`)).body.notes.length;
    const before = await noteCount();
    await pressOnBoard(app, "n");
    const note = await inPeek(app, 'textarea[aria-label="Internal note"]');
    await waitFor(() => app.run((el) => document.activeElement === el, note), { message: "the note to take the focus" });
    await note.sendKeys("Checked the file with the housing office.");
    await note.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
    await waitFor(async () => (await peekText(app)).includes("added a note · just now"), { timeout: 15000, message: "the note under Latest" });
    assert.equal(await noteCount(), before + 1, "the note is on the server");
    await app.screenshot("peek");
    await auditPage(app, "board case peek, note saved");
  });

  await t.test("assigning from the peek shows the new assignee on the card at once", async () => {
    const members = (await api(app, "GET", `/api/crm/members?${await orgQuery(app)}`)).body;
    const current = await app.run((el) => el.querySelector(".assignee-badge")?.title ?? null, await card());
    const target = members.find((m) => m.name !== current);
    assert.ok(target, "a member other than the current assignee");

    await pressOnBoard(app, "a");
    const select = await inPeek(app, 'select[aria-label="Assign case to"]', "the staff list");
    const startsOn = await valueOf(app, select);
    assert.equal(startsOn === "" ? null : members.find((m) => m.id === startsOn)?.name, current, "the select starts on the current assignee");
    await app.run(
      (sel, id) => {
        sel.value = id;
        sel.dispatchEvent(new Event("change", { bubbles: true }));
      },
      select,
      target.id,
    );
    await waitFor(async () => (await app.run((el) => el.querySelector(".assignee-badge")?.title ?? null, await card())) === target.name, {
      message: "the card to show the new assignee",
    });
    const saved = await api(app, "GET", `/api/crm/cases/${encodeURIComponent(caseId)}?${await orgQuery(app)}&fresh=${Date.now()}`);
    assert.equal(saved.body.case.assignedToUserId, target.id, "the assignment is saved");
  });

  await t.test("Escape closes the peek; clicking the card opens it again", async () => {
    await pressOnBoard(app, Key.ESCAPE);
    await waitFor(async () => (await app.run(() => document.querySelector('aside[aria-label="Case peek"]'))) === null, { message: "the peek to close" });
    await (await card()).click();
    await app.findByRole("complementary", "Case peek");
  });
});
