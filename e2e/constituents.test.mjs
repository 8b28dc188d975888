// The constituents register and a person's record in the real shell against
// the local demo server: search the register, page forward and back, open a
// person with J and Enter, switch tabs (the address keeps the tab and a reload
// stays on it), open a case from the record and come back, and start a new
// case from the record with the person already chosen.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { auditPage } from "./lib/audit.mjs";
import { startControlledServer, signIn } from "./lib/demoServer.mjs";
import { docsScreenshot, launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary())
  ? "this build has no pellam-server"
  : false;
const LIST = "/dashboard/constituents";

const where = (app) => app.run(() => location.pathname + location.search);

/** The register's row labels ("View <name>") in order, and which one is selected. */
function rows(app) {
  return app.run(() =>
    [...document.querySelectorAll("[data-constituent-row]")].map((row) => {
      const details =
        document.getElementById(row.getAttribute("aria-describedby"))
          ?.textContent ?? "";
      return {
        name: row.getAttribute("aria-label"),
        selected: row.dataset.selected === "true",
        details,
        hasCases: !/ 0 open · 0 closed$/.test(` ${details}`),
      };
    }),
  );
}

function footer(app) {
  return app.run(
    () => document.querySelector(".register-footer")?.textContent ?? "",
  );
}

async function waitForRows(app, message) {
  return waitFor(
    async () => {
      const list = await rows(app);
      return list.length > 0 &&
        !(await app.run(() => document.querySelector('[aria-busy="true"]')))
        ? list
        : null;
    },
    { timeout: 15000, message },
  );
}

/** The server's own answer for the register's first page of `search`, read through the shell. */
async function serverRegister(app, search) {
  const orgId = await app.run(() =>
    sessionStorage.getItem("crm-active-org-id"),
  );
  const query = new URLSearchParams({
    organizationId: orgId,
    page: "1",
    search,
    fresh: String(Date.now()),
  });
  const answer = await app.invoke("api_request", {
    request: {
      method: "GET",
      path: `/api/crm/constituents/list?${query}`,
      headers: { accept: "application/json" },
    },
  });
  assert.ok(
    answer.ok && answer.value.status === 200,
    "the register page from the server",
  );
  return JSON.parse(Buffer.from(answer.value.body, "base64").toString("utf8"));
}

const selectedTab = (app) =>
  app.run(
    () =>
      document.querySelector('[role="tab"][aria-selected="true"]')
        ?.textContent ?? null,
  );

