import { describe, expect, it } from "vitest";
import type { ChannelBucket, ChannelId, KeywordTerm } from "./overview";
import { channelChart, keywordChart, niceScale, showsBarLabel } from "./overviewCharts";

function bucket(label: string, counts: Partial<Record<ChannelId, number>> = {}): ChannelBucket {
  return { label, counts: { email: 0, phone: 0, walk_in: 0, mail: 0, other: 0, ...counts } };
}

function term(name: string, series: number[]): KeywordTerm {
  return {
    id: name,
    term: name,
    count: series[series.length - 1],
    delta: 0,
    comparison: "vs 4 wk",
    series,
  };
}

describe("nice scale", () => {
  it.each([
    [7, 2.5, 7.5, [0, 2.5, 5, 7.5]],
    [12, 5, 15, [0, 5, 10, 15]],
    [3, 1, 3, [0, 1, 2, 3]],
    [1, 0.5, 1, [0, 0.5, 1]],
    [30, 10, 30, [0, 10, 20, 30]],
    [100, 50, 100, [0, 50, 100]],
    [0.7, 0.25, 0.75, [0, 0.25, 0.5, 0.75]],
    [41, 20, 60, [0, 20, 40, 60]],
    [18000, 10000, 20000, [0, 10000, 20000]],
    [0, 1, 1, [0, 1]],
    [-4, 1, 1, [0, 1]],
    [Number.NaN, 1, 1, [0, 1]],
    [Number.POSITIVE_INFINITY, 1, 1, [0, 1]],
  ])("a largest value of %s has step %s, top %s and ticks %j", (v, step, top, ticks) => {
    expect(niceScale(v)).toEqual({ step, top, ticks });
  });
});

describe("channel chart", () => {
  it("puts gridlines on the scale with labels", () => {
    const chart = channelChart([bucket("Mar 3", { email: 4, phone: 3 })]);
    expect(chart.gridlines).toEqual([
      { value: 0, y: 226, label: "0" },
      { value: 2.5, y: 156, label: "2.5" },
      { value: 5, y: 86, label: "5" },
      { value: 7.5, y: 16, label: "7.5" },
    ]);
  });

  it("stacks channels from the baseline in channel order, skipping zeros", () => {
    const chart = channelChart([bucket("Mar 3", { other: 3, email: 4, mail: 0, phone: 5 })]);
    // Total 12: top 15, so one case is 14 units.
    const segments = chart.bars[0].segments;
    expect(segments.map((s) => s.channel)).toEqual(["email", "phone", "other"]);
    expect(segments.map((s) => [s.y, s.height])).toEqual([
      [170, 56],
      [100, 70],
      [58, 42],
    ]);
    expect(segments[1].title).toBe("Mar 3 Phone: 5");
  });

  it("draws a positive sliver at least one unit high", () => {
    const chart = channelChart([bucket("a", { email: 12 }), bucket("b", { phone: 0.05 })]);
    expect(chart.scale.top).toBe(15);
    expect(chart.bars[1].segments).toEqual([
      { channel: "phone", y: 225, height: 1, title: "b Phone: 0.1" },
    ]);
  });

  it("fits bars into their bands, at most 40 wide and centred", () => {
    const one = channelChart([bucket("a", { email: 1 })]).bars[0];
    expect([one.x, one.width, one.centerX]).toEqual([297, 40, 317]);
    const many = channelChart(
      Array.from({ length: 56 }, (_, i) => bucket(`d${i}`, { email: 1 })),
    ).bars;
    const band = 562 / 56;
    expect(many[0].width).toBeCloseTo(band * 0.62);
    expect(many[1].centerX - many[0].centerX).toBeCloseTo(band);
    expect(many[0].centerX).toBeCloseTo(36 + band / 2);
  });

  it.each([
    [10, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [12, [0, 2, 4, 6, 8, 10]],
    [17, [0, 3, 6, 9, 12, 15]],
    [56, [0, 7, 14, 21, 28, 35, 42, 49]],
  ])("with %s buckets labels bars %j", (n, labelled) => {
    const shown = Array.from({ length: n }, (_, i) => i).filter((i) => showsBarLabel(i, n));
    expect(shown).toEqual(labelled);
  });
});

describe("keyword chart", () => {
  it("spreads a series across the plot and titles the chart by its longest series", () => {
    const chart = keywordChart([term("passport", [0, 2, 5]), term("mould", [1, 1])]);
    // Largest 5: step 2, top 6.
    expect(chart.scale.top).toBe(6);
    const y = (u: number) => 136 - (u / 6) * 118;
    const points = (chart.lines[0].points ?? "").split(" ").map((p) => p.split(",").map(Number));
    const expected = [
      [28, y(0)],
      [207, y(2)],
      [386, y(5)],
    ];
    expect(points).toHaveLength(3);
    points.forEach(([px, py], i) => {
      expect(px).toBeCloseTo(expected[i][0]);
      expect(py).toBeCloseTo(expected[i][1]);
    });
    expect(chart.lines[0].dot).toEqual({ x: 386, y: y(5) });
    expect(chart.lines[0].title).toBe("passport: 5");
    expect(chart.title).toBe("Keyword trends across 3 points");
    expect(chart.gridlines.map((g) => g.label)).toEqual(["0", "2", "4", "6"]);
    expect(chart.gridlines[3].y).toBeCloseTo(18);
  });

  it("draws a single-point series as a dot at the right edge without a line", () => {
    const chart = keywordChart([term("passport", [4])]);
    expect(chart.lines[0].points).toBeNull();
    expect(chart.lines[0].dot.x).toBe(386);
    expect(chart.title).toBe("Keyword trends across 1 points");
  });
});
