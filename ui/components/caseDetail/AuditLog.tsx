// The "Audit log" section under a case: every recorded change of its fields,
// newest first, with the window's own unconfirmed changes marked "Pending".

import { useEffect, useRef } from "react";
import { auditSentence, loadAuditTrail, type AuditEntry } from "../../lib/audit";
import { usePaneState } from "../../lib/hooks";
import { CaseRequestError } from "../../lib/newCase";
import { formatDate } from "../../lib/vocabulary";
import { ErrorState } from "../states";

export interface AuditLogProps {
  organizationId: string;
  caseId: string;
  /** Bumped by the page after each change it saves. */
  refresh: number;
  /** Called when the server no longer accepts the session. */
  onSignedOut: () => void;
}

export function AuditLog({ organizationId, caseId, refresh, onSignedOut }: AuditLogProps) {
  const { state, retry } = usePaneState<AuditEntry[]>(
    () => loadAuditTrail(organizationId, caseId),
    [organizationId, caseId, refresh],
  );
  const signedOut = useRef(false);
  const unauthorized =
    state.status === "error" &&
    state.error instanceof CaseRequestError &&
    state.error.reason === "unauthorized";

  useEffect(() => {
    if (unauthorized && !signedOut.current) {
      signedOut.current = true;
      onSignedOut();
    }
  }, [unauthorized, onSignedOut]);

  return (
    <section aria-labelledby="audit-log-heading" className="case-card audit-log">
      <h2 id="audit-log-heading" className="case-section-heading">
        Audit log
      </h2>
      {state.status === "loading" || unauthorized ? (
        <div
          role="status"
          aria-busy="true"
          aria-label="Loading audit log"
          className="audit-placeholder"
        />
      ) : state.status === "error" ? (
        <ErrorState title="Couldn't load the audit log" onRetry={retry} />
      ) : state.data.length === 0 ? (
        <div className="audit-empty">
          <p className="audit-empty-title">No audit entries</p>
          <p className="muted">Changes to the status and contact method show up here.</p>
        </div>
      ) : (
        <ul className="audit-list">
          {state.data.map((entry) => (
            <li key={entry.id} className="audit-line">
              <span>{auditSentence(entry)}</span>
              {entry.pending && <span className="chip audit-pending">Pending</span>}
              <span className="audit-date">{formatDate(entry.at)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
