// The case page's composer sheet: a reply, an internal note or a logged call,
// optionally with a new status, saved to the case. The sheet is a non-modal
// dialog that stays mounted while the page shows (closing keeps the draft);
// the workspace key map does not count it as an open dialog, so R, N, L and
// Mod+Enter keep working around it. Its state lives in `useComposer`, held
// by the page.
//
//   const composer = useComposer();
//   <CaseComposer organizationId={org} caseDetail={detail} currentUserName={user.name}
//     controller={composer} onSaved={refresh} />

import { Paperclip, X } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useMemo, useRef, type KeyboardEvent } from "react";
import { hasModifier, modifierSymbol } from "../../lib/commands";
import {
  canSend,
  composerKindLabel,
  composerTemplateContext,
  composerKinds,
  readComposerCase,
  REPLY_LOGGED_NOTICE,
  sendCaptions,
  statusChoices,
  type ComposerKind,
} from "../../lib/composer";
import { useOnline } from "../../lib/hooks";
import { fieldClass, primaryButtonClass, secondaryButtonClass } from "../../lib/styles";
import { TemplateComposer } from "../templates/TemplateComposer";
import { ComposerRecipient } from "./ComposerRecipient";
import type { ComposerController } from "./useComposer";
import "./composer.css";

export interface CaseComposerProps {
  organizationId: string;
  /** The case detail answer as loaded; a new answer drops the pending entries. */
  caseDetail: unknown;
  currentUserName: string;
  controller: ComposerController;
  /** The save went through: load the case again. */
  onSaved: () => void;
  /** A save has started: the page shows its timeline, where the pending entry appears. */
  onShowTimeline?: () => void;
  /** Opens the case page's file chooser; without it the sheet offers no "Attach file". */
  onAttachFile?: () => void;
}

const TEXT_LABELS: Readonly<Record<ComposerKind, { label: string; placeholder: string }>> = {
  reply: { label: "Reply message", placeholder: "Write a reply… Type / for a template." },
  note: {
    label: "Internal note",
    placeholder: "Add a private internal note… Type / for a template.",
  },
  log_call: {
    label: "Call description",
    placeholder: "What was discussed, and what happens next?",
  },
};

