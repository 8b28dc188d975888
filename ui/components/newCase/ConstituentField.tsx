// The new case dialog's "Constituent" field for an existing constituent: the
// chosen one (initials, name, place) and the picker that searches the
// office's constituents 200 ms after the search text last changed. A 401
// ends on sign-in; any other failure offers a retry in place.

import { useEffect, useRef, type Dispatch } from "react";
import { useLoad } from "../../lib/hooks";
import { searchConstituents, type ConstituentOption } from "../../lib/constituents";
import type { NewCaseAction } from "../../lib/newCaseForm";
import { fieldClass } from "../../lib/styles";
import { constituentDisplayName } from "../../lib/vocabulary";

const SEARCH_DELAY_MS = 200;

export function initials(name: string): string {
  const words = name.split(/\s+/).filter(Boolean);
  const letters = words
    .slice(0, 2)
    .map((word) => word[0]?.toUpperCase() ?? "")
    .join("");
  return letters || "?";
}

function constituentPlace(option: ConstituentOption): string {
  return [option.city, option.province].filter(Boolean).join(", ");
}

function constituentDetails(option: ConstituentOption): string {
  const parts = [option.email, option.phone, constituentPlace(option)].filter((part): part is string => !!part);
  return parts.length > 0 ? parts.join(" · ") : "No contact details";
}

export interface ConstituentFieldProps {
  idBase: string;
  /** Without an office nothing is searched and the picker stays a placeholder. */
  organizationId: string | null;
  chosen: ConstituentOption | null;
  search: string;
  pickerOpen: boolean;
  error: string | undefined;
  dispatch: Dispatch<NewCaseAction>;
}

export function ConstituentField({ idBase, organizationId, chosen, search, pickerOpen, error, dispatch }: ConstituentFieldProps) {
  const fieldRef = useRef<HTMLDivElement>(null);
  const { state: list, retry } = useLoad(() => searchConstituents(organizationId ?? "", search), [organizationId, search], {
    signIn: "on-401",
    delayMs: SEARCH_DELAY_MS,
    enabled: organizationId !== null,
  });

  // A mouse press outside the picker closes it.
  useEffect(() => {
    if (!pickerOpen) return;
    const onPress = (event: MouseEvent) => {
      if (fieldRef.current && !fieldRef.current.contains(event.target as Node)) dispatch({ type: "close-picker" });
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [pickerOpen, dispatch]);

  const chosenName = chosen ? constituentDisplayName(chosen) : null;
  const choose = (option: ConstituentOption) => dispatch({ type: "choose-constituent", constituent: option });

  return (
    <div className="form-field" ref={fieldRef}>
      <span className="form-label" id={`${idBase}-constituent`}>
        Constituent
      </span>
      <button
        type="button"
        className="constituent-field"
        aria-labelledby={`${idBase}-constituent`}
        // The field's name stays "Constituent"; what it holds is its description.
        aria-describedby={`${idBase}-constituent-value${error ? ` ${idBase}-constituent-error` : ""}`}
        aria-expanded={pickerOpen}
        aria-invalid={error ? true : undefined}
        onClick={() => dispatch({ type: "toggle-picker" })}
      >
        {chosen && chosenName ? (
          <>
            <span className="initials-badge" aria-hidden="true">
              {initials(chosenName)}
            </span>
            <span id={`${idBase}-constituent-value`} aria-hidden="true">
              {chosenName}
              {constituentPlace(chosen) ? ` · ${constituentPlace(chosen)}` : ""}
            </span>
          </>
        ) : (
          <span id={`${idBase}-constituent-value`} className="muted" aria-hidden="true">
            Search constituents
          </span>
        )}
      </button>
      {pickerOpen ? (
        <div className="constituent-picker">
          <input
            type="search"
            className={fieldClass}
            placeholder="Name, email, or phone"
            aria-label="Search constituents"
            value={search}
            autoFocus
            onChange={(event) => dispatch({ type: "search-constituents", text: event.target.value })}
          />
          {list.status === "error" ? (
            <div className="picker-message">
              <p>Couldn't load constituents</p>
              <button type="button" className="btn-secondary" onClick={retry}>
                Try again
              </button>
            </div>
          ) : list.status !== "ready" ? (
            <div role="status" aria-label="Searching constituents" className="picker-placeholders">
              <span className="placeholder-row" />
              <span className="placeholder-row" />
            </div>
          ) : list.data.length === 0 ? (
            <div className="picker-message">
              <p className="picker-message-title">No constituents found</p>
              <p>Add someone new to open the case.</p>
            </div>
          ) : (
            <ul role="listbox" aria-label="Constituents" className="picker-options">
              {list.data.map((option) => (
                <li
                  key={option.id}
                  role="option"
                  aria-selected={chosen?.id === option.id}
                  tabIndex={0}
                  className="picker-option"
                  onClick={() => choose(option)}
                  onKeyDown={(event) => {
                    if (event.key === "Enter" || event.key === " ") {
                      event.preventDefault();
                      choose(option);
                    }
                  }}
                >
                  <span className="picker-option-name">{constituentDisplayName(option)}</span>
                  <span className="picker-option-detail">{constituentDetails(option)}</span>
                </li>
              ))}
            </ul>
          )}
          {list.status === "ready" ? (
            <button type="button" className="btn-secondary" onClick={() => dispatch({ type: "set-mode", mode: "new" })}>
              New constituent
            </button>
          ) : null}
        </div>
      ) : null}
      {error ? (
        <p role="alert" id={`${idBase}-constituent-error`} className="field-error">
          {error}
        </p>
      ) : null}
    </div>
  );
}
