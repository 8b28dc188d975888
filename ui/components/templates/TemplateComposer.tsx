// The reply and note editor with templates: "/" at the start of a word (or
// the "Templates" button) opens a searchable list of the office's templates,
// and choosing one fills its tokens from the case at hand and inserts it.
// Tokens left unfilled stay highlighted and the embedding screen blocks
// sending while `hasUnfilledTokens` holds.
//
//   <TemplateComposer organizationId={org} context={context} body={body} onBodyChange={setBody}
//     templateName={name} onTemplateNameChange={setName} label="Reply message" />

import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type Ref } from "react";
import {
  applyTemplate,
  findSlashTrigger,
  hasUnfilledTokens,
  type ReplyTemplate,
  type TemplateContext,
} from "../../lib/templates";
import { secondaryButtonClass } from "../../lib/styles";
import { TemplatePicker } from "./TemplatePicker";
import { TokenTextarea } from "./TokenTextarea";

export interface TemplateComposerProps {
  organizationId: string;
  context: TemplateContext;
  body: string;
  onBodyChange: (body: string) => void;
  /** Reply mode: the subject and its handler; absent for a note. */
  subject?: string;
  onSubjectChange?: (subject: string) => void;
  templateName: string | null;
  onTemplateNameChange: (name: string | null) => void;
  bodyRef?: Ref<HTMLTextAreaElement>;
  label: string;
  placeholder?: string;
  rows?: number;
  disabled?: boolean;
}

interface PickerState {
  bySlash: boolean;
  query: string;
  active: number;
}

export function TemplateComposer({
  organizationId,
  context,
  body,
  onBodyChange,
  subject,
  onSubjectChange,
  templateName,
  onTemplateNameChange,
  bodyRef,
  label,
  placeholder,
  rows = 4,
  disabled = false,
}: TemplateComposerProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLTextAreaElement | null>(null);
  const caretRef = useRef<number | null>(null);
  const matchesRef = useRef<ReplyTemplate[]>([]);
  const [picker, setPicker] = useState<PickerState | null>(null);
  const replyMode = onSubjectChange !== undefined;
  const subjectText = replyMode ? (subject ?? "") : "";
  const pending = hasUnfilledTokens(subjectText, body);

  const closePicker = useCallback(() => setPicker(null), []);
  const setActive = useCallback(
    (active: number) => setPicker((p) => (p ? { ...p, active } : p)),
    [],
  );
  const setMatches = useCallback((matches: ReplyTemplate[]) => {
    matchesRef.current = matches;
  }, []);

  // A press anywhere outside the composer closes the picker.
  const open = picker !== null;
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setPicker(null);
    };
    document.addEventListener("mousedown", onPointerDown);
    return () => document.removeEventListener("mousedown", onPointerDown);
  }, [open]);

  const focusBodyAt = (caret: number) => {
    window.setTimeout(() => {
      const area = areaRef.current;
      if (!area) return;
      area.focus();
      area.setSelectionRange(caret, caret);
      caretRef.current = caret;
    }, 0);
  };

  const choose = (template: ReplyTemplate) => {
    const caret = areaRef.current?.selectionStart ?? caretRef.current ?? body.length;
    const applied = applyTemplate(body, caret, template, context);
    onBodyChange(applied.body);
    if (replyMode && applied.subject !== null) onSubjectChange?.(applied.subject);
    onTemplateNameChange(template.name);
    setPicker(null);
    focusBodyAt(applied.caret);
  };

  const onChange = (text: string, caret: number) => {
    caretRef.current = caret;
    onBodyChange(text);
    if (templateName !== null && text.trim() === "") onTemplateNameChange(null);
    const slash = findSlashTrigger(text, caret);
    if (slash) setPicker({ bySlash: true, query: slash.query, active: 0 });
    else setPicker((p) => (p?.bySlash ? null : p));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!picker) return;
    const matches = matchesRef.current;
    let handled = true;
    if (event.key === "ArrowDown") {
      setActive(Math.min(picker.active + 1, Math.max(matches.length - 1, 0)));
    } else if (event.key === "ArrowUp") {
      setActive(Math.max(picker.active - 1, 0));
    } else if (event.key === "Enter" && !event.shiftKey && matches.length > 0) {
      choose(matches[Math.min(picker.active, matches.length - 1)]);
    } else if (event.key === "Escape") {
      setPicker(null);
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
      // Escape here closes the picker, not the sheet around it.
      event.stopPropagation();
    }
  };

  return (
    <div ref={rootRef} className="template-composer">
      <div className="template-composer-bar">
        <span className="template-composer-hint">Type / to insert a template</span>
        <button
          type="button"
          className={secondaryButtonClass}
          disabled={disabled}
          onClick={() => {
            setPicker({ bySlash: false, query: "", active: 0 });
            areaRef.current?.focus();
          }}
        >
          Templates
        </button>
      </div>
      {picker && (
        <TemplatePicker
          organizationId={organizationId}
          query={picker.query}
          onQueryChange={(query) => setPicker((p) => (p ? { ...p, query } : p))}
          activeIndex={picker.active}
          onActiveIndexChange={setActive}
          onChoose={choose}
          onClose={closePicker}
          onMatchesChange={setMatches}
        />
      )}
      {replyMode && (
        <label className="form-field">
          <span className="form-label">Subject</span>
          <TokenTextarea
            label="Subject"
            placeholder="Subject"
            rows={1}
            value={subjectText}
            pending={hasUnfilledTokens(subjectText)}
            disabled={disabled}
            onChange={(text) => onSubjectChange?.(text)}
          />
        </label>
      )}
      <TokenTextarea
        label={label}
        placeholder={placeholder}
        rows={rows}
        value={body}
        pending={hasUnfilledTokens(body)}
        disabled={disabled}
        textareaRef={(element) => {
          areaRef.current = element;
          if (typeof bodyRef === "function") bodyRef(element);
          else if (bodyRef) (bodyRef as { current: HTMLTextAreaElement | null }).current = element;
        }}
        onChange={onChange}
        onCaret={(caret) => {
          caretRef.current = caret;
        }}
        onKeyDown={onKeyDown}
      />
      {pending && (
        <p role="status" className="template-composer-pending">
          Fill the highlighted fields before sending.
        </p>
      )}
      {templateName && <p className="composer-template">Template: {templateName}</p>}
    </div>
  );
}
