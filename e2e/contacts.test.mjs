// Outside contacts in the real shell against the local demo server: a staffer
// creates a contact, lands on its page, edits it, presses its e-mail address
// (the window stays where it is), finds it again by search, and once a call
// with the contact is logged on a case, the case page lists the contact and the
// contact's page shows the case.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { auditPage } from "./lib/audit.mjs";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";
import { docsScreenshot, launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;
const NAME = "Rosa Delgado";
const ORGANIZATION = "Ministry of Health";
const audit = (app, screen) => auditPage(app, screen);

/** Types `text` over what the field holds, the way a person deletes and retypes. */
async function replaceText(element, text) {
  const length = ((await element.getAttribute("value")) ?? "").length;
  await element.sendKeys(Key.END, Key.BACK_SPACE.repeat(length), text);
}

const cardNames = (app) =>
  app.run(() => [...document.querySelectorAll(".contact-card-name")].map((n) => n.textContent));
const pathname = (app) => app.run(() => location.pathname);

/** Sends one request through the shell with a fresh query (never a cached answer); status and parsed body. */
async function api(app, method, apiPath, json) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const full = `${apiPath}?organizationId=${encodeURIComponent(orgId)}&fresh=${Date.now()}`;
  const request = { method, path: full, headers: { accept: "application/json" } };
  if (json !== undefined) {
    request.headers["content-type"] = "application/json";
    request.body = { kind: "json", text: JSON.stringify(json) };
  }
  const answer = await app.invoke("api_request", { request });
  assert.ok(answer.ok, `${method} ${apiPath}: ${answer.error}`);
  const text = Buffer.from(answer.value.body, "base64").toString("utf8");
  return { status: answer.value.status, body: text ? JSON.parse(text) : null };
}

async function chooseKind(app, value) {
  const select = await app.findByRole("combobox", "Type");
  await app.run(
    (sel, v) => {
      sel.value = v;
      sel.dispatchEvent(new Event("change", { bubbles: true }));
    },
    select,
    value,
  );
}

test("a contact is created, edited, found by search and listed on a case", { skip, timeout: 180000 }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);

  await app.open("/dashboard/contacts");
  await waitFor(async () => (await cardNames(app)).length > 0, { timeout: 15000, message: "the demo office's contact cards" });
  await audit(app, "contacts list");

  // Create.
  await (await app.findByRole("button", "New contact")).click();
  await app.findByRole("dialog", "New contact");
  await chooseKind(app, "ministry");
  await (await app.findByRole("textbox", "Name")).sendKeys(NAME);
  await (await app.findByRole("textbox", "Organization")).sendKeys(ORGANIZATION);
  await (await app.findByRole("textbox", "Email")).sendKeys("rosa.delgado@health.example");
  await (await app.findByRole("textbox", "Phone")).sendKeys("902-555-0188");
  await audit(app, "contact dialog");
  await (await app.findByRole("button", "Save")).click();

  await app.findByRole("heading", NAME, { timeout: 15000 });
  const detailPath = await pathname(app);
  assert.match(detailPath, /^\/dashboard\/contacts\/[^/]+$/);
  const contactId = decodeURIComponent(detailPath.split("/").pop());
  assert.equal(await app.run(() => document.querySelector('[role="dialog"]')), null);
  assert.equal(await (await app.findByCss(".contact-kind")).getText(), "Ministry");
  assert.equal(await (await app.findByCss(".contact-detail-role")).getText(), ORGANIZATION);
  await audit(app, "contact detail");

  // Edit.
  await (await app.findByRole("button", "Edit")).click();
  await app.findByRole("dialog", "Edit contact");
  const name = await app.findByRole("textbox", "Name");
  assert.equal(await name.getAttribute("value"), NAME);
  await (await app.findByRole("textbox", "Title")).sendKeys("Policy advisor");
  await (await app.findByRole("button", "Save")).click();
  await waitFor(
    async () => (await (await app.findByCss(".contact-detail-role")).getText()) === `Policy advisor · ${ORGANIZATION}`,
    { message: "the edited title on the contact's page" },
  );
  assert.equal(await pathname(app), detailPath);
  const saved = await api(app, "GET", `/api/crm/contacts/${encodeURIComponent(contactId)}`);
  assert.equal(saved.body.contact.title, "Policy advisor");

  // The e-mail address hands a mailto: address to the desktop; the window stays.
  const mail = await app.findByRole("link", "rosa.delgado@health.example");
  assert.equal(await mail.getAttribute("href"), "mailto:rosa.delgado@health.example");
  await mail.click();
  await (await app.findByRole("button", "Edit")).click();
  await (await app.findByRole("button", "Cancel")).click();
  assert.equal(await app.run(() => location.href), `app://localhost${detailPath}`);
  await app.findByRole("heading", NAME);

  // Find it by search from the list.
  await (await app.findByCss(".crumb-button")).click();
  const search = await app.findByRole("searchbox", "Search contacts by name, organization, email, or phone");
  await search.sendKeys("Delgado");
  await waitFor(async () => JSON.stringify(await cardNames(app)) === JSON.stringify([NAME]), {
    message: "only the new contact's card after the search",
  });
  await app.screenshot("contacts-search");

  // A call with the contact logged on a case links them.
  const cases = await api(app, "GET", "/api/crm/cases");
  const list = Array.isArray(cases.body) ? cases.body : cases.body.cases;
  const target = list[0];
  const logged = await api(app, "POST", `/api/crm/cases/${encodeURIComponent(target.id)}/interactions`, {
    type: "phone_call",
    body: "Asked about the clinic referral.",
    externalContactId: contactId,
  });
  assert.ok(logged.status >= 200 && logged.status < 300, `the call was logged (${logged.status})`);

  await app.open(`/dashboard/cases/${encodeURIComponent(target.id)}`);
  await (await app.findByCss("#case-tab-contacts", { timeout: 15000 })).click();
  await waitFor(
    async () => (await app.run(() => [...document.querySelectorAll(".contact-card .contact-name")].map((n) => n.textContent))).includes(NAME),
    { message: "the contact on the case's Contacts tab" },
  );

  // The contact's page shows the case.
  await app.open(detailPath);
  await app.findByRole("heading", NAME, { timeout: 15000 });
  await waitFor(async () => (await (await app.findByCss(".contact-box-count")).getText()) === "1 case", {
    message: "one case on the contact's page",
  });
  await app.findByCss(".contact-case");
  await audit(app, "contact detail with a case");
  const shot = await app.screenshot("contacts-detail");
  docsScreenshot(shot, "screenshot-contacts.png");
});
