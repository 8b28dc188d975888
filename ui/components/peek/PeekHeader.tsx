// The peek's header: the reference, "Open" and close, the title, the status,
// priority and category chips, and who the case is for, where they live and
// how they reached the office.

import { ArrowUpRight, X } from "lucide-react";
import type { CaseSummary } from "../../lib/inbox";
import { constituentLine, methodLabel, type PeekPlace } from "../../lib/peek";
import { caseStatusLabel, caseStatusTone, priorityTone, toneStyle } from "../../lib/vocabulary";
import { priorityChipLabel } from "../cases/BoardCard";
import { ContactMethodIcon } from "../ContactMethodPicker";

export interface PeekHeaderProps {
  item: CaseSummary | null;
  constituentName: string | null;
  place: PeekPlace | null;
  onOpen: () => void;
  onClose: () => void;
}

export function PeekHeader({ item, constituentName, place, onOpen, onClose }: PeekHeaderProps) {
  const line = constituentLine(constituentName, place);
  const method = methodLabel(item?.contactMethod ?? null);
  return (
    <header className="peek-header">
      <div className="peek-header-bar">
        <span className="peek-reference">{item?.reference ?? "Case"}</span>
        <button
          type="button"
          className="peek-icon-button"
          onClick={onOpen}
          aria-keyshortcuts="Enter"
        >
          <ArrowUpRight size={14} aria-hidden="true" /> Open <kbd aria-hidden="true">↵</kbd>
        </button>
        <button
          type="button"
          className="peek-icon-button"
          aria-label="Close peek"
          title="Close peek"
          onClick={onClose}
        >
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      <h2 className="peek-title">{item?.title ?? "Loading case"}</h2>
      {item && (
        <p className="peek-chips">
          <span className="chip" style={toneStyle(caseStatusTone(item.status))}>
            {caseStatusLabel(item.status)}
          </span>
          <span className="chip" style={toneStyle(priorityTone(item.priority))}>
            {priorityChipLabel(item.priority)}
          </span>
          {item.category && (
            <span className="chip" style={toneStyle("slate")}>
              {item.category}
            </span>
          )}
        </p>
      )}
      <p className="peek-constituent">
        {line.name}
        {line.place && ` · ${line.place}`}
        {method && (
          <>
            {" · "}
            <ContactMethodIcon method={item?.contactMethod} size={13} /> {method}
          </>
        )}
      </p>
    </header>
  );
}
