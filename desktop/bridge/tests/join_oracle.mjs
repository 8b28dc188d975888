// Prints generated path-absolute references and how the platform's URL parser
// resolves them, one JSON object per line: {"base", "input", "href"} with
// "href": null when the parser refuses the input. Deterministic for a seed.
//
//   node join_oracle.mjs COUNT SEED
const count = Number(process.argv[2] ?? 2000);
let state = BigInt(process.argv[3] ?? 1) | 1n;

function next() {
  // xorshift64*
  state ^= state >> 12n;
  state ^= (state << 25n) & 0xffffffffffffffffn;
  state ^= state >> 27n;
  return Number(((state * 0x2545f4914f6cdd1dn) & 0xffffffffffffffffn) >> 33n);
}
const pick = (list) => list[next() % list.length];

const pieces = [
  "a", "api", "cases", "Z9", "-", "_", "~", ".", "..", "%2e", "%2E", ".%2e", "%2e.", "%2E%2e",
  "/", "/", "/", "\\", "?", "?", "#", "&", "=", "%", "%41", "%zz", " ", "\t", "\n", "\r",
  "\u0000", "\u0001", "\u001f", "\u007f", "\u0080", "\u00e9", "\u4e2d", "\u{1f600}", "\ufffd",
  "\"", "'", "<", ">", "`", "^", "{", "}", "|", "[", "]", "@", ":", ";", ",", "+", "$", "!", "*",
  "(", ")",
];
const edges = ["", "", "", " ", "\u0001", "\t", " \u001f"];
const bases = ["https://api.example.org", "http://127.0.0.1:8787"];

for (let i = 0; i < count; i++) {
  const base = pick(bases);
  let input = pick(edges) + "/";
  const n = next() % 12;
  for (let k = 0; k < n; k++) input += pick(pieces);
  input += pick(edges);
  let href = null;
  try {
    href = new URL(input, base).href;
  } catch {
    href = null;
  }
  process.stdout.write(JSON.stringify({ base, input, href }) + "\n");
}
