// The case board: a column per status, a card per case of the current view,
// keyword search, the two view menus, and drag and drop between columns to
// change a status. Ordering and geometry are the pure rules of
// `lib/boardOrder` and `lib/boardGeometry`; the drag itself is `useCardDrag`.
//
// Status changes show at once and are then saved (`useStatusChange`). The
// case peek beside the columns shows the selected case until it is closed;
// clicking a card opens it again.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { takeFocusCaseSearchFlag, useCommand } from "../../lib/commands";
import { boardColumns, boardMode, columnsInOrder, stepSelection, withStatus, type BoardLoad } from "../../lib/boardOrder";
import { useLoad } from "../../lib/hooks";
import {
  caseUrl,
  inboxClient,
  inboxViewLabel,
  updateCaseBrowser,
  useCaseBrowser,
  type CaseSummary,
  type InboxScope,
  type SearchHit,
} from "../../lib/inbox";
import { useDirectionalNavigate } from "../../lib/navigation";
import type { StaffMember } from "../../lib/newCase";
import { withAssignee } from "../../lib/peek";
import { caseStatuses } from "../../lib/vocabulary";
import { CasePeek } from "../peek/CasePeek";
import { EmptyState, ErrorState } from "../states";
import { BoardColumn } from "./BoardColumn";
import { BoardHeader } from "./BoardHeader";
import { DragAnnouncement, DragGhost } from "./DragGhost";
import { useCardDrag } from "./useCardDrag";
import { useHiddenColumns } from "./useHiddenColumns";
import { useStatusChange } from "./useStatusChange";
import "./cases.css";

const SEARCH_DELAY_MS = 200;

export { ERROR_NOTE, PENDING_NOTE } from "./useStatusChange";

const noCards: readonly CaseSummary[] = [];
const noHits: readonly SearchHit[] = [];

export interface CaseBoardProps {
  scope: InboxScope;
}

