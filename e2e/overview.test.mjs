// The office overview and the appointments screen in the real shell against
// the local demo server: the five cards with demo data, grouping and range
// changing the requests and the charts, tracking a keyword (and being told it
// is tracked already), the CSV export landing in Downloads with the figures
// the screen shows, and the appointments screen sending nothing.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { auditPage } from "./lib/audit.mjs";
import { signIn, startControlledServer } from "./lib/demoServer.mjs";
import { docsScreenshot, launchApp, serverBinary, waitFor } from "./lib/harness.mjs";

const skip = !existsSync(serverBinary()) ? "this build has no pellam-server" : false;

// The shell's channel object is frozen, so the journey cannot watch the
// requests themselves; it checks what the server answered for them (bar and
// point counts that only day/week and 7d/8w answers give). The exact request
// parameters are checked in the screen's component tests.


/** data-state of each card, by its title. */
function cardStates(app) {
  return app.run(() =>
    Object.fromEntries(
      [...document.querySelectorAll(".ov-card")].map((c) => [c.querySelector("h2").textContent, c.dataset.state]),
    ),
  );
}

async function allCardsReady(app, message) {
  await waitFor(async () => Object.values(await cardStates(app)).every((s) => s === "ready"), {
    timeout: 20000,
    message,
  });
}

/** How the charts look now: bars, labelled bars, chart tops and the keyword chart's title. */
function chartShape(app) {
  return app.run(() => {
    const channels = document.querySelector('[data-chart="channels"]');
    const keywords = document.querySelector('[data-chart="keywords"]');
    return {
      bars: channels.querySelectorAll(".ov-bar").length,
      labels: channels.querySelectorAll(".ov-axis-label").length,
      top: channels.dataset.top,
      keywordTitle: keywords.querySelector("title").textContent,
    };
  });
}

/** The figures shown on screen, as export rows before escaping. */
function shownRows(app) {
  return app.run(() => {
    const text = (el) => el.textContent.trim();
    const rows = [];
    const channelTable = document.querySelector(".ov-channels table");
    const channelNames = [...channelTable.querySelectorAll("thead th")].slice(1).map(text);
    for (const tr of channelTable.querySelectorAll("tbody tr")) {
      const cells = [...tr.children].map(text);
      channelNames.forEach((name, i) => rows.push(["channels", cells[0], cells[i + 1], name]));
    }
    for (const li of document.querySelectorAll(".ov-keyword-rows li")) {
      const [, arrow, amount, comparison] = /^(▲ |▼ )?(\S+) (.*)$/.exec(text(li.querySelector(".ov-delta")));
      const signed = arrow === "▲ " ? `+${amount}` : arrow === "▼ " ? `-${amount}` : amount;
      rows.push(["keywords", text(li.querySelector(".ov-keyword-term")), text(li.querySelector(".ov-keyword-count")), `${signed} ${comparison}`]);
    }
    const ageCard = [...document.querySelectorAll(".ov-card")].find((c) => c.querySelector("h2").textContent === "Open cases by age");
    const openFigure = text(ageCard.querySelector(".ov-card-figure"));
    for (const li of ageCard.querySelectorAll(".ov-age-rows li")) {
      rows.push(["age", text(li.querySelector(".ov-age-label")), text(li.querySelector(".ov-age-count")), openFigure]);
    }
    const tables = [...document.querySelectorAll(".ov-table")];
    for (const tr of tables[0].querySelectorAll("tbody tr")) {
      rows.push(["issue", text(tr.children[0]), text(tr.children[1]), ""]);
    }
    const plain = (value) => (value === "—" ? "" : value.replace(/ d$/, ""));
    for (const tr of tables[1].querySelectorAll("tbody tr")) {
      const name = tr.children[0].lastChild.textContent.trim();
      const [open, older, median] = [...tr.children].slice(1).map(text);
      rows.push(["staffer", name, open, `older than 30 days ${plain(older)}; median days ${plain(median)}`]);
    }
    return rows;
  });
}

/** Splits CSV text into rows of fields (quoted fields may hold commas, quotes and line breaks). */
function parseCsv(text) {
  const rows = [[]];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') (field += '"'), i++;
      else if (ch === '"') quoted = false;
      else field += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ",") rows.at(-1).push(field), (field = "");
    else if (ch === "\n") rows.at(-1).push(field), (field = ""), rows.push([]);
    else field += ch;
  }
  rows.at(-1).push(field);
  return rows;
}

