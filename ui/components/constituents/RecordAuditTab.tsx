// The record's audit log: changes to the person's record, newest first, with
// who made them, the field, and the old and new values.

import type { ConstituentAuditEntry } from "../../lib/constituents";
import {
  auditActionLabels,
  auditFieldLabel,
  auditTimeText,
  auditValueText,
  breakBeforeAt,
  sortAuditEntries,
} from "../../lib/constituentsView";
import type { LoadState } from "../../lib/hooks";
import { EmptyState, ErrorState, ListSkeleton } from "../states";
import { Initials } from "./Initials";

function AuditValue({ field, value }: { field: string; value: string | null }) {
  const text = auditValueText(field, value);
  const parts = value === null ? null : breakBeforeAt(text);
  if (parts === null) return <>{text}</>;
  return (
    <>
      {parts[0]}
      <wbr />
      {parts[1]}
    </>
  );
}

export function RecordAuditTab({
  audit,
}: {
  audit: { state: LoadState<{ entries: ConstituentAuditEntry[] }>; retry: () => void };
}) {
  const { state, retry } = audit;
  if (state.status === "error")
    return <ErrorState title="Couldn't load the audit log" onRetry={retry} />;
  if (state.status !== "ready") return <ListSkeleton label="audit log" rows={3} />;
  if (state.data.entries.length === 0) {
    return (
      <EmptyState
        title="No audit entries"
        detail="Changes on this constituent's record will show up here."
      />
    );
  }
  return (
    <section aria-labelledby="record-audit-heading" className="record-section">
      <div className="record-section-head">
        <h2 id="record-audit-heading">Changes to this record</h2>
        <span className="muted record-hint">Most recent first · entries can't be edited</span>
      </div>
      <table className="record-table record-audit" aria-labelledby="record-audit-heading">
        <thead>
          <tr>
            <th scope="col">When</th>
            <th scope="col">Staffer</th>
            <th scope="col">Action</th>
            <th scope="col">Field</th>
            <th scope="col">Old value</th>
            <th scope="col">New value</th>
          </tr>
        </thead>
        <tbody>
          {sortAuditEntries(state.data.entries).map((entry) => (
            <tr key={entry.id}>
              <td>{auditTimeText(entry.at)}</td>
              <td>
                <span className="record-actor">
                  <Initials name={entry.actor} />
                  {entry.actor}
                </span>
              </td>
              <td>{auditActionLabels[entry.action]}</td>
              <td>{auditFieldLabel(entry.field)}</td>
              <td className="record-value">
                <AuditValue field={entry.field} value={entry.oldValue} />
              </td>
              <td className="record-value">
                <AuditValue field={entry.field} value={entry.newValue} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
