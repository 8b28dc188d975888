// The case board: a column per status, a card per case of the current view,
// keyword search, the two view menus, and drag and drop between columns to
// change a status.
//
// Status changes show at once and are then saved. Each case tracks its own
// latest request: an answer for an older request of the same case is
// dropped, but answers for different cases never cancel each other, so a
// failed drop always puts its card back and says so, even when another card
// was dropped meanwhile.

import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { hasModifier, modifierSymbol, takeFocusCaseSearchFlag, useCommand } from "../../lib/commands";
import { usePaneState } from "../../lib/hooks";
import {
  caseUrl,
  inboxClient,
  inboxViewLabel,
  isInboxRequestError,
  updateCaseBrowser,
  useCaseBrowser,
  type CaseSummary,
  type InboxScope,
  type InboxViewId,
  type SearchHit,
} from "../../lib/inbox";
import { clearSessionCaseData } from "../../lib/load";
import { useDirectionalNavigate } from "../../lib/navigation";
import { fieldClass } from "../../lib/styles";
import { caseStatuses, caseStatusLabel, normalizeCaseStatus, type CaseStatus } from "../../lib/vocabulary";
import { NewCaseDialog } from "../NewCaseDialog";
import { EmptyState, ErrorState } from "../states";
import { BoardCardContent } from "./BoardCard";
import { BoardColumn } from "./BoardColumn";
import { AssigneeMenu, ContactMethodMenu, type OpenMenu } from "./BoardMenus";
import { LayoutSwitch } from "./LayoutSwitch";
import { Search } from "lucide-react";
import "./cases.css";

export const DRAG_THRESHOLD_PX = 6;
const POINTER_OFFSET_PX = 12;
const EDGE_ZONE_PX = 56;
const SCROLL_STEP_PX = 18;
const SEARCH_DELAY_MS = 200;

export const PENDING_NOTE =
  "Status changed on this board. The case update route isn't available yet, so it isn't saved to the file.";
export const ERROR_NOTE = "Couldn't change the status. The card is back in its column.";

const noCards: readonly CaseSummary[] = [];

const statusOrder = new Map<CaseStatus, number>(caseStatuses.map((status, index) => [status.value, index]));

/** Items sorted by the column of their status, keeping their order within a column. */
export function boardOrder(items: readonly CaseSummary[]): CaseSummary[] {
  return items
    .map((item, index) => ({ item, index, column: statusOrder.get(normalizeCaseStatus(item.status)) ?? 0 }))
    .sort((a, b) => a.column - b.column || a.index - b.index)
    .map((entry) => entry.item);
}

type SearchState = { status: "loading" } | { status: "ready"; hits: SearchHit[] } | { status: "error"; error: unknown };
type Note = { tone: "pending" | "error"; text: string } | null;

interface DragState {
  caseId: string;
  pointerId: number;
  originX: number;
  originY: number;
  x: number;
  y: number;
  active: boolean;
  column: CaseStatus | null;
}