/** A field as it was before the formula guard put an apostrophe in front. */
const unguarded = (field) => (/^'[=+\-@\t\r]/.test(field) ? field.slice(1) : field);

test("the overview with demo data, its range and grouping, keywords and the CSV export", { skip }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);
  await app.open("/dashboard/overview");
  await app.findByRole("heading", "Dashboard");
  await allCardsReady(app, "the five cards with demo data");

  await t.test("shows the demo office's numbers and passes the audit", async () => {
    const shape = await chartShape(app);
    assert.equal(shape.bars, 8, "eight weekly bars over the last eight weeks");
    assert.equal(shape.labels, 8);
    assert.match(shape.keywordTitle, /^Keyword trends across 8 points$/);
    const terms = await app.run(() => [...document.querySelectorAll(".ov-keyword-term")].map((e) => e.textContent));
    assert.deepEqual(terms.slice(0, 4), ["passport", "eviction", "pension", "mould"]);
    await auditPage(app, "overview");
    docsScreenshot(await app.screenshot("overview"), "screenshot-overview.png");
  });

  await t.test("grouping by day and a shorter range change what is asked for and the charts", async () => {
    await (await app.findByRole("button", "Day")).click();
    await waitFor(async () => (await chartShape(app)).bars > 8, { message: "daily bars" });
    await allCardsReady(app, "the channel card after grouping by day");
    const daily = await chartShape(app);
    assert.equal(daily.bars, 56, "a bar per day over eight weeks");
    assert.equal(daily.labels, 8, "labels thinned to every seventh bar");
    assert.equal(daily.keywordTitle, "Keyword trends across 8 points", "the keyword card keeps its range");
    assert.equal(await app.run(() => document.querySelector('[aria-pressed="true"]').textContent), "Day");

    await (await app.findByRole("button", "Last 8 weeks")).click();
    await (await app.findByRole("menuitemradio", "Last 7 days")).click();
    await waitFor(async () => (await chartShape(app)).bars === 7, { message: "seven daily bars" });
    await waitFor(async () => (await chartShape(app)).keywordTitle === "Keyword trends across 7 points", {
      message: "seven-point keyword trends",
    });
    await allCardsReady(app, "the cards after choosing the last 7 days");
    await app.findByRole("button", "Last 7 days");
  });

  await t.test("a keyword is tracked once, and a second time is refused", async () => {
    const term = "heating";
    for (const attempt of [1, 2]) {
      await (await app.findByRole("button", "Add term")).click();
      await (await app.findByRole("textbox", "Keyword to track")).sendKeys(attempt === 1 ? term : " Heating ");
      await (await app.findByRole("button", "Save")).click();
      if (attempt === 1) {
        await waitFor(
          async () =>
            (await app.run(() => [...document.querySelectorAll(".ov-keyword-term")].map((e) => e.textContent))).includes(term),
          { timeout: 15000, message: "the new term in the keyword card" },
        );
      }
    }
    const notice = await app.findByRole("alert", "That term is already tracked.");
    assert.ok(notice);
    assert.equal(await (await app.findByRole("textbox", "Keyword to track")).getAttribute("value"), " Heating ");
    await (await app.findByRole("button", "Cancel")).click();
    await app.findByRole("button", "Add term");
  });

  await t.test("the export lands in Downloads with the figures shown", async () => {
    await allCardsReady(app, "the cards before the export");
    const shown = await shownRows(app);
    // The button's text also holds its key hint, so it is found by its place.
    const exportButton = await app.findByCss(".ov-head-actions .btn-primary");
    assert.match(await exportButton.getText(), /^Export CSV/);
    await exportButton.click();
    const file = path.join(app.env.HOME, "Downloads", "pellam-dashboard.csv");
    const text = await waitFor(
      () => (existsSync(path.dirname(file)) && readdirSync(path.dirname(file)).includes("pellam-dashboard.csv") ? readFileSync(file, "utf8") : null),
      { timeout: 15000, message: "pellam-dashboard.csv in Downloads" },
    );
    assert.ok(!text.endsWith("\n"), "no final line break");
    const [header, ...rows] = parseCsv(text);
    assert.deepEqual(header, ["section", "label", "value", "detail"]);
    assert.deepEqual(rows.map((r) => r.map(unguarded)), shown);
    assert.ok(rows.some((r) => r[0] === "channels") && rows.some((r) => r[0] === "staffer"));
    // Signed keyword changes are guarded against formula evaluation.
    for (const row of rows.filter((r) => r[0] === "keywords" && /^[+-]/.test(unguarded(r[3])))) {
      assert.equal(row[3][0], "'", `the detail ${row[3]} keeps its guard`);
    }
  });
});

test("the appointments screen with demo data points to the constituents' records", { skip }, async (t) => {
  await startControlledServer(t);
  const app = await launchApp(t);
  await signIn(app);
  await app.open("/dashboard");
  await app.open("/dashboard/appointments");
  await waitFor(async () => (await app.run(() => document.body.textContent)).includes("No appointments yet"), {
    timeout: 15000,
    message: "the appointments empty state",
  });
  const crumbs = await app.run(() => [...document.querySelectorAll(".crumbs li")].map((li) => li.textContent.replace("/", "").trim()));
  assert.equal(crumbs.length, 2);
  assert.ok(["Riverside Riding Office", "Lakeshore Riding Office"].includes(crumbs[0]), `the office crumb: ${crumbs[0]}`);
  assert.equal(crumbs[1], "Appointments");
  assert.match(
    await app.run(() => document.body.textContent),
    /Office appointments will show up here\. A constituent's own appointments stay on their record\./,
  );
  assert.equal(await app.run(() => document.title), "Appointments — Pellam");
  await auditPage(app, "appointments");
});
