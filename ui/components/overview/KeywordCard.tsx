// Tracked keywords: the trend chart (SVG, 400 × 160), one row per term with
// its count and change, and the "Add term" form that tracks a new term.

import { Plus } from "lucide-react";
import { useMemo, useRef, useState, type FormEvent } from "react";
import type { PaneState } from "../../lib/hooks";
import {
  deltaText,
  isAlertDelta,
  isKeywordsEmpty,
  keywordColor,
  keywordNotice,
  numberText,
  type KeywordTrends,
} from "../../lib/overview";
import { KEYWORD_BOX, keywordChart } from "../../lib/overviewCharts";
import { OverviewCard } from "./OverviewCard";

export const MAX_KEYWORD_LENGTH = 80;

export function KeywordChart({ trends }: { trends: KeywordTrends }) {
  const chart = useMemo(() => keywordChart(trends.terms), [trends.terms]);
  return (
    <svg
      className="ov-svg ov-svg-keywords"
      viewBox={`0 0 ${KEYWORD_BOX.width} ${KEYWORD_BOX.height}`}
      role="img"
      aria-label="Tracked keyword trends"
      data-chart="keywords"
      data-top={chart.scale.top}
    >
      <title>{chart.title}</title>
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
      {chart.lines.map((line, i) => (
        <g key={line.id} data-term={line.term} style={{ color: keywordColor(i) }}>
          {line.points ? (
            <polyline
              points={line.points}
              fill="none"
              stroke="currentColor"
              strokeWidth={2.2}
              strokeLinejoin="round"
              strokeLinecap="round"
            />
          ) : null}
          <circle cx={line.dot.x} cy={line.dot.y} r={3} fill="currentColor">
            <title>{line.title}</title>
          </circle>
        </g>
      ))}
    </svg>
  );
}

function KeywordRows({ trends }: { trends: KeywordTrends }) {
  return (
    <ul className="ov-keyword-rows">
      {trends.terms.map((t, i) => (
        <li key={t.id}>
          <span
            className="ov-swatch ov-dot"
            style={{ background: keywordColor(i) }}
            aria-hidden="true"
          />
          <span className="ov-keyword-term">{t.term}</span>
          <strong className="ov-keyword-count">{numberText(t.count)}</strong>
          <span className={isAlertDelta(t.delta) ? "ov-delta ov-alert" : "ov-delta"}>
            {deltaText(t.delta, t.comparison)}
          </span>
        </li>
      ))}
    </ul>
  );
}

export interface KeywordCardProps {
  state: PaneState<KeywordTrends>;
  onRetry: () => void;
  /** Tracks a term; rejects with the client's error. */
  onAdd: (term: string) => Promise<void>;
}

export function KeywordCard({ state, onRetry, onAdd }: KeywordCardProps) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const addButton = useRef<HTMLButtonElement>(null);

  const close = () => {
    setOpen(false);
    setNotice(null);
    // Back to the button that opened the form, once it is shown again.
    window.setTimeout(() => addButton.current?.focus(), 0);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const term = text.trim();
    if (term === "" || busy) return;
    setBusy(true);
    setNotice(null);
    try {
      await onAdd(term);
      setText("");
      setOpen(false);
    } catch (error) {
      setNotice(keywordNotice(error));
    } finally {
      setBusy(false);
    }
  };

  const controls = open ? (
    <form className="ov-keyword-form" onSubmit={(event) => void submit(event)}>
      <input
        className="field-input"
        placeholder="Keyword"
        aria-label="Keyword to track"
        maxLength={MAX_KEYWORD_LENGTH}
        value={text}
        autoFocus
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            close();
          }
        }}
      />
      <button type="submit" className="btn-primary" disabled={busy || text.trim() === ""}>
        {busy ? "Saving" : "Save"}
      </button>
      <button type="button" className="btn-secondary" onClick={close}>
        Cancel
      </button>
    </form>
  ) : (
    <button ref={addButton} type="button" className="btn-secondary" onClick={() => setOpen(true)}>
      <Plus size={14} aria-hidden="true" />
      <span>Add term</span>
    </button>
  );

  return (
    <OverviewCard
      title="Tracked keywords"
      className="ov-keywords"
      state={state}
      onRetry={onRetry}
      isEmpty={isKeywordsEmpty}
      empty={{
        title: "No tracked keywords",
        detail: "Add a term to watch how often it shows up in case titles and descriptions.",
      }}
      controls={controls}
      notice={
        notice ? (
          <p className="ov-notice" role="alert">
            {notice}
          </p>
        ) : null
      }
    >
      {(trends) => (
        <>
          <KeywordChart trends={trends} />
          <KeywordRows trends={trends} />
        </>
      )}
    </OverviewCard>
  );
}
