// Inbound cases by contact method: the legend, the stacked bars drawn as SVG
// in a 610 × 256 box, and a hidden table of the same numbers for assistive
// technology. Colours come from the overview's custom properties.

import { useMemo } from "react";
import { channels, numberText, type ChannelSeries } from "../../lib/overview";
import { CHANNEL_BOX, channelChart } from "../../lib/overviewCharts";

const CHART_NAME = "Inbound cases by contact method";

export function ChannelLegend() {
  return (
    <ul className="ov-legend" aria-label="Contact methods">
      {channels.map((c) => (
        <li key={c.id}>
          <span className="ov-swatch" style={{ background: c.color }} aria-hidden="true" />
          {c.label}
        </li>
      ))}
    </ul>
  );
}

export function ChannelChart({ series }: { series: ChannelSeries }) {
  const chart = useMemo(() => channelChart(series.buckets), [series.buckets]);
  const color = new Map(channels.map((c) => [c.id, c.color]));
  return (
    <figure className="ov-chart">
      <ChannelLegend />
      <svg
        className="ov-svg"
        viewBox={`0 0 ${CHANNEL_BOX.width} ${CHANNEL_BOX.height}`}
        role="img"
        aria-label={CHART_NAME}
        data-chart="channels"
        data-top={chart.scale.top}
      >
        <g className="ov-grid">
          {chart.gridlines.map((g) => (
            <g key={g.value}>
              <line x1={chart.gridLeft} x2={chart.gridRight} y1={g.y} y2={g.y} />
              <text x={chart.labelX} y={g.y + 3} textAnchor="end" fontSize={10}>
                {g.label}
              </text>
            </g>
          ))}
        </g>
        {chart.bars.map((bar, i) => (
          <g key={i} className="ov-bar" data-bucket={bar.label}>
            {bar.segments.map((s) => (
              <rect
                key={s.channel}
                x={bar.x}
                y={s.y}
                width={bar.width}
                height={s.height}
                fill={color.get(s.channel)}
                data-channel={s.channel}
              >
                <title>{s.title}</title>
              </rect>
            ))}
            {bar.showLabel ? (
              <text
                className="ov-axis-label"
                x={bar.centerX}
                y={chart.labelY}
                textAnchor="middle"
                fontSize={10.5}
              >
                {bar.label}
              </text>
            ) : null}
          </g>
        ))}
      </svg>
      <table className="sr-only">
        <caption>{CHART_NAME}</caption>
        <thead>
          <tr>
            <th scope="col">Period</th>
            {channels.map((c) => (
              <th key={c.id} scope="col">
                {c.label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {series.buckets.map((b, i) => (
            <tr key={i}>
              <th scope="row">{b.label}</th>
              {channels.map((c) => (
                <td key={c.id}>{numberText(b.counts[c.id])}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {series.insight ? <figcaption className="ov-insight">{series.insight}</figcaption> : null}
    </figure>
  );
}
