// One status column of the board. Only the cards near the column's visible
// part are in the document: an office with thousands of cases would otherwise
// build (and re-lay out on every drop) every card at once. The skipped cards
// are stood in for by spacers sized from the measured average card height,
// so the scrollbar stays honest. Memoised, and subscribed to the drag's own
// store: a drag re-renders only the column it highlights and the column its
// card comes from, never the others.

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { CaseSummary, SearchHit } from "../../lib/inbox";
import { renderWindow, type RenderWindow } from "../../lib/renderWindow";
import { toneStyle, type CaseStatus, type Tone } from "../../lib/vocabulary";
import { BoardCard } from "./BoardCard";
import { useDragView, type DragView } from "./useCardDrag";

/**
 * Cards rendered before any layout is known (and at least ever): about what a
 * column shows in the window at its default size (six cards or so), so the
 * first frame builds no card it does not need; the overscan joins once the
 * column's height is measured, after that frame.
 */
export const INITIAL_WINDOW = 8;
/** Cards kept rendered above and below the visible part. */
const OVERSCAN = 8;
/** Height of a card plus the gap below it, until rendered cards are measured. */
const ESTIMATED_CARD_PX = 120;

export type CardWindow = RenderWindow;

/**
 * The slice of `count` cards to render for a column scrolled to `scrollTop`
 * with `viewport` pixels visible and cards of about `cardPx` each: the
 * visible cards plus the overscan on both sides, never fewer than the
 * initial window.
 */
export function cardWindow(count: number, scrollTop: number, viewport: number, cardPx: number): CardWindow {
  const first = Math.floor(Math.max(0, scrollTop) / cardPx);
  const visible = Math.ceil(Math.max(0, viewport) / cardPx);
  return renderWindow(count, first, first + visible, { overscan: OVERSCAN, minimum: INITIAL_WINDOW });
}

export interface BoardColumnProps {
  status: CaseStatus;
  label: string;
  tone: Tone;
  cards: readonly CaseSummary[];
  hitById: ReadonlyMap<string, SearchHit>;
  selectedId: string | null;
  /** The case shown in the peek: its card is outlined. */
  peekId: string | null;
  /** What the drag shows; the column reads its own highlight and dragged card from it. */
  drag: DragView;
  onCardPointerDown: (event: ReactPointerEvent<HTMLButtonElement>, caseId: string) => void;
  onCardClick: (caseId: string) => void;
}

export const BoardColumn = memo(function BoardColumn({
  status,
  label,
  tone,
  cards,
  hitById,
  selectedId,
  peekId,
  drag,
  onCardPointerDown,
  onCardClick,
}: BoardColumnProps) {
  const highlighted = useDragView(drag, (shown) => shown.highlightColumn === status);
  const draggedId = useDragView(drag, (shown) => (shown.draggedFrom === status ? shown.draggedId : null));
  const scrollerRef = useRef<HTMLDivElement>(null);
  const cardPxRef = useRef(ESTIMATED_CARD_PX);
  // Where the column was last seen scrolled, and how tall it is; the window is
  // derived from these at every render, so it always fits the current cards.
  const scrollTopRef = useRef(0);
  const viewportRef = useRef(0);
  const [, setShown] = useState<CardWindow>({ start: 0, end: 0 });
  const { start, end } = cardWindow(cards.length, scrollTopRef.current, viewportRef.current, cardPxRef.current);

  const recompute = useCallback(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    scrollTopRef.current = scroller.scrollTop;
    viewportRef.current = scroller.clientHeight;
    const next = cardWindow(cards.length, scroller.scrollTop, scroller.clientHeight, cardPxRef.current);
    setShown((prev) => (prev.start === next.start && prev.end === next.end ? prev : next));
  }, [cards.length]);

  // The average height of the rendered cards (with the gap) sizes the spacers.
  useLayoutEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const rendered = scroller.querySelectorAll<HTMLElement>("[data-case-id]");
    if (rendered.length >= 2) {
      const first = rendered[0].getBoundingClientRect();
      const last = rendered[rendered.length - 1].getBoundingClientRect();
      const span = last.top - first.top;
      if (span > 0) cardPxRef.current = span / (rendered.length - 1);
    }
  });

  useEffect(() => {
    recompute();
    const scroller = scrollerRef.current;
    if (!scroller) return;
    scroller.addEventListener("scroll", recompute, { passive: true });
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(recompute) : null;
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener("scroll", recompute);
      observer?.disconnect();
    };
  }, [recompute]);

  // A card selected from the keyboard may lie outside the rendered slice:
  // scroll the column to it, which renders it, then bring it fully into view.
  const selectedIndex = selectedId === null ? -1 : cards.findIndex((item) => item.id === selectedId);
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || selectedIndex < 0) return;
    if (selectedIndex < start || selectedIndex >= end) {
      scroller.scrollTop = Math.max(0, selectedIndex * cardPxRef.current - scroller.clientHeight / 3);
      recompute();
      return;
    }
    const node = scroller.querySelector<HTMLElement>(`[data-case-id="${CSS.escape(cards[selectedIndex].id)}"]`);
    node?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    // Only a move of the selection scrolls: the slice and cards change as the user scrolls, and must not pull the column back.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedIndex]);

  const gap = cardPxRef.current;

  return (
    <section data-column={status} aria-label={label} className={highlighted ? "board-column drop-target" : "board-column"}>
      <header className="column-header">
        <span className="chip" style={toneStyle(tone)}>
          {label}
        </span>
        <span className="column-count">{cards.length}</span>
      </header>
      <div ref={scrollerRef} className="column-cards">
        {start > 0 ? <div className="column-spacer" aria-hidden="true" style={{ height: start * gap }} /> : null}
        {cards.slice(start, end).map((item) => (
          <BoardCard
            key={item.id}
            item={item}
            hit={hitById.get(item.id)}
            selected={item.id === selectedId}
            peeked={item.id === peekId}
            dragged={item.id === draggedId}
            onPointerDown={onCardPointerDown}
            onClick={onCardClick}
          />
        ))}
        {end < cards.length ? (
          <div className="column-spacer" aria-hidden="true" style={{ height: (cards.length - end) * gap }} />
        ) : null}
      </div>
    </section>
  );
});
