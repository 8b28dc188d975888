// The peek's footer: the five action buttons with their keys and, above
// them, the panel of the current mode: the reply or note composer with
// templates, the call form, the status chips or the assign panel, then the
// error line and the send button.

import type { Ref } from "react";
import { useOnline } from "../../lib/hooks";
import type { CaseSummary } from "../../lib/inbox";
import type { TemplateContext } from "../../lib/mergeTokens";
import {
  isWriteMode,
  peekCanSend,
  REPLY_DRAFT_NOTICE,
  sendCaptions,
  type PeekMode,
} from "../../lib/peek";
import { fieldClass, primaryButtonClass } from "../../lib/styles";
import { caseStatuses, normalizeCaseStatus, toneStyle } from "../../lib/vocabulary";
import { TemplateComposer } from "../templates/TemplateComposer";
import { PeekAssign } from "./PeekAssign";
import type { PeekActions } from "./usePeekActions";

const MODE_BUTTONS: readonly { mode: PeekMode; label: string; key: string; toggles: boolean }[] = [
  { mode: "reply", label: "Reply", key: "R", toggles: false },
  { mode: "note", label: "Note", key: "N", toggles: false },
  { mode: "call", label: "Log call", key: "L", toggles: false },
  { mode: "status", label: "Status", key: "S", toggles: true },
  { mode: "assign", label: "Assign", key: "A", toggles: true },
];

const TEXTS = {
  reply: { label: "Reply message", placeholder: "Write a reply… Type / for a template." },
  note: {
    label: "Internal note",
    placeholder: "Add a private internal note… Type / for a template.",
  },
};

export interface PeekFooterProps {
  organizationId: string;
  item: CaseSummary | null;
  context: TemplateContext;
  actions: PeekActions;
  textRef: Ref<HTMLTextAreaElement>;
  onStatusChange: (item: CaseSummary, status: string) => void;
}

export function PeekFooter({
  organizationId,
  item,
  context,
  actions,
  textRef,
  onStatusChange,
}: PeekFooterProps) {
  const online = useOnline();
  const { mode, draft, saving, error } = actions;

  let panel = null;
  if (mode === "reply" || mode === "note") {
    panel = (
      <>
        <TemplateComposer
          organizationId={organizationId}
          context={context}
          body={draft.body}
          onBodyChange={(body) => actions.updateDraft({ body })}
          subject={mode === "reply" ? draft.subject : undefined}
          onSubjectChange={
            mode === "reply" ? (subject) => actions.updateDraft({ subject }) : undefined
          }
          templateName={draft.templateName}
          onTemplateNameChange={(templateName) => actions.updateDraft({ templateName })}
          bodyRef={textRef}
          label={TEXTS[mode].label}
          placeholder={TEXTS[mode].placeholder}
          rows={4}
        />
        {mode === "reply" && <p className="peek-notice">{REPLY_DRAFT_NOTICE}</p>}
      </>
    );
  } else if (mode === "call") {
    panel = (
      <>
        <label className="form-field">
          <span className="form-label">Call with</span>
          <input
            className={fieldClass}
            value={draft.callWith ?? ""}
            onChange={(event) => actions.updateDraft({ callWith: event.target.value })}
          />
        </label>
        <textarea
          ref={textRef}
          className={`${fieldClass} peek-call-text`}
          rows={3}
          aria-label="Call description"
          placeholder="Describe the phone call…"
          value={draft.body}
          onChange={(event) => actions.updateDraft({ body: event.target.value })}
        />
      </>
    );
  } else if (mode === "status" && item) {
    const current = normalizeCaseStatus(item.status);
    panel = (
      <div role="group" aria-label="Set status" className="peek-status-menu">
        {caseStatuses.map((status) => (
          <button
            key={status.value}
            type="button"
            className="chip peek-status-chip"
            style={toneStyle(status.tone)}
            aria-pressed={status.value === current}
            onClick={() => {
              actions.setMode("none");
              onStatusChange(item, status.value);
            }}
          >
            {status.label}
          </button>
        ))}
      </div>
    );
  } else if (mode === "assign") {
    panel = (
      <PeekAssign
        organizationId={organizationId}
        assigneeId={item?.assignedToUserId ?? null}
        assigneeName={item?.assignedToName ?? null}
        onAssign={(assignee) => void actions.assign(assignee)}
      />
    );
  }

  return (
    <footer className="peek-footer">
      {panel && <div className="peek-panel">{panel}</div>}
      {error && (
        <p role="alert" className="field-error peek-error">
          {online ? error : "You're offline"}
        </p>
      )}
      {isWriteMode(mode) && (
        <button
          type="button"
          className={`${primaryButtonClass} peek-send`}
          disabled={!peekCanSend(mode, draft, saving)}
          onClick={() => void actions.send()}
        >
          {saving ? "Saving…" : sendCaptions[mode]}
        </button>
      )}
      <div className="peek-actions">
        {MODE_BUTTONS.map((button) => (
          <button
            key={button.mode}
            type="button"
            className="peek-action"
            aria-pressed={mode === button.mode}
            aria-keyshortcuts={button.key}
            onClick={() =>
              button.mode === "status" || button.mode === "assign"
                ? actions.toggleMode(button.mode)
                : actions.setMode(button.mode)
            }
          >
            {button.label}
            <kbd aria-hidden="true">{button.key}</kbd>
          </button>
        ))}
      </div>
    </footer>
  );
}
