// Labels: the office's own tags for cases and constituents. A label named
// "Housing/Eviction" is the label Eviction in the group Housing; a record
// carries at most one label of each group ("pick one") and any mix of labels
// without a group ("mix & match"). This module holds the record shapes, the
// naming rules, grouping, the palette and the chip colours.
//
//   normalizeLabelName(" Housing / Eviction ")  // "Housing/Eviction"
//   groupLabels(labels)                          // [{ name: "Housing", labels }, …, { name: null, labels }]

import { loadJson } from "./load";
import { caseApiPath, withQuery, type QueryParams } from "./query";
import {
  isRequestError,
  requestJson,
  requestPolicy,
  sendRequest,
  type RequestOptions,
} from "./request";

/** A label as the office's label list gives it. */
export interface LabelRecord {
  id: string;
  name: string;
  group: string | null;
  tag: string;
  color: string | null;
  description: string | null;
  caseCount: number;
  constituentCount: number;
}

/** A label as a case carries it; `group` and `tag` may be missing. */
export interface CaseLabel {
  id: string;
  name: string;
  color: string | null;
  group?: string | null;
  tag?: string;
}

export const labelPalette = [
  "#7B3FC4",
  "#9D6FE0",
  "#E0609A",
  "#B0367A",
  "#F07A5A",
  "#E9A21B",
  "#5E9E67",
  "#3FA89A",
  "#4A9AD1",
  "#8A6A55",
] as const;

/** Ink of labels without a colour, empty previews and group cards without a coloured label. */
export const NEUTRAL_INK = "#A8957D";

/** Colour of the preview chip of a tag about to be made from the picker. */
export const NEW_TAG_COLOR = labelPalette[0];

export const MAX_LABEL_NAME_LENGTH = 80;
export const MAX_LABEL_DESCRIPTION_LENGTH = 500;

/** Trims every "/"-separated part of a name: " Housing / Eviction " -> "Housing/Eviction". */
export function normalizeLabelName(name: string): string {
  return name
    .split("/")
    .map((part) => part.trim())
    .join("/");
}

/** After normalising: at most one group level, no empty part, at most 80 characters in all. */
export function isValidLabelName(name: string): boolean {
  const normalized = normalizeLabelName(name);
  const parts = normalized.split("/");
  return (
    parts.length <= 2 &&
    parts.every((part) => part !== "") &&
    normalized.length <= MAX_LABEL_NAME_LENGTH
  );
}

/** "group/name" from the trimmed parts, or the trimmed name alone when the group is blank. */
export function combineLabelName(group: string, name: string): string {
  const g = group.trim();
  const n = name.trim();
  return g ? `${g}/${n}` : n;
}

/**
 * The group and tag parts a chip shows. A label that has a `group` member
 * (even null) uses it; otherwise the name's part before its first "/" is the
 * group, unless that "/" is the first character.
 */
export function labelParts(label: Pick<CaseLabel, "name" | "group" | "tag">): {
  group: string | null;
  tag: string;
} {
  const slash = label.name.indexOf("/");
  const fromName = slash > 0;
  const group =
    label.group !== undefined ? label.group : fromName ? label.name.slice(0, slash) : null;
  const tag = label.tag ?? (fromName ? label.name.slice(slash + 1) : label.name);
  return { group, tag };
}

export interface LabelGroup<T> {
  /** The group's name as its first label spells it; null for the loose labels. */
  name: string | null;
  labels: T[];
}

/**
 * Gathers labels by group, comparing group names without letter case; groups
 * are sorted by name and keep their labels in the given order; the labels
 * without a group come last as one group named null, when there are any.
 */
export function groupLabels<T extends { group: string | null }>(
  labels: readonly T[],
): LabelGroup<T>[] {
  const groups = new Map<string, LabelGroup<T>>();
  const loose: T[] = [];
  for (const label of labels) {
    if (label.group === null || label.group === "") {
      loose.push(label);
      continue;
    }
    const key = label.group.toLocaleLowerCase();
    const existing = groups.get(key);
    if (existing) existing.labels.push(label);
    else groups.set(key, { name: label.group, labels: [label] });
  }
  const sorted = [...groups.values()].sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  return loose.length > 0 ? [...sorted, { name: null, labels: loose }] : sorted;
}

/**
 * The names typed into the group dialog: split at commas and line breaks,
 * trimmed, without empty parts and without repeats (ignoring case; the first
 * spelling is kept).
 */
export function parseGroupNames(text: string): string[] {
  const seen = new Set<string>();
  const names: string[] = [];
  for (const part of text.split(/[,\r\n]/)) {
    const name = part.trim();
    const key = name.toLocaleLowerCase();
    if (name === "" || seen.has(key)) continue;
    seen.add(key);
    names.push(name);
  }
  return names;
}

