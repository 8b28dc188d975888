// The office overview: its vocabularies (groupings, ranges, channels), the
// dashboard client with the strict shape checks of its five aggregates, and
// the number, colour and export rules of the screen. The chart geometry lives
// in overviewCharts.ts.
//
//   const series = await dashboardClient.loadChannels(org, "week", "8w");
//   dashboardCsv({ channels: series, keywords: null, ... }); // "section,label,value,detail\n…"
//
// Each read accepts its list as the bare body or under a few keys; one bad
// element fails the whole answer with "failed" rather than being skipped, so
// a card never shows part of a figure.

import {
  RequestError,
  failUnlessOk,
  requestJson,
  requestPolicy,
  sendRequest,
  type RequestReason,
} from "./request";
import { contactMethodLabels, type ContactMethod } from "./vocabulary";

export type BucketId = "day" | "week" | "month";
export type RangeId = "7d" | "8w" | "6m";
export type ChannelId = ContactMethod;

export const bucketOptions: readonly { id: BucketId; label: string }[] = [
  { id: "day", label: "Day" },
  { id: "week", label: "Week" },
  { id: "month", label: "Month" },
];

export const rangeOptions: readonly { id: RangeId; label: string }[] = [
  { id: "7d", label: "Last 7 days" },
  { id: "8w", label: "Last 8 weeks" },
  { id: "6m", label: "Last 6 months" },
];

export const DEFAULT_BUCKET: BucketId = "week";
export const DEFAULT_RANGE: RangeId = "8w";

/** The range's label; a range without one reads as the default. */
export function rangeLabel(id: string): string {
  return (rangeOptions.find((r) => r.id === id) ?? rangeOptions[1]).label;
}

/**
 * The contact methods in stacking order from the bottom, which is also the
 * legend and export order. Colours are custom properties of the overview's
 * stylesheet, so a theme can retune them.
 */
export const channels: readonly { id: ChannelId; label: string; color: string }[] = (
  ["email", "phone", "walk_in", "mail", "other"] as const
).map((id) => ({
  id,
  label: contactMethodLabels[id],
  color: `var(--overview-${id.replace("_", "-")})`,
}));

const KEYWORD_COLORS = [1, 2, 3, 4, 5, 6].map((n) => `var(--overview-series-${n})`);

/** A tracked term's colour by its position, repeating. */
export function keywordColor(position: number): string {
  return KEYWORD_COLORS[position % KEYWORD_COLORS.length];
}

const AGE_COLORS = [1, 2, 3, 4].map((n) => `var(--overview-age-${n})`);
const AGE_COLOR_BY_ID: Readonly<Record<string, number>> = {
  under_7: 0,
  lt_7: 0,
  d7_30: 1,
  "7_30": 1,
  d31_90: 2,
  "31_90": 2,
  over_90: 3,
  gt_90: 3,
};

/** An age bucket's colour: by its known id, else by its position, repeating. */
export function ageColor(id: string, position: number): string {
  const known = AGE_COLOR_BY_ID[id];
  return AGE_COLORS[known ?? position % AGE_COLORS.length];
}

// ---- Aggregates as the screen holds them ----

export interface ChannelBucket {
  label: string;
  counts: Record<ChannelId, number>;
}
export interface ChannelSeries {
  insight: string | null;
  buckets: ChannelBucket[];
}
export interface KeywordTerm {
  id: string;
  term: string;
  count: number;
  delta: number;
  comparison: string;
  series: number[];
}
export interface KeywordTrends {
  terms: KeywordTerm[];
}
export interface AgeBucket {
  id: string;
  label: string;
  count: number;
}
export interface OpenByAge {
  openTotal: number;
  buckets: AgeBucket[];
}
export interface IssueCount {
  label: string;
  count: number;
}
export interface OpenByIssue {
  issues: IssueCount[];
}
export interface StafferRow {
  id: string;
  name: string;
  open: number;
  olderThan30: number | null;
  medianAgeDays: number | null;
}
export interface OpenByStaffer {
  staff: StafferRow[];
}

// ---- Shape checks ----

type Obj = Record<string, unknown>;
/** Marks a value that failed its check. */
const BAD = Symbol("bad");
type Checked<T> = T | typeof BAD;

function isObj(value: unknown): value is Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A finite JSON number of 0 or more. */
export function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0;
}

/** The trimmed text of the first key holding a non-blank string, or null. */
function firstText(obj: Obj, keys: readonly string[]): string | null {
  for (const key of keys) {
    const value = obj[key];
    if (typeof value === "string" && value.trim() !== "") return value.trim();
  }
  return null;
}

