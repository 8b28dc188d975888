// Reply templates in the real shell against the local demo server: an office
// admin writes a template with {first_name} and {agency} on the templates
// screen (token picker, Insert field, save), duplicates it and archives the
// copy; a member reads it without the admin controls; on a case page the
// member's reply picks it with "/", which fills the constituent's first name
// and keeps {agency} highlighted, with sending refused, until it is replaced;
// the reply then shows in the timeline.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { auditPage } from "./lib/audit.mjs";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";
import { docsScreenshot, launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;
const MEMBER_EMAIL = "staff@pellam.test";
const stamp = Date.now();
const NAME = `Agency referral ${stamp}`;
const SUBJECT = `Your file with the office ${stamp}`;
const BODY = "Dear {first_name},\n\nWe have raised your file with {agency}";

/** A GET through the shell with a query of its own, so never a cached answer. */
async function apiGet(app, pathAndQuery) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const joiner = pathAndQuery.includes("?") ? "&" : "?";
  const url = `${pathAndQuery}${joiner}organizationId=${encodeURIComponent(orgId)}&fresh=${Date.now()}`;
  const answer = await app.invoke("api_request", { request: { method: "GET", path: url, headers: { accept: "application/json" } } });
  assert.ok(answer.ok && answer.value.status === 200, `GET ${pathAndQuery}`);
  return JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8"));
}

/** The office's templates as the server lists them. */
async function serverTemplates(app) {
  const answer = await apiGet(app, "/api/crm/templates");
  return Array.isArray(answer) ? answer : answer.templates;
}

const serverTemplateNames = async (app) => (await serverTemplates(app)).map((t) => t.name);

/** The names of the entries in the templates screen's list. */
function listedNames(app) {
  return app.run(() => [...document.querySelectorAll(".templates-list .template-option-name")].map((n) => n.textContent));
}

const value = (app, element) => app.run((e) => e.value, element);

async function openTemplates(app) {
  await app.open("/dashboard/templates");
  await waitFor(async () => (await listedNames(app)).length > 0 || (await app.run(() => document.querySelector(".templates-editor") !== null)), {
    timeout: 15000,
    message: "the templates screen with its list",
  });
}

async function chooseListed(app, name) {
  const entry = await waitFor(
    () => app.run((n) => [...document.querySelectorAll(".templates-list .template-option")].find((b) => b.querySelector(".template-option-name")?.textContent === n) ?? null, name),
    { message: `the list entry ${name}` },
  );
  await entry.click();
  await waitFor(async () => (await value(app, await app.findByRole("textbox", "Template name"))) === name, {
    message: `${name} in the editor`,
  });
}

async function signInAsMember(app) {
  // The next person at the desk: the admin's session ends and the window starts clean.
  const out = await app.invoke("api_request", {
    request: { method: "POST", path: "/api/auth/sign-out", headers: { "content-type": "application/json" }, body: { kind: "json", text: "{}" } },
  });
  assert.ok(out.ok, "the sign-out request");
  await app.run(() => sessionStorage.clear());
  await signIn(app, MEMBER_EMAIL);
}

/** The first word of the name the case page shows for the case's constituent. */
function expectedFirstName(detail) {
  const c = detail.constituent ?? detail.case ?? {};
  const preferred = c.preferredName ?? c.constituentPreferredName;
  const full = preferred?.trim() || [c.firstName ?? c.constituentFirstName, c.lastName ?? c.constituentLastName].filter(Boolean).join(" ");
  return full.trim().split(/\s+/)[0];
}

