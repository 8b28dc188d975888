// The top of the case section: status and priority chips, the title, the
// line of facts with the assign button, and the contact method picker.

import type { ReactNode } from "react";
import { isPastDue, priorityText, type CaseRecord } from "../../lib/caseDetail";
import { contactMethodLabel } from "../../lib/newCase";
import {
  caseStatusLabel,
  caseStatusTone,
  formatDate,
  priorityTone,
  toneStyle,
  type ContactMethod,
} from "../../lib/vocabulary";
import { ContactMethodPicker } from "../ContactMethodPicker";

export interface CaseHeaderProps {
  record: CaseRecord;
  /** The contact method as shown (it changes before the refreshed case arrives). */
  contactMethod: ContactMethod | null;
  contactSaving: boolean;
  contactError: string | null;
  onContactMethod: (method: ContactMethod) => void;
  assignOpen: boolean;
  onToggleAssign: () => void;
  /** The labels row, when it is available. */
  labels?: ReactNode;
}

export function CaseHeader({
  record,
  contactMethod,
  contactSaving,
  contactError,
  onContactMethod,
  assignOpen,
  onToggleAssign,
  labels,
}: CaseHeaderProps) {
  const overdue = isPastDue(record.dueAt);
  return (
    <header className="case-header">
      <div className="case-chips">
        <span className="chip" style={toneStyle(caseStatusTone(record.status))}>
          {caseStatusLabel(record.status)}
        </span>
        <span className="chip" style={toneStyle(priorityTone(record.priority))}>
          {priorityText(record.priority)}
        </span>
        <span className="case-reference">{record.reference}</span>
      </div>
      <h1 className="case-title" style={{ viewTransitionName: "case-title" }}>
        {record.title}
      </h1>
      <p className="case-facts">
        <span>{record.constituentName}</span>
        {record.category && <span>· {record.category}</span>}
        <span>·</span>
        <button
          type="button"
          className={record.assignedToName ? "assign-button" : "assign-button assign-invite"}
          aria-expanded={assignOpen}
          aria-haspopup="listbox"
          onClick={onToggleAssign}
        >
          {record.assignedToName ?? "Assign"}
        </button>
        {record.openedAt && <span>· Opened {formatDate(record.openedAt)}</span>}
        {record.dueAt && (
          <span
            className={overdue ? "case-overdue" : undefined}
            data-overdue={overdue || undefined}
          >
            · Due {formatDate(record.dueAt)}
          </span>
        )}
        <span>· {contactMethodLabel(record.contactMethod)}</span>
      </p>
      <div className="case-contact-method">
        <p className="case-contact-question">
          How did they contact the office? <span className="required-mark">*</span>
          {contactSaving && <span className="muted"> Saving…</span>}
        </p>
        <ContactMethodPicker
          value={contactMethod}
          onChange={onContactMethod}
          error={contactError}
        />
      </div>
      {labels}
    </header>
  );
}
