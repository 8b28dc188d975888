// Rows of the case list: title, constituent and assignee line, status and
// priority, and the case's age. The selected row follows the case browser
// and is kept in view.

import { LoaderCircle } from "lucide-react";
import { useEffect, useRef } from "react";
import {
  caseStatusLabel,
  caseStatusTone,
  constituentDisplayName,
  formatDate,
  formatRelativeTime,
  priorityTone,
  toneStyle,
  type ConstituentNameFields,
} from "../../lib/vocabulary";

export interface CaseListRow {
  id: string;
  title: string;
  record: ConstituentNameFields;
  city: string | null;
  province: string | null;
  assignedToName: string | null;
  status: string;
  priority: string;
  openedAt: string | null;
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function priorityText(priority: string): string {
  return capitalise(priority.replace("_", " "));
}

export function rowDetails(row: CaseListRow): string {
  const place = [row.city, row.province].filter(Boolean).join(", ");
  return [constituentDisplayName(row.record), place, row.assignedToName ? `Assigned to ${row.assignedToName}` : ""]
    .filter(Boolean)
    .join(" · ");
}

export interface CaseListRowsProps {
  rows: CaseListRow[];
  selectedId: string | null;
  openingId: string | null;
  hrefFor: (id: string) => string;
  onOpen: (id: string) => void;
}

export function CaseListRows({ rows, selectedId, openingId, hrefFor, onOpen }: CaseListRowsProps) {
  const selectedRef = useRef<HTMLLIElement>(null);
  useEffect(() => {
    selectedRef.current?.scrollIntoView?.({ block: "nearest" });
  }, [selectedId]);

  return (
    <ul aria-label="Cases" className="case-rows">
      {rows.map((row) => {
        const selected = row.id === selectedId;
        const opening = row.id === openingId;
        return (
          <li
            key={row.id}
            ref={selected ? selectedRef : undefined}
            className={selected ? "case-row selected" : "case-row"}
            aria-busy={opening || undefined}
          >
            <a
              href={hrefFor(row.id)}
              className="case-row-link"
              aria-current={selected ? "true" : undefined}
              onClick={(event) => {
                event.preventDefault();
                onOpen(row.id);
              }}
            >
              <span className="case-row-main">
                <span className="case-row-title" style={{ viewTransitionName: selected ? "case-title" : undefined }}>
                  {row.title}
                </span>
                <span className="case-row-details">{rowDetails(row)}</span>
              </span>
              <span className="case-row-status">
                <span className="chip" style={toneStyle(caseStatusTone(row.status))}>
                  {caseStatusLabel(row.status)}
                </span>
              </span>
              <span className="case-row-priority">
                {row.priority === "urgent" || row.priority === "high" ? (
                  <span className="chip" style={toneStyle(priorityTone(row.priority))}>
                    {capitalise(row.priority)}
                  </span>
                ) : (
                  priorityText(row.priority)
                )}
              </span>
              <span className="case-row-time">
                {opening ? (
                  <span className="opening">
                    <LoaderCircle size={12} aria-hidden="true" className="spin" />
                    Opening
                  </span>
                ) : row.openedAt ? (
                  <time dateTime={row.openedAt} title={`Opened ${formatDate(row.openedAt)}`}>
                    {formatRelativeTime(row.openedAt)}
                  </time>
                ) : (
                  "—"
                )}
              </span>
            </a>
          </li>
        );
      })}
    </ul>
  );
}
