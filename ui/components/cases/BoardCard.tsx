// One case on the board: reference and contact method, the title with its
// search highlights, the snippet, constituent, priority and assignee.
// Memoised: a drag re-renders only the cards whose props change.

import { memo, type PointerEvent as ReactPointerEvent } from "react";
import type { CaseSummary, HighlightRange, SearchHit } from "../../lib/inbox";
import { splitHighlights } from "../../lib/inbox";
import { priorityTone, toneStyle } from "../../lib/vocabulary";
import { ContactMethodIcon } from "../ContactMethodPicker";

export function assigneeInitials(name: string | null): string {
  if (!name) return "?";
  const letters = name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join("");
  return letters || "?";
}

export function priorityChipLabel(priority: string): string {
  return priority === "" ? "Normal" : priority.charAt(0).toUpperCase() + priority.slice(1);
}

function Highlighted({ text, ranges }: { text: string; ranges: readonly HighlightRange[] }) {
  if (ranges.length === 0) return <>{text}</>;
  return (
    <>
      {splitHighlights(text, ranges).map((segment, index) =>
        segment.matched ? <mark key={index}>{segment.text}</mark> : <span key={index}>{segment.text}</span>,
      )}
    </>
  );
}

export interface BoardCardProps {
  item: CaseSummary;
  hit: SearchHit | undefined;
  selected: boolean;
  /** Outlined while the peek shows this case. */
  peeked?: boolean;
  dragged: boolean;
  onPointerDown: (event: ReactPointerEvent<HTMLButtonElement>, caseId: string) => void;
  onClick: (caseId: string) => void;
}

export function BoardCardContent({ item, hit }: { item: CaseSummary; hit: SearchHit | undefined }) {
  const snippetShown = hit?.snippet && hit.snippetRanges.length > 0;
  return (
    <>
      <span className="card-top">
        <span className="card-reference">{item.reference}</span>
        <ContactMethodIcon method={item.contactMethod} size={13} />
      </span>
      <span className="card-title">
        <Highlighted text={item.title} ranges={hit?.titleRanges ?? []} />
      </span>
      {snippetShown && hit?.snippet ? (
        <span className="card-snippet">
          <Highlighted text={hit.snippet} ranges={hit.snippetRanges} />
        </span>
      ) : null}
      <span className="card-constituent">{item.constituentName}</span>
      <span className="card-bottom">
        <span className="chip" style={toneStyle(priorityTone(item.priority))}>
          {priorityChipLabel(item.priority)}
        </span>
        {item.assignedToName ? (
          <span className="assignee-badge" title={item.assignedToName}>
            {assigneeInitials(item.assignedToName)}
          </span>
        ) : (
          <span className="muted card-unassigned">Unassigned</span>
        )}
      </span>
    </>
  );
}

export const BoardCard = memo(function BoardCard({ item, hit, selected, peeked = false, dragged, onPointerDown, onClick }: BoardCardProps) {
  return (
    <button
      type="button"
      className="board-card"
      data-case-id={item.id}
      aria-pressed={selected}
      data-peeked={peeked ? "" : undefined}
      aria-describedby="board-drag-instruction"
      style={dragged ? { opacity: 0.4 } : undefined}
      onPointerDown={(event) => onPointerDown(event, item.id)}
      onClick={() => onClick(item.id)}
    >
      <BoardCardContent item={item} hit={hit} />
    </button>
  );
});
