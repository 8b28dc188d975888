// Search highlights: reading the server's ranges, cutting a snippet around
// them, and splitting a text into matched and unmatched segments for display.

export interface HighlightRange {
  /** Inclusive character offset. */
  start: number;
  /** Exclusive character offset. */
  end: number;
}

export interface HighlightSegment {
  text: string;
  matched: boolean;
}

const MAX_RANGES = 50;
const SNIPPET_WINDOW = 160;
const SNIPPET_MARGIN = 40;

/** The valid ranges among the first 50 entries of a list; anything else gives none. */
export function readHighlightRanges(value: unknown): HighlightRange[] {
  if (!Array.isArray(value)) return [];
  const ranges: HighlightRange[] = [];
  for (const entry of value.slice(0, MAX_RANGES)) {
    if (typeof entry !== "object" || entry === null) continue;
    const { start, end } = entry as { start?: unknown; end?: unknown };
    if (Number.isInteger(start) && Number.isInteger(end) && (start as number) >= 0 && (end as number) > (start as number)) {
      ranges.push({ start: start as number, end: end as number });
    }
  }
  return ranges;
}

/** Drops ranges that are invalid or start at or past the text's end; caps the rest at its length. */
export function clampRanges(ranges: readonly HighlightRange[], length: number): HighlightRange[] {
  const clamped: HighlightRange[] = [];
  for (const { start, end } of ranges) {
    if (!Number.isInteger(start) || !Number.isInteger(end)) continue;
    if (start < 0 || end <= start || start >= length) continue;
    clamped.push({ start, end: Math.min(end, length) });
  }
  return clamped;
}

function byStartThenEnd(a: HighlightRange, b: HighlightRange): number {
  return a.start - b.start || a.end - b.end;
}

export interface SearchSnippet {
  text: string;
  ranges: HighlightRange[];
}

/**
 * A short piece of a long text around its highlights: the whole text when it
 * fits in 160 characters, else the slice from 40 characters before the first
 * range to 40 after the last. Null when no range falls in the text.
 */
export function buildSearchSnippet(text: string, ranges: readonly HighlightRange[]): SearchSnippet | null {
  const clamped = clampRanges(ranges, text.length);
  if (text === "" || clamped.length === 0) return null;
  if (text.length <= SNIPPET_WINDOW) return { text, ranges: clamped };
  const sorted = [...clamped].sort(byStartThenEnd);
  const windowStart = Math.max(0, sorted[0].start - SNIPPET_MARGIN);
  const lastEnd = Math.max(...sorted.map((range) => range.end));
  const windowEnd = Math.min(text.length, lastEnd + SNIPPET_MARGIN);
  const snippet = text.slice(windowStart, windowEnd);
  const shifted: HighlightRange[] = [];
  for (const range of sorted) {
    const start = Math.max(0, range.start - windowStart);
    const end = Math.min(snippet.length, range.end - windowStart);
    if (end > start) shifted.push({ start, end });
  }
  return shifted.length === 0 ? null : { text: snippet, ranges: shifted };
}

/** Splits a text into segments; overlapping and touching ranges merge into one matched segment. */
export function splitHighlights(text: string, ranges: readonly HighlightRange[]): HighlightSegment[] {
  if (text === "") return [{ text: "", matched: false }];
  const merged: HighlightRange[] = [];
  for (const range of clampRanges(ranges, text.length).sort(byStartThenEnd)) {
    const last = merged[merged.length - 1];
    if (last && range.start <= last.end) last.end = Math.max(last.end, range.end);
    else merged.push({ ...range });
  }
  const segments: HighlightSegment[] = [];
  let cursor = 0;
  for (const range of merged) {
    if (range.start > cursor) segments.push({ text: text.slice(cursor, range.start), matched: false });
    segments.push({ text: text.slice(range.start, range.end), matched: true });
    cursor = range.end;
  }
  if (cursor < text.length) segments.push({ text: text.slice(cursor), matched: false });
  return segments.length === 0 ? [{ text, matched: false }] : segments;
}