test("the register and a person's record", { skip }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);

  await app.open(LIST);
  const firstPage = await waitForRows(app, "the first page of the register");
  assert.equal(firstPage.length, 25);
  assert.match(await footer(app), /^1–25 of [\d,]+Page 1 of \d+/);
  await auditPage(app, "constituents");

  await t.test("pages forward and back", async () => {
    await (await app.findByRole("button", "Next page")).click();
    await waitFor(async () => (await footer(app)).startsWith("26–50 of"), {
      message: "the second page",
    });
    assert.equal(await where(app), `${LIST}?page=2`);
    assert.notEqual((await rows(app))[0].name, firstPage[0].name);
    await (await app.findByRole("button", "Previous page")).click();
    await waitFor(async () => (await footer(app)).startsWith("1–25 of"), {
      message: "back on the first page",
    });
    assert.equal(await where(app), `${LIST}?page=1`);
  });

  await t.test("searches the register by name", async () => {
    const lastName = firstPage[0].name.split(" ").at(-1);
    const box = await app.findByRole(
      "searchbox",
      "Search constituents by name or email",
    );
    await box.sendKeys(lastName);
    await waitFor(
      async () => {
        const query = new URLSearchParams(
          (await where(app)).split("?")[1] ?? "",
        );
        return query.get("search") === lastName && query.get("page") === "1";
      },
      { message: "the search in the address" },
    );
    // The server matches first, last and preferred names and e-mail addresses;
    // the window shows exactly the people of its answer, in its order.
    const answer = await serverRegister(app, lastName);
    assert.ok(answer.total > 0, "the server finds the person searched for");
    const expected = answer.data.map((person) => person.id);
    await waitFor(
      async () => {
        const shown = await app.run(() =>
          [...document.querySelectorAll("[data-constituent-row]")].map(
            (row) => row.dataset.constituentRow,
          ),
        );
        return (
          shown.length === expected.length &&
          shown.every((id, i) => id === expected[i])
        );
      },
      { timeout: 15000, message: "the server's matches in the register" },
    );
    assert.match(
      await footer(app),
      new RegExp(`of ${answer.total.toLocaleString("en-US")}`),
    );
    assert.ok(
      (await rows(app)).some((row) => row.name.includes(lastName)),
      "the person searched for is listed",
    );
    await (await app.findByRole("button", "Clear search")).click();
    await waitFor(async () => (await where(app)) === `${LIST}?page=1`, {
      message: "the search cleared",
    });
    await waitFor(async () => (await rows(app)).length === 25, {
      timeout: 15000,
      message: "the whole first page again",
    });
  });

  let person;
  await t.test("J and Enter open a person with cases", async () => {
    await app.run(() => document.activeElement?.blur());
    const body = await app.findByCss("body");
    // The first person after the first who has cases on file (the record's case steps need one).
    const target = (await rows(app)).findIndex(
      (row, index) => index > 0 && row.hasCases,
    );
    assert.ok(target > 0, "a person with cases on the first page");
    for (let i = 0; i < target; i++) {
      await body.sendKeys("j");
      await waitFor(async () => (await rows(app))[i + 1]?.selected, {
        message: `J to select row ${i + 2}`,
      });
    }
    person = (await rows(app))[target].name.replace(/^View /, "");
    await body.sendKeys(Key.ENTER);
    await app.findByRole("heading", person, { timeout: 15000 });
    assert.match(await where(app), /^\/dashboard\/constituents\/[^/?]+$/);
    await waitFor(async () => (await selectedTab(app))?.startsWith("Cases"), {
      message: "the Cases tab",
    });
    await auditPage(app, "constituent record");
  });

  await t.test(
    "the tab lives in the address and survives a reload",
    async () => {
      const recordPath = (await where(app)).split("?")[0];
      await (await app.findByRole("tab", "Audit log")).click();
      await waitFor(
        async () => (await where(app)) === `${recordPath}?tab=audit`,
        { message: "tab=audit" },
      );
      await app.findByRole("heading", "Changes to this record", {
        timeout: 15000,
      });
      await app.driver.navigate().refresh();
      await app.waitForLoad();
      await app.findByRole("heading", person, { timeout: 15000 });
      assert.equal(await selectedTab(app), "Audit log");
      assert.equal(await where(app), `${recordPath}?tab=audit`);
      await auditPage(app, "constituent audit log");
      await app.run(() =>
        [...document.querySelectorAll('[role="tab"]')]
          .find((tab) => tab.textContent.startsWith("Cases"))
          .click(),
      );
      await waitFor(async () => (await where(app)) === recordPath, {
        message: "Cases drops the tab",
      });
    },
  );

  await t.test("opens a case from the record and comes back", async () => {
    const recordPath = await where(app);
    const open = await app.findByCss(
      ".record-cases .record-section-head button:not([disabled])",
      { timeout: 15000 },
    );
    const shot = await app.screenshot("constituent-record");
    docsScreenshot(shot, "screenshot-constituent.png", { crop: true });
    await open.click();
    await waitFor(
      async () => (await where(app)).startsWith("/dashboard/cases/"),
      { timeout: 15000, message: "the case page" },
    );
    await app.driver.navigate().back();
    await waitFor(async () => (await where(app)) === recordPath, {
      timeout: 15000,
      message: "back on the record",
    });
    await app.findByRole("heading", person, { timeout: 15000 });
  });

  await t.test("starts a new case with the person chosen", async () => {
    const button = await waitFor(
      () =>
        app.run(() =>
          [...document.querySelectorAll(".record-actions button")].find((b) =>
            b.textContent.startsWith("New case"),
          ),
        ),
      { message: "the New case button" },
    );
    await button.click();
    const dialog = await app.findByRole("dialog", "New case");
    await waitFor(async () => (await dialog.getText()).includes(person), {
      message: "the person in the dialog",
    });
    await (await app.findByCss("body")).sendKeys(Key.ESCAPE);
    await waitFor(
      async () =>
        !(await app.run(() => document.querySelector('[role="dialog"]'))),
      {
        message: "the dialog closed",
      },
    );
  });
});
