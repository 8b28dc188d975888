// The case queue list: the office's cases for one queue, filtered by the
// server with the queue, status, contact method and search text of the
// address. Rows open the case page; "Board" hands over to the case board.

import { useContext, useEffect, useMemo, useRef, useState } from "react";
import { redirect, useLoaderData, useLocation, useNavigation, useRevalidator, useRouteError, useSearchParams, type LoaderFunctionArgs } from "react-router";
import { CaseListRows, type CaseListRow } from "../components/cases/CaseListRows";
import { CaseListToolbar } from "../components/cases/CaseListToolbar";
import { LayoutSwitch } from "../components/cases/LayoutSwitch";
import { NewCaseDialog } from "../components/NewCaseDialog";
import { Crumbs, PageBody, PageHeader } from "../components/page";
import { EmptyState, RouteErrorState } from "../components/states";
import { getActiveOrgId } from "../lib/activeOrg";
import { useCommand, takeFocusCaseSearchFlag } from "../lib/commands";
import { CASES_ENDPOINT, caseListQuery, caseUrl, parseQueue, queueLabel, updateCaseBrowser, useCaseBrowser, viewForQueue } from "../lib/inbox";
import { isObject, readText } from "../lib/inboxRecords";
import { loadJson } from "../lib/load";
import { useDirectionalNavigate } from "../lib/navigation";
import { isContactMethod } from "../lib/vocabulary";
import { WorkspaceContext } from "../lib/workspace";
import "../components/cases/cases.css";

const SEARCH_DELAY_MS = 200;

export const handle = { title: "Cases — Pellam CRM" };

export interface CaseListData {
  cases: unknown[];
  activeOrgId: string;
}

export async function loader({ request }: LoaderFunctionArgs): Promise<CaseListData> {
  const activeOrgId = getActiveOrgId();
  if (!activeOrgId) throw redirect("/dashboard");
  const params = new URL(request.url).searchParams;
  const search = params.get("search") ?? "";
  const status = params.get("status") ?? "all";
  const queue = parseQueue(params.get("queue"));
  const contactMethod = params.get("contactMethod");
  // A 2xx that is not a list is a failed load, not an empty office.
  const cases = await loadJson(CASES_ENDPOINT, {
    query: caseListQuery(activeOrgId, {
      status,
      search,
      queue,
      contactMethod: isContactMethod(contactMethod) ? contactMethod : null,
    }),
    read: (body) => (Array.isArray(body) ? (body as unknown[]) : null),
  });
  return { cases, activeOrgId };
}

/** Reads the list's records as sent; entries without an id or title are skipped. */
export function readListRows(cases: readonly unknown[]): CaseListRow[] {
  const rows: CaseListRow[] = [];
  for (const raw of cases) {
    if (!isObject(raw)) continue;
    const id = readText(raw.id);
    const caseTitle = readText(raw.title);
    if (id === null || caseTitle === null) continue;
    rows.push({
      id,
      title: caseTitle,
      record: raw,
      city: readText(raw.city),
      province: readText(raw.province),
      assignedToName: readText(raw.assignedToName),
      status: readText(raw.status) ?? "need_more_info",
      priority: readText(raw.priority) ?? "normal",
      openedAt: readText(raw.openedAt),
    });
  }
  return rows;
}

