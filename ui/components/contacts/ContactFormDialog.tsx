// The contact dialog: a new contact, or an edit of one. It closes only through
// its buttons, so a stray click never loses a half-typed contact; a failed
// save keeps the form as typed and says why.

import { useId, useState, type FormEvent } from "react";
import {
  canSaveContact,
  contactKinds,
  saveContact,
  type ContactForm,
  type ContactFormField,
} from "../../lib/contacts";
import { useOnline } from "../../lib/hooks";
import { fieldClass, primaryButtonClass, secondaryButtonClass } from "../../lib/styles";

const textFields: readonly { field: ContactFormField; label: string; type?: string }[] = [
  { field: "name", label: "Name" },
  { field: "title", label: "Title" },
  { field: "organizationName", label: "Organization" },
  { field: "email", label: "Email", type: "email" },
  { field: "phone", label: "Phone", type: "tel" },
  { field: "website", label: "Website" },
  { field: "addressLine1", label: "Address" },
  { field: "city", label: "City" },
  { field: "province", label: "Province" },
  { field: "postalCode", label: "Postal code" },
];

export interface ContactFormDialogProps {
  organizationId: string | null;
  initial: ContactForm;
  onClose: () => void;
  /** After a save: the saved contact's id, or null when the answer did not name it. */
  onSaved: (id: string | null) => void;
}

export function ContactFormDialog({
  organizationId,
  initial,
  onClose,
  onSaved,
}: ContactFormDialogProps) {
  const [form, setForm] = useState<ContactForm>(initial);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<"failed" | "offline" | null>(null);
  const online = useOnline();
  const idBase = useId();
  const titleId = `${idBase}-heading`;
  const editing = form.id !== undefined;

  const set = (field: ContactFormField, value: string) =>
    setForm((current) => ({ ...current, [field]: value }));

  const save = async () => {
    if (saving || !canSaveContact(form) || !organizationId) return;
    setFailure(null);
    setSaving(true);
    try {
      const { id } = await saveContact(organizationId, form);
      onSaved(id);
    } catch {
      // The browser's own flag decides the wording, as on every error view.
      setFailure(navigator.onLine === false ? "offline" : "failed");
      setSaving(false);
    }
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };

  const offline = failure === "offline" || (failure !== null && !online);

  return (
    <div className="contact-dialog-backdrop">
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} className="contact-dialog">
        <form onSubmit={onSubmit} noValidate className="contact-form">
          <h2 id={titleId} className="contact-dialog-title">
            {editing ? "Edit contact" : "New contact"}
          </h2>
          <div className="contact-form-grid">
            <div className="contact-field">
              <label className="contact-field-label" htmlFor={`${idBase}-kind`}>
                Type
              </label>
              <select
                id={`${idBase}-kind`}
                className={fieldClass}
                value={form.kind}
                onChange={(event) => set("kind", event.target.value)}
              >
                {contactKinds.map((kind) => (
                  <option key={kind.value} value={kind.value}>
                    {kind.label}
                  </option>
                ))}
                {!contactKinds.some((kind) => kind.value === form.kind) && (
                  <option value={form.kind}>{form.kind}</option>
                )}
              </select>
            </div>
            {textFields.map(({ field, label, type }) => (
              <div key={field} className="contact-field">
                <label className="contact-field-label" htmlFor={`${idBase}-${field}`}>
                  {label}
                </label>
                <input
                  id={`${idBase}-${field}`}
                  className={fieldClass}
                  type={type ?? "text"}
                  value={form[field]}
                  autoFocus={field === "name"}
                  aria-required={field === "name" ? true : undefined}
                  onChange={(event) => set(field, event.target.value)}
                />
              </div>
            ))}
            <div className="contact-field contact-field-wide">
              <label className="contact-field-label" htmlFor={`${idBase}-notes`}>
                Notes
              </label>
              <textarea
                id={`${idBase}-notes`}
                className={`${fieldClass} contact-notes-field`}
                rows={3}
                value={form.notes}
                onChange={(event) => set("notes", event.target.value)}
              />
            </div>
          </div>
          {failure !== null &&
            (offline ? (
              <p className="contact-form-message" role="status">
                You're offline
              </p>
            ) : (
              <p className="contact-form-message" role="alert">
                Couldn't save this contact.
              </p>
            ))}
          <div className="contact-dialog-footer">
            <button type="button" className={secondaryButtonClass} onClick={onClose}>
              Cancel
            </button>
            <button
              type="submit"
              className={primaryButtonClass}
              disabled={!canSaveContact(form) || saving}
            >
              {saving ? "Saving…" : "Save"}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