export function CaseBoard({ scope }: CaseBoardProps) {
  const browser = useCaseBrowser();
  const navigate = useDirectionalNavigate();
  const view = browser.view;
  const [searchText, setSearchText] = useState(browser.search);
  const [query, setQuery] = useState(browser.search);
  const trimmedQuery = query.trim();
  const searching = trimmedQuery !== "";
  const [reload, setReload] = useState(0);
  // The case whose peek was closed; clicking a card clears it.
  const [dismissedId, setDismissedId] = useState<string | null>(null);

  const searchRef = useRef<HTMLInputElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);

  // ---- Loading -----------------------------------------------------------------

  const { organizationId } = scope;
  const { id: userId, name: userName } = scope.user;
  const cases = useLoad(
    () => inboxClient.loadCases({ organizationId, user: { id: userId, name: userName } }, view),
    [organizationId, userId, userName, view, reload],
    { signIn: "on-401-or-403" },
  );
  const search = useLoad(
    () => inboxClient.searchCases({ organizationId, user: { id: userId, name: userName } }, view, trimmedQuery),
    [organizationId, userId, userName, view, trimmedQuery, reload],
    { signIn: "on-401-or-403", enabled: searching },
  );
  const casesState = cases.state;
  const hits = search.state.status === "ready" ? search.state.data.hits : noHits;

  // The typed text becomes the query 200 ms after the last change.
  useEffect(() => {
    if (searchText === query) return;
    const timer = window.setTimeout(() => {
      setQuery(searchText);
      updateCaseBrowser({ search: searchText });
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [searchText, query]);

  const focusSearch = () => {
    searchRef.current?.focus();
    searchRef.current?.select();
  };
  useEffect(() => {
    if (takeFocusCaseSearchFlag()) focusSearch();
  }, []);

  // ---- Items and mode -----------------------------------------------------------

  const items: readonly CaseSummary[] = useMemo(() => {
    if (searching) return hits.map((hit) => hit.item);
    return casesState.status === "ready" ? casesState.data.cases : noCards;
  }, [searching, hits, casesState]);

  const hitById = useMemo(() => new Map(searching ? hits.map((hit) => [hit.item.id, hit] as const) : []), [searching, hits]);

  const loadOf = (status: string, count: number, unfilterable = false): BoardLoad =>
    status === "ready" ? { count, unfilterable } : status === "error" ? "error" : "loading";
  const mode = boardMode(
    searching,
    loadOf(search.state.status, hits.length),
    loadOf(casesState.status, items.length, casesState.status === "ready" && casesState.data.unfilterable),
  );

  // Derived once per answer (or status change), never per render; the order
  // J and K walk is built only when a key asks for it.
  const columns = useMemo(() => boardColumns(items), [items]);
  const itemById = useMemo(() => {
    const byId = new Map<string, CaseSummary>();
    for (const item of items) if (!byId.has(item.id)) byId.set(item.id, item);
    return byId;
  }, [items]);
  const itemByIdRef = useRef(itemById);
  itemByIdRef.current = itemById;

  // Automatic selection: the first hit when the selection is not among them; else the newest case when none is selected.
  const searchReady = search.state.status === "ready";
  useEffect(() => {
    if (searching) {
      if (searchReady && hits.length > 0 && !hits.some((hit) => hit.item.id === browser.selectedCaseId)) {
        updateCaseBrowser({ selectedCaseId: hits[0].item.id });
      }
      return;
    }
    if (casesState.status !== "ready") return;
    if (browser.selectedCaseId === null && casesState.data.cases.length > 0) {
      updateCaseBrowser({ selectedCaseId: casesState.data.cases[0].id });
    }
  }, [searching, searchReady, hits, casesState, browser.selectedCaseId]);

  // ---- Status changes -------------------------------------------------------------

  const { patch: patchCases } = cases;
  const { patch: patchHits } = search;
  const showStatus = useCallback(
    (caseId: string, status: string) => {
      patchCases((data) => ({ ...data, cases: withStatus(data.cases, caseId, status) }));
      patchHits((data) => ({
        hits: data.hits.map((hit) => (hit.item.id === caseId ? { ...hit, item: { ...hit.item, status } } : hit)),
      }));
    },
    [patchCases, patchHits],
  );

  const { note, changeStatus } = useStatusChange(scope, showStatus);

  const showAssignee = useCallback(
    (caseId: string, assignee: StaffMember | null) => {
      patchCases((data) => ({ ...data, cases: withAssignee(data.cases, caseId, assignee) }));
      patchHits((data) => ({
        hits: data.hits.map((hit) => (hit.item.id === caseId ? { ...hit, item: withAssignee([hit.item], caseId, assignee)[0] } : hit)),
      }));
    },
    [patchCases, patchHits],
  );

  // ---- Selection, keys and drag ---------------------------------------------------

  const select = useCallback((caseId: string) => {
    updateCaseBrowser({ selectedCaseId: caseId });
    setDismissedId(null);
  }, []);

  const step = (direction: 1 | -1) => {
    const next = stepSelection(columnsInOrder(columns), browser.selectedCaseId, direction);
    if (next !== null) updateCaseBrowser({ selectedCaseId: next });
  };
  useCommand("next", () => step(1));
  useCommand("previous", () => step(-1));
  useCommand("search", focusSearch);
  useCommand("open", () => {
    if (browser.selectedCaseId) void navigate(caseUrl(browser.selectedCaseId));
  });

  const drag = useCardDrag({
    areaRef,
    findItem: (caseId) => itemByIdRef.current.get(caseId),
    onSelect: select,
    onDrop: (item, column) => void changeStatus(item, column),
  });
  const hiddenColumns = useHiddenColumns(areaRef, mode === "ready");

  // ---- Rendering ----------------------------------------------------------------------------

  const openCount = items.length - (columns.get("closed")?.length ?? 0);
  const viewLabel = inboxViewLabel(view);
  const peekId = browser.selectedCaseId !== null && browser.selectedCaseId !== dismissedId ? browser.selectedCaseId : null;

  let body;
  if (mode === "loading") {
    body = (
      <div className="board-columns" role="status" aria-busy="true" aria-label="Loading cases">
        {caseStatuses.map((status) => (
          <div key={status.value} className="board-column skeleton-column">
            <span className="placeholder-row" />
            <span className="placeholder-row tall" />
            <span className="placeholder-row tall" />
          </div>
        ))}
      </div>
    );
  } else if (mode === "error") {
    body = <ErrorState title="Couldn't load cases" onRetry={searching ? search.retry : cases.retry} />;
  } else if (mode === "unfilterable") {
    body = (
      <EmptyState
        title="Can't filter by contact method"
        detail="The case list doesn't include contact method yet, so this view stays blank instead of showing stand-in cases."
      />
    );
  } else if (mode === "empty") {
    body = searching ? (
      <EmptyState title="No matching cases" detail={`Nothing in ${viewLabel} matches “${trimmedQuery}”.`} />
    ) : (
      <EmptyState title={`Nothing in ${viewLabel}`} detail="Cases you can act on will show up here." />
    );
  } else {
    body = (
      <div ref={areaRef} className="board-columns" role="region" aria-label="Status columns" {...drag.areaHandlers}>
        <p id="board-drag-instruction" className="visually-hidden">
          Drag a card to another column to change its status.
        </p>
        {caseStatuses.map((status) => (
          <BoardColumn
            key={status.value}
            status={status.value}
            label={status.label}
            tone={status.tone}
            cards={columns.get(status.value) ?? noCards}
            hitById={hitById}
            selectedId={browser.selectedCaseId}
            peekId={peekId}
            drag={drag.view}
            onCardPointerDown={drag.onCardPointerDown}
            onCardClick={drag.onCardClick}
          />
        ))}
        <DragAnnouncement view={drag.view} />
        <DragGhost view={drag.view} ghostRef={drag.ghostRef} ghostStart={drag.ghostStart} findItem={drag.findItem} hitById={hitById} />
      </div>
    );
  }

  return (
    <div className="case-board">
      <BoardHeader
        counts={mode === "ready" ? { open: openCount, hiddenColumns } : null}
        view={view}
        searchText={searchText}
        onSearchText={setSearchText}
        searchRef={searchRef}
        organizationId={organizationId}
        onCreated={(id) => {
          updateCaseBrowser({ selectedCaseId: id });
          setReload((n) => n + 1);
        }}
      />
      {note ? (
        <p role={note.tone === "error" ? "alert" : "status"} className={`status-note status-note-${note.tone}`}>
          {note.text}
        </p>
      ) : null}
      <div className="board-main">
        {body}
        {peekId !== null ? (
          <CasePeek
            key={peekId}
            scope={scope}
            caseId={peekId}
            boardCase={itemById.get(peekId) ?? null}
            onClose={() => setDismissedId(peekId)}
            onSelect={select}
            onStatusChange={(item, status) => void changeStatus(item, status)}
            onAssigned={showAssignee}
          />
        ) : null}
      </div>
    </div>
  );
}
