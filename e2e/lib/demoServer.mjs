// The seeded demo server for journeys that switch server faults at run time,
// and the demo sign-in.
//
//   const server = await startControlledServer(t);
//   const app = await launchApp(t);
//   await signIn(app);
//   await server.setFaults(["500:PATCH /api/crm/cases/*"]);
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { apiBaseUrl, portAccepts, serverBinary, waitFor } from "./harness.mjs";

export const DEMO_EMAIL = "demo@pellam.test";
export const DEMO_PASSWORD = process.env.PELLAM_DEMO_PASSWORD ?? "pellam-demo";

/** The demo server with run-time fault control, on the port compiled into the build. */
export async function startControlledServer(t) {
  const base = new URL(apiBaseUrl());
  const port = Number(base.port || 80);
  if (await portAccepts(port)) throw new Error(`port ${port} is already in use`);
  const dir = mkdtempSync(path.join(os.tmpdir(), "pellam-e2e-demo-"));
  const child = spawn(
    serverBinary(),
    ["--listen", "127.0.0.1", "--port", String(port), "--db", path.join(dir, "pellam.db"), "--seed", "demo", "--test-control"],
    { stdio: "ignore" },
  );
  t.after(async () => {
    if (child.exitCode === null) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    }
    rmSync(dir, { recursive: true, force: true });
  });
  await waitFor(
    () => {
      if (child.exitCode !== null) throw new Error(`pellam-server exited with status ${child.exitCode}`);
      return portAccepts(port);
    },
    { timeout: 30000, message: "pellam-server to listen" },
  );
  return {
    /** Replaces the server's fault rules, e.g. ["500:PATCH /api/crm/cases/*"]. */
    setFaults(faults) {
      const body = JSON.stringify({ faults });
      return new Promise((resolve, reject) => {
        const req = http.request(
          { host: "127.0.0.1", port, path: "/__test/faults", method: "POST", headers: { "content-type": "application/json" } },
          (res) => {
            res.resume();
            res.on("end", () => (res.statusCode === 200 ? resolve() : reject(new Error(`faults: ${res.statusCode}`))));
          },
        );
        req.on("error", reject);
        req.end(body);
      });
    },
  };
}

/** Signs in as the demo office admin (or another demo account) and waits for the workspace. */
export async function signIn(app, email = DEMO_EMAIL) {
  await app.open("/login");
  await (await app.findByRole("textbox", "Email")).sendKeys(email);
  await (await app.findByRole("textbox", "Password")).sendKeys(DEMO_PASSWORD);
  await (await app.findByRole("button", "Sign in")).click();
  await waitFor(async () => (await app.run(() => location.pathname)).startsWith("/dashboard"), {
    timeout: 15000,
    message: "the workspace after sign-in",
  });
}
