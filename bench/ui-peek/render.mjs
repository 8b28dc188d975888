// Opening the board's case peek in the real window. Starts the demo server on
// a fresh database, adds two cases through the API (one with 1,000 notes,
// calls and e-mails, one with nothing), signs in once and shows the board;
// then per round and per case measures in the page, from the click on the
// case's card (with the shell's response cache emptied first, while the peek
// shows the other case) to the first frame of a peek showing that case's
// reference and its "Latest" section. Prints one JSON line per case; run.sh
// turns them into the table.
//
//   node bench/ui-peek/render.mjs (env: PELLAM_BUILD_DIR, ROUNDS, WORK_DIR)
import { launchApp } from "../../e2e/lib/harness.mjs";
import { addTimelineEntries, apiSession, createCase, demoOfficeId, median, signIn, startDemoServer } from "../lib/webview.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const ENTRIES = 1000;

async function makeCases() {
  const call = await apiSession();
  const q = `?organizationId=${encodeURIComponent(await demoOfficeId(call))}`;
  const empty = await createCase(call, q, "Nothing on it yet");
  const busy = await createCase(call, q, "A long-running housing file");
  await addTimelineEntries(call, q, busy, ENTRIES);
  return [
    { label: "empty", description: "no entries", id: empty },
    { label: "busy", description: `${ENTRIES} entries`, id: busy },
  ];
}

/** Clicks the case's card and resolves the time to the first frame of its loaded peek. */
async function measureOpen(app, id) {
  await app.invoke("clear_api_cache", {});
  const result = await app.runAsync(
    (caseId) =>
      new Promise((resolve, reject) => {
        const card = document.querySelector(`[data-case-id="${CSS.escape(caseId)}"]`);
        if (!card) return reject(new Error("the card is not on the board"));
        const reference = card.querySelector(".card-reference").textContent;
        const start = performance.now();
        card.click();
        const deadline = start + 120000;
        const check = () => {
          const peek = document.querySelector('aside[aria-label="Case peek"]');
          const shown = peek && peek.querySelector(".peek-reference")?.textContent === reference && peek.querySelector(".peek-latest");
          if (shown) requestAnimationFrame(() => resolve(performance.now() - start));
          else if (performance.now() > deadline) reject(new Error("the peek never showed the case"));
          else requestAnimationFrame(check);
        };
        check();
      }),
    id,
  );
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const stopServer = await startDemoServer(process.env.WORK_DIR);
try {
  const cases = await makeCases();
  const app = await launchApp(null);
  await app.driver.manage().setTimeouts({ script: 300000 });
  try {
    await signIn(app);
    // The board of the whole office, where the two new cases are the newest cards.
    await app.run(() =>
      sessionStorage.setItem("pellam-case-browser", JSON.stringify({ view: "all_open", layout: "board", selectedCaseId: null, search: "" })),
    );
    await app.open("/dashboard");
    await app.findByRole("region", "Status columns", { timeout: 60000 });
    for (const c of cases) await app.findByCss(`[data-case-id="${c.id}"]`, { timeout: 60000 });
    const results = new Map(cases.map((c) => [c.label, { ...c, open: [] }]));
    // One warm-up opening of each, not counted.
    for (const c of cases) await measureOpen(app, c.id);
    for (let round = 0; round < ROUNDS; round++) {
      // Alternate the order so neither case always follows the other.
      const order = round % 2 === 0 ? cases : [...cases].reverse();
      for (const c of order) {
        // Opened from the other case's peek, so each opening mounts a new one.
        const other = cases.find((o) => o !== c);
        if (order[0] === c) await measureOpen(app, other.id);
        results.get(c.label).open.push(await measureOpen(app, c.id));
      }
    }
    for (const r of results.values()) {
      console.log(JSON.stringify({ label: r.label, description: r.description, open: median(r.open) }));
    }
  } finally {
    await app.stop();
  }
} finally {
  await stopServer();
}
