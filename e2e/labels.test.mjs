// Labels in the real shell against the local demo server: an office admin
// makes, renames and deletes a label on the labels screen (a deletion the
// server refuses says so), and a member sees the same screen without Edit and
// Delete.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { DEMO_EMAIL, DEMO_PASSWORD, startControlledServer } from "./lib/demoServer.mjs";
import { auditPage } from "./lib/audit.mjs";
import { launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;
const LABELS_PATH = "/dashboard/settings/labels";
const MEMBER_EMAIL = "staff@pellam.test";

async function signInAs(app, email) {
  await app.open("/login");
  await (await app.findByRole("textbox", "Email")).sendKeys(email);
  await (await app.findByRole("textbox", "Password")).sendKeys(DEMO_PASSWORD);
  await (await app.findByRole("button", "Sign in")).click();
  await waitFor(async () => (await app.run(() => location.pathname)).startsWith("/dashboard"), {
    timeout: 15000,
    message: "the workspace after sign-in",
  });
}

async function openLabels(app) {
  await app.open(LABELS_PATH);
  await waitFor(async () => (await cardChips(app)).includes("Housing/Eviction"), {
    timeout: 15000,
    message: "the demo office's labels on their cards",
  });
}

/** The names (tooltips) of the chips on the labels screen's cards. */
function cardChips(app) {
  return app.run(() => [...document.querySelectorAll(".label-card .label-chip")].map((c) => c.title));
}

/** Aria-labels of the buttons on the screen that start with `prefix`. */
function buttonsStartingWith(app, prefix) {
  return app.run(
    (p) => [...document.querySelectorAll("button[aria-label]")].map((b) => b.getAttribute("aria-label")).filter((n) => n.startsWith(p)),
    prefix,
  );
}

/** Types `text` over what the field holds, the way a person deletes and retypes. */
async function replaceText(element, text) {
  const length = ((await element.getAttribute("value")) ?? "").length;
  await element.sendKeys(Key.END, Key.BACK_SPACE.repeat(length), text);
}

/** The label list as the server holds it now (a fresh query, so never a cached answer). */
async function serverLabelNames(app) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const path = `/api/crm/labels?organizationId=${encodeURIComponent(orgId)}&fresh=${Date.now()}`;
  const answer = await app.invoke("api_request", { request: { method: "GET", path, headers: { accept: "application/json" } } });
  assert.equal(answer.ok && answer.value.status, 200);
  return JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8")).labels.map((l) => l.name);
}

async function acceptConfirmation(app) {
  const alert = await waitFor(() => app.driver.switchTo().alert().catch(() => null), {
    message: "the confirmation",
  });
  const text = await alert.getText();
  await alert.accept();
  return text;
}

test("an office admin makes, renames and deletes a label", { skip }, async (t) => {
  const server = await startControlledServer(t);
  const app = await launchApp(t);
  await signInAs(app, DEMO_EMAIL);
  await openLabels(app);
  assert.ok((await buttonsStartingWith(app, "Edit ")).length > 0, "an admin sees Edit buttons");

  await (await app.findByRole("button", "New label")).click();
  await app.findByRole("dialog", "Make a label");
  await auditPage(app, "label dialog");
  await (await app.findByRole("textbox", "Group (optional)")).sendKeys("Casework");
  await (await app.findByRole("textbox", "Name")).sendKeys("Walk-in clinic");
  await (await app.findByRole("radio", "Colour #3FA89A")).click();
  await (await app.findByRole("button", "Make label")).click();
  await waitFor(async () => (await cardChips(app)).includes("Casework/Walk-in clinic"), {
    message: "the new label on its card",
  });
  assert.equal(await app.run(() => document.querySelector('[role="dialog"]')), null);

  await (await app.findByRole("button", "Edit Casework/Walk-in clinic")).click();
  await app.findByRole("dialog", "Edit label");
  await replaceText(await app.findByRole("textbox", "Name"), "Drop-in clinic");
  await (await app.findByRole("button", "Save")).click();
  await waitFor(async () => (await cardChips(app)).includes("Casework/Drop-in clinic"), {
    message: "the renamed label",
  });
  assert.ok(!(await cardChips(app)).includes("Casework/Walk-in clinic"));
  assert.ok((await serverLabelNames(app)).includes("Casework/Drop-in clinic"));
  await app.screenshot("labels-screen");
  await auditPage(app, "labels");

  // A deletion the server refuses says so and leaves the label.
  await server.setFaults(["500:DELETE /api/crm/labels/*"]);
  await (await app.findByRole("button", "Delete Casework/Drop-in clinic")).click();
  assert.equal(await acceptConfirmation(app), 'Delete "Casework/Drop-in clinic"?');
  const alert = await app.findByRole("alert");
  assert.equal(await alert.getText(), "Couldn't delete “Casework/Drop-in clinic”. Try again.");
  assert.ok((await cardChips(app)).includes("Casework/Drop-in clinic"));

  await server.setFaults([]);
  await (await app.findByRole("button", "Delete Casework/Drop-in clinic")).click();
  await acceptConfirmation(app);
  await waitFor(async () => !(await cardChips(app)).includes("Casework/Drop-in clinic"), {
    message: "the label gone from the screen",
  });
  assert.ok(!(await serverLabelNames(app)).includes("Casework/Drop-in clinic"));
});