/** True when some label of the list has this (normalised) name, ignoring case. */
export function hasLabelNamed(labels: readonly { name: string }[], name: string): boolean {
  const wanted = normalizeLabelName(name).toLocaleLowerCase();
  return labels.some((label) => normalizeLabelName(label.name).toLocaleLowerCase() === wanted);
}

function parseHex(color: string): [number, number, number] | null {
  const match = /^#?([0-9a-f]{6})$/i.exec(color.trim());
  if (!match) return null;
  const value = parseInt(match[1], 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

function toHex(rgb: readonly number[]): string {
  return (
    "#" +
    rgb
      .map((c) => Math.round(c).toString(16).padStart(2, "0"))
      .join("")
      .toUpperCase()
  );
}

/** `share` (0..1) of `color` mixed with `base` in sRGB, as "#RRGGBB". */
export function mixColors(color: string, share: number, base: string): string {
  const a = parseHex(color) ?? parseHex(NEUTRAL_INK)!;
  const b = parseHex(base) ?? parseHex(NEUTRAL_INK)!;
  return toHex(a.map((c, i) => c * share + b[i] * (1 - share)));
}

function luminance(color: string): number {
  const [r, g, b] = (parseHex(color) ?? [0, 0, 0]).map((c) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** WCAG contrast ratio of two "#RRGGBB" colours (1 to 21). */
export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

export interface ChipColors {
  ink: string;
  background: string;
  text: string;
  outline: string;
}

/**
 * A chip's colours: the background is 16 % of the label's colour on paper
 * (kraft paper for labels without one), the text at most 72 % of the ink on
 * near-black, less where light inks need it to stay readable (4.5:1 on the
 * background), the dashed outline 45 % of the ink over transparent, the dot
 * the ink itself.
 */
export function labelChipColors(color: string | null | undefined): ChipColors {
  const own = color && parseHex(color) ? color : null;
  const ink = own ?? NEUTRAL_INK;
  const [r, g, b] = parseHex(ink)!;
  const background = own ? mixColors(own, 0.16, "#FFFDF8") : "#F3E7D3";
  let share = 0.72;
  let text = mixColors(ink, share, "#1C1917");
  while (contrastRatio(text, background) < 4.5 && share > 0) {
    share = Math.max(0, share - 0.04);
    text = mixColors(ink, share, "#1C1917");
  }
  return { ink, background, text, outline: `rgba(${r}, ${g}, ${b}, 0.45)` };
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

/** "2 cases · 1 constituent", the non-zero parts only, or "Not used yet". */
export function labelUseText(label: Pick<LabelRecord, "caseCount" | "constituentCount">): string {
  const parts: string[] = [];
  if (label.caseCount > 0) parts.push(plural(label.caseCount, "case"));
  if (label.constituentCount > 0) parts.push(plural(label.constituentCount, "constituent"));
  return parts.length > 0 ? parts.join(" · ") : "Not used yet";
}

/** The question asked before a label is deleted, with how many records lose it. */
export function deleteLabelQuestion(
  label: Pick<LabelRecord, "name" | "caseCount" | "constituentCount">,
): string {
  const records = label.caseCount + label.constituentCount;
  const question = `Delete "${label.name}"?`;
  return records > 0
    ? `${question} It will be removed from ${records} record${records === 1 ? "" : "s"}.`
    : question;
}

/** "12 labels in 3 groups", or "2 labels" when none has a group; "" for none. */
export function labelCountText(labels: readonly Pick<LabelRecord, "group">[]): string {
  if (labels.length === 0) return "";
  const groups = groupLabels(labels).filter((g) => g.name !== null).length;
  const count = plural(labels.length, "label");
  return groups > 0 ? `${count} in ${plural(groups, "group")}` : count;
}

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

/** One label record from the server; null when it has no id or name. */
export function parseLabelRecord(raw: unknown): LabelRecord | null {
  if (!raw || typeof raw !== "object") return null;
  const o = raw as Record<string, unknown>;
  const id = text(o.id);
  const name = text(o.name);
  if (!id || !name) return null;
  const parts = labelParts({
    name,
    group: "group" in o ? (text(o.group) ?? null) : undefined,
    tag: text(o.tag) ?? undefined,
  });
  return {
    id,
    name,
    group: parts.group === "" ? null : parts.group,
    tag: parts.tag,
    color: text(o.color),
    description: text(o.description),
    caseCount: count(o.caseCount),
    constituentCount: count(o.constituentCount),
  };
}

/** The office's labels from the answer of the label list (an object holding `labels`). */
export function parseLabelList(body: unknown): LabelRecord[] {
  const raw =
    body && typeof body === "object" ? (body as Record<string, unknown>).labels : undefined;
  if (!Array.isArray(raw)) return [];
  return raw.map(parseLabelRecord).filter((label): label is LabelRecord => label !== null);
}

// Requests. Ids go into paths percent-encoded; every call is scoped to the
// office by its `organizationId` query.

/** Label requests tell a refusal (403) and a taken name (409) apart from other failures. */
const labelPolicy = requestPolicy({ forbidden: "forbidden", conflict: "conflict" });

function officeQuery(organizationId: string): QueryParams {
  return { organizationId };
}

function labelsPath(labelId?: string): string {
  return labelId === undefined
    ? "/api/crm/labels"
    : `/api/crm/labels/${encodeURIComponent(labelId)}`;
}

function caseLabelsPath(caseId: string, labelId?: string): string {
  const base = caseApiPath(caseId, "/labels");
  return labelId === undefined ? base : `${base}/${encodeURIComponent(labelId)}`;
}

/** The office's labels for the labels screen: 401/403 throw the redirect to sign-in, other failures `LoadFailed`. */
export async function loadOfficeLabels(organizationId: string): Promise<LabelRecord[]> {
  return parseLabelList(await loadJson(withQuery(labelsPath(), officeQuery(organizationId))));
}

/** The office's labels for the tag picker; any failure throws a `RequestError`. */
export function fetchOfficeLabels(organizationId: string): Promise<LabelRecord[]> {
  return requestJson(labelsPath(), {
    query: officeQuery(organizationId),
    policy: labelPolicy,
    read: (body) => (body && typeof body === "object" ? parseLabelList(body) : null),
  });
}

export interface LabelInput {
  /** The normalised full name. */
  name: string;
  color: string | null;
  description: string | null;
}

export type LabelSaveOutcome = "saved" | "name_taken" | "group_conflict" | "failed" | "offline";

/** Makes a label (`labelId` null) or changes one; the outcome says how it went. */
export async function saveLabel(
  organizationId: string,
  labelId: string | null,
  input: LabelInput,
): Promise<LabelSaveOutcome> {
  try {
    const answer = await sendRequest(labelsPath(labelId ?? undefined), {
      method: labelId === null ? "POST" : "PATCH",
      query: officeQuery(organizationId),
      json: input,
      policy: labelPolicy,
    });
    if (answer.ok) return "saved";
    if (answer.status === 409) return "name_taken";
    if (answer.status === 422) return "group_conflict";
    return "failed";
  } catch (error) {
    return isRequestError(error) && error.reason === "offline" ? "offline" : "failed";
  }
}

/**
 * Makes one label per name in `group`, in order. A name already taken is
 * noted and skipped; any other failure stops the run.
 */
export async function makeLabelGroup(
  organizationId: string,
  group: string,
  names: readonly string[],
  color: string | null,
): Promise<{ existing: string[]; stopped: boolean }> {
  const existing: string[] = [];
  for (const tag of names) {
    const outcome = await saveLabel(organizationId, null, {
      name: normalizeLabelName(combineLabelName(group, tag)),
      color,
      description: null,
    });
    if (outcome === "name_taken") existing.push(tag);
    else if (outcome !== "saved") return { existing, stopped: true };
  }
  return { existing, stopped: false };
}

/** True when the request was answered with a 2xx. */
async function succeeded(path: string, options: RequestOptions): Promise<boolean> {
  try {
    return (await sendRequest(path, { ...options, policy: labelPolicy })).ok;
  } catch {
    return false;
  }
}

/** Deletes a label from the office (and so from every record); true when the server did. */
export function deleteLabel(organizationId: string, labelId: string): Promise<boolean> {
  return succeeded(labelsPath(labelId), { method: "DELETE", query: officeQuery(organizationId) });
}

/**
 * Attaches an office label to a case, or makes a label of that name and
 * attaches it; the server then drops any other label of the same group from
 * the case. True when the server accepted.
 */
export function attachCaseLabel(
  organizationId: string,
  caseId: string,
  label: { labelId: string } | { name: string },
): Promise<boolean> {
  return succeeded(caseLabelsPath(caseId), {
    method: "POST",
    query: officeQuery(organizationId),
    json: label,
  });
}

/** Takes a label off a case; true when the server accepted. */
export function removeCaseLabel(
  organizationId: string,
  caseId: string,
  labelId: string,
): Promise<boolean> {
  return succeeded(caseLabelsPath(caseId, labelId), {
    method: "DELETE",
    query: officeQuery(organizationId),
  });
}
