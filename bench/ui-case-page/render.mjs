// The case page in the real window. Starts the demo server on a fresh
// database, adds two cases through the API (one with 1,000 notes, calls and
// e-mails and 200 documents, one with nothing), signs in once, then per round
// and per case measures in the page:
//   - first render: from the document's start (performance.now() at 0) to the
//     first frame that shows the case title and its timeline (or its empty
//     state), with the shell's response cache emptied first;
//   - refresh: from choosing a new status in the menu to the first frame that
//     shows the reloaded case with it;
//   - the case detail request alone, through the same shell command.
// Prints one JSON line per case; run.sh turns them into the table.
//
//   node bench/ui-case-page/render.mjs (env: PELLAM_BUILD_DIR, ROUNDS, WORK_DIR)
import { launchApp } from "../../e2e/lib/harness.mjs";
import { addTimelineEntries, apiSession, createCase, demoOfficeId, median, signIn, startDemoServer } from "../lib/webview.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const ENTRIES = 1000;
const DOCUMENTS = 200;

async function makeCases() {
  const call = await apiSession();
  const org = await demoOfficeId(call);
  const q = `?organizationId=${encodeURIComponent(org)}`;
  const empty = await createCase(call, q, "Nothing on it yet");
  const busy = await createCase(call, q, "A long-running housing file");
  const casePath = `/api/crm/cases/${encodeURIComponent(busy)}`;
  await addTimelineEntries(call, q, busy, ENTRIES);
  for (let i = 0; i < DOCUMENTS; i++) {
    const form = new FormData();
    form.append("file", new Blob([`Document ${i}\n`.repeat(40)], { type: "text/plain" }), `letter-${i}.txt`);
    await call("POST", `${casePath}/documents${q}`, form);
  }
  return [
    { label: "empty", description: "no entries, no files", id: empty },
    { label: "busy", description: `${ENTRIES} entries, ${DOCUMENTS} documents`, id: busy },
  ];
}

/**
 * Resolves performance.now() at the first frame that shows the case: its title,
 * its timeline (or the timeline's empty state) and the status menu. The check
 * is written inline because the page's security policy forbids building code
 * from strings.
 */
function frameWhenCaseShown(app) {
  return app.runAsync(
    () =>
      new Promise((resolve, reject) => {
        const shown = () =>
          !!document.querySelector("h1.case-title") &&
          !!document.querySelector(".timeline, .timeline-empty") &&
          !!document.querySelector('[aria-label="Case"] .status-menu-anchor');
        const deadline = performance.now() + 120000;
        const check = () => {
          if (shown()) requestAnimationFrame(() => resolve(performance.now()));
          else if (performance.now() > deadline) reject(new Error("the page never got there"));
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
}

async function measureFirstRender(app, id) {
  await app.invoke("clear_api_cache", {});
  await app.driver.get(`app://localhost/dashboard/cases/${encodeURIComponent(id)}`);
  const result = await frameWhenCaseShown(app);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

async function measureRefresh(app, target) {
  await (await app.findByCss(".status-menu-anchor > button")).click();
  await app.findByRole("menuitemradio", target);
  const result = await app.runAsync(
    (label) =>
      new Promise((resolve, reject) => {
        const item = [...document.querySelectorAll('[role="menuitemradio"]')].find((el) => el.textContent.trim() === label);
        const start = performance.now();
        item.click();
        const deadline = start + 120000;
        const check = () => {
          const button = document.querySelector(".status-menu-anchor > button");
          if (button && button.textContent.endsWith(`Now ${label}`)) requestAnimationFrame(() => resolve(performance.now() - start));
          else if (performance.now() > deadline) reject(new Error("the status never showed"));
          else requestAnimationFrame(check);
        };
        check();
      }),
    target,
  );
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

async function measureRequest(app, id) {
  await app.invoke("clear_api_cache", {});
  const result = await app.runAsync(async (caseId) => {
    const org = sessionStorage.getItem("crm-active-org-id");
    const start = performance.now();
    const answer = await window.__PELLAM_IPC__.invoke("api_request", {
      request: {
        method: "GET",
        path: `/api/crm/cases/${encodeURIComponent(caseId)}?organizationId=${encodeURIComponent(org)}`,
        headers: { accept: "application/json" },
      },
    });
    JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))));
    return performance.now() - start;
  }, id);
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
    const results = new Map(cases.map((c) => [c.label, { ...c, first: [], refresh: [], request: [] }]));
    // One warm-up visit of each, not counted: fonts, code and the first web process start.
    for (const c of cases) await measureFirstRender(app, c.id);
    for (let round = 0; round < ROUNDS; round++) {
      // Alternate the order so neither case always follows the other.
      const order = round % 2 === 0 ? cases : [...cases].reverse();
      for (const c of order) {
        const r = results.get(c.label);
        r.first.push(await measureFirstRender(app, c.id));
        r.refresh.push(await measureRefresh(app, round % 2 === 0 ? "Review" : "Hold"));
        r.request.push(await measureRequest(app, c.id));
      }
    }
    for (const r of results.values()) {
      console.log(
        JSON.stringify({ label: r.label, description: r.description, first: median(r.first), refresh: median(r.refresh), request: median(r.request) }),
      );
    }
  } finally {
    await app.stop();
  }
} finally {
  await stopServer();
}
