// The command palette in the real window at scale. Starts the server on a
// fresh database seeded with one office of SCALE_CASES cases, signs in once,
// then per round measures in the page, for a case searched by its reference
// and a constituent searched by surname:
//   - palette: from the query arriving in the palette's field (one input
//     event, as a paste) to the first frame that shows the entry sought; the
//     palette's 200 ms pause after typing is part of it;
//   - raw: the palette's two search requests alone (the constituent search
//     and the office's full case list), sent at once through the same shell
//     command and read as JSON.
// Each is measured cold (the shell's response cache emptied first) and warm
// (the case list still cached from the search before).
// Prints one JSON line per measure; run.sh turns them into the table.
//
//   node bench/ui-palette/palette.mjs (env: PELLAM_BUILD_DIR, ROUNDS, WORK_DIR, SCALE_CASES)
import { launchApp } from "../../e2e/lib/harness.mjs";
import { apiSession, demoOfficeId, median, seedScaleOffice, signIn, startScaleServer } from "../lib/webview.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const SCALE_CASES = Number(process.env.SCALE_CASES ?? 100000);
const PAUSE_MS = 200;

/** A case reference and a constituent surname of the scale office, with the entries they should show. */
async function pickTargets() {
  const call = await apiSession();
  const org = await demoOfficeId(call);
  const q = `organizationId=${encodeURIComponent(org)}`;
  const cases = await call("GET", `/api/crm/cases?${q}&status=all`);
  const target = cases[Math.floor(cases.length / 2)];
  const people = await call("GET", `/api/crm/constituents?${q}`);
  const person = people.find((p) => typeof p.lastName === "string" && p.lastName.length > 3);
  return [
    { label: "reference", description: `case by reference (${cases.length} cases)`, text: target.reference, entry: `palette-item-case-${target.id}` },
    { label: "surname", description: "constituent by surname", text: person.lastName, entry: `palette-item-person-${person.id}` },
  ];
}

async function openPalette(app) {
  const result = await app.runAsync(
    () =>
      new Promise((resolve, reject) => {
        document.querySelector("[data-command-palette]")?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        const deadline = performance.now() + 30000;
        const open = () => {
          if (document.querySelector("[data-command-palette]")) {
            reject(new Error("the palette did not close"));
            return;
          }
          window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true }));
          const check = () => {
            if (document.querySelector('[data-command-palette] input[role="combobox"]')) resolve(true);
            else if (performance.now() > deadline) reject(new Error("the palette never opened"));
            else requestAnimationFrame(check);
          };
          check();
        };
        requestAnimationFrame(open);
      }),
  );
  if (!result.ok) throw new Error(result.error);
}

/** Puts `text` into the palette's field and resolves the time to the first frame showing `entry`. */
async function measurePalette(app, text, entry) {
  const result = await app.runAsync(
    (query, entryId) =>
      new Promise((resolve, reject) => {
        const input = document.querySelector('[data-command-palette] input[role="combobox"]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const start = performance.now();
        setValue.call(input, query);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        const deadline = start + 300000;
        const check = () => {
          if (document.getElementById(entryId)) requestAnimationFrame(() => resolve(performance.now() - start));
          else if (performance.now() > deadline) reject(new Error("the entry never showed"));
          else requestAnimationFrame(check);
        };
        check();
      }),
    text,
    entry,
  );
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

/** The palette's two requests, sent at once through the shell and read as JSON. */
async function measureRaw(app, text) {
  const result = await app.runAsync(async (query) => {
    const org = encodeURIComponent(sessionStorage.getItem("crm-active-org-id"));
    const get = async (path) => {
      const answer = await window.__PELLAM_IPC__.invoke("api_request", {
        request: { method: "GET", path, headers: { accept: "application/json" } },
      });
      return JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))));
    };
    const start = performance.now();
    await Promise.all([
      get(`/api/crm/constituents?organizationId=${org}&search=${encodeURIComponent(query)}`),
      get(`/api/crm/cases?organizationId=${org}&status=all`),
    ]);
    return performance.now() - start;
  }, text);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const dir = process.env.WORK_DIR;
await seedScaleOffice(dir, `cases=${SCALE_CASES}`);
const stopServer = await startScaleServer(dir);
try {
  const targets = await pickTargets();
  const app = await launchApp(null);
  await app.driver.manage().setTimeouts({ script: 600000 });
  try {
    await signIn(app);
    const rows = new Map();
    const record = (target, warmth, palette, raw) => {
      const key = `${target.label}-${warmth}`;
      if (!rows.has(key)) rows.set(key, { label: key, description: `${target.description}, ${warmth}`, palette: [], raw: [] });
      rows.get(key).palette.push(palette);
      rows.get(key).raw.push(raw);
    };
    // One search of each first, not counted: code, fonts and the web process warm up.
    for (const t of targets) {
      await openPalette(app);
      await measurePalette(app, t.text, t.entry);
    }
    for (let round = 0; round < ROUNDS; round++) {
      const order = round % 2 === 0 ? targets : [...targets].reverse();
      for (const t of order) {
        await app.invoke("clear_api_cache", {});
        await openPalette(app);
        const coldPalette = await measurePalette(app, t.text, t.entry);
        await openPalette(app);
        const warmPalette = await measurePalette(app, t.text, t.entry);
        await app.invoke("clear_api_cache", {});
        const coldRaw = await measureRaw(app, t.text);
        const warmRaw = await measureRaw(app, t.text);
        record(t, "cold", coldPalette, coldRaw);
        record(t, "warm", warmPalette, warmRaw);
      }
    }
    for (const r of rows.values()) {
      console.log(JSON.stringify({ label: r.label, description: r.description, palette: median(r.palette), raw: median(r.raw), pause: PAUSE_MS }));
    }
  } finally {
    await app.stop();
  }
} finally {
  await stopServer();
}
