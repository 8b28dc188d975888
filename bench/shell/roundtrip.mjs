// Page-to-server round trips through the real shell beside the same requests
// made directly with curl against the same loopback server, in the same run:
// a small GET that misses the cache, the same GET answered from the cache,
// and a 10 MB download. Rounds alternate the shell and curl; each round gives
// the mean time per request of a batch, and the table the medians over the
// rounds and their ratios.
//
//   PELLAM_BUILD_DIR=build node bench/shell/roundtrip.mjs [ROUNDS]
// (needs a display and a session bus; bench/shell/roundtrip.sh provides both)
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { apiBaseUrl, launchApp, repoRoot } from "../../e2e/lib/harness.mjs";

const rounds = Number(process.argv[2] ?? 5);
const SMALL_PER_ROUND = 40;
const LARGE_PER_ROUND = 2;
const small = Buffer.from(JSON.stringify({ items: [{ id: 1, title: "Passport renewal", status: "open" }], total: 1 }));
const large = randomBytes(10 * 1024 * 1024);

function startServer(port) {
  const server = http.createServer((req, res) => {
    res.sendDate = false;
    req.resume();
    req.on("end", () => {
      const route = (req.url ?? "").split("?")[0];
      if (route === "/api/bench/small") {
        res.writeHead(200, { "content-type": "application/json", "content-length": small.length }).end(small);
      } else if (route === "/api/bench/large") {
        res.writeHead(200, { "content-type": "application/octet-stream", "content-length": large.length }).end(large);
      } else {
        res.writeHead(401, { "content-type": "application/json" }).end("{}");
      }
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

/** Per-transfer seconds as curl measures them, all URLs over one reused connection. */
function curlTimes(urls) {
  return new Promise((resolve, reject) => {
    const args = ["-s", "--fail"];
    for (const url of urls) args.push("-o", "/dev/null", "-w", "%{time_total}\\n", url);
    const curl = spawn("curl", args, { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    curl.stdout.on("data", (c) => (out += c));
    curl.once("exit", (code) =>
      code === 0 ? resolve(out.trim().split("\n").map((s) => Number(s) * 1000)) : reject(new Error(`curl exited ${code}`)),
    );
  });
}

/**
 * Milliseconds per call in the page, from invoke until the promise resolves
 * with the ApiResponse, as the mean over the batch: the page's clock is
 * coarsened to whole milliseconds, too coarse to time one small call.
 */
async function shellTime(app, paths) {
  const result = await app.runAsync(async (list) => {
    const start = performance.now();
    for (const p of list) {
      const response = await window.__PELLAM_IPC__.invoke("api_request", { request: { method: "GET", path: p } });
      if (response.status !== 200) throw new Error(`${p}: status ${response.status}`);
    }
    return (performance.now() - start) / list.length;
  }, paths);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const base = apiBaseUrl();
const server = await startServer(Number(new URL(base).port || 80));
const app = await launchApp(null);
try {
  await app.driver.manage().setTimeouts({ script: 600000 });
  await app.open("/");
  // Warm both paths once (connection set up, page code compiled).
  await shellTime(app, ["/api/bench/small?warm", "/api/bench/large?warm"]);
  await curlTimes([`${base}/api/bench/small?warm`, `${base}/api/bench/large?warm`]);
  await app.invoke("clear_api_cache");

  // One sample per round and kind: the mean time of a request in that batch.
  const samples = { miss: [[], []], hit: [[], []], large: [[], []] };
  let n = 0;
  for (let round = 0; round < rounds; round++) {
    const missPaths = Array.from({ length: SMALL_PER_ROUND }, () => `/api/bench/small?n=${n++}`);
    const hitPaths = Array.from({ length: SMALL_PER_ROUND }, () => `/api/bench/small?hit`);
    const largePaths = Array.from({ length: LARGE_PER_ROUND }, () => `/api/bench/large?n=${n++}`);
    // Every distinct path misses; the repeated one hits after its first fetch.
    await shellTime(app, ["/api/bench/small?hit"]);
    samples.miss[0].push(await shellTime(app, missPaths));
    samples.hit[0].push(await shellTime(app, hitPaths));
    samples.large[0].push(await shellTime(app, largePaths));
    // Stored large answers would pile up in the cache; start each round empty.
    await app.invoke("clear_api_cache");
    samples.miss[1].push(mean(await curlTimes(missPaths.map((p) => base + p))));
    samples.hit[1].push(mean(await curlTimes(hitPaths.map((p) => base + p))));
    samples.large[1].push(mean(await curlTimes(largePaths.map((p) => base + p))));
  }

  const rows = [
    ["small GET, cache miss", samples.miss],
    ["small GET, cache hit", samples.hit],
    ["10 MB GET (download)", samples.large],
  ];
  const lines = [
    `Page-to-server round trips, ${rounds} alternating rounds, medians in ms (${os.cpus().length} cores, loopback,` +
      ` load average ${os.loadavg()[0].toFixed(1)} at the end)`,
    `${"request".padEnd(26)}${"shell".padStart(10)}${"curl".padStart(10)}${"ratio".padStart(8)}`,
  ];
  for (const [name, [shell, curl]] of rows) {
    const s = median(shell);
    const c = median(curl);
    lines.push(`${name.padEnd(26)}${s.toFixed(2).padStart(10)}${c.toFixed(2).padStart(10)}${(s / c).toFixed(2).padStart(8)}`);
  }
  lines.push(
    "(shell: page invoke until its promise resolves with the ApiResponse; curl: time_total per transfer over one",
    " reused connection, body to /dev/null; a cache hit in the shell is set beside a real request with curl)",
  );
  const table = lines.join("\n") + "\n";
  process.stdout.write(table);
  mkdirSync(path.join(repoRoot, "bench", "results"), { recursive: true });
  writeFileSync(path.join(repoRoot, "bench", "results", "bridge-roundtrip.txt"), table);
} finally {
  await app.stop();
  server.close();
}
