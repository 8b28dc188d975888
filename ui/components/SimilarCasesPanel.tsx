// Past cases the server finds similar to one case, with how similar each is
// and when it was resolved, plus the server's optional suggestion. The host
// passes the loading function, so the panel knows no endpoint.

import { Sparkles } from "lucide-react";
import { useEffect, useState } from "react";
import type { SimilarCase, SimilarCasesAnswer } from "../lib/inboxRecords";
import { caseStatusLabel, caseStatusTone, formatDate, toneStyle } from "../lib/vocabulary";
import { ErrorState } from "./states";
import "./cases/cases.css";

export interface SimilarCasesPanelProps {
  caseId: string;
  load: () => Promise<SimilarCasesAnswer>;
  onOpen: (caseId: string) => void;
  variant?: "detail" | "inbox";
}

type PanelState =
  | { status: "loading" }
  | { status: "failed" }
  | { status: "ready"; similarCases: SimilarCase[]; suggestion: string | null };

/** The similarity as a whole percentage (0.876 gives 88). */
export function similarityPercent(similarity: number): number {
  return Math.round(similarity * 100);
}

export function SimilarCasesPanel({ caseId, load, onOpen, variant = "detail" }: SimilarCasesPanelProps) {
  const [state, setState] = useState<PanelState>({ status: "loading" });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let current = true;
    setState({ status: "loading" });
    load().then(
      (answer) => {
        if (current) setState({ status: "ready", similarCases: answer.similarCases, suggestion: answer.suggestion ?? null });
      },
      () => {
        if (current) setState({ status: "failed" });
      },
    );
    return () => {
      current = false;
    };
    // `load` is the host's closure over the same case; only the case and retries start a new load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [caseId, attempt]);

  return (
    <section aria-label="Similar cases" className={`similar-panel similar-panel-${variant}`}>
      <h2 className="similar-heading">
        <Sparkles size={14} aria-hidden="true" />
        {variant === "inbox" ? "Similar cases & assistant" : "Similar cases"}
      </h2>
      {state.status === "loading" ? (
        <div role="status" aria-busy="true" aria-label="Loading suggestions" className="similar-placeholder" />
      ) : state.status === "failed" ? (
        <ErrorState title="Couldn't load suggestions" onRetry={() => setAttempt((n) => n + 1)} />
      ) : (
        <>
          {state.suggestion ? <p className="similar-suggestion">{state.suggestion}</p> : null}
          {state.similarCases.length === 0 ? (
            <div className="similar-empty">
              <p className="similar-empty-title">No similar cases yet</p>
              <p className="similar-empty-detail">Matches will show up as more cases close.</p>
            </div>
          ) : (
            <ul className="similar-list">
              {state.similarCases.map((item) => (
                <li key={item.caseId}>
                  <button type="button" className="similar-item" onClick={() => onOpen(item.caseId)}>
                    <span className="similar-title">{item.title}</span>
                    <span className="similar-meta">
                      <span className="chip" style={toneStyle(caseStatusTone(item.status))}>
                        {caseStatusLabel(item.status)}
                      </span>
                      <span>{similarityPercent(item.similarity)}% match</span>
                      {item.resolvedAt ? <span>Resolved {formatDate(item.resolvedAt)}</span> : null}
                      {item.externalContactName ? <span>{item.externalContactName}</span> : null}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
