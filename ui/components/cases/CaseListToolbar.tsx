// The case list's toolbar: search box, contact method select, row count and
// status tabs. The search text is the page's; this only shows and edits it.

import { X } from "lucide-react";
import type { RefObject } from "react";
import { fieldClass } from "../../lib/styles";
import { caseStatusLabel, contactMethods, isContactMethod, queueFilterStatuses, type ContactMethod } from "../../lib/vocabulary";
import { CaseSearchBox } from "./CaseSearchBox";

export const statusTabs: { value: string; label: string }[] = [
  { value: "all", label: "All" },
  ...queueFilterStatuses.map((value) => ({ value, label: caseStatusLabel(value) })),
];

export function fileCount(count: number): string {
  return `${count} ${count === 1 ? "file" : "files"}`;
}

export interface CaseListToolbarProps {
  searchRef: RefObject<HTMLInputElement | null>;
  searchText: string;
  onSearchText: (text: string) => void;
  contactMethod: ContactMethod | null;
  onContactMethod: (method: ContactMethod | null) => void;
  count: number;
  status: string;
  onStatus: (status: string) => void;
}

export function CaseListToolbar({
  searchRef,
  searchText,
  onSearchText,
  contactMethod,
  onContactMethod,
  count,
  status,
  onStatus,
}: CaseListToolbarProps) {
  return (
    <div className="case-toolbar">
      <div className="case-toolbar-row">
        <CaseSearchBox
          searchRef={searchRef}
          value={searchText}
          onChange={onSearchText}
          placeholder="Search by constituent, issue, email, or phone"
          onKeyDown={(event) => {
            if (event.key === "Escape" && searchText !== "") {
              event.preventDefault();
              event.stopPropagation();
              onSearchText("");
            }
          }}
        >
          {searchText !== "" ? (
            <button type="button" className="search-clear" aria-label="Clear search" onClick={() => onSearchText("")}>
              <X size={14} aria-hidden="true" />
            </button>
          ) : null}
        </CaseSearchBox>
        <label className="toolbar-select">
          <span className="visually-hidden">Contact method</span>
          <select
            className={fieldClass}
            aria-label="Contact method"
            value={contactMethod ?? "all"}
            onChange={(event) => onContactMethod(isContactMethod(event.target.value) ? event.target.value : null)}
          >
            <option value="all">Any</option>
            {contactMethods.map((method) => (
              <option key={method.value} value={method.value}>
                {method.label}
              </option>
            ))}
          </select>
        </label>
        <span className="case-count" aria-live="polite">
          {fileCount(count)}
        </span>
      </div>
      <div role="tablist" aria-label="Filter by status" className="status-tabs">
        {statusTabs.map((tab) => (
          <button
            key={tab.value}
            type="button"
            role="tab"
            aria-selected={status === tab.value}
            className="status-tab"
            onClick={() => onStatus(tab.value)}
          >
            {tab.label}
          </button>
        ))}
      </div>
    </div>
  );
}
