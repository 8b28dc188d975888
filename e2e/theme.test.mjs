// Every built screen in both desktop themes: the window launched with the
// light and with the dark GTK theme walks through sign-in, the case list and
// board with its case peek, the new case dialog, a case page with its
// composer, the labels, the reply templates, the constituents register and a
// record, the contacts and a contact, the overview, the appointments, the
// command palette and the shortcut sheet; each screen passes the accessibility audit (contrast
// included, so the dark form is checked for it too) and is photographed.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { auditPage } from "./lib/audit.mjs";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";
import { launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

/** The page's paper colour as the window paints it. */
const paper = (app) => app.run(() => getComputedStyle(document.body).backgroundColor);
const loaded = (app) =>
  waitFor(() => app.run(() => !document.querySelector('[aria-busy="true"], .placeholder-row, .skeleton')), {
    timeout: 15000,
    message: "the screen's data",
  });

for (const colorScheme of ["dark", "light"]) {
  test(`every screen in the ${colorScheme} theme`, { skip, timeout: 360000 }, async (t) => {
    await startControlledServer(t);
    const app = await launchApp(t, { colorScheme });
    const look = async (screen) => {
      // The audit first: it waits for the screen's animations to end.
      await auditPage(app, screen);
      await app.screenshot(`theme-${screen}-${colorScheme}`);
    };

    await app.open("/login");
    await app.findByRole("heading", "Welcome back to Pellam");
    assert.equal(await app.run(() => matchMedia("(prefers-color-scheme: dark)").matches), colorScheme === "dark");
    // Dark paper is dark: every channel below a quarter; light paper above three quarters.
    const [r, g, b] = (await paper(app)).match(/\d+/g).map(Number);
    assert.ok(colorScheme === "dark" ? Math.max(r, g, b) < 64 : Math.min(r, g, b) > 192, `paper ${r},${g},${b}`);
    await look("sign-in");

    await signIn(app);
    await app.open("/dashboard/cases?queue=open");
    await app.findByRole("list", "Cases", { timeout: 15000 });
    await loaded(app);
    await look("cases");

    await app.run(() => document.activeElement?.blur());
    await (await app.findByCss("body")).sendKeys(Key.chord(Key.CONTROL, "n"));
    await app.findByRole("dialog", "New case");
    await look("new-case");
    await (await app.findByCss("body")).sendKeys(Key.ESCAPE);
    await waitFor(async () => (await app.run(() => document.querySelector('[role="dialog"]'))) === null, {
      message: "the dialog to close",
    });

    await (await app.findByRole("button", "Board")).click();
    await app.findByRole("region", "Status columns", { timeout: 15000 });
    await look("board");

    await (await app.findByCss("[data-case-id]")).click();
    await app.findByRole("complementary", "Case peek", { timeout: 15000 });
    await loaded(app);
    await look("peek");

    const caseId = await app.run(() => document.querySelector("[data-case-id]")?.dataset.caseId);
    assert.ok(caseId, "a case on the board");
    await app.open(`/dashboard/cases/${encodeURIComponent(caseId)}`);
    await app.findByRole("toolbar", "Case actions", { timeout: 15000 });
    await waitFor(() => app.run(() => !document.querySelector('[aria-label="Loading audit log"], [aria-label="Loading suggestions"]')), {
      timeout: 15000,
      message: "the audit log and similar cases loaded",
    });
    await look("case-page");

    await (await app.findByRole("button", "Reply")).click();
    await waitFor(() => app.run(() => document.querySelector("[data-composer-sheet]:not([hidden])") !== null), {
      message: "the composer to open",
    });
    await look("composer");

    await app.open("/dashboard/settings/labels");
    await app.findByRole("heading", "Labels", { timeout: 15000 });
    await waitFor(() => app.run(() => document.querySelector(".label-card .label-chip") !== null), {
      timeout: 15000,
      message: "the labels on their cards",
    });
    await look("labels");

    await app.open("/dashboard/templates");
    await app.findByRole("heading", "Reply templates", { timeout: 15000 });
    await waitFor(() => app.run(() => document.querySelector(".template-option") !== null), {
      timeout: 15000,
      message: "the office's templates",
    });
    await look("templates");

    await app.open("/dashboard/constituents");
    await waitFor(() => app.run(() => document.querySelector("[data-constituent-row]") !== null), {
      timeout: 15000,
      message: "the register's first page",
    });
    await loaded(app);
    await look("constituents");

    await app.run(() => document.querySelector("[data-constituent-row]").click());
    await waitFor(() => app.run(() => document.querySelector('[role="tab"][aria-selected="true"]') !== null), {
      timeout: 15000,
      message: "a constituent's record",
    });
    await loaded(app);
    await look("constituent");

    await app.open("/dashboard/contacts");
    await app.findByRole("list", "Contacts", { timeout: 15000 });
    await loaded(app);
    await look("contacts");

    await (await app.findByCss(".contact-card")).click();
    await app.findByRole("list", "Contact details", { timeout: 15000 });
    await loaded(app);
    await look("contact");

    await app.open("/dashboard/overview");
    await waitFor(() => app.run(() => document.querySelectorAll(".ov-card svg").length >= 2), {
      timeout: 15000,
      message: "the overview's charts",
    });
    await loaded(app);
    await look("overview");

    await app.open("/dashboard/appointments");
    await app.findByRole("heading", "Appointments", { timeout: 15000 });
    await look("appointments");

    await app.run(() => document.activeElement?.blur());
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
    const search = await app.findByRole("combobox", "Search the command palette");
    await search.sendKeys("housing");
    await waitFor(() => app.run(() => document.querySelector('[role="option"]') !== null), {
      timeout: 15000,
      message: "the palette's results",
    });
    await look("palette");
    await search.sendKeys(Key.ESCAPE);
    await waitFor(async () => (await app.run(() => document.querySelector('[role="dialog"]'))) === null, {
      message: "the palette to close",
    });

    await (await app.findByCss("body")).sendKeys("?");
    await app.findByRole("dialog", "Keyboard shortcuts");
    await look("shortcuts");
  });
}
