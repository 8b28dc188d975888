// The answer of a similar-cases request as shown in both places that show
// it: the server's suggestion (when it has one), then either "No similar
// cases yet" or the cases with their status and similarity. The case panel
// shows every case as a button with its resolution; the new case dialog's
// side panel shows the first three in brief.

import type { SimilarCase, SimilarCasesAnswer } from "../lib/inboxRecords";
import { caseStatusLabel, caseStatusTone, formatDate, toneStyle } from "../lib/vocabulary";

/** The similarity as a whole percentage (0.876 gives 88). */
export function similarityPercent(similarity: number): number {
  return Math.round(similarity * 100);
}

export interface SimilarCasesListProps {
  answer: SimilarCasesAnswer;
  /** "full": every case, a button that opens it, with "% match", resolution and contact. "brief": the first three, as text. */
  variant: "full" | "brief";
  onOpen?: (caseId: string) => void;
}

const BRIEF_COUNT = 3;

function SimilarMeta({ item, full }: { item: SimilarCase; full: boolean }) {
  return (
    <span className="similar-meta">
      <span className="chip" style={toneStyle(caseStatusTone(item.status))}>
        {caseStatusLabel(item.status)}
      </span>
      <span>
        {similarityPercent(item.similarity)}%{full ? " match" : ""}
      </span>
      {full && item.resolvedAt ? <span>Resolved {formatDate(item.resolvedAt)}</span> : null}
      {full && item.externalContactName ? <span>{item.externalContactName}</span> : null}
    </span>
  );
}

export function SimilarCasesList({ answer, variant, onOpen }: SimilarCasesListProps) {
  const full = variant === "full";
  const items = full ? answer.similarCases : answer.similarCases.slice(0, BRIEF_COUNT);
  return (
    <>
      {answer.suggestion ? <p className="similar-suggestion">{answer.suggestion}</p> : null}
      {items.length === 0 ? (
        <div className="similar-empty">
          <p className="similar-empty-title">No similar cases yet</p>
          <p className="similar-empty-detail">Matches will show up as more cases close.</p>
        </div>
      ) : (
        <ul className="similar-list" aria-label={full ? undefined : "Similar cases"}>
          {items.map((item) =>
            full ? (
              <li key={item.caseId}>
                <button type="button" className="similar-item" onClick={() => onOpen?.(item.caseId)}>
                  <span className="similar-title">{item.title}</span>
                  <SimilarMeta item={item} full />
                </button>
              </li>
            ) : (
              <li key={item.caseId} className="similar-item">
                <span className="similar-title">{item.title}</span>
                <SimilarMeta item={item} full={false} />
              </li>
            ),
          )}
        </ul>
      )}
    </>
  );
}