export function CaseComposer({
  organizationId,
  caseDetail,
  currentUserName,
  controller,
  onSaved,
  onShowTimeline,
  onAttachFile,
}: CaseComposerProps) {
  const id = useId();
  const online = useOnline();
  const textRef = useRef<HTMLTextAreaElement>(null);
  const statusRef = useRef<HTMLSelectElement>(null);
  const composerCase = useMemo(() => readComposerCase(caseDetail), [caseDetail]);
  const { kind, isOpen, draft, sending, error, focusRequest } = controller;
  const { bind, dropPendingEntries, reset } = controller;

  useLayoutEffect(() => {
    if (composerCase) {
      bind({ organizationId, composerCase, currentUserName, onSaved, onShowTimeline });
    }
  }, [bind, organizationId, composerCase, currentUserName, onSaved, onShowTimeline]);

  // A new answer for the case replaces the entries shown while saving.
  useEffect(() => {
    dropPendingEntries();
  }, [caseDetail, dropPendingEntries]);

  // Another case on the same page starts from an empty composer.
  const shownCaseId = useRef<string | null>(null);
  const caseId = composerCase?.id ?? null;
  useEffect(() => {
    if (shownCaseId.current !== null && caseId !== shownCaseId.current) reset();
    shownCaseId.current = caseId;
  }, [caseId, reset]);

  useEffect(() => {
    if (!focusRequest) return;
    const timer = window.setTimeout(() => {
      const target = focusRequest.target === "status" ? statusRef.current : textRef.current;
      target?.focus();
    }, focusRequest.delayMs);
    return () => window.clearTimeout(timer);
  }, [focusRequest]);

  if (!composerCase) return null;

  const templateContext = composerTemplateContext(composerCase, currentUserName);
  const kindLabel = composerKindLabel(kind);
  const texts = TEXT_LABELS[kind];
  const sendAllowed = canSend(kind, draft, sending);
  const shownError = error && !online ? "You're offline" : error;

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      controller.close();
    } else if (event.key === "Enter" && hasModifier(event) && !event.altKey) {
      // Handled here so the workspace's key map does not send a second time.
      event.preventDefault();
      void controller.send();
    }
  };

  const onTabKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const index = composerKinds.findIndex((k) => k.value === kind);
    const next = composerKinds[(index + step + composerKinds.length) % composerKinds.length];
    controller.setKind(next.value);
    document.getElementById(`${id}-tab-${next.value}`)?.focus();
  };

  return (
    <section
      role="dialog"
      aria-modal="false"
      aria-label={kindLabel}
      data-composer-sheet=""
      className="composer-sheet"
      hidden={!isOpen}
      inert={!isOpen}
      onKeyDown={onKeyDown}
    >
      <header className="composer-header">
        <div role="tablist" aria-label="Compose" className="composer-tabs" onKeyDown={onTabKeyDown}>
          {composerKinds.map((option) => (
            <button
              key={option.value}
              id={`${id}-tab-${option.value}`}
              type="button"
              role="tab"
              aria-selected={option.value === kind}
              aria-controls={`${id}-panel`}
              tabIndex={option.value === kind ? 0 : -1}
              className="composer-tab"
              onClick={() => controller.setKind(option.value)}
            >
              {option.label}
            </button>
          ))}
        </div>
        <p className="composer-case-title" title={composerCase.title}>
          {composerCase.title}
        </p>
        <button
          type="button"
          className="composer-close"
          aria-label="Close and keep the draft"
          title="Close and keep the draft"
          onClick={controller.close}
        >
          <X size={16} aria-hidden="true" />
          <kbd aria-hidden="true">Esc</kbd>
        </button>
      </header>

      <div
        id={`${id}-panel`}
        role="tabpanel"
        aria-labelledby={`${id}-tab-${kind}`}
        className="composer-body"
      >
        {kind === "note" ? (
          <p className="composer-notice">
            Internal notes stay with the office. The constituent never sees them.
          </p>
        ) : (
          <ComposerRecipient
            kind={kind}
            composerCase={composerCase}
            recipient={draft.recipient}
            newContact={draft.newContact}
            disabled={sending}
            onRecipientChange={(recipient) => controller.updateDraft({ recipient })}
            onNewContactChange={(newContact) => controller.updateDraft({ newContact })}
          />
        )}

        {kind === "log_call" ? (
          <textarea
            ref={textRef}
            className={`${fieldClass} composer-text`}
            rows={12}
            aria-label={texts.label}
            placeholder={texts.placeholder}
            value={draft.body}
            onChange={(event) => controller.updateDraft({ body: event.target.value })}
          />
        ) : (
          <TemplateComposer
            organizationId={organizationId}
            context={templateContext}
            body={draft.body}
            onBodyChange={(body) => controller.updateDraft({ body })}
            subject={kind === "reply" ? draft.subject : undefined}
            onSubjectChange={
              kind === "reply" ? (subject) => controller.updateDraft({ subject }) : undefined
            }
            templateName={draft.templateName}
            onTemplateNameChange={(templateName) => controller.updateDraft({ templateName })}
            bodyRef={textRef}
            label={texts.label}
            placeholder={texts.placeholder}
            rows={12}
          />
        )}
      </div>

      <footer className="composer-footer">
        {onAttachFile && (
          <button type="button" className={secondaryButtonClass} onClick={onAttachFile}>
            <Paperclip size={14} aria-hidden="true" /> Attach file
          </button>
        )}
        <label className="composer-status">
          <span className="form-label">Then set status</span>
          <select
            ref={statusRef}
            className={fieldClass}
            value={draft.status}
            onChange={(event) => controller.updateDraft({ status: event.target.value })}
          >
            {statusChoices(composerCase.status).map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </label>
        {kind === "reply" && <p className="composer-notice">{REPLY_LOGGED_NOTICE}</p>}
        {shownError && (
          <p role="alert" className="field-error composer-error">
            {shownError}
          </p>
        )}
        <button
          type="button"
          className={`${primaryButtonClass} composer-send`}
          disabled={!sendAllowed}
          onClick={() => void controller.send()}
        >
          {sending ? "Saving…" : sendCaptions[kind]}
          <kbd aria-hidden="true">{modifierSymbol()} ↵</kbd>
        </button>
      </footer>
    </section>
  );
}