function withStatus<T extends { id: string; status: string }>(items: readonly T[], caseId: string, status: string): T[] {
  return items.map((item) => (item.id === caseId ? { ...item, status } : item));
}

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
  const [searchAttempt, setSearchAttempt] = useState(0);
  const [searchState, setSearchState] = useState<SearchState>(
    browser.search.trim() !== "" ? { status: "loading" } : { status: "ready", hits: [] },
  );
  const [note, setNote] = useState<Note>(null);
  const [openMenu, setOpenMenu] = useState<OpenMenu>(null);
  const [hiddenColumns, setHiddenColumns] = useState(0);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [highlightColumn, setHighlightColumn] = useState<CaseStatus | null>(null);
  const [announcement, setAnnouncement] = useState("");

  const searchRef = useRef<HTMLInputElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const ghostRef = useRef<HTMLDivElement>(null);
  const methodMenuRef = useRef<HTMLDivElement>(null);
  const assigneeMenuRef = useRef<HTMLDivElement>(null);
  const dragRef = useRef<DragState | null>(null);
  const swallowClickRef = useRef(false);
  const requestCounter = useRef(0);
  const latestRequestByCase = useRef(new Map<string, number>());
  const pendingShownRef = useRef(false);

  const goToLogin = useCallback(() => {
    clearSessionCaseData();
    void navigate("/login", { replace: true });
  }, [navigate]);

  // ---- Loading -----------------------------------------------------------------

  const { organizationId } = scope;
  const { id: userId, name: userName } = scope.user;
  const { state: casesState, retry: retryCases, patch: patchCases } = usePaneState(
    () => inboxClient.loadCases({ organizationId, user: { id: userId, name: userName } }, view),
    [organizationId, userId, userName, view, reload],
  );

  useEffect(() => {
    if (casesState.status === "error" && isInboxRequestError(casesState.error) && casesState.error.reason === "unauthorized") {
      goToLogin();
    }
  }, [casesState, goToLogin]);

  useEffect(() => {
    if (!searching) {
      setSearchState({ status: "ready", hits: [] });
      return;
    }
    let current = true;
    setSearchState({ status: "loading" });
    inboxClient.searchCases({ organizationId, user: { id: userId, name: userName } }, view, trimmedQuery).then(
      ({ hits }) => current && setSearchState({ status: "ready", hits }),
      (error: unknown) => {
        if (!current) return;
        if (isInboxRequestError(error) && error.reason === "unauthorized") goToLogin();
        else setSearchState({ status: "error", error });
      },
    );
    return () => {
      current = false;
    };
  }, [organizationId, userId, userName, view, trimmedQuery, searching, reload, searchAttempt, goToLogin]);

  // The typed text becomes the query 200 ms after the last change.
  useEffect(() => {
    if (searchText === query) return;
    const timer = window.setTimeout(() => {
      setQuery(searchText);
      updateCaseBrowser({ search: searchText });
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [searchText, query]);

  useEffect(() => {
    if (takeFocusCaseSearchFlag()) {
      searchRef.current?.focus();
      searchRef.current?.select();
    }
  }, []);

  // ---- Items and mode -----------------------------------------------------------

  const items: CaseSummary[] = useMemo(() => {
    if (searching) return searchState.status === "ready" ? searchState.hits.map((hit) => hit.item) : [];
    return casesState.status === "ready" ? casesState.data.cases : [];
  }, [searching, searchState, casesState]);

  const hitById = useMemo(() => {
    const map = new Map<string, SearchHit>();
    if (searching && searchState.status === "ready") for (const hit of searchState.hits) map.set(hit.item.id, hit);
    return map;
  }, [searching, searchState]);

  const mode: "loading" | "error" | "unfilterable" | "empty" | "ready" = searching
    ? searchState.status === "loading"
      ? "loading"
      : searchState.status === "error"
        ? "error"
        : items.length === 0
          ? "empty"
          : "ready"
    : casesState.status === "loading"
      ? "loading"
      : casesState.status === "error"
        ? "error"
        : casesState.data.unfilterable
          ? "unfilterable"
          : items.length === 0
            ? "empty"
            : "ready";

  const columns = useMemo(() => {
    const byStatus = new Map<CaseStatus, CaseSummary[]>(caseStatuses.map((status) => [status.value, []]));
    for (const item of items) byStatus.get(normalizeCaseStatus(item.status))?.push(item);
    return byStatus;
  }, [items]);

  const ordered = useMemo(() => boardOrder(items), [items]);
  const itemsRef = useRef(items);
  itemsRef.current = items;

  // Automatic selection.
  useEffect(() => {
    if (searching) {
      if (searchState.status !== "ready") return;
      const hits = searchState.hits;
      if (hits.length > 0 && !hits.some((hit) => hit.item.id === browser.selectedCaseId)) {
        updateCaseBrowser({ selectedCaseId: hits[0].item.id });
      }
      return;
    }
    if (casesState.status !== "ready") return;
    if (browser.selectedCaseId === null && casesState.data.cases.length > 0) {
      updateCaseBrowser({ selectedCaseId: casesState.data.cases[0].id });
    }
  }, [searching, searchState, casesState, browser.selectedCaseId]);

  // ---- Status changes -------------------------------------------------------------

  const showStatus = useCallback(
    (caseId: string, status: string) => {
      patchCases((data) => ({ ...data, cases: withStatus(data.cases, caseId, status) }));
      setSearchState((prev) =>
        prev.status === "ready"
          ? { status: "ready", hits: prev.hits.map((hit) => (hit.item.id === caseId ? { ...hit, item: { ...hit.item, status } } : hit)) }
          : prev,
      );
    },
    [patchCases],
  );

  const changeStatus = useCallback(
    async (item: CaseSummary, target: string) => {
      if (normalizeCaseStatus(item.status) === normalizeCaseStatus(target)) return;
      const requestNumber = ++requestCounter.current;
      latestRequestByCase.current.set(item.id, requestNumber);
      const previous = item.status;
      showStatus(item.id, target);
      const isLatest = () => latestRequestByCase.current.get(item.id) === requestNumber;
      try {
        const { saved } = await inboxClient.updateStatus({ organizationId, user: { id: userId, name: userName } }, item.id, target);
        if (!isLatest()) return;
        showStatus(item.id, target);
        if (saved) setNote(null);
        else if (!pendingShownRef.current) {
          pendingShownRef.current = true;
          setNote({ tone: "pending", text: PENDING_NOTE });
        }
      } catch (error) {
        if (!isLatest()) return;
        showStatus(item.id, previous);
        if (isInboxRequestError(error) && error.reason === "unauthorized") goToLogin();
        else setNote({ tone: "error", text: ERROR_NOTE });
      }
    },
    [organizationId, userId, userName, showStatus, goToLogin],
  );

  // ---- Selection and keyboard -------------------------------------------------------

  const select = useCallback((caseId: string) => {
    updateCaseBrowser({ selectedCaseId: caseId });
  }, []);

  const step = (direction: 1 | -1) => {
    if (ordered.length === 0) return;
    const index = ordered.findIndex((item) => item.id === browser.selectedCaseId);
    const next =
      index < 0 ? (direction === 1 ? 0 : ordered.length - 1) : Math.min(Math.max(index + direction, 0), ordered.length - 1);
    updateCaseBrowser({ selectedCaseId: ordered[next].id });
  };
  useCommand("next", () => step(1));
  useCommand("previous", () => step(-1));
  useCommand("search", () => {
    searchRef.current?.focus();
    searchRef.current?.select();
  });
  useCommand("open", () => {
    if (browser.selectedCaseId) void navigate(caseUrl(browser.selectedCaseId));
  });

  // ---- Drag and drop ------------------------------------------------------------------

  const columnAt = (x: number, y: number): CaseStatus | null => {
    const area = areaRef.current;
    if (!area) return null;
    for (const node of area.querySelectorAll<HTMLElement>("[data-column]")) {
      const rect = node.getBoundingClientRect();
      if (x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) {
        return (node.dataset.column as CaseStatus) ?? null;
      }
    }
    return null;
  };

  const endDrag = () => {
    dragRef.current = null;
    setDraggedId(null);
    setHighlightColumn(null);
    setAnnouncement("");
  };

  const onCardPointerDown = useCallback((event: ReactPointerEvent<HTMLButtonElement>, caseId: string) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    dragRef.current = {
      caseId,
      pointerId: event.pointerId,
      originX: event.clientX,
      originY: event.clientY,
      x: event.clientX,
      y: event.clientY,
      active: false,
      column: null,
    };
  }, []);

  const onCardClick = useCallback(
    (caseId: string) => {
      if (swallowClickRef.current) {
        swallowClickRef.current = false;
        return;
      }
      select(caseId);
    },
    [select],
  );

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const drag = dragRef.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    drag.x = event.clientX;
    drag.y = event.clientY;
    const item = itemsRef.current.find((candidate) => candidate.id === drag.caseId);
    if (!drag.active) {
      if (Math.hypot(drag.x - drag.originX, drag.y - drag.originY) < DRAG_THRESHOLD_PX) return;
      drag.active = true;
      setDraggedId(drag.caseId);
    }
    if (ghostRef.current) {
      ghostRef.current.style.transform = `translate(${drag.x + POINTER_OFFSET_PX}px, ${drag.y + POINTER_OFFSET_PX}px)`;
    }
    const column = columnAt(drag.x, drag.y);
    if (column !== drag.column) {
      drag.column = column;
      setHighlightColumn(column);
    }
    const area = areaRef.current;
    if (area) {
      const rect = area.getBoundingClientRect();
      if (drag.x < rect.left + EDGE_ZONE_PX) area.scrollLeft -= SCROLL_STEP_PX;
      else if (drag.x > rect.right - EDGE_ZONE_PX) area.scrollLeft += SCROLL_STEP_PX;
    }
    const reference = item?.reference ?? "";
    setAnnouncement(`Moving ${reference}.${column ? ` Over ${caseStatusLabel(column)}.` : ""}`);
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const drag = dragRef.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    const column = drag.active ? columnAt(event.clientX, event.clientY) : null;
    const wasActive = drag.active;
    const caseId = drag.caseId;
    endDrag();
    if (!wasActive) {
      select(caseId);
      return;
    }
    swallowClickRef.current = true;
    if (column) {
      select(caseId);
      const item = itemsRef.current.find((candidate) => candidate.id === caseId);
      if (item && normalizeCaseStatus(item.status) !== column) void changeStatus(item, column);
    }
  };

  // ---- Menus and hidden columns -------------------------------------------------------

  useEffect(() => {
    if (!openMenu) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (methodMenuRef.current?.contains(target) || assigneeMenuRef.current?.contains(target)) return;
      setOpenMenu(null);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openMenu]);

  const chooseView = (next: InboxViewId) => {
    setOpenMenu(null);
    updateCaseBrowser({ view: next });
  };

  useEffect(() => {
    if (mode !== "ready") return;
    const area = areaRef.current;
    if (!area) return;
    const count = () => {
      const right = area.getBoundingClientRect().right;
      let hidden = 0;
      for (const node of area.querySelectorAll<HTMLElement>("[data-column]")) {
        if (node.getBoundingClientRect().right > right + 4) hidden += 1;
      }
      setHiddenColumns(hidden);
    };
    count();
    area.addEventListener("scroll", count, { passive: true });
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(count) : null;
    observer?.observe(area);
    return () => {
      area.removeEventListener("scroll", count);
      observer?.disconnect();
    };
  }, [mode]);

  // ---- Rendering ----------------------------------------------------------------------------

  const openCount = items.filter((item) => normalizeCaseStatus(item.status) !== "closed").length;
  const draggedItem = draggedId ? items.find((item) => item.id === draggedId) : undefined;
  const viewLabel = inboxViewLabel(view);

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
    body = (
      <ErrorState
        title="Couldn't load cases"
        onRetry={() => (searching && searchState.status === "error" ? setSearchAttempt((n) => n + 1) : retryCases())}
      />
    );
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
      <div
        ref={areaRef}
        className="board-columns"
        role="region"
        aria-label="Status columns"
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={(event) => {
          if (dragRef.current?.pointerId === event.pointerId) endDrag();
        }}
      >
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
            draggedId={draggedId}
            highlighted={highlightColumn === status.value}
            onCardPointerDown={onCardPointerDown}
            onCardClick={onCardClick}
          />
        ))}
        <p className="visually-hidden" aria-live="polite">
          {announcement}
        </p>
        {draggedItem ? (
          <div
            ref={ghostRef}
            className="drag-ghost"
            aria-hidden="true"
            style={{
              transform: `translate(${(dragRef.current?.x ?? 0) + POINTER_OFFSET_PX}px, ${(dragRef.current?.y ?? 0) + POINTER_OFFSET_PX}px)`,
            }}
          >
            <div className="board-card">
              <BoardCardContent item={draggedItem} hit={hitById.get(draggedItem.id)} />
            </div>
          </div>
        ) : null}
      </div>
    );
  }

  return (
    <div className="case-board">
      <header className="board-header">
        <h1 className="board-title">Case board</h1>
        <span className="board-count">
          {mode === "ready" ? `${openCount} open` : "Cases"}
          {mode === "ready" && hiddenColumns > 0
            ? ` · ${hiddenColumns} more ${hiddenColumns === 1 ? "column" : "columns"} →`
            : ""}
        </span>
        <div className="board-tools">
          <LayoutSwitch
            layout="board"
            onList={() => updateCaseBrowser({ layout: "list" })}
            onBoard={() => updateCaseBrowser({ layout: "board" })}
          />
          <div className="search-box board-search">
            <Search size={14} aria-hidden="true" className="search-icon" />
            <input
              ref={searchRef}
              type="search"
              className={fieldClass}
              placeholder="Search cases"
              aria-label="Search cases"
              value={searchText}
              onChange={(event) => setSearchText(event.target.value)}
              onKeyDown={(event) => {
                if (hasModifier(event) && event.key.toLowerCase() === "f") event.preventDefault();
              }}
            />
            <kbd className="search-hint" aria-hidden="true">
              {modifierSymbol()}F
            </kbd>
          </div>
          <ContactMethodMenu
            view={view}
            open={openMenu === "method"}
            onToggle={() => setOpenMenu((menu) => (menu === "method" ? null : "method"))}
            onChoose={chooseView}
            menuRef={methodMenuRef}
          />
          <AssigneeMenu
            view={view}
            open={openMenu === "assignee"}
            onToggle={() => setOpenMenu((menu) => (menu === "assignee" ? null : "assignee"))}
            onChoose={chooseView}
            menuRef={assigneeMenuRef}
          />
          <NewCaseDialog
            organizationId={organizationId}
            compact
            shortcut
            onCreated={(id) => {
              updateCaseBrowser({ selectedCaseId: id });
              setReload((n) => n + 1);
            }}
          />
        </div>
      </header>
      {note ? (
        <p role={note.tone === "error" ? "alert" : "status"} className={`status-note status-note-${note.tone}`}>
          {note.text}
        </p>
      ) : null}
      {body}
    </div>
  );
}
