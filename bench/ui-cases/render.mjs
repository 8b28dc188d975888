// Case board and case list in the real window at scale. Per round, each
// office size in turn (the scale office with N cases, and the same office
// with one case as the baseline) is opened in a fresh window, signed in, and
// measured in the page:
//   - first render of the board and of the list: from the document's start
//     (performance.now() at 0) to the first frame that shows the cards or rows;
//   - the raw case list request the board makes, through the same shell
//     command, for comparison;
//   - frame intervals (requestAnimationFrame) while a card is dragged across
//     three columns, beside the same pointer path with no button pressed.
// Prints one JSON line per office size; run.sh turns them into the table.
//
//   node bench/ui-cases/render.mjs SIZE=DB... (env: PELLAM_BUILD_DIR, ROUNDS)
import { launchApp } from "../../e2e/lib/harness.mjs";
import { signIn, startPellamServer } from "../lib/webview.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const DRAG_STEPS = 40;

/** Waits in the page for `selector` (or the empty state) and returns performance.now() at the next frame. */
function firstRender(app, selector) {
  return app.runAsync(
    (sel) =>
      new Promise((resolve, reject) => {
        const deadline = performance.now() + 120000;
        const check = () => {
          if (document.querySelector(sel) || document.querySelector(".frame-screen .state-empty")) {
            requestAnimationFrame(() => resolve(performance.now()));
          } else if (performance.now() > deadline) {
            reject(new Error(`no ${sel}`));
          } else {
            requestAnimationFrame(check);
          }
        };
        check();
      }),
    selector,
  );
}

async function openFresh(app, path, layout) {
  // Every round starts from a cold page: the shell's response cache emptied
  // and the board layout on the whole office.
  await app.invoke("clear_api_cache", {});
  await app.run(
    (l) =>
      sessionStorage.setItem(
        "pellam-case-browser",
        JSON.stringify({ layout: l, view: "all_open", search: "", selectedCaseId: null }),
      ),
    layout,
  );
  await app.driver.get(`app://localhost${path}`);
}

async function measureRender(app, path, layout, selector) {
  await openFresh(app, path, layout);
  const result = await firstRender(app, selector);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

async function measureRequest(app) {
  await app.invoke("clear_api_cache", {});
  const result = await app.runAsync(async () => {
    const org = sessionStorage.getItem("crm-active-org-id");
    const start = performance.now();
    const answer = await window.__PELLAM_IPC__.invoke("api_request", {
      request: {
        method: "GET",
        path: `/api/crm/cases?organizationId=${encodeURIComponent(org)}&status=all`,
        headers: { accept: "application/json" },
      },
    });
    JSON.parse(atob(answer.body));
    return performance.now() - start;
  });
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

/** Frame intervals while the pointer travels from the first card three columns right (pressed or not). */
async function measureFrames(app, pressed) {
  await openFresh(app, "/dashboard", "board");
  const ready = await firstRender(app, "[data-column] [data-case-id]");
  if (!ready.ok) throw new Error(ready.error);
  const points = await app.run(() => {
    const card = document.querySelector('[data-column="need_more_info"] [data-case-id]');
    const target = document.querySelector('[data-column="waiting_on_department"]');
    if (!card || !target) return null;
    // The columns can be found scrolled sideways when a round starts (seen
    // with the largest office): bring the first column into view, and skip
    // the round rather than point outside the window.
    card.closest("[data-column]")?.scrollIntoView({ block: "nearest", inline: "start" });
    const a = card.getBoundingClientRect();
    const b = target.getBoundingClientRect();
    const p = { x0: Math.round(a.left + a.width / 2), y0: Math.round(a.top + 20), x1: Math.round(b.left + b.width / 2), y1: Math.round(a.top + 60) };
    const inside = (x, y) => x >= 0 && y >= 0 && x < innerWidth && y < innerHeight;
    return inside(p.x0, p.y0) && inside(p.x1, p.y1) ? p : null;
  });
  if (!points) return null;
  await app.run(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => {
      window.__frames.push(now - last);
      last = now;
      if (window.__sampling) requestAnimationFrame(tick);
    };
    window.__sampling = true;
    requestAnimationFrame(tick);
  });
  let actions = app.driver.actions({ async: true }).move({ origin: "viewport", x: points.x0, y: points.y0 });
  if (pressed) actions = actions.press();
  for (let i = 1; i <= DRAG_STEPS; i++) {
    const x = Math.round(points.x0 + ((points.x1 - points.x0) * i) / DRAG_STEPS);
    const y = Math.round(points.y0 + ((points.y1 - points.y0) * i) / DRAG_STEPS);
    actions = actions.move({ origin: "viewport", x, y, duration: 16 });
  }
  // Released outside every column: the drag ends without a status change, so
  // each round starts from the same board.
  actions = actions.move({ origin: "viewport", x: points.x1, y: 5, duration: 16 });
  if (pressed) actions = actions.release();
  await actions.perform();
  const frames = await app.run(() => {
    window.__sampling = false;
    return window.__frames.slice(1);
  });
  return frames;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN;
};
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN;
};

/**
 * One launch on one office: a warm-up round, then one measured round. The
 * offices take turns round by round, each in a fresh window, so that a slow
 * spell of the machine falls on every office alike rather than on one.
 */
async function measureRound(db) {
  const stopServer = await startPellamServer(["--db", db, "--data-dir", "none"]);
  const app = await launchApp(null);
  // Ten thousand cases take longer than the default script timeout to render.
  await app.driver.manage().setTimeouts({ script: 600000 });
  try {
    await signIn(app);
    // Not counted: fonts, code and the first web process start.
    await measureRender(app, "/dashboard", "board", "[data-column] [data-case-id]");
    return {
      board: await measureRender(app, "/dashboard", "board", "[data-column] [data-case-id]"),
      list: await measureRender(app, "/dashboard/cases?queue=all", "list", ".case-row-title"),
      request: await measureRequest(app),
      drag: (await measureFrames(app, true)) ?? [],
      hover: (await measureFrames(app, false)) ?? [],
    };
  } finally {
    await app.stop();
    await stopServer();
  }
}

const offices = process.argv.slice(2).map((arg) => {
  const [label, db] = arg.split("=");
  return { label, db, board: [], list: [], request: [], drag: [], hover: [] };
});
for (let round = 0; round < ROUNDS; round++) {
  for (const office of offices) {
    const sample = await measureRound(office.db);
    for (const key of ["board", "list", "request"]) office[key].push(sample[key]);
    office.drag.push(...sample.drag);
    office.hover.push(...sample.hover);
  }
}
for (const { label, board, list, request, drag, hover } of offices) {
  console.log(
    JSON.stringify({
      label,
      board: median(board),
      list: median(list),
      request: median(request),
      dragP50: median(drag),
      dragP95: quantile(drag, 0.95),
      dragMax: drag.length ? Math.max(...drag) : NaN,
      hoverP50: median(hover),
      hoverP95: quantile(hover, 0.95),
      frames: drag.length,
    }),
  );
}
