// The toolbar above the case timeline: the three composer kinds (the kind of
// a kept draft says so), the status menu and "Attach".

import { Mail, NotebookPen, Paperclip, Phone, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import type { ComposerKind } from "../../lib/composer";

const composeActions: readonly {
  kind: ComposerKind;
  label: string;
  hint: string;
  icon: LucideIcon;
}[] = [
  { kind: "reply", label: "Reply", hint: "Log a reply to the constituent or a contact", icon: Mail },
  { kind: "note", label: "Internal note", hint: "Only staff can see it", icon: NotebookPen },
  { kind: "log_call", label: "Log call", hint: "Record a phone call", icon: Phone },
];

export interface CaseActionsProps {
  /** The composer's current kind and, while it is closed over a draft, its hint. */
  draftKind: ComposerKind;
  draftHint: string | null;
  onCompose: (kind: ComposerKind) => void;
  statusMenu: ReactNode;
  onAttach: () => void;
}

export function CaseActions({
  draftKind,
  draftHint,
  onCompose,
  statusMenu,
  onAttach,
}: CaseActionsProps) {
  return (
    <div role="toolbar" aria-label="Case actions" className="case-actions">
      {composeActions.map(({ kind, label, hint, icon: Icon }) => (
        <button
          key={kind}
          type="button"
          className="compose-action"
          aria-label={label}
          aria-describedby={`compose-hint-${kind}`}
          onClick={() => onCompose(kind)}
        >
          <Icon size={15} aria-hidden="true" />
          <span className="compose-action-text">
            <span className="compose-action-label">{label}</span>
            {/* The hint is the button's description, not part of its name. */}
            <span id={`compose-hint-${kind}`} className="compose-action-hint" aria-hidden="true">
              {draftKind === kind && draftHint ? draftHint : hint}
            </span>
          </span>
        </button>
      ))}
      {statusMenu}
      <button type="button" className="btn-secondary" onClick={onAttach}>
        <Paperclip size={14} aria-hidden="true" />
        Attach
      </button>
    </div>
  );
}
