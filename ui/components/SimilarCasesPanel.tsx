// Past cases the server finds similar to one case, with how similar each is
// and when it was resolved, plus the server's optional suggestion. The host
// passes the loading function, so the panel knows no endpoint; every
// failure shows in the panel with a retry.

import { Sparkles } from "lucide-react";
import { useLoad } from "../lib/hooks";
import type { SimilarCasesAnswer } from "../lib/inboxRecords";
import { SimilarCasesList } from "./SimilarCasesList";
import { ErrorState } from "./states";
import "./cases/cases.css";

export interface SimilarCasesPanelProps {
  caseId: string;
  load: () => Promise<SimilarCasesAnswer>;
  onOpen: (caseId: string) => void;
  variant?: "detail" | "inbox";
}

export function SimilarCasesPanel({ caseId, load, onOpen, variant = "detail" }: SimilarCasesPanelProps) {
  // `load` is the host's closure over the same case: only the case (and retries) start a new load.
  const { state, retry } = useLoad(load, [caseId], { signIn: "never" });

  return (
    <section aria-label="Similar cases" className={`similar-panel similar-panel-${variant}`}>
      <h2 className="similar-heading">
        <Sparkles size={14} aria-hidden="true" />
        {variant === "inbox" ? "Similar cases & assistant" : "Similar cases"}
      </h2>
      {state.status === "ready" ? (
        <SimilarCasesList answer={state.data} variant="full" onOpen={onOpen} />
      ) : state.status === "error" ? (
        <ErrorState title="Couldn't load suggestions" onRetry={retry} />
      ) : (
        <div role="status" aria-busy="true" aria-label="Loading suggestions" className="similar-placeholder" />
      )}
    </section>
  );
}
