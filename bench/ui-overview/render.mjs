// The overview at scale in the real window. Starts the API server on a fresh
// database seeded with one office of SCALE_CASES cases and SCALE_KEYWORDS
// tracked keywords, signs in once, then per round measures:
//   - server time per card: each of the five dashboard requests sent straight
//     to the server over HTTP (no shell, no page);
//   - the same five requests through the shell's api_request command, all at
//     once, as the page sends them (the raw requests: the baseline);
//   - first render: from the document's start (performance.now() at 0) to the
//     first frame in which all five cards show their figures, with the
//     shell's response cache emptied first.
// Prints one JSON line; run.sh turns it into the table.
//
//   node bench/ui-overview/render.mjs (env: PELLAM_BUILD_DIR, ROUNDS, WORK_DIR, SCALE_CASES, SCALE_KEYWORDS)
import { launchApp } from "../../e2e/lib/harness.mjs";
import { apiSession, median, seedScaleOffice, signIn, startScaleServer } from "../lib/webview.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const CASES = Number(process.env.SCALE_CASES ?? 100000);
const KEYWORDS = Number(process.env.SCALE_KEYWORDS ?? 50);

const CARDS = [
  ["channels", "channels?bucket=week&range=8w"],
  ["keywords", "keywords?range=8w"],
  ["open-by-age", "open-by-age"],
  ["open-by-issue", "open-by-issue"],
  ["open-by-staffer", "open-by-staffer"],
];

const cardPath = (org, tail) => `/api/crm/dashboard/${tail}${tail.includes("?") ? "&" : "?"}organizationId=${encodeURIComponent(org)}`;

async function measureServer(get, org) {
  const times = {};
  for (const [name, tail] of CARDS) {
    const start = performance.now();
    await get(cardPath(org, tail));
    times[name] = performance.now() - start;
  }
  return times;
}

async function measureRawRequests(app, org) {
  await app.invoke("clear_api_cache", {});
  const result = await app.runAsync(
    async (paths) => {
      const start = performance.now();
      await Promise.all(
        paths.map(async (p) => {
          const answer = await window.__PELLAM_IPC__.invoke("api_request", { request: { method: "GET", path: p, headers: { accept: "application/json" } } });
          JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))));
        }),
      );
      return performance.now() - start;
    },
    CARDS.map(([, tail]) => cardPath(org, tail)),
  );
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

/**
 * Resolves performance.now() at the first frame in which all five cards are
 * ready. Written inline: the page's security policy forbids building code
 * from strings.
 */
async function measureFirstRender(app) {
  await app.invoke("clear_api_cache", {});
  await app.driver.get("app://localhost/dashboard/overview");
  const result = await app.runAsync(
    () =>
      new Promise((resolve, reject) => {
        const deadline = performance.now() + 300000;
        const check = () => {
          const cards = document.querySelectorAll(".ov-card");
          const states = [...cards].map((c) => c.dataset.state);
          if (states.some((s) => s === "error")) reject(new Error(`a card failed: ${states.join(",")}`));
          else if (cards.length === 5 && states.every((s) => s === "ready")) requestAnimationFrame(() => resolve(performance.now()));
          else if (performance.now() > deadline) reject(new Error("the cards never got ready"));
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

await seedScaleOffice(process.env.WORK_DIR, `cases=${CASES},keywords=${KEYWORDS}`);
const stopServer = await startScaleServer(process.env.WORK_DIR);
try {
  const call = await apiSession();
  const get = (pathAndQuery) => call("GET", pathAndQuery);
  const me = await get("/api/me");
  const org = me.organizations.find((o) => o.slug === "grand-valley").id;
  const tracked = (await get(cardPath(org, "keywords?range=8w"))).terms.length;
  const app = await launchApp(null);
  await app.driver.manage().setTimeouts({ script: 600000 });
  try {
    await signIn(app, { timeout: 300000 });
    const server = Object.fromEntries(CARDS.map(([name]) => [name, []]));
    const raw = [];
    const first = [];
    // One warm-up visit, not counted: fonts, code and the first web process start.
    await measureFirstRender(app);
    for (let round = 0; round < ROUNDS; round++) {
      const times = await measureServer(get, org);
      for (const [name, ms] of Object.entries(times)) server[name].push(ms);
      // Alternate the order so neither measure always follows the other.
      if (round % 2 === 0) {
        raw.push(await measureRawRequests(app, org));
        first.push(await measureFirstRender(app));
      } else {
        first.push(await measureFirstRender(app));
        raw.push(await measureRawRequests(app, org));
      }
    }
    console.log(
      JSON.stringify({
        cases: CASES,
        keywords: tracked,
        server: Object.fromEntries(Object.entries(server).map(([k, v]) => [k, median(v)])),
        raw: median(raw),
        first: median(first),
      }),
    );
  } finally {
    await app.stop();
  }
} finally {
  await stopServer();
}