/** The value of the first key that is present and not null; undefined when none is. */
function firstPresent(obj: Obj, keys: readonly string[]): unknown {
  for (const key of keys) {
    const value = obj[key];
    if (value !== undefined && value !== null) return value;
  }
  return undefined;
}

/** The first present value of `keys`, which must be a count; BAD when absent or not a count. */
function requiredCount(obj: Obj, keys: readonly string[]): Checked<number> {
  const value = firstPresent(obj, keys);
  return isCount(value) ? value : BAD;
}

/** Like requiredCount, but none present reads as null. */
function optionalCount(obj: Obj, keys: readonly string[]): Checked<number | null> {
  const value = firstPresent(obj, keys);
  if (value === undefined) return null;
  return isCount(value) ? value : BAD;
}

/** The body itself when it is a list, else the first present of `keys` on it, which must be a list. */
function listOf(body: unknown, keys: readonly string[]): unknown[] | null {
  if (Array.isArray(body)) return body;
  if (!isObj(body)) return null;
  const value = firstPresent(body, keys);
  return Array.isArray(value) ? value : null;
}

/** Reads every element; null as soon as one fails. */
function readAll<T>(
  list: unknown[] | null,
  read: (item: Obj, index: number) => T | null,
): T[] | null {
  if (list === null) return null;
  const out: T[] = [];
  for (let i = 0; i < list.length; i++) {
    const item = list[i];
    if (!isObj(item)) return null;
    const value = read(item, i);
    if (value === null) return null;
    out.push(value);
  }
  return out;
}

function readChannelBucket(item: Obj): ChannelBucket | null {
  const label = firstText(item, ["label", "name"]);
  if (label === null) return null;
  const rawCounts = item.counts;
  if (rawCounts !== undefined && rawCounts !== null && !isObj(rawCounts)) return null;
  const source = isObj(rawCounts) ? rawCounts : item;
  const counts = {} as Record<ChannelId, number>;
  for (const { id } of channels) {
    const count = requiredCount(source, id === "walk_in" ? ["walk_in", "walkIn"] : [id]);
    if (count === BAD) return null;
    counts[id] = count;
  }
  return { label, counts };
}

/** A channels answer, or null when it is not one. */
export function readChannelSeries(body: unknown): ChannelSeries | null {
  const buckets = readAll(listOf(body, ["buckets"]), readChannelBucket);
  if (buckets === null) return null;
  const insight = isObj(body) ? firstText(body, ["insight"]) : null;
  return { insight, buckets };
}

function readKeywordTerm(item: Obj, index: number): KeywordTerm | null {
  const term = firstText(item, ["term", "keyword", "name"]);
  if (term === null) return null;
  const series = firstPresent(item, ["series", "points", "values"]);
  if (!Array.isArray(series) || series.length === 0 || !series.every(isCount)) return null;
  const countValue = firstPresent(item, ["count", "total"]);
  const count = countValue === undefined ? series[series.length - 1] : countValue;
  if (!isCount(count)) return null;
  const delta = firstPresent(item, ["delta", "change"]);
  if (typeof delta !== "number" || !Number.isFinite(delta)) return null;
  return {
    id: firstText(item, ["id"]) ?? `keyword-${index}`,
    term,
    count,
    delta,
    comparison: firstText(item, ["comparison", "deltaLabel"]) ?? "vs 4 wk",
    series: series as number[],
  };
}

/** A keywords answer, or null when it is not one. */
export function readKeywordTrends(body: unknown): KeywordTrends | null {
  const terms = readAll(listOf(body, ["terms", "keywords"]), readKeywordTerm);
  return terms === null ? null : { terms };
}

function readAgeBucket(item: Obj): AgeBucket | null {
  const label = firstText(item, ["label", "name"]);
  const count = requiredCount(item, ["count", "total", "open"]);
  if (label === null || count === BAD) return null;
  return { id: firstText(item, ["id"]) ?? label, label, count };
}

/** An open-by-age answer, or null when it is not one. */
export function readOpenByAge(body: unknown): OpenByAge | null {
  const buckets = readAll(listOf(body, ["buckets", "ages"]), readAgeBucket);
  if (buckets === null) return null;
  const stated = isObj(body)
    ? firstPresent(body, ["openTotal", "open_total", "open", "total"])
    : undefined;
  const openTotal = isCount(stated) ? stated : buckets.reduce((sum, b) => sum + b.count, 0);
  return { openTotal, buckets };
}

