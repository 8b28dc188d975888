// What happened on a case (or across a person's cases), day by day, with a
// filter by kind. The caller builds the entries; pending ones are dimmed and
// say "Saving…" instead of their time.

import {
  ArrowRightLeft,
  FileText,
  Folder,
  Footprints,
  Mail,
  NotebookPen,
  Paperclip,
  Phone,
  type LucideIcon,
} from "lucide-react";
import { useMemo, useState } from "react";
import {
  entryTimeOfDay,
  groupTimelineByDay,
  timelineSentence,
  visibleFilters,
  type TimelineEntry,
  type TimelineFilter,
  type TimelineKind,
} from "../../lib/timeline";
import { caseStatusLabel } from "../../lib/vocabulary";
import "./timeline.css";

const kindIcons: Record<TimelineKind, LucideIcon> = {
  call: Phone,
  email: Mail,
  note: NotebookPen,
  status: ArrowRightLeft,
  document: Paperclip,
  opened: Folder,
};

export interface CaseTimelineProps {
  entries: readonly TimelineEntry[];
  emptyTitle?: string;
  emptyDetail?: string;
  showFilters?: boolean;
}

function EntryDetail({ entry }: { entry: TimelineEntry }) {
  switch (entry.kind) {
    case "status":
      return entry.from ? (
        <p className="timeline-change">
          {caseStatusLabel(entry.from)} → {entry.to ? caseStatusLabel(entry.to) : "—"}
        </p>
      ) : null;
    case "opened":
      return entry.caseTitle ? <p className="timeline-case-title">{entry.caseTitle}</p> : null;
    case "document":
      return (
        <span className="timeline-file">
          <FileText size={13} aria-hidden="true" />
          {entry.filename}
        </span>
      );
    case "note":
      return entry.body ? <p className="timeline-body timeline-note-paper">{entry.body}</p> : null;
    default:
      return entry.body ? <p className="timeline-body">{entry.body}</p> : null;
  }
}

function TimelineItem({ entry }: { entry: TimelineEntry }) {
  const Icon = kindIcons[entry.kind];
  return (
    <li
      className={`timeline-item timeline-${entry.kind}${entry.pending ? " timeline-pending" : ""}`}
      data-kind={entry.kind}
      aria-busy={entry.pending || undefined}
    >
      <span className="timeline-icon" aria-hidden="true">
        <Icon size={14} />
      </span>
      <div className="timeline-content">
        <p className="timeline-line">
          <span className="timeline-sentence">{timelineSentence(entry)}</span>
          <span className="timeline-time">
            {entry.pending ? "Saving…" : entryTimeOfDay(entry)}
            {entry.caseTitle && entry.kind !== "opened" ? ` · ${entry.caseTitle}` : ""}
          </span>
        </p>
        <EntryDetail entry={entry} />
      </div>
    </li>
  );
}

export function CaseTimeline({
  entries,
  emptyTitle = "No activity yet",
  emptyDetail = "Calls, emails, notes, and status changes will show up here.",
  showFilters = true,
}: CaseTimelineProps) {
  const [chosen, setChosen] = useState<TimelineFilter["id"]>("all");
  const filters = useMemo(() => visibleFilters(entries), [entries]);
  // A filter whose last entry went away falls back to all.
  const active = filters.some(({ filter }) => filter.id === chosen) ? chosen : "all";
  const days = useMemo(
    () =>
      groupTimelineByDay(
        active === "all" ? entries : entries.filter((e) => e.kind === active),
        new Date(),
      ),
    [entries, active],
  );

  if (entries.length === 0) {
    return (
      <div className="timeline-empty" data-state="empty">
        <Footprints size={22} aria-hidden="true" />
        <p className="timeline-empty-title">{emptyTitle}</p>
        <p className="timeline-empty-detail">{emptyDetail}</p>
      </div>
    );
  }

  return (
    <div className="timeline">
      {showFilters && (
        <div role="group" aria-label="Filter activity" className="timeline-filters">
          {filters.map(({ filter, count }) => (
            <button
              key={filter.id}
              type="button"
              aria-pressed={active === filter.id}
              className="timeline-filter"
              onClick={() => setChosen(filter.id)}
            >
              {filter.label}
              <span className="timeline-filter-count">{count}</span>
            </button>
          ))}
        </div>
      )}
      {days.map((day) => (
        <section key={day.key} className="timeline-day" aria-label={day.heading}>
          <h3 className="timeline-day-heading">{day.heading}</h3>
          <ol className="timeline-list">
            {day.entries.map((entry) => (
              <TimelineItem key={entry.id} entry={entry} />
            ))}
          </ol>
        </section>
      ))}
    </div>
  );
}