test("reply templates from the templates screen to a sent reply", { skip, timeout: 240000 }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);
  const adminOrg = await app.run(() => sessionStorage.getItem("crm-active-org-id"));

  await t.test("an admin writes a template with the token picker and Insert field", async () => {
    await openTemplates(app);
    await (await app.findByRole("button", "New template")).click();
    await (await app.findByRole("textbox", "Template name")).sendKeys(NAME);
    await (await app.findByRole("textbox", "Category")).sendKeys("Referrals");
    await (await app.findByRole("textbox", "Subject")).sendKeys(SUBJECT);

    const body = await app.findByRole("textbox", "Template body");
    await body.sendKeys("Dear {fir");
    const picker = await app.findByRole("listbox", "Insert field");
    assert.equal(await picker.getText(), "{first_name}");
    await body.sendKeys(Key.TAB, ",", Key.ENTER, Key.ENTER, "We have raised your file with ");
    await (await app.findByRole("button", "agency")).click();
    await waitFor(async () => (await value(app, body)) === BODY, { message: "the body with both tokens" });
    assert.deepEqual(
      await app.run(() => [...document.querySelectorAll(".templates-body .token-mark")].map((m) => m.textContent)),
      ["{first_name}", "{agency}"],
    );

    await (await app.findByRole("button", "Save")).click();
    await waitFor(async () => (await listedNames(app)).includes(NAME), { message: "the saved template in the list" });
    const current = await app.run(() => document.querySelector('.templates-list [aria-current="true"] .template-option-name')?.textContent);
    assert.equal(current, NAME, "the editor keeps the saved template");
    const saved = (await serverTemplates(app)).find((t) => t.name === NAME);
    assert.equal(saved.body, BODY);
    assert.equal(saved.subject, SUBJECT);

    await app.run(() => document.activeElement?.blur());
    const shot = await app.screenshot("templates-admin");
    docsScreenshot(shot, "screenshot-templates.png", { crop: true });
    await auditPage(app, "templates (admin)");
  });

  await t.test("an admin duplicates the template and archives the copy", async () => {
    const copy = `${NAME} copy`;
    await (await app.findByRole("button", "Duplicate")).click();
    await waitFor(async () => (await listedNames(app)).includes(copy), { message: "the copy in the list" });
    assert.equal(await value(app, await app.findByRole("textbox", "Template name")), copy);
    assert.ok((await serverTemplateNames(app)).includes(copy));

    await (await app.findByRole("button", "Archive")).click();
    await (await app.findByRole("button", "Archive this template")).click();
    await waitFor(async () => !(await listedNames(app)).includes(copy), { message: "the copy gone from the list" });
    const onServer = await serverTemplateNames(app);
    assert.ok(!onServer.includes(copy) && onServer.includes(NAME));
  });

  await signInAsMember(app);
  assert.equal(await app.run(() => sessionStorage.getItem("crm-active-org-id")), adminOrg, "the member works in the admin's office");

  await t.test("a member reads the template without the admin controls", async () => {
    await openTemplates(app);
    await chooseListed(app, NAME);
    const name = await app.findByRole("textbox", "Template name");
    assert.equal(await name.getAttribute("readonly"), "true");
    assert.equal(await (await app.findByRole("textbox", "Template body")).isEnabled(), false);
    const note = await app.run(() => [...document.querySelectorAll(".templates-editor p")].some((p) => p.textContent === "Only office admins can change templates."));
    assert.ok(note, "the read-only note");
    const buttons = await app.run(() => [...document.querySelectorAll("button")].map((b) => b.textContent.trim()));
    for (const admin of ["New template", "Save", "Duplicate", "Archive"]) assert.ok(!buttons.includes(admin), `no ${admin}`);
    await auditPage(app, "templates (member)");
  });

  await t.test("a reply picks the template with /, waits for {agency}, then sends", async () => {
    const cases = await apiGet(app, "/api/crm/cases?queue=open");
    assert.ok(Array.isArray(cases) && cases.length > 0, "an open case in the demo office");
    const caseId = cases[0].id;
    const first = expectedFirstName(await apiGet(app, `/api/crm/cases/${encodeURIComponent(caseId)}`));
    assert.ok(first, "the case's constituent has a name");

    await app.open(`/dashboard/cases/${encodeURIComponent(caseId)}`);
    await (await app.findByRole("button", "Reply", { timeout: 15000 })).click();
    const message = await app.findByRole("textbox", "Reply message");
    await waitFor(() => app.run((m) => document.activeElement === m, message), { message: "the reply message to take the focus" });

    await message.sendKeys(`/${stamp}`);
    const dialog = await app.findByRole("dialog", "Reply templates");
    await waitFor(
      async () => (await app.run((d) => [...d.querySelectorAll('[role="option"]')].map((o) => o.textContent), dialog)).some((o) => o.includes(NAME)),
      { message: "the template among the picker's matches" },
    );
    await auditPage(app, "case page reply with templates");
    await message.sendKeys(Key.ENTER);

    const filled = `Dear ${first},\n\nWe have raised your file with {agency}`;
    await waitFor(async () => (await value(app, message)) === filled, { message: "the filled template in the reply" });
    assert.equal(await value(app, await app.findByRole("textbox", "Subject")), SUBJECT);
    const pending = await app.run(() => [...document.querySelectorAll(".token-textarea-pending .token-mark")].map((m) => m.textContent));
    assert.deepEqual(pending, ["{agency}"]);
    assert.equal(await message.getAttribute("aria-invalid"), "true");
    await app.findByRole("status", "Fill the highlighted fields before sending.");
    assert.equal(await app.run(() => document.querySelector(".composer-template")?.textContent), `Template: ${NAME}`);
    const send = await app.findByCss("button.composer-send");
    assert.equal(await send.isEnabled(), false, "sending waits for {agency}");
    await app.screenshot("templates-reply-pending");

    await message.sendKeys(Key.END, Key.BACK_SPACE.repeat("{agency}".length), "the passport office.");
    await waitFor(() => send.isEnabled(), { message: "sending allowed once {agency} is replaced" });
    assert.equal(await app.run(() => document.querySelectorAll(".token-textarea-pending .token-mark").length), 0);
    await send.click();

    await waitFor(
      async () => (await app.run(() => [...document.querySelectorAll(".timeline-content")].map((e) => e.textContent).join("\n"))).includes(SUBJECT),
      { timeout: 15000, message: "the reply in the timeline" },
    );
    const detail = await apiGet(app, `/api/crm/cases/${encodeURIComponent(caseId)}`);
    const sent = detail.interactions.find((i) => typeof i.body === "string" && i.body.startsWith(SUBJECT));
    assert.equal(sent?.body, `${SUBJECT}\n\nDear ${first},\n\nWe have raised your file with the passport office.`);
  });
});