test("a member sees the labels read-only but may still make them", { skip }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signInAs(app, MEMBER_EMAIL);
  await openLabels(app);
  assert.ok((await cardChips(app)).includes("Housing/Eviction"));
  assert.deepEqual(await buttonsStartingWith(app, "Edit "), []);
  assert.deepEqual(await buttonsStartingWith(app, "Delete "), []);
  await app.findByRole("button", "New group");
  await app.findByRole("button", "New label");
  await app.findByRole("button", "Add a label to Housing");
});

/** GET through the shell with a fresh query (never a cached answer); the parsed body. */
async function serverGet(app, path) {
  const orgId = await app.run(() => sessionStorage.getItem("crm-active-org-id"));
  const full = `${path}?organizationId=${encodeURIComponent(orgId)}&fresh=${Date.now()}`;
  const answer = await app.invoke("api_request", { request: { method: "GET", path: full, headers: { accept: "application/json" } } });
  assert.equal(answer.ok && answer.value.status, 200);
  return JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8"));
}

/** The names of the chips in the case's labels row (not those in the picker). */
function rowChips(app) {
  return app.run(() => [...document.querySelectorAll(".case-labels-row > .label-chip")].map((c) => c.title));
}

test("a case takes one tag per group: Housing/Eviction, then a new Housing tag replaces it", { skip }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signInAs(app, DEMO_EMAIL);
  const cases = await serverGet(app, "/api/crm/cases");
  const list = Array.isArray(cases) ? cases : cases.cases;
  let target = null;
  for (const c of list) {
    const detail = await serverGet(app, `/api/crm/cases/${encodeURIComponent(c.id)}`);
    if (!detail.labels.some((l) => (l.group ?? "").toLowerCase() === "housing")) {
      target = detail.case;
      break;
    }
  }
  assert.ok(target, "a demo case without a Housing tag");
  await app.open(`/dashboard/cases/${encodeURIComponent(target.id)}`);
  const tagButton = await app.findByCss(".case-labels-tag-button", { timeout: 15000 });
  await tagButton.click();
  await app.findByRole("radiogroup", "Housing");
  const filter = await app.findByRole("textbox", "Find or create a label");
  await filter.sendKeys("Housing/Eviction");
  assert.deepEqual(await buttonsStartingWith(app, "Make a new tag"), [], "an existing name is not made again");
  await (await app.findByRole("radio", "Housing/Eviction")).click();
  await waitFor(async () => (await rowChips(app)).includes("Housing/Eviction"), { message: "the Eviction tag on the case" });

  await replaceText(filter, "Housing / Leaks");
  await (await app.findByRole("button", "Make a new tag Housing/Leaks")).click();
  await waitFor(
    async () => {
      const chips = await rowChips(app);
      return chips.includes("Housing/Leaks") && !chips.includes("Housing/Eviction");
    },
    { message: "the new Housing tag in place of Eviction" },
  );
  await app.findByRole("radio", "Housing/Leaks");
  await app.screenshot("labels-case-tag-picker");
  await auditPage(app, "tag picker");
  const detail = await serverGet(app, `/api/crm/cases/${encodeURIComponent(target.id)}`);
  assert.deepEqual(
    detail.labels.filter((l) => (l.group ?? "").toLowerCase() === "housing").map((l) => l.name),
    ["Housing/Leaks"],
  );
});
