// Helpers of the benchmarks that measure screens in the real window: the demo
// server on a fresh database, an API session beside the window for setting up
// data, the demo sign-in, and the summaries of a sample.
//
//   const stopServer = await startDemoServer(workDir);
//   const call = await apiSession();
//   await call("POST", `/api/crm/cases?organizationId=${org}`, { title: "A case" });
import { spawn } from "node:child_process";
import path from "node:path";
import { apiBaseUrl, portAccepts, serverBinary, waitFor } from "../../e2e/lib/harness.mjs";

export const DEMO_EMAIL = "demo@pellam.test";
export const DEMO_PASSWORD = process.env.PELLAM_DEMO_PASSWORD ?? "pellam-demo";
const base = apiBaseUrl();

/**
 * Starts pellam-server on the port compiled into the build with `args` (its
 * database and data options) once the port is free; resolves to a function
 * that stops it.
 */
export async function startPellamServer(args) {
  const port = Number(new URL(base).port || 80);
  await waitFor(async () => !(await portAccepts(port)), { timeout: 300000, interval: 1000, message: `port ${port} to be free` });
  const child = spawn(serverBinary(), ["--listen", "127.0.0.1", "--port", String(port), ...args], { stdio: "ignore" });
  await waitFor(() => portAccepts(port), { timeout: 30000, message: "pellam-server to listen" });
  return async () => {
    if (child.exitCode !== null) return;
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await exited;
  };
}

/** Seeds a fresh database in `dir` with the scale office of `spec` (`cases=N,…`); the server seeds and exits. */
export async function seedScaleOffice(dir, spec) {
  const child = spawn(
    serverBinary(),
    ["--db", path.join(dir, "pellam.db"), "--data-dir", path.join(dir, "files"), "--seed", `scale:${spec}`, "--seed-only"],
    { stdio: "ignore" },
  );
  const code = await new Promise((resolve) => child.once("exit", resolve));
  if (code !== 0) throw new Error(`seeding the scale office failed (${code})`);
}

/** Starts the server on the database `seedScaleOffice` made in `dir`; resolves to a function that stops it. */
export function startScaleServer(dir) {
  return startPellamServer(["--db", path.join(dir, "pellam.db"), "--data-dir", path.join(dir, "files")]);
}

/** Starts the demo server on a fresh database in `dir`; resolves to a function that stops it. */
export function startDemoServer(dir) {
  return startPellamServer(["--db", path.join(dir, "pellam.db"), "--data-dir", path.join(dir, "files"), "--seed", "demo"]);
}

/** A small API client with the demo user's session, as the shell sends requests. */
export async function apiSession() {
  let cookie = "";
  const call = async (method, pathAndQuery, body) => {
    const headers = { origin: "app://.", accept: "application/json", cookie };
    if (body !== undefined && !(body instanceof FormData)) headers["content-type"] = "application/json";
    const response = await fetch(base + pathAndQuery, {
      method,
      headers,
      body: body === undefined ? undefined : body instanceof FormData ? body : JSON.stringify(body),
    });
    const setCookie = response.headers.getSetCookie?.() ?? [];
    if (setCookie.length) cookie = setCookie.map((c) => c.split(";")[0]).join("; ");
    if (!response.ok) throw new Error(`${method} ${pathAndQuery}: ${response.status}`);
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  };
  await call("POST", "/api/auth/sign-in/email", { email: DEMO_EMAIL, password: DEMO_PASSWORD });
  return call;
}

/** The id of the demo user's first office (not the platform's admin organisation). */
export async function demoOfficeId(call) {
  const me = await call("GET", "/api/me");
  return me.organizations.find((o) => o.slug !== "admin").id;
}

/**
 * Signs the window in as the demo user and waits for the workspace and its
 * active office; a large office's first workspace load wants a longer `timeout`.
 */
export async function signIn(app, { timeout = 30000 } = {}) {
  await app.open("/login");
  await (await app.findByRole("textbox", "Email")).sendKeys(DEMO_EMAIL);
  await (await app.findByRole("textbox", "Password")).sendKeys(DEMO_PASSWORD);
  await (await app.findByRole("button", "Sign in")).click();
  await waitFor(async () => (await app.run(() => location.pathname)).startsWith("/dashboard"), { timeout });
  await waitFor(() => app.run(() => sessionStorage.getItem("crm-active-org-id")), { timeout });
}

/** The value at quantile `q` (0..1) of `values`, nearest rank; NaN for none. */
export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)] : NaN;
}

/** The lower median of `values`; NaN for none. */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN;
}

/** Creates an open phone case titled `title` in the office of query `q` (`?organizationId=…`); resolves its id. */
export async function createCase(call, q, title) {
  const created = await call("POST", `/api/crm/cases${q}`, {
    title,
    contactMethod: "phone",
    status: "need_more_info",
    constituent: { firstName: "Bench", lastName: title },
  });
  return created.id;
}

/** Adds `count` timeline entries to a case: notes, calls and e-mails in turn. */
export async function addTimelineEntries(call, q, caseId, count) {
  const casePath = `/api/crm/cases/${encodeURIComponent(caseId)}`;
  for (let i = 0; i < count; i++) {
    const body = `Entry ${i}: spoke about the repair order and the next inspection.\nFollow-up booked.`;
    if (i % 3 === 0) await call("POST", `${casePath}/notes${q}`, { body, isPrivate: true });
    else await call("POST", `${casePath}/interactions${q}`, { type: i % 3 === 1 ? "phone_call" : "email", body });
  }
}