function readIssue(item: Obj): IssueCount | null {
  const label = firstText(item, ["label", "name", "issue"]);
  const count = requiredCount(item, ["count", "total", "open"]);
  return label === null || count === BAD ? null : { label, count };
}

/** An open-by-issue answer, or null when it is not one. */
export function readOpenByIssue(body: unknown): OpenByIssue | null {
  const issues = readAll(listOf(body, ["issues", "buckets"]), readIssue);
  return issues === null ? null : { issues };
}

function readStafferRow(item: Obj): StafferRow | null {
  const name = firstText(item, ["name", "staffer"]);
  const open = requiredCount(item, ["open", "openCount", "count"]);
  const olderThan30 = optionalCount(item, [
    "olderThan30",
    "older_than_30",
    "over30",
    "olderThan30Days",
  ]);
  const medianAgeDays = optionalCount(item, [
    "medianAgeDays",
    "median_age_days",
    "medianDays",
    "medianAge",
  ]);
  if (name === null || open === BAD || olderThan30 === BAD || medianAgeDays === BAD) return null;
  return { id: firstText(item, ["id"]) ?? name, name, open, olderThan30, medianAgeDays };
}

/** An open-by-staffer answer, or null when it is not one. */
export function readOpenByStaffer(body: unknown): OpenByStaffer | null {
  const staff = readAll(listOf(body, ["staff", "staffers"]), readStafferRow);
  return staff === null ? null : { staff };
}

// ---- The client ----

/** The dashboard client's error; its message is its reason word. */
export class DashboardRequestError extends RequestError {
  constructor(reason: RequestReason, status: number | null = null) {
    super(reason, status, reason);
    this.name = "DashboardRequestError";
  }
}

const readPolicy = requestPolicy({
  error: (reason, status) => new DashboardRequestError(reason, status),
});
const addPolicy = requestPolicy({
  conflict: "conflict",
  error: (reason, status) => new DashboardRequestError(reason, status),
});

export interface DashboardClient {
  loadChannels(organizationId: string, bucket: BucketId, range: RangeId): Promise<ChannelSeries>;
  loadKeywords(organizationId: string, range: RangeId): Promise<KeywordTrends>;
  /** Tracks a term (trimmed); a blank term fails with "failed" before anything is sent. */
  addKeyword(organizationId: string, term: string): Promise<void>;
  loadOpenByAge(organizationId: string): Promise<OpenByAge>;
  loadOpenByIssue(organizationId: string): Promise<OpenByIssue>;
  loadOpenByStaffer(organizationId: string): Promise<OpenByStaffer>;
}

const BASE = "/api/crm/dashboard";

function read<T>(
  path: string,
  query: [string, string][],
  check: (body: unknown) => T | null,
): Promise<T> {
  return requestJson<T>(`${BASE}/${path}`, { query, policy: readPolicy, read: check });
}

/** The dashboard client over the API server. */
export const dashboardClient: DashboardClient = {
  loadChannels: (org, bucket, range) =>
    read(
      "channels",
      [
        ["organizationId", org],
        ["bucket", bucket],
        ["range", range],
      ],
      readChannelSeries,
    ),
  loadKeywords: (org, range) =>
    read(
      "keywords",
      [
        ["organizationId", org],
        ["range", range],
      ],
      readKeywordTrends,
    ),
  addKeyword: async (org, term) => {
    const trimmed = term.trim();
    if (trimmed === "") throw new DashboardRequestError("failed");
    const answer = await sendRequest(`${BASE}/keywords`, {
      method: "POST",
      query: [["organizationId", org]],
      json: { term: trimmed },
      policy: addPolicy,
    });
    failUnlessOk(answer, addPolicy);
  },
  loadOpenByAge: (org) => read("open-by-age", [["organizationId", org]], readOpenByAge),
  loadOpenByIssue: (org) => read("open-by-issue", [["organizationId", org]], readOpenByIssue),
  loadOpenByStaffer: (org) => read("open-by-staffer", [["organizationId", org]], readOpenByStaffer),
};

/** The notice under the keyword form after a failed save. */
export function keywordNotice(error: unknown): string {
  const reason = error instanceof RequestError ? error.reason : "failed";
  switch (reason) {
    case "missing":
      return "Saving a keyword needs the dashboard API.";
    case "conflict":
      return "That term is already tracked.";
    case "offline":
      return "You're offline.";
    case "unauthorized":
      return "Sign in again to save a keyword.";
    default:
      return "Couldn't save that keyword.";
  }
}

// ---- Texts ----

