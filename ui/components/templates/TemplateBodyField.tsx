// The template editor's body with its merge-token help: a picker that offers
// the tokens matching a half-typed "{name" at the caret, and the "Insert
// field" buttons. Both put the token at the caret and hand focus back to
// the body.

import { useRef, useState, type KeyboardEvent } from "react";
import { secondaryButtonClass } from "../../lib/styles";
import { findTokenTrigger, insertToken, mergeTokens } from "../../lib/templates";
import { TokenTextarea } from "./TokenTextarea";

export interface TemplateBodyFieldProps {
  body: string;
  onChange: (body: string) => void;
  /** Only admins edit; everyone else sees the body disabled and no picker. */
  editable: boolean;
}

export function TemplateBodyField({ body, onChange, editable }: TemplateBodyFieldProps) {
  const [caret, setCaret] = useState(0);
  const [activeToken, setActiveToken] = useState(0);
  // Escape hides the picker until the body changes again.
  const [dismissed, setDismissed] = useState(false);
  const bodyRef = useRef<HTMLTextAreaElement | null>(null);

  const trigger = editable ? findTokenTrigger(body, caret) : null;
  const matches = trigger
    ? mergeTokens.filter((t) => t.name.includes(trigger.query.toLowerCase()))
    : [];
  const pickerShown = matches.length > 0 && !dismissed;
  const active = Math.min(activeToken, matches.length - 1);

  const putToken = (name: string) => {
    const at = bodyRef.current?.selectionStart ?? caret;
    const inserted = insertToken(body, at, name);
    onChange(inserted.text);
    setCaret(inserted.caret);
    window.setTimeout(() => {
      bodyRef.current?.focus();
      bodyRef.current?.setSelectionRange(inserted.caret, inserted.caret);
    }, 0);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!pickerShown) return;
    const count = matches.length;
    if (event.key === "ArrowDown") setActiveToken((active + 1) % count);
    else if (event.key === "ArrowUp") setActiveToken((active - 1 + count) % count);
    else if (event.key === "Enter" || event.key === "Tab") putToken(matches[active].name);
    else if (event.key === "Escape") setDismissed(true);
    else return;
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <>
      <div className="form-field templates-body">
        <span className="form-label">Body</span>
        <TokenTextarea
          label="Template body"
          placeholder="Write the reply. Use {first_name}, {case_id}, and {staffer_name}."
          rows={12}
          disabled={!editable}
          value={body}
          textareaRef={bodyRef}
          onChange={(next, at) => {
            onChange(next);
            setCaret(at);
            setActiveToken(0);
            setDismissed(false);
          }}
          onCaret={setCaret}
          onKeyDown={onKeyDown}
        />
        {pickerShown && (
          <ul role="listbox" aria-label="Insert field" className="template-token-picker">
            {matches.map((token, index) => (
              <li
                key={token.name}
                role="option"
                aria-selected={index === active}
                className={`template-option${index === active ? " template-option-active" : ""}`}
                onMouseDown={(event) => {
                  event.preventDefault();
                  putToken(token.name);
                }}
              >
                {`{${token.label}}`}
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="templates-insert">
        <span className="form-label">Insert field</span>
        {mergeTokens.map((token) => (
          <button
            key={token.name}
            type="button"
            className={secondaryButtonClass}
            disabled={!editable}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => putToken(token.name)}
          >
            {token.label}
          </button>
        ))}
        <span className="template-meta">Type {"{"} to insert</span>
      </div>
    </>
  );
}
