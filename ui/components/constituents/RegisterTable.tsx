// The register's table: one focusable row per person (name with initials,
// e-mail, phone, place, open and closed cases), the keyboard-selected row
// marked and kept in view, and the footer with the row range and the pager.

import { ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect, useRef } from "react";
import { registerRange, type RegisterRow } from "../../lib/constituents";
import { constituentDisplayName } from "../../lib/vocabulary";
import { Initials } from "./Initials";

function place(row: RegisterRow): string {
  return [row.city, row.province].filter((part): part is string => part !== null).join(", ") || "—";
}

function CountBadge({ count }: { count: number }) {
  return count > 0 ? <span className="register-count">{count.toLocaleString()}</span> : <>—</>;
}

/** What the row's columns say, for screen readers. */
function rowDescription(row: RegisterRow): string {
  return [
    row.email,
    row.phone,
    place(row) === "—" ? null : place(row),
    `${row.openCaseCount} open`,
    `${row.closedCaseCount} closed`,
  ]
    .filter((part): part is string => part !== null)
    .join(" · ");
}

export interface RegisterTableProps {
  rows: readonly RegisterRow[];
  selectedIndex: number;
  onOpen: (row: RegisterRow) => void;
}

export function RegisterTable({ rows, selectedIndex, onOpen }: RegisterTableProps) {
  const listRef = useRef<HTMLUListElement>(null);

  useEffect(() => {
    listRef.current
      ?.querySelector<HTMLElement>('[data-constituent-row][data-selected="true"]')
      ?.scrollIntoView?.({ block: "nearest" });
  }, [selectedIndex, rows]);

  return (
    <div className="register">
      <div className="register-head" aria-hidden="true">
        <span>Name</span>
        <span>Email</span>
        <span>Phone</span>
        <span>Location</span>
        <span className="register-num">Open</span>
        <span className="register-num">Closed</span>
      </div>
      <ul ref={listRef} className="register-rows" aria-label="Constituents">
        {rows.map((row, index) => {
          const name = constituentDisplayName(row);
          const selected = index === selectedIndex;
          const detailsId = `register-row-${index}-details`;
          return (
            <li key={row.id}>
              <button
                type="button"
                className={selected ? "register-row selected" : "register-row"}
                aria-label={`View ${name}`}
                aria-describedby={detailsId}
                data-constituent-row={row.id}
                data-selected={selected ? "true" : "false"}
                onClick={() => onOpen(row)}
              >
                <span className="register-name">
                  <Initials name={name} />
                  <span className="register-name-text">{name}</span>
                </span>
                {/* The columns are read once, as the row's description. */}
                <span className="register-cell" aria-hidden="true">
                  {row.email ?? "—"}
                </span>
                <span className="register-cell" aria-hidden="true">
                  {row.phone ?? "—"}
                </span>
                <span className="register-cell" aria-hidden="true">
                  {place(row)}
                </span>
                <span className="register-num" aria-hidden="true">
                  <CountBadge count={row.openCaseCount} />
                </span>
                <span className="register-num" aria-hidden="true">
                  <CountBadge count={row.closedCaseCount} />
                </span>
              </button>
              <span id={detailsId} hidden>
                {rowDescription(row)}
              </span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export interface RegisterFooterProps {
  page: number;
  pageCount: number;
  rows: number;
  total: number | null;
  onPage: (page: number) => void;
}

export function RegisterFooter({ page, pageCount, rows, total, onPage }: RegisterFooterProps) {
  const range = registerRange(page, rows, total);
  if (range === null) return null;
  return (
    <footer className="register-footer">
      <span>{range}</span>
      {pageCount > 1 && (
        <span className="register-pager">
          <span>
            Page {page.toLocaleString()} of {pageCount.toLocaleString()}
          </span>
          <button
            type="button"
            className="btn-secondary"
            aria-label="Previous page"
            disabled={page <= 1}
            onClick={() => onPage(page - 1)}
          >
            <ChevronLeft size={14} aria-hidden="true" />
          </button>
          <button
            type="button"
            className="btn-secondary"
            aria-label="Next page"
            disabled={page >= pageCount}
            onClick={() => onPage(page + 1)}
          >
            <ChevronRight size={14} aria-hidden="true" />
          </button>
        </span>
      )}
    </footer>
  );
}
