// The new case dialog's side panel: similar past cases for the draft, asked
// for 500 ms after the title, description or category last changed, once
// the title has four characters. A refused session ends on sign-in.

import { useLoad } from "../../lib/hooks";
import { loadSuggestions } from "../../lib/newCase";
import { trimmedOrUndefined } from "../../lib/newCaseForm";
import { SimilarCasesList } from "../SimilarCasesList";

const SUGGESTION_DELAY_MS = 500;
const MIN_SUGGESTION_TITLE = 4;

export interface DraftSimilarCasesProps {
  organizationId: string | null;
  title: string;
  description: string;
  category: string;
}

export function DraftSimilarCases({ organizationId, title, description, category }: DraftSimilarCasesProps) {
  const trimmedTitle = title.trim();
  const { state, retry } = useLoad(
    () =>
      loadSuggestions(organizationId ?? "", {
        title: trimmedTitle,
        summary: trimmedOrUndefined(description),
        category: trimmedOrUndefined(category),
      }),
    [organizationId, trimmedTitle, description, category],
    { signIn: "on-401-or-403", delayMs: SUGGESTION_DELAY_MS, enabled: organizationId !== null && trimmedTitle.length >= MIN_SUGGESTION_TITLE },
  );

  return (
    <aside aria-label="Similar past cases" className="new-case-side">
      <h3 className="side-title">Similar past cases</h3>
      {state.status === "idle" ? (
        <div className="side-empty">
          <p className="side-empty-title">Similar cases</p>
          <p>Updates as you type the title.</p>
        </div>
      ) : state.status === "loading" ? (
        <div role="status" aria-label="Finding similar cases" className="picker-placeholders">
          <span className="placeholder-row" />
          <span className="placeholder-row" />
          <span className="placeholder-row" />
        </div>
      ) : state.status === "error" ? (
        <div className="side-empty">
          <p className="side-empty-title">Couldn't load suggestions</p>
          <button type="button" className="btn-secondary" onClick={retry}>
            Try again
          </button>
        </div>
      ) : (
        <SimilarCasesList answer={state.data} variant="brief" />
      )}
    </aside>
  );
}
