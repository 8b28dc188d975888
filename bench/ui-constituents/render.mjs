// The constituents register in the real window at scale. Starts the server on
// a fresh database seeded with a scale office of CONSTITUENTS people, signs in
// once, switches to that office, then per round and per view (the first page,
// a search, the last page) measures in the page:
//   - view: from the document's start (performance.now() at 0) to the first
//     frame that shows the rows and the footer of that view, with the shell's
//     response cache emptied first;
//   - request: the register request of that view alone, through the same
//     shell command, parsed as the page parses it.
// Prints one JSON line per view; run.sh turns them into the table.
//
//   node bench/ui-constituents/render.mjs (env: PELLAM_BUILD_DIR, ROUNDS, CONSTITUENTS, WORK_DIR)
import { launchApp } from "../../e2e/lib/harness.mjs";
import { apiSession, median, seedScaleOffice, signIn, startScaleServer } from "../lib/webview.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const CONSTITUENTS = Number(process.env.CONSTITUENTS ?? 100000);

/** The scale office with its register's size and the first row's last name (the search view looks for it). */
async function scaleOffice(call) {
  const me = await call("GET", "/api/me");
  const id = me.organizations.find((o) => o.slug === "grand-valley").id;
  const page = await call("GET", `/api/crm/constituents/list?organizationId=${encodeURIComponent(id)}&page=1`);
  return { id, total: page.total, pageCount: page.pageCount, firstLastName: page.data[0].lastName };
}

/** Resolves performance.now() at the first frame showing rows and a footer that starts with `range`. */
function frameWhenShown(app, range) {
  return app.runAsync(
    (expected) =>
      new Promise((resolve, reject) => {
        const shown = () =>
          document.querySelectorAll("[data-constituent-row]").length > 0 &&
          (document.querySelector(".register-footer")?.textContent ?? "").startsWith(expected);
        const deadline = performance.now() + 120000;
        const check = () => {
          if (shown()) requestAnimationFrame(() => resolve(performance.now()));
          else if (performance.now() > deadline) reject(new Error(`the register never showed ${expected}`));
          else requestAnimationFrame(check);
        };
        check();
      }),
    range,
  );
}

async function measureView(app, view) {
  await app.invoke("clear_api_cache", {});
  await app.driver.get(`app://localhost/dashboard/constituents${view.query}`);
  const result = await frameWhenShown(app, view.range);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

async function measureRequest(app, view, org) {
  await app.invoke("clear_api_cache", {});
  const result = await app.runAsync(
    async (orgId, page, search) => {
      const query = new URLSearchParams({ organizationId: orgId, page: String(page) });
      if (search) query.set("search", search);
      const start = performance.now();
      const answer = await window.__PELLAM_IPC__.invoke("api_request", {
        request: { method: "GET", path: `/api/crm/constituents/list?${query}`, headers: { accept: "application/json" } },
      });
      JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))));
      return performance.now() - start;
    },
    org.id,
    view.page,
    view.search,
  );
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const dir = process.env.WORK_DIR;
await seedScaleOffice(dir, `cases=${Math.max(1000, Math.floor(CONSTITUENTS / 20))},constituents=${CONSTITUENTS}`);
const stopServer = await startScaleServer(dir);
try {
  const org = await scaleOffice(await apiSession());
  const word = org.firstLastName;
  const app = await launchApp(null);
  await app.driver.manage().setTimeouts({ script: 300000 });
  try {
    await signIn(app, { timeout: 60000 });
    await app.run((id) => sessionStorage.setItem("crm-active-org-id", id), org.id);
    const lastFirst = (org.pageCount - 1) * 25 + 1;
    const views = [
      { label: "first", description: `first page of ${org.total.toLocaleString("en")}`, query: "", page: 1, search: "", range: "1–" },
      { label: "search", description: `search "${word}"`, query: `?search=${encodeURIComponent(word)}`, page: 1, search: word, range: "1–" },
      { label: "last", description: `last page (${org.pageCount.toLocaleString("en")})`, query: `?page=${org.pageCount}`, page: org.pageCount, search: "", range: `${lastFirst.toLocaleString()}–` },
    ];
    // The browser formats the footer's numbers in its own locale; read the first one it shows.
    const results = new Map(views.map((v) => [v.label, { ...v, view: [], request: [] }]));
    for (const v of views) {
      v.range = v.label === "last" ? await app.run((n) => `${n.toLocaleString()}–`, lastFirst) : v.range;
      await measureView(app, v);
    }
    for (let round = 0; round < ROUNDS; round++) {
      const order = round % 2 === 0 ? views : [...views].reverse();
      for (const v of order) {
        const r = results.get(v.label);
        r.view.push(await measureView(app, v));
        r.request.push(await measureRequest(app, v, org));
      }
    }
    for (const r of results.values()) {
      console.log(JSON.stringify({ label: r.label, description: r.description, view: median(r.view), request: median(r.request) }));
    }
  } finally {
    await app.stop();
  }
} finally {
  await stopServer();
}
