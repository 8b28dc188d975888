// The list column of the templates screen: the search box, the office's
// templates (or why there are none) and, for admins, "New template".

import { ErrorState } from "../states";
import { fieldClass, secondaryButtonClass } from "../../lib/styles";
import type { ReplyTemplate } from "../../lib/templates";
import type { LoadState } from "../../lib/hooks";

export interface TemplateListProps {
  search: string;
  onSearchChange: (text: string) => void;
  state: LoadState<unknown>;
  templates: readonly ReplyTemplate[];
  selectedId: string | null;
  onSelect: (template: ReplyTemplate) => void;
  onRetry: () => void;
  /** Present for admins only. */
  onNew?: () => void;
}

export function TemplateList({
  search,
  onSearchChange,
  state,
  templates,
  selectedId,
  onSelect,
  onRetry,
  onNew,
}: TemplateListProps) {
  let content;
  if (state.status === "error") {
    content = <ErrorState title="Couldn't load templates." onRetry={onRetry} />;
  } else if (state.status !== "ready") {
    content = (
      <p className="template-picker-note" role="status">
        Loading templates…
      </p>
    );
  } else if (templates.length === 0) {
    content = <p className="template-picker-note">No reply templates yet.</p>;
  } else {
    content = (
      <ul className="template-picker-list">
        {templates.map((template) => {
          const selected = template.id === selectedId;
          return (
            <li key={template.id}>
              <button
                type="button"
                className={`template-option${selected ? " template-option-active" : ""}`}
                aria-current={selected ? "true" : undefined}
                onClick={() => onSelect(template)}
              >
                <span className="template-option-name">{template.name}</span>
                <span className="template-chip">{template.category ?? "Any"}</span>
                <span className="template-meta">
                  used {template.useCount}× · {template.authorName}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <section className="templates-list" aria-label="Reply templates">
      <h2>Reply templates</h2>
      <input
        className={fieldClass}
        placeholder="Search templates"
        aria-label="Search templates"
        value={search}
        onChange={(event) => onSearchChange(event.target.value)}
      />
      {content}
      {onNew && (
        <button type="button" className={secondaryButtonClass} onClick={onNew}>
          New template
        </button>
      )}
    </section>
  );
}
