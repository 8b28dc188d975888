// The case page's status menu: the nine statuses as chips, the current one
// checked, a spinner on the one being saved. A press outside closes it, and
// so does Escape, which the workspace's key map sends as "dismiss".

import { Check, Loader2 } from "lucide-react";
import { useEffect, useRef } from "react";
import { useCommand } from "../../lib/commands";
import {
  caseStatuses,
  caseStatusLabel,
  normalizeCaseStatus,
  toneStyle,
} from "../../lib/vocabulary";

export interface StatusMenuProps {
  status: string;
  open: boolean;
  /** The status being saved, or null. */
  saving: string | null;
  error: string | null;
  onToggle: () => void;
  onChoose: (status: string) => void;
  onClose: () => void;
}

export function StatusMenu({
  status,
  open,
  saving,
  error,
  onToggle,
  onChoose,
  onClose,
}: StatusMenuProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const current = normalizeCaseStatus(status);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(event.target as Node)) onClose();
    };
    document.addEventListener("mousedown", onPointer);
    return () => document.removeEventListener("mousedown", onPointer);
  }, [open, onClose]);
  useCommand("dismiss", onClose, open);

  // Opening (by the button or the "status" command) puts the focus on the current status.
  useEffect(() => {
    if (open) rootRef.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
  }, [open]);

  return (
    <div className="status-menu-anchor" ref={rootRef}>
      <button
        type="button"
        className="btn-secondary"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={onToggle}
      >
        Update status
        <span className="muted">Now {caseStatusLabel(status)}</span>
      </button>
      {open && (
        <div className="status-menu" role="menu" aria-label="Set status">
          {caseStatuses.map((item) => (
            <button
              key={item.value}
              type="button"
              role="menuitemradio"
              aria-checked={item.value === current}
              disabled={saving !== null}
              className="status-menu-item"
              onClick={() => onChoose(item.value)}
            >
              <span className="chip" style={toneStyle(item.tone)}>
                {item.label}
              </span>
              {saving === item.value ? (
                <Loader2 size={14} className="spin" aria-label="Saving" />
              ) : item.value === current ? (
                <Check size={14} aria-hidden="true" />
              ) : null}
            </button>
          ))}
          {error && (
            <p role="alert" className="field-error">
              {error}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
