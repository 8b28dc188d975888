// "Assign case to": a filter field, "Assign to me" and "Unassign" while the
// filter is blank, then every staff member whose name matches, the current
// assignee checked. Escape closes it.

import { Check } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { filterMembers, initials } from "../../lib/caseDetail";
import type { StaffMember } from "../../lib/newCase";
import { ErrorState } from "../states";

export type StaffState =
  { status: "loading" } | { status: "failed" } | { status: "ready"; members: StaffMember[] };

export interface AssignListboxProps {
  staff: StaffState;
  currentUserId: string;
  assigneeId: string | null;
  /** True after a refused or failed assignment. */
  failed: boolean;
  onAssign: (userId: string | null) => void;
  onRetry: () => void;
  onClose: () => void;
}

interface Choice {
  key: string;
  label: string;
  userId: string | null;
  checked?: boolean;
  badge?: string;
}

export function AssignListbox({
  staff,
  currentUserId,
  assigneeId,
  failed,
  onAssign,
  onRetry,
  onClose,
}: AssignListboxProps) {
  const [filter, setFilter] = useState("");
  const filterRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  useEffect(() => {
    filterRef.current?.focus();
  }, [staff.status]);

  if (staff.status === "failed") {
    return (
      <div className="assign-listbox">
        <ErrorState title="Couldn't load staff" onRetry={onRetry} />
      </div>
    );
  }

  const choices: Choice[] = [];
  if (filter.trim() === "") {
    if (assigneeId !== currentUserId)
      choices.push({ key: "me", label: "Assign to me", userId: currentUserId });
    if (assigneeId !== null) choices.push({ key: "none", label: "Unassign", userId: null });
  }
  if (staff.status === "ready") {
    for (const member of filterMembers(staff.members, filter)) {
      choices.push({
        key: `member-${member.id}`,
        label: member.name,
        userId: member.id,
        checked: member.id === assigneeId,
        badge: initials(member.name),
      });
    }
  }

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const options = [...(listRef.current?.querySelectorAll<HTMLElement>('[role="option"]') ?? [])];
    if (options.length === 0) return;
    event.preventDefault();
    const at = options.indexOf(document.activeElement as HTMLElement);
    const next =
      event.key === "ArrowDown"
        ? options[Math.min(at + 1, options.length - 1)]
        : at <= 0
          ? filterRef.current
          : options[at - 1];
    next?.focus();
  };

  return (
    <div className="assign-listbox" onKeyDown={onKeyDown}>
      <input
        ref={filterRef}
        className="field-input"
        placeholder="Find someone…"
        aria-label="Find someone"
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
      />
      {staff.status === "loading" && (
        <p role="status" className="muted">
          Loading…
        </p>
      )}
      <ul ref={listRef} role="listbox" aria-label="Assign case to" className="assign-options">
        {choices.map((choice) => (
          <li
            key={choice.key}
            role="option"
            tabIndex={0}
            aria-selected={choice.checked === true}
            className="assign-option"
            onClick={() => onAssign(choice.userId)}
            onKeyDown={(event) => {
              if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                onAssign(choice.userId);
              }
            }}
          >
            {choice.badge !== undefined && (
              <span className="initials-badge" aria-hidden="true">
                {choice.badge}
              </span>
            )}
            <span className="assign-option-name">{choice.label}</span>
            {choice.checked && <Check size={14} aria-label="Assigned" />}
          </li>
        ))}
      </ul>
      {failed && (
        <p role="alert" className="field-error">
          Couldn't assign. Try again.
        </p>
      )}
    </div>
  );
}
