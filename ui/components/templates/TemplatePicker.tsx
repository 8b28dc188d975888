// The composer's popup list of reply templates. Every opening loads the
// office's templates afresh and filters them on the page; the composer keeps
// the query and the active option so keys typed in the body can drive it.

import { Check, X } from "lucide-react";
import { useEffect, useMemo } from "react";
import { useLoad } from "../../lib/hooks";
import {
  filterTemplates,
  isTemplateRequestError,
  listTemplates,
  type ReplyTemplate,
} from "../../lib/templates";
import { fieldClass } from "../../lib/styles";

export interface TemplatePickerProps {
  organizationId: string;
  query: string;
  onQueryChange: (query: string) => void;
  activeIndex: number;
  onActiveIndexChange: (index: number) => void;
  onChoose: (template: ReplyTemplate) => void;
  onClose: () => void;
  /** Told the current matches, so Enter in the body can choose the active one. */
  onMatchesChange: (matches: ReplyTemplate[]) => void;
}

const NO_MATCHES: ReplyTemplate[] = [];

export function TemplatePicker({
  organizationId,
  query,
  onQueryChange,
  activeIndex,
  onActiveIndexChange,
  onChoose,
  onClose,
  onMatchesChange,
}: TemplatePickerProps) {
  const { state } = useLoad(() => listTemplates(organizationId), [organizationId], {
    signIn: "never",
  });
  const matches = useMemo(
    () => (state.status === "ready" ? filterTemplates(state.data.templates, query) : NO_MATCHES),
    [state, query],
  );

  useEffect(() => {
    onMatchesChange(matches);
  }, [matches, onMatchesChange]);

  // The active option stays within the matches when the list shrinks.
  useEffect(() => {
    if (matches.length > 0 && activeIndex >= matches.length)
      onActiveIndexChange(matches.length - 1);
  }, [matches, activeIndex, onActiveIndexChange]);

  let content;
  if (state.status === "loading" || state.status === "idle") {
    content = <p className="template-picker-note">Loading templates…</p>;
  } else if (state.status === "error") {
    content = (
      <p className="template-picker-note" role="alert">
        {isTemplateRequestError(state.error) && state.error.reason === "unauthorized"
          ? "Sign in again to use templates."
          : "Couldn't load templates."}
      </p>
    );
  } else if (matches.length === 0) {
    content = <p className="template-picker-note">No templates match.</p>;
  } else {
    content = (
      <ul role="listbox" aria-label="Matching templates" className="template-picker-list">
        {matches.map((template, index) => {
          const active = index === Math.min(activeIndex, matches.length - 1);
          return (
            <li
              key={template.id}
              role="option"
              aria-selected={active}
              className={`template-option${active ? " template-option-active" : ""}`}
              onMouseEnter={() => onActiveIndexChange(index)}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => onChoose(template)}
            >
              <span className="template-option-name">{template.name}</span>
              <span className="template-chip">{template.category ?? "Any"}</span>
              <span className="template-meta">
                used {template.useCount}× · {template.authorName}
              </span>
              {active && <Check size={14} aria-hidden="true" />}
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <div role="dialog" aria-label="Reply templates" className="template-picker">
      <header className="template-picker-header">
        <h3>Reply templates</h3>
        <button
          type="button"
          className="template-picker-close"
          aria-label="Close"
          onClick={onClose}
        >
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <input
        className={fieldClass}
        placeholder="Search templates"
        aria-label="Search templates"
        value={query}
        onChange={(event) => {
          onQueryChange(event.target.value);
          onActiveIndexChange(0);
        }}
      />
      {content}
    </div>
  );
}
