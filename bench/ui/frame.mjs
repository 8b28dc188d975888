// Sign-in timings of the page frame in the real window, each beside the bare
// requests it is made of, measured through the same shell command in the
// same run:
//   - launch: from the program's start (the WebDriver session request, then
//     opening "/") to the
//     sign-in form being interactive, and in the page from the document's
//     start; baseline: one bare session request;
//   - sign-in: from pressing "Sign in" to the sidebar showing its view
//     counts; baseline: the bare chain sign-in, session, /api/me, bootstrap,
//     view counts, one after the other.
// Prints a table of medians and ratios.
//
//   node bench/ui/frame.mjs   (env: PELLAM_BUILD_DIR, ROUNDS; needs DISPLAY)
import { apiBaseUrl, launchApp, portAccepts, startServer, waitFor } from "../../e2e/lib/harness.mjs";

const EMAIL = "demo@pellam.test";
const PASSWORD = process.env.PELLAM_DEMO_PASSWORD ?? "pellam-demo";
const ROUNDS = Number(process.env.ROUNDS ?? 5);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Times `requests` one after the other through the shell's api_request, in ms. */
function bareChain(app, requests) {
  return app.runAsync(async (list) => {
    const start = performance.now();
    for (const request of list) {
      const answer = await window.__PELLAM_IPC__.invoke("api_request", { request });
      if (answer.status >= 400) throw new Error(`${request.path}: ${answer.status}`);
    }
    return performance.now() - start;
  }, requests);
}

async function round() {
  const started = Date.now();
  const app = await launchApp(null);
  try {
    // A session's window starts empty; the shell itself opens "/".
    await app.driver.get("app://localhost/");
    await app.findByRole("button", "Sign in", { timeout: 30000 });
    const launchMs = Date.now() - started;
    const inPageMs = await app.run(() => performance.now());

    await (await app.findByRole("textbox", "Email")).sendKeys(EMAIL);
    await (await app.findByCss('input[name="password"]')).sendKeys(PASSWORD);
    const signInMs = await app.runAsync(
      () =>
        new Promise((resolve, reject) => {
          const start = performance.now();
          document.querySelector('button[type="submit"]').click();
          const deadline = start + 60000;
          const check = () => {
            const item = document.querySelector('[data-nav-id="all_open"]');
            if (item && /\d/.test(item.getAttribute("aria-label") ?? "")) return resolve(performance.now() - start);
            if (performance.now() > deadline) return reject(new Error("no counts"));
            requestAnimationFrame(check);
          };
          check();
        }),
    );
    if (!signInMs.ok) throw new Error(signInMs.error);

    const org = await waitFor(() => app.run(() => sessionStorage.getItem("crm-active-org-id")));
    const json = { "content-type": "application/json", accept: "application/json" };
    const session = await bareChain(app, [{ method: "GET", path: `/api/auth/get-session?bench=${Date.now()}`, headers: json }]);
    const chain = await bareChain(app, [
      { method: "POST", path: "/api/auth/sign-in/email", headers: json, body: { kind: "json", text: JSON.stringify({ email: EMAIL, password: PASSWORD }) } },
      { method: "GET", path: "/api/auth/get-session", headers: json },
      { method: "GET", path: "/api/me", headers: json },
      { method: "GET", path: `/api/crm/bootstrap?organizationId=${encodeURIComponent(org)}`, headers: json },
      { method: "GET", path: `/api/crm/inbox/views?organizationId=${encodeURIComponent(org)}`, headers: json },
    ]);
    if (!session.ok || !chain.ok) throw new Error(session.error ?? chain.error);
    return { launchMs, inPageMs, sessionMs: session.value, signInMs: signInMs.value, chainMs: chain.value };
  } finally {
    await app.stop();
  }
}

// Journeys of other suites share the API port: wait for it to be free.
const port = Number(new URL(apiBaseUrl()).port || 80);
await waitFor(async () => !(await portAccepts(port)), { timeout: 300000, interval: 500, message: `port ${port} to be free` });
const server = await startServer();
try {
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await round());
  const m = (key) => median(rounds.map((r) => r[key]));
  const rows = [
    ["program start to sign-in form interactive", m("launchMs"), m("sessionMs")],
    ["document start to sign-in form interactive", m("inPageMs"), m("sessionMs")],
    ["Sign in pressed to view counts shown", m("signInMs"), m("chainMs")],
  ];
  console.log(`| measure (median of ${ROUNDS}) | page | bare requests | ratio |`);
  console.log("|---|---|---|---|");
  for (const [name, page, bare] of rows) {
    console.log(`| ${name} | ${page.toFixed(0)} ms | ${bare.toFixed(1)} ms | ${(page / bare).toFixed(1)} |`);
  }
} finally {
  await server?.stop();
}
