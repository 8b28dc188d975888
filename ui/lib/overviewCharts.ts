// Geometry of the overview's two small charts, in their own coordinate boxes:
// the stacked channel bars (610 × 256) and the keyword trend lines
// (400 × 160). Pure numbers here; the components only draw what these give.
//
//   niceScale(7)  // { step: 2.5, top: 7.5, ticks: [0, 2.5, 5, 7.5] }

import {
  bucketTotal,
  channels,
  numberText,
  type ChannelBucket,
  type ChannelId,
  type KeywordTerm,
} from "./overview";

export interface Scale {
  step: number;
  top: number;
  /** Gridline values: 0, the step, twice the step and the top, without repeats or values above the top. */
  ticks: number[];
}

/** Rounds away binary noise such as 0.30000000000000004. */
const clean = (value: number) => Number(value.toPrecision(12));

/** A round axis for a largest value `v`: the step is 1, 2, 2.5, 5 or 10 times a power of ten. */
export function niceScale(v: number): Scale {
  if (!(Number.isFinite(v) && v > 0)) return { step: 1, top: 1, ticks: [0, 1] };
  const s = 10 ** Math.floor(Math.log10(v / 3));
  const step = clean(
    [1, 2, 2.5, 5, 10].map((m) => m * s).find((candidate) => candidate * 3 >= v) ?? 10 * s,
  );
  const top = clean(Math.ceil(clean(v / step)) * step);
  const ticks: number[] = [];
  for (const tick of [0, step, clean(step * 2), top]) {
    if (tick <= top && !ticks.includes(tick)) ticks.push(tick);
  }
  return { step, top, ticks };
}

export interface Gridline {
  value: number;
  y: number;
  label: string;
}

// ---- Channel chart ----

export const CHANNEL_BOX = { width: 610, height: 256 } as const;
const CH = { left: 36, right: 598, baseline: 226, plot: 210, gridLeft: 32, labelX: 28 } as const;

export interface BarSegment {
  channel: ChannelId;
  y: number;
  height: number;
  /** Tooltip: "Mar 4 Email: 3". */
  title: string;
}

export interface ChannelBar {
  label: string;
  x: number;
  width: number;
  /** Centre of the bar, where its label stands. */
  centerX: number;
  showLabel: boolean;
  segments: BarSegment[];
}

export interface ChannelChart {
  scale: Scale;
  gridlines: Gridline[];
  gridLeft: number;
  gridRight: number;
  labelX: number;
  baseline: number;
  labelY: number;
  bars: ChannelBar[];
}

/** Which bars carry their label: all up to ten, else the first and every ⌈n / 8⌉-th after it. */
export function showsBarLabel(index: number, count: number): boolean {
  if (count <= 10) return true;
  return index % Math.ceil(count / 8) === 0;
}

export function channelChart(buckets: readonly ChannelBucket[]): ChannelChart {
  const scale = niceScale(Math.max(0, ...buckets.map(bucketTotal)));
  const y = (u: number) => CH.baseline - (u / scale.top) * CH.plot;
  const band = (CH.right - CH.left) / Math.max(1, buckets.length);
  const width = Math.min(40, band * 0.62);
  const bars = buckets.map((bucket, i): ChannelBar => {
    const x = CH.left + band * i + (band - width) / 2;
    let base = CH.baseline;
    const segments: BarSegment[] = [];
    for (const c of channels) {
      const count = bucket.counts[c.id];
      if (count <= 0) continue;
      // A sliver of a tall scale still shows as one unit, so no count vanishes.
      const height = Math.max((count / scale.top) * CH.plot, 1);
      base -= height;
      segments.push({
        channel: c.id,
        y: base,
        height,
        title: `${bucket.label} ${c.label}: ${numberText(count)}`,
      });
    }
    return {
      label: bucket.label,
      x,
      width,
      centerX: x + width / 2,
      showLabel: showsBarLabel(i, buckets.length),
      segments,
    };
  });
  return {
    scale,
    gridlines: scale.ticks.map((value) => ({ value, y: y(value), label: numberText(value) })),
    gridLeft: CH.gridLeft,
    gridRight: CH.right,
    labelX: CH.labelX,
    baseline: CH.baseline,
    labelY: CH.baseline + 18,
    bars,
  };
}

// ---- Keyword chart ----

export const KEYWORD_BOX = { width: 400, height: 160 } as const;
const KW = { left: 28, right: 386, baseline: 136, plot: 118, gridLeft: 24, labelX: 20 } as const;

export interface TrendLine {
  id: string;
  term: string;
  /** Points as "x,y" pairs for a polyline; null for a single point (no line). */
  points: string | null;
  dot: { x: number; y: number };
  /** Tooltip of the dot: "passport: 6". */
  title: string;
}

export interface KeywordChart {
  scale: Scale;
  gridlines: Gridline[];
  gridLeft: number;
  gridRight: number;
  labelX: number;
  lines: TrendLine[];
  /** "Keyword trends across 8 points". */
  title: string;
}

export function keywordChart(terms: readonly KeywordTerm[]): KeywordChart {
  const scale = niceScale(Math.max(0, ...terms.flatMap((t) => t.series)));
  const y = (u: number) => KW.baseline - (u / scale.top) * KW.plot;
  const x = (i: number, n: number) =>
    n === 1 ? KW.right : KW.left + ((KW.right - KW.left) * i) / (n - 1);
  const lines = terms.map((t): TrendLine => {
    const n = t.series.length;
    const coords = t.series.map((value, i) => ({ x: x(i, n), y: y(value) }));
    return {
      id: t.id,
      term: t.term,
      points: n > 1 ? coords.map((p) => `${clean(p.x)},${clean(p.y)}`).join(" ") : null,
      dot: coords[n - 1],
      title: `${t.term}: ${numberText(t.count)}`,
    };
  });
  const longest = Math.max(0, ...terms.map((t) => t.series.length));
  return {
    scale,
    gridlines: scale.ticks.map((value) => ({ value, y: y(value), label: numberText(value) })),
    gridLeft: KW.gridLeft,
    gridRight: KW.right,
    labelX: KW.labelX,
    lines,
    title: `Keyword trends across ${longest} points`,
  };
}
