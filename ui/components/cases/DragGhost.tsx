// What the board shows of a drag outside the columns: the ghost card that
// follows the pointer and the spoken announcement. Each subscribes to its own
// piece of the drag, so neither re-renders the board.

import type { RefObject } from "react";
import type { CaseSummary, SearchHit } from "../../lib/inbox";
import { BoardCardContent } from "./BoardCard";
import { useDragView, type DragView } from "./useCardDrag";

export interface DragGhostProps {
  view: DragView;
  ghostRef: RefObject<HTMLDivElement | null>;
  /** The ghost's transform when it first renders; later pointer moves set it directly. */
  ghostStart: () => string;
  findItem: (caseId: string) => CaseSummary | undefined;
  hitById: ReadonlyMap<string, SearchHit>;
}

export function DragGhost({ view, ghostRef, ghostStart, findItem, hitById }: DragGhostProps) {
  const draggedId = useDragView(view, (shown) => shown.draggedId);
  const item = draggedId === null ? undefined : findItem(draggedId);
  if (!item) return null;
  return (
    <div
      ref={ghostRef}
      className="drag-ghost"
      aria-hidden="true"
      style={{ transform: ghostStart() }}
    >
      <div className="board-card">
        <BoardCardContent item={item} hit={hitById.get(item.id)} />
      </div>
    </div>
  );
}

export function DragAnnouncement({ view }: { view: DragView }) {
  const announcement = useDragView(view, (shown) => shown.announcement);
  return (
    <p className="visually-hidden" aria-live="polite">
      {announcement}
    </p>
  );
}
