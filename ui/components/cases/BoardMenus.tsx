// The board's two filter menus. Both write the one case browser view, so a
// contact method and an assignee filter never combine.

import { Check, ChevronDown } from "lucide-react";
import type { RefObject } from "react";
import { inboxViewLabel, isContactMethodView, type InboxViewId } from "../../lib/inbox";
import { contactMethods } from "../../lib/vocabulary";
import { ContactMethodIcon } from "../ContactMethodPicker";

export type OpenMenu = "method" | "assignee" | null;

interface MenuProps {
  view: InboxViewId;
  open: boolean;
  onToggle: () => void;
  onChoose: (view: InboxViewId) => void;
  menuRef: RefObject<HTMLDivElement | null>;
}

function MenuItem({ checked, onSelect, children }: { checked: boolean; onSelect: () => void; children: React.ReactNode }) {
  return (
    <button type="button" role="menuitemradio" aria-checked={checked} className="menu-item" onClick={onSelect}>
      <span className="menu-check">{checked ? <Check size={13} aria-hidden="true" /> : null}</span>
      {children}
    </button>
  );
}

export function ContactMethodMenu({ view, open, onToggle, onChoose, menuRef }: MenuProps) {
  const methodView = isContactMethodView(view);
  return (
    <div className="menu-anchor" ref={menuRef}>
      <button type="button" className="btn-secondary menu-button" aria-haspopup="menu" aria-expanded={open} onClick={onToggle}>
        {methodView ? inboxViewLabel(view) : "Contact method"}
        <ChevronDown size={13} aria-hidden="true" />
      </button>
      {open ? (
        <div role="menu" aria-label="Contact method" className="menu">
          <MenuItem checked={!methodView} onSelect={() => onChoose(methodView ? "all_open" : view)}>
            Any method
          </MenuItem>
          {contactMethods.map((method) => (
            <MenuItem key={method.value} checked={view === method.value} onSelect={() => onChoose(method.value)}>
              <ContactMethodIcon method={method.value} size={13} />
              {method.label}
            </MenuItem>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function assigneeButtonLabel(view: InboxViewId): string {
  if (view === "my_queue") return "Assignee: Mine";
  if (view === "unassigned") return "Assignee: Unassigned";
  return "Assignee: All";
}

export function AssigneeMenu({ view, open, onToggle, onChoose, menuRef }: MenuProps) {
  const entries: [InboxViewId, string][] = [
    ["all_open", "All"],
    ["my_queue", "Mine"],
    ["unassigned", "Unassigned"],
  ];
  return (
    <div className="menu-anchor" ref={menuRef}>
      <button type="button" className="btn-secondary menu-button" aria-haspopup="menu" aria-expanded={open} onClick={onToggle}>
        {assigneeButtonLabel(view)}
        <ChevronDown size={13} aria-hidden="true" />
      </button>
      {open ? (
        <div role="menu" aria-label="Assignee" className="menu">
          {entries.map(([id, label]) => (
            <MenuItem key={id} checked={view === id} onSelect={() => onChoose(id)}>
              {label}
            </MenuItem>
          ))}
        </div>
      ) : null}
    </div>
  );
}
