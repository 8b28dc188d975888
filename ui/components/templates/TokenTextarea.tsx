// A text area that shows its merge tokens highlighted. The text area itself
// draws only its caret and selection; a copy of the text lies exactly
// beneath it with every `{token}` marked, so the user edits plain text while
// seeing the highlighted copy. It grows with its text and reports the caret.
//
//   <TokenTextarea label="Template body" value={body} pending={hasUnfilledTokens(body)}
//     onChange={(text, caret) => setBody(text)} onCaret={setCaret} />

import { useCallback, useLayoutEffect, useMemo, useRef, type KeyboardEvent, type Ref } from "react";
import { splitTemplateText } from "../../lib/mergeTokens";
import "./templates.css";

/** Height of one row; the text area is never shorter than rows × this. */
const ROW_HEIGHT = 24;

export interface TokenTextareaProps {
  value: string;
  onChange: (value: string, caret: number) => void;
  label: string;
  placeholder?: string;
  rows?: number;
  /** Tokens are still waiting for values: marks are drawn stronger and the field reads invalid. */
  pending?: boolean;
  onCaret?: (caret: number) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  textareaRef?: Ref<HTMLTextAreaElement>;
  disabled?: boolean;
  id?: string;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === "function") ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

export function TokenTextarea({
  value,
  onChange,
  label,
  placeholder,
  rows = 6,
  pending = false,
  onCaret,
  onKeyDown,
  textareaRef,
  disabled = false,
  id,
}: TokenTextareaProps) {
  const ownRef = useRef<HTMLTextAreaElement | null>(null);
  const measured = useRef<{ length: number; rows: number } | null>(null);
  const setRefs = useCallback(
    (element: HTMLTextAreaElement | null) => {
      ownRef.current = element;
      assignRef(textareaRef, element);
    },
    [textareaRef],
  );

  // Grow with the text. While text is only added the text area can only get
  // taller, so one read of its scroll height says whether it must; only a
  // shorter text needs the collapse to zero height that lets it shrink, which
  // lays out the whole text twice.
  useLayoutEffect(() => {
    const area = ownRef.current;
    if (!area) return;
    const last = measured.current;
    measured.current = { length: value.length, rows };
    if (last === null || value.length < last.length || rows !== last.rows)
      area.style.height = "0px";
    const height = `${Math.max(area.scrollHeight, rows * ROW_HEIGHT)}px`;
    if (area.style.height !== height) area.style.height = height;
  }, [value, rows]);

  // The highlighted copy changes only with the text: caret reports and other
  // renders of the parent reuse it without walking the text again.
  const copy = useMemo(
    () =>
      value === "" ? (
        <span className="token-textarea-placeholder">{placeholder}</span>
      ) : (
        splitTemplateText(value).map((segment, index) =>
          segment.kind === "text" ? (
            <span key={index}>{segment.text}</span>
          ) : (
            <mark key={index} className="token-mark">
              {segment.raw}
            </mark>
          ),
        )
      ),
    [value, placeholder],
  );

  const reportCaret = (area: HTMLTextAreaElement) => onCaret?.(area.selectionStart ?? value.length);

  return (
    <div className={`token-textarea${pending ? " token-textarea-pending" : ""}`}>
      <div className="token-textarea-copy" aria-hidden="true">
        {copy}
        {"\n"}
      </div>
      <textarea
        id={id}
        ref={setRefs}
        className="token-textarea-input"
        aria-label={label}
        aria-invalid={pending && value.includes("{") ? true : undefined}
        rows={rows}
        spellCheck
        disabled={disabled}
        value={value}
        onChange={(event) => {
          const caret = event.target.selectionStart ?? event.target.value.length;
          onChange(event.target.value, caret);
          onCaret?.(caret);
        }}
        onKeyDown={onKeyDown}
        onKeyUp={(event) => reportCaret(event.currentTarget)}
        onClick={(event) => reportCaret(event.currentTarget)}
        onScroll={(event) => {
          const copy = event.currentTarget.previousElementSibling;
          if (copy) copy.scrollTop = event.currentTarget.scrollTop;
        }}
      />
    </div>
  );
}