/** A whole number as is; any other rounded to one decimal. */
export function numberText(value: number): string {
  if (Number.isInteger(value)) return String(value);
  const rounded = Math.round(value * 10) / 10;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

/** "▲ 2 vs prev 8 wk", "▼ 3 vs 4 wk", "0 vs 4 wk". */
export function deltaText(delta: number, comparison: string): string {
  const arrow = delta > 0 ? "▲ " : delta < 0 ? "▼ " : "";
  return `${arrow}${numberText(Math.abs(delta))} ${comparison}`;
}

/** A change worth drawing the eye to. */
export const isAlertDelta = (delta: number) => delta >= 5;
export const isAlertOlderCount = (count: number | null) => count !== null && count >= 5;

/** First letters of the first two words, upper-cased; "?" when there are none. */
export function initials(name: string): string {
  const letters = name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "")
    .slice(0, 2)
    .map((word) => Array.from(word)[0])
    .join("")
    .toLocaleUpperCase();
  return letters === "" ? "?" : letters;
}

/** A bucket's total over the five channels. */
export function bucketTotal(bucket: ChannelBucket): number {
  return channels.reduce((sum, c) => sum + bucket.counts[c.id], 0);
}

/** Bar length in per cent of the largest count, at most 100. */
export function barPercent(count: number, largest: number): number {
  return largest > 0 ? Math.min(100, (count / largest) * 100) : 0;
}

// ---- Empty rules ----

export const isChannelsEmpty = (s: ChannelSeries) => s.buckets.every((b) => bucketTotal(b) === 0);
export const isKeywordsEmpty = (k: KeywordTrends) => k.terms.length === 0;
export const isAgeEmpty = (a: OpenByAge) => a.buckets.every((b) => b.count === 0);
export const isIssuesEmpty = (i: OpenByIssue) => i.issues.every((x) => x.count === 0);
export const isStaffEmpty = (s: OpenByStaffer) => s.staff.length === 0;

// ---- CSV export ----

export const CSV_FILE_NAME = "pellam-dashboard.csv";
export const CSV_TYPE = "text/csv;charset=utf-8";

/**
 * One CSV field. A text that a spreadsheet could take for a formula (it starts
 * with "=", "+", "-", "@", a tab or a carriage return) gets an apostrophe in
 * front; a field so prefixed, or holding a quote, comma, line feed or carriage
 * return, is quoted with its quotes doubled, so no field can end a row.
 */
export function csvField(text: string): string {
  const guarded = /^[=+\-@\t\r]/.test(text);
  const value = guarded ? `'${text}` : text;
  return guarded || /[",\n\r]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}

/** The cards that are ready; null for any that is not. */
export interface DashboardSnapshot {
  channels: ChannelSeries | null;
  keywords: KeywordTrends | null;
  age: OpenByAge | null;
  issues: OpenByIssue | null;
  staff: OpenByStaffer | null;
}

const countText = (value: number | null) => (value === null ? "" : numberText(value));
const signedText = (value: number) => (value > 0 ? `+${numberText(value)}` : numberText(value));

/** The export's rows after the header, as unescaped fields, card by card. */
export function dashboardRows(data: DashboardSnapshot): string[][] {
  const rows: string[][] = [];
  for (const bucket of data.channels?.buckets ?? []) {
    for (const c of channels) {
      rows.push(["channels", bucket.label, numberText(bucket.counts[c.id]), c.label]);
    }
  }
  for (const t of data.keywords?.terms ?? []) {
    rows.push(["keywords", t.term, numberText(t.count), `${signedText(t.delta)} ${t.comparison}`]);
  }
  if (data.age) {
    const detail = `${numberText(data.age.openTotal)} open`;
    for (const b of data.age.buckets) rows.push(["age", b.label, numberText(b.count), detail]);
  }
  for (const i of data.issues?.issues ?? []) {
    rows.push(["issue", i.label, numberText(i.count), ""]);
  }
  for (const s of data.staff?.staff ?? []) {
    rows.push([
      "staffer",
      s.name,
      numberText(s.open),
      `older than 30 days ${countText(s.olderThan30)}; median days ${countText(s.medianAgeDays)}`,
    ]);
  }
  return rows;
}

/** The export text, or null when no card gave a row (nothing to export). */
export function dashboardCsv(data: DashboardSnapshot): string | null {
  const rows = dashboardRows(data);
  if (rows.length === 0) return null;
  return [["section", "label", "value", "detail"], ...rows]
    .map((row) => row.map(csvField).join(","))
    .join("\n");
}
