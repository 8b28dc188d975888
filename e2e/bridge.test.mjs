// The bridge in the real shell: what the page's api_request call resolves with
// is exactly the ApiResponse the headless pellam-bridge-cli gives for the same
// request against the same server, and both send the server the same request.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import http from "node:http";
import path from "node:path";
import readline from "node:readline";
import { test } from "node:test";
import { apiBaseUrl, buildDir, launchApp } from "./lib/harness.mjs";

const PREFIX = "/api/bridge-check";

/** Splits a multipart/form-data body into its parts, boundary left out. */
function multipartParts(contentType, body) {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/.exec(contentType ?? "");
  if (!boundary) return null;
  const delimiter = Buffer.from(`--${boundary[1] ?? boundary[2]}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  while (at !== -1) {
    const start = at + delimiter.length;
    if (body.subarray(start, start + 2).toString() === "--") break;
    const next = body.indexOf(delimiter, start);
    if (next === -1) return null;
    const raw = body.subarray(start + 2, next - 2); // CRLF after the delimiter, CRLF before the next
    const split = raw.indexOf("\r\n\r\n");
    const headers = raw.subarray(0, split).toString("latin1").split("\r\n");
    parts.push({ headers, content: raw.subarray(split + 4).toString("base64") });
    at = next;
  }
  return parts;
}

/** Loopback server on the compiled-in API port: fixed answers, and a log of what it received. */
async function bridgeCheckServer(port) {
  const received = [];
  const server = http.createServer((req, res) => {
    res.sendDate = false; // the two runs must get byte-identical answers
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks);
      const url = req.url ?? "";
      if (!url.startsWith(PREFIX)) {
        // The page's own start-up calls: not part of the comparison.
        res.writeHead(401, { "content-type": "application/json" }).end("{}");
        return;
      }
      const type = req.headers["content-type"];
      const seen = {
        method: req.method,
        url,
        accept: req.headers.accept,
        contentType: type?.startsWith("multipart/form-data; boundary=") ? "multipart/form-data; boundary=…" : type,
        origin: req.headers.origin,
        userAgent: req.headers["user-agent"],
        cookie: req.headers.cookie,
        body: type?.startsWith("multipart/") ? multipartParts(type, body) : body.toString("base64"),
      };
      received.push(seen);
      const route = `${req.method} ${url.split("?")[0]}`;
      if (route === `GET ${PREFIX}/items`) {
        res.setHeader("set-cookie", ["check=1; Path=/; HttpOnly", "theme=dark; Path=/"]);
        res.setHeader("x-clean", "a\tb");
        res.setHeader("x-latin", "caf\u00e9"); // byte 0xE9 on the wire: dropped by the bridge
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ items: [{ id: 1, name: "Passport renewal — urgent" }], query: url.split("?")[1] }));
      } else if (req.method === "POST" && url.startsWith(`${PREFIX}/echo`)) {
        res.writeHead(201, { "content-type": "application/json" }).end(JSON.stringify(seen));
      } else if (route === `GET ${PREFIX}/empty`) {
        res.writeHead(204).end();
      } else {
        res.writeHead(404, { "content-type": "application/json" }).end(JSON.stringify({ error: "Not found" }));
      }
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  return { received, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** Runs the commands through pellam-bridge-cli, one line each, in order: [{ok, value} | {ok: false, error}]. */
async function viaCli(base, requests) {
  const cli = spawn(path.join(buildDir(), "desktop", "bridge", "pellam-bridge-cli"), ["--base-url", base], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = readline.createInterface({ input: cli.stdout });
  const answers = [];
  lines.on("line", (line) => answers.push(JSON.parse(line)));
  const exited = new Promise((resolve) => cli.once("exit", resolve));
  const drained = new Promise((resolve) => lines.once("close", resolve));
  for (const [i, request] of requests.entries()) {
    cli.stdin.write(JSON.stringify({ id: i, command: "api_request", args: { request } }) + "\n");
  }
  cli.stdin.end();
  assert.equal(await exited, 0, "pellam-bridge-cli exit status");
  await drained;
  assert.deepEqual(answers.map((a) => a.id), requests.map((_, i) => i));
  return answers.map((a) => ("ok" in a ? { ok: true, value: a.ok } : { ok: false, error: a.error }));
}

const fileBytes = Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x0d, 0x0a, 0x80]).toString("base64");

const requests = [
  { method: "get", path: `${PREFIX}/items?status=open&q=caf%C3%A9`, headers: { Accept: "application/json", cookie: "forged=1" } },
  {
    method: "POST",
    path: `${PREFIX}/echo`,
    headers: { "content-type": "application/json", "user-agent": "page", origin: "https://elsewhere.example" },
    body: { kind: "json", text: JSON.stringify({ note: "Called the passport office ✓" }) },
  },
  {
    method: "POST",
    path: `${PREFIX}/echo/upload`,
    headers: { "content-type": "text/plain" },
    body: {
      kind: "form",
      parts: [
        { kind: "field", name: "caseId", value: "c-42" },
        { kind: "file", name: "file", filename: 'letter "v2".pdf', type: "application/pdf", data: fileBytes },
        { kind: "file", name: "notes", filename: "notes.bin", type: "", data: "" },
      ],
    },
  },
  { method: "GET", path: `${PREFIX}/empty` },
  { method: "GET", path: `${PREFIX}/missing` },
  { method: "GET", path: `${PREFIX}/../admin` },
  { method: "GET", path: "//elsewhere.example/api/x" },
  { method: "TRACE", path: `${PREFIX}/items` },
];

test("the page's api_request resolves with exactly what pellam-bridge-cli answers", async (t) => {
  const base = apiBaseUrl();
  const server = await bridgeCheckServer(Number(new URL(base).port || 80)).catch((error) => {
    throw new Error(`cannot listen on the compiled API origin ${base}: ${error.message}`);
  });
  t.after(() => server.close());

  const app = await launchApp(t);
  await app.open("/");
  const fromPage = await app.runAsync(async (list) => {
    const out = [];
    for (const request of list) {
      try {
        const value = await window.__PELLAM_IPC__.invoke("api_request", { request });
        out.push({ ok: true, value, order: Object.keys(value) });
      } catch (error) {
        out.push({ ok: false, error: error.message });
      }
    }
    return out;
  }, requests);
  assert.equal(fromPage.ok, true, fromPage.error);
  const shellReceived = server.received.splice(0);

  const fromCli = await viaCli(base, requests);
  const cliReceived = server.received.splice(0);

  for (const [i, request] of requests.entries()) {
    const { order, ...page } = fromPage.value[i];
    const label = `${request.method} ${request.path}`;
    assert.deepEqual(page, fromCli[i], label);
    if (page.ok) assert.deepEqual(order, ["status", "statusText", "headers", "body"], label);
  }
  // The server saw the same requests from both, and only the permitted ones.
  assert.deepEqual(shellReceived, cliReceived);
  assert.deepEqual(
    shellReceived.map((r) => `${r.method} ${r.url}`),
    [
      `GET ${PREFIX}/items?status=open&q=caf%C3%A9`,
      `POST ${PREFIX}/echo`,
      `POST ${PREFIX}/echo/upload`,
      `GET ${PREFIX}/empty`,
      `GET ${PREFIX}/missing`,
    ],
  );

  // Equal is not enough: the answers must also be the right ones.
  const [items, echo, upload, empty, missing, ...refused] = fromPage.value;
  assert.equal(items.value.status, 200);
  assert.equal(items.value.statusText, "OK");
  const headers = items.value.headers;
  assert.deepEqual(
    headers.filter(([name]) => name === "set-cookie" || name.startsWith("x-")),
    [["set-cookie", "check=1; Path=/; HttpOnly"], ["set-cookie", "theme=dark; Path=/"], ["x-clean", "a\tb"]],
  );
  assert.deepEqual(JSON.parse(Buffer.from(items.value.body, "base64").toString()), {
    items: [{ id: 1, name: "Passport renewal — urgent" }],
    query: "status=open&q=caf%C3%A9",
  });

  const sentJson = JSON.parse(Buffer.from(echo.value.body, "base64").toString());
  assert.equal(echo.value.status, 201);
  assert.equal(echo.value.statusText, "Created");
  assert.equal(sentJson.contentType, "application/json");
  assert.equal(sentJson.origin, "app://.");
  assert.notEqual(sentJson.userAgent, "page");
  assert.deepEqual(sentJson.cookie?.split("; ").sort(), ["check=1", "theme=dark"], "the jar's cookies, never the page's");
  assert.equal(Buffer.from(sentJson.body, "base64").toString(), JSON.stringify({ note: "Called the passport office ✓" }));

  const sentForm = JSON.parse(Buffer.from(upload.value.body, "base64").toString());
  assert.equal(sentForm.contentType, "multipart/form-data; boundary=…");
  assert.deepEqual(sentForm.body.map((p) => p.content), [Buffer.from("c-42").toString("base64"), fileBytes, ""]);
  const [field, file, untyped] = sentForm.body.map((p) => p.headers);
  assert.deepEqual(field, ['Content-Disposition: form-data; name="caseId"']);
  assert.equal(file.length, 2, `the quote in the file name adds no header: ${file}`);
  assert.match(file[0], /^Content-Disposition: form-data; name="file"; filename="letter (%22|\\")v2(%22|\\").pdf"$/);
  assert.equal(file[1], "Content-Type: application/pdf");
  assert.deepEqual(untyped, ['Content-Disposition: form-data; name="notes"; filename="notes.bin"']);

  assert.deepEqual([empty.value.status, empty.value.statusText, empty.value.body], [204, "No Content", ""]);
  assert.equal(missing.value.status, 404);
  assert.deepEqual(JSON.parse(Buffer.from(missing.value.body, "base64").toString()), { error: "Not found" });
  assert.deepEqual(refused, [
    { ok: false, error: "Request failed." },
    { ok: false, error: "Request failed." },
    { ok: false, error: "Request failed." },
  ]);
});
