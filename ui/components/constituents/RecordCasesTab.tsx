// The record's Cases tab: the person's cases in a table (arrow keys move the
// selection, Enter opens it) and the selected case's part of the activity as
// a timeline, with "Open case".

import { Ellipsis, FileText, Footprints, Mail, Phone, type LucideIcon } from "lucide-react";
import type { ActivityItem, ConstituentCaseSummary } from "../../lib/constituents";
import { activityEntry } from "../../lib/constituentsView";
import { useCommand } from "../../lib/commands";
import type { LoadState } from "../../lib/hooks";
import {
  caseStatusLabel,
  caseStatusTone,
  contactMethodLabels,
  formatDate,
  toneStyle,
  type ContactMethod,
} from "../../lib/vocabulary";
import { EmptyState, ErrorState } from "../states";
import { CaseTimeline } from "../timeline/CaseTimeline";
import { TabSkeleton } from "./RecordPanels";

const methodIcons: Readonly<Record<ContactMethod, LucideIcon>> = {
  email: Mail,
  phone: Phone,
  walk_in: Footprints,
  mail: FileText,
  other: Ellipsis,
};

export interface RecordCasesTabProps {
  cases: readonly ConstituentCaseSummary[];
  selectedId: string | null;
  onSelect: (caseId: string) => void;
  onOpen: (caseId: string) => void;
  activity: { state: LoadState<{ items: ActivityItem[] }>; retry: () => void };
}

export function RecordCasesTab({
  cases,
  selectedId,
  onSelect,
  onOpen,
  activity,
}: RecordCasesTabProps) {
  const index = cases.findIndex((c) => c.id === selectedId);
  const selected = index >= 0 ? cases[index] : null;
  const keysActive = cases.length > 0;
  useCommand(
    "move-down",
    () => onSelect(cases[Math.min(cases.length - 1, index + 1)].id),
    keysActive,
  );
  useCommand("move-up", () => onSelect(cases[Math.max(0, index - 1)].id), keysActive);
  useCommand("open", () => selected && onOpen(selected.id), keysActive && selected !== null);

  if (cases.length === 0) {
    return (
      <EmptyState title="No cases" detail="Cases opened for this constituent will show up here." />
    );
  }

  const { state, retry } = activity;
  let timeline;
  if (state.status === "error") {
    timeline = <ErrorState title="Couldn't load this timeline" onRetry={retry} />;
  } else if (state.status !== "ready") {
    timeline = <TabSkeleton label="case timeline" />;
  } else {
    const items = state.data.items.filter(
      (item) => selected !== null && item.caseId === selected.id,
    );
    timeline =
      items.length === 0 ? (
        <EmptyState
          compact
          title="No activity on this case"
          detail="Emails, calls, notes, and updates will show up here."
        />
      ) : (
        <CaseTimeline entries={items.map(activityEntry)} showFilters={false} />
      );
  }

  return (
    <div className="record-cases">
      <section aria-labelledby="record-cases-heading" className="record-section">
        <div className="record-section-head">
          <h2 id="record-cases-heading">Cases</h2>
          <span className="muted record-hint">↑↓ to move · ↵ to open</span>
        </div>
        <table className="record-table" aria-labelledby="record-cases-heading">
          <thead>
            <tr>
              <th scope="col">Case</th>
              <th scope="col">Title</th>
              <th scope="col">Contact method</th>
              <th scope="col">Status</th>
              <th scope="col">Assignee</th>
              <th scope="col">Opened</th>
            </tr>
          </thead>
          <tbody>
            {cases.map((c) => {
              const Icon = c.contactMethod ? methodIcons[c.contactMethod] : null;
              const isSelected = c.id === selectedId;
              return (
                <tr
                  key={c.id}
                  className={isSelected ? "selected" : undefined}
                  aria-current={isSelected ? "true" : undefined}
                  data-case-row={c.id}
                  onClick={() => onSelect(c.id)}
                >
                  <td className="record-ref">{c.reference}</td>
                  <td>{c.title}</td>
                  <td>
                    {Icon && c.contactMethod ? (
                      <span className="record-method">
                        <Icon size={13} aria-hidden="true" />
                        {contactMethodLabels[c.contactMethod]}
                      </span>
                    ) : (
                      "—"
                    )}
                  </td>
                  <td>
                    <span className="chip" style={toneStyle(caseStatusTone(c.status))}>
                      {caseStatusLabel(c.status)}
                    </span>
                  </td>
                  <td>{c.assignedToName ?? "Unassigned"}</td>
                  <td>{c.openedAt ? formatDate(c.openedAt) : "—"}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </section>
      <section aria-labelledby="record-timeline-heading" className="record-section">
        <div className="record-section-head">
          <h2 id="record-timeline-heading">
            {selected ? `${selected.reference} · Timeline` : "Timeline"}
          </h2>
          <button
            type="button"
            className="btn-secondary"
            disabled={selected === null}
            onClick={() => selected && onOpen(selected.id)}
          >
            Open case <kbd aria-hidden="true">↵</kbd>
          </button>
        </div>
        {timeline}
      </section>
    </div>
  );
}
