// The editor pane of the templates screen: the fields of one template, its
// body with the merge-token help, and (for admins) save, duplicate and the
// two-step archive. Non-admins see the same fields read-only.

import { fieldClass, primaryButtonClass, secondaryButtonClass } from "../../lib/styles";
import { TemplateBodyField } from "./TemplateBodyField";

/** An editable copy of a template; `id` is null until it is first saved. */
export interface EditorDraft {
  id: string | null;
  name: string;
  category: string;
  subject: string;
  body: string;
  shared: boolean;
  authorName: string;
  useCount: number;
}

export interface TemplateEditorProps {
  draft: EditorDraft;
  admin: boolean;
  busy: boolean;
  message: string | null;
  confirmArchive: boolean;
  onEdit: (patch: Partial<EditorDraft>) => void;
  onSave: () => void;
  onDuplicate: () => void;
  onAskArchive: () => void;
  onArchive: () => void;
}

export function TemplateEditor({
  draft,
  admin,
  busy,
  message,
  confirmArchive,
  onEdit,
  onSave,
  onDuplicate,
  onAskArchive,
  onArchive,
}: TemplateEditorProps) {
  return (
    <section className="templates-editor" aria-label="Template">
      <div className="templates-editor-head">
        <input
          className={fieldClass}
          placeholder="Template name"
          aria-label="Template name"
          readOnly={!admin}
          value={draft.name}
          onChange={(event) => onEdit({ name: event.target.value })}
        />
        <input
          className={fieldClass}
          placeholder="Category"
          aria-label="Category"
          readOnly={!admin}
          value={draft.category}
          onChange={(event) => onEdit({ category: event.target.value })}
        />
        <span className="template-meta">
          used {draft.useCount}× · {draft.authorName || "You"}
        </span>
        {admin ? (
          <>
            <button
              type="button"
              className={secondaryButtonClass}
              disabled={busy}
              onClick={onDuplicate}
            >
              Duplicate
            </button>
            <button type="button" className={primaryButtonClass} disabled={busy} onClick={onSave}>
              {busy ? "Saving…" : "Save"}
            </button>
          </>
        ) : (
          <p className="template-meta">Only office admins can change templates.</p>
        )}
      </div>
      <label className="form-field">
        <span className="form-label">Subject</span>
        <input
          className={fieldClass}
          placeholder="Subject"
          readOnly={!admin}
          value={draft.subject}
          onChange={(event) => onEdit({ subject: event.target.value })}
        />
      </label>
      <TemplateBodyField
        key={draft.id ?? "new"}
        body={draft.body}
        editable={admin}
        onChange={(body) => onEdit({ body })}
      />
      <label className="templates-shared">
        <input
          type="checkbox"
          checked={draft.shared}
          disabled={!admin}
          onChange={(event) => onEdit({ shared: event.target.checked })}
        />
        Available to everyone in the office
      </label>
      <p className="template-meta">Shortcut in composer: / then type</p>
      <p role="alert" className="templates-message">
        {message}
      </p>
      {admin &&
        draft.id !== null &&
        (confirmArchive ? (
          <button
            type="button"
            className={secondaryButtonClass}
            disabled={busy}
            onClick={onArchive}
          >
            Archive this template
          </button>
        ) : (
          <button type="button" className="templates-archive-link" onClick={onAskArchive}>
            Archive
          </button>
        ))}
    </section>
  );
}