export function CaseListPage() {
  const data = useLoaderData() as CaseListData;
  const workspace = useContext(WorkspaceContext);
  const [params, setParams] = useSearchParams();
  const location = useLocation();
  const navigation = useNavigation();
  const navigate = useDirectionalNavigate();
  const revalidator = useRevalidator();
  const browser = useCaseBrowser();
  const searchRef = useRef<HTMLInputElement>(null);

  const queue = parseQueue(params.get("queue"));
  const rawMethod = params.get("contactMethod");
  const contactMethod = isContactMethod(rawMethod) ? rawMethod : null;
  const status = params.get("status") ?? "all";
  const urlSearch = params.get("search") ?? "";
  const wantsBoard = params.get("view") === "kanban";
  // Read once per answer: typing in the search box re-renders the page many times before the next answer.
  const rows = useMemo(() => readListRows(data.cases), [data.cases]);
  const officeName = workspace?.organizations.find((org) => org.id === data.activeOrgId)?.name || "Casework";

  const [searchText, setSearchText] = useState(urlSearch);
  const searchTextRef = useRef(searchText);
  searchTextRef.current = searchText;

  // The box follows the address when it changes from outside (clear filters, history),
  // but not when the address merely catches up with text typed since.
  const committedSearchRef = useRef(urlSearch);
  useEffect(() => {
    if (urlSearch === committedSearchRef.current) return;
    committedSearchRef.current = urlSearch;
    setSearchText(urlSearch);
  }, [urlSearch]);

  const goToBoard = (replace: boolean) => {
    dropPendingSearch();
    const text = searchTextRef.current.trim();
    updateCaseBrowser({
      layout: "board",
      view: viewForQueue(queue, contactMethod),
      ...(text !== "" ? { search: text } : {}),
    });
    void navigate("/dashboard", replace ? { replace: true } : undefined);
  };

  // An arrival asking for the board hands over at once.
  useEffect(() => {
    if (wantsBoard) goToBoard(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only the arrival of a board request hands over; goToBoard is rebuilt every render
  }, [wantsBoard]);

  useEffect(() => {
    if (takeFocusCaseSearchFlag()) searchRef.current?.focus();
  }, []);

  const replaceParams = (change: (next: URLSearchParams) => void) => {
    setParams(
      (current) => {
        const next = new URLSearchParams(current);
        change(next);
        return next;
      },
      { replace: true },
    );
  };

  // Typed text reaches the address 200 ms after the last keystroke. The list
  // stays on screen while the next page loads, so leaving it (board, a case,
  // cleared filters) drops the pending write: it would pull the window back.
  const searchTimerRef = useRef<number | null>(null);
  const dropPendingSearch = () => {
    if (searchTimerRef.current !== null) window.clearTimeout(searchTimerRef.current);
    searchTimerRef.current = null;
  };
  useEffect(() => {
    if (searchText === committedSearchRef.current) return;
    searchTimerRef.current = window.setTimeout(() => {
      searchTimerRef.current = null;
      committedSearchRef.current = searchText;
      replaceParams((next) => {
        if (searchText === "") next.delete("search");
        else next.set("search", searchText);
      });
    }, SEARCH_DELAY_MS);
    return dropPendingSearch;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the timer restarts on typing only; replaceParams and dropPendingSearch are rebuilt every render
  }, [searchText]);

  const selectedIndex = rows.findIndex((row) => row.id === browser.selectedCaseId);
  const keysActive = rows.length > 0 && !wantsBoard;

  const openRow = (id: string) => {
    dropPendingSearch();
    updateCaseBrowser({ selectedCaseId: id });
    void navigate(`${caseUrl(id)}${location.search}`);
  };

  useCommand(
    "next",
    () => {
      const index = selectedIndex < 0 ? 0 : Math.min(selectedIndex + 1, rows.length - 1);
      updateCaseBrowser({ selectedCaseId: rows[index].id });
    },
    keysActive,
  );
  useCommand(
    "previous",
    () => {
      const index = selectedIndex < 0 ? rows.length - 1 : Math.max(selectedIndex - 1, 0);
      updateCaseBrowser({ selectedCaseId: rows[index].id });
    },
    keysActive,
  );
  useCommand(
    "open",
    () => {
      if (selectedIndex >= 0) openRow(rows[selectedIndex].id);
    },
    keysActive,
  );
  useCommand("search", () => {
    searchRef.current?.focus();
    searchRef.current?.select();
  });

  if (wantsBoard) {
    return (
      <PageBody>
        <p role="status" className="muted">
          Opening the board…
        </p>
      </PageBody>
    );
  }

  const filtered = status !== "all" || searchText.trim() !== "" || contactMethod !== null;
  const openingId =
    navigation.state === "loading" ? rows.find((row) => navigation.location?.pathname === caseUrl(row.id))?.id ?? null : null;

  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            heading
            items={[
              <a key="office" className="crumb-link" href="/dashboard" onClick={(event) => { event.preventDefault(); void navigate("/dashboard"); }}>
                {officeName}
              </a>,
              <a key="cases" className="crumb-link" href="/dashboard/cases" onClick={(event) => { event.preventDefault(); void navigate("/dashboard/cases"); }}>
                Cases
              </a>,
              <span key="queue">{queueLabel(queue)}</span>,
            ]}
          />
        }
        actions={
          <>
            <LayoutSwitch
              layout="list"
              onList={() => updateCaseBrowser({ layout: "list" })}
              onBoard={() => goToBoard(false)}
            />
            <NewCaseDialog
              organizationId={data.activeOrgId}
              onCreated={(id) => {
                revalidator.revalidate();
                void navigate(caseUrl(id));
              }}
            />
          </>
        }
      />
      <PageBody>
        <CaseListToolbar
          searchRef={searchRef}
          searchText={searchText}
          onSearchText={setSearchText}
          contactMethod={contactMethod}
          onContactMethod={(method) =>
            replaceParams((next) => {
              if (method === null) next.delete("contactMethod");
              else next.set("contactMethod", method);
            })
          }
          count={rows.length}
          status={status}
          onStatus={(value) =>
            replaceParams((next) => {
              if (value === "all") next.delete("status");
              else next.set("status", value);
            })
          }
        />
        {rows.length === 0 ? (
          filtered ? (
            <EmptyState
              title="No cases matched"
              detail="Try a different status or search."
              action={
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => {
                    dropPendingSearch();
                    committedSearchRef.current = "";
                    setSearchText("");
                    replaceParams((next) => {
                      next.delete("status");
                      next.delete("contactMethod");
                      next.delete("search");
                    });
                  }}
                >
                  Clear filters
                </button>
              }
            />
          ) : (
            <EmptyState title="No cases yet" detail="Create a case to start a file." />
          )
        ) : (
          <CaseListRows
            rows={rows}
            selectedId={browser.selectedCaseId}
            openingId={openingId}
            hrefFor={(id) => `${caseUrl(id)}${location.search}`}
            onOpen={openRow}
          />
        )}
      </PageBody>
    </>
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="cases" error={useRouteError()} />;
}

export const Component = CaseListPage;
