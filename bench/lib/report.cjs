// Number formatting shared by the screen benchmarks' report tables.
//   const { f, ratio, pad } = require(require("node:path").resolve("bench/lib/report.cjs"));
"use strict";

/** A time in ms with `digits` decimals, or "-" when there is none. */
const f = (v, digits = 1) => (Number.isFinite(v) ? v.toFixed(digits) : "-");

/** a / b to two decimals, or "-" when either is missing or b is not positive. */
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? (a / b).toFixed(2) : "-");

/** `s` right-aligned in `n` columns. */
const pad = (s, n) => String(s).padStart(n);

module.exports = { f, ratio, pad };
