// "/dashboard/constituents": the office's register of constituents, paged and
// searched on the server with the search text and page in the address. With a
// constituent id in the path the record (the child route) takes the list's
// place; at the bare path the index child is not shown.

import { Search, X } from "lucide-react";
import { useContext, useEffect, useRef, useState } from "react";
import { Outlet, useLoaderData, useParams, useRouteError, useSearchParams } from "react-router";
import { RegisterFooter, RegisterTable } from "../components/constituents/RegisterTable";
import { Crumbs, OfficeCrumb, PageBody, PageHeader } from "../components/page";
import { EmptyState, ErrorState, ListSkeleton, RouteErrorState } from "../components/states";
import { requireActiveOrgId } from "../lib/activeOrg";
import { useCommand } from "../lib/commands";
import {
  constituentPagePath,
  parsePage,
  readRegisterPage,
  registerPath,
  type RegisterRow,
} from "../lib/constituents";
import { useResource } from "../lib/hooks";
import { loadJson } from "../lib/load";
import { useDirectionalNavigate } from "../lib/navigation";
import { fieldClass } from "../lib/styles";
import { WorkspaceContext } from "../lib/workspace";
import "../components/cases/cases.css";
import "../components/constituents/constituents.css";

const SEARCH_DELAY_MS = 200;

export function loader() {
  return { organizationId: requireActiveOrgId() };
}

function headerCount(total: number | null): string {
  if (total === null || total === 0) return "Constituents";
  return `${total.toLocaleString()} constituent${total === 1 ? "" : "s"}`;
}

function ConstituentRegister({ organizationId }: { organizationId: string }) {
  const workspace = useContext(WorkspaceContext);
  const navigate = useDirectionalNavigate();
  const [params, setParams] = useSearchParams();
  const urlSearch = params.get("search") ?? "";
  const page = parsePage(params.get("page"));

  const { state, retry } = useResource(
    () =>
      loadJson(registerPath(organizationId, page, urlSearch)).then((body) => ({
        ...readRegisterPage(body),
        page,
        search: urlSearch,
      })),
    [organizationId, page, urlSearch],
  );
  // Until the answer for the address's page and search arrives, the list is loading.
  const ready =
    state.status === "ready" && state.data.page === page && state.data.search === urlSearch
      ? state.data
      : null;
  const rows = ready?.rows ?? [];

  const replaceParams = (change: (next: URLSearchParams) => void) =>
    setParams(
      (current) => {
        const next = new URLSearchParams(current);
        change(next);
        return next;
      },
      { replace: true },
    );
  const replaceRef = useRef(replaceParams);
  replaceRef.current = replaceParams;

  // The box follows typing at once and reaches the address after a pause; it
  // follows the address when that changes from outside (history, links).
  const [searchText, setSearchText] = useState(urlSearch);
  const committedRef = useRef(urlSearch);
  useEffect(() => {
    if (urlSearch === committedRef.current) return;
    committedRef.current = urlSearch;
    setSearchText(urlSearch);
  }, [urlSearch]);
  useEffect(() => {
    if (searchText === committedRef.current) return;
    const timer = window.setTimeout(() => {
      committedRef.current = searchText;
      replaceRef.current((next) => {
        if (searchText === "") next.delete("search");
        else next.set("search", searchText);
        next.set("page", "1");
      });
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [searchText]);

  // A page past the last (an old link, a shrunken search) moves to the last page.
  const beyondLast = ready !== null && ready.rows.length === 0 && page > ready.pageCount;
  useEffect(() => {
    if (!beyondLast || ready === null) return;
    replaceRef.current((next) => next.set("page", String(ready.pageCount)));
  }, [beyondLast, ready]);

  const [selected, setSelected] = useState(0);
  useEffect(() => setSelected(0), [urlSearch, page]);

  const open = (row: RegisterRow) => void navigate(constituentPagePath(row.id));
  const keysActive = rows.length > 0;
  useCommand("next", () => setSelected((i) => Math.min(rows.length - 1, i + 1)), keysActive);
  useCommand("previous", () => setSelected((i) => Math.max(0, i - 1)), keysActive);
  useCommand("open", () => open(rows[Math.min(selected, rows.length - 1)]), keysActive);

  const officeName =
    workspace?.organizations.find((org) => org.id === organizationId)?.name || "Casework";

  let body;
  if (state.status === "error") {
    body = <ErrorState title="Couldn't load constituents" onRetry={retry} />;
  } else if (ready === null || beyondLast) {
    body = <ListSkeleton label="constituents" rows={4} />;
  } else if (rows.length === 0) {
    body = urlSearch ? (
      <EmptyState title="No constituents matched" detail="Try a different name or email." />
    ) : (
      <EmptyState
        title="No constituents yet"
        detail="People you add to a case will show up here."
      />
    );
  } else {
    body = <RegisterTable rows={rows} selectedIndex={selected} onOpen={open} />;
  }

  return (
    <>
      <PageHeader
        crumbs={<Crumbs items={[<OfficeCrumb key="office" name={officeName} />, "Constituents"]} />}
        actions={<span className="register-total">{headerCount(ready?.total ?? null)}</span>}
      />
      <PageBody>
        <div className="register-toolbar">
          <div className="search-box register-search">
            <Search size={14} aria-hidden="true" className="search-icon" />
            <input
              type="search"
              className={fieldClass}
              placeholder="Search by name or email…"
              aria-label="Search constituents by name or email"
              value={searchText}
              onChange={(event) => setSearchText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Escape" && searchText !== "") {
                  event.preventDefault();
                  setSearchText("");
                }
              }}
            />
            {searchText !== "" && (
              <button
                type="button"
                className="search-clear"
                aria-label="Clear search"
                onClick={() => setSearchText("")}
              >
                <X size={14} aria-hidden="true" />
              </button>
            )}
          </div>
        </div>
        {body}
        {ready !== null && !beyondLast && (
          <RegisterFooter
            page={page}
            pageCount={ready.pageCount}
            rows={rows.length}
            total={ready.total}
            onPage={(next) => replaceRef.current((p) => p.set("page", String(next)))}
          />
        )}
      </PageBody>
    </>
  );
}

export function Component() {
  const { organizationId } = useLoaderData() as { organizationId: string };
  const { constituentId } = useParams();
  // The record takes the list's place; the workspace context reaches it unchanged.
  if (constituentId !== undefined) return <Outlet />;
  return <ConstituentRegister organizationId={organizationId} />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="constituents" error={useRouteError()} />;
}
