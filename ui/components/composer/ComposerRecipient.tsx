// The recipient row of a reply or a call: the constituent, one of the case's
// contacts, or a new contact entered on the spot.

import { useId } from "react";
import {
  recipientFromValue,
  recipientOptions,
  recipientValue,
  type ComposerCase,
  type ComposerKind,
  type NewContactFields,
  type Recipient,
} from "../../lib/composer";
import { fieldClass } from "../../lib/styles";

interface Props {
  kind: ComposerKind;
  composerCase: ComposerCase;
  recipient: Recipient;
  newContact: NewContactFields;
  disabled: boolean;
  onRecipientChange: (recipient: Recipient) => void;
  onNewContactChange: (fields: NewContactFields) => void;
}

const NEW_CONTACT_FIELDS: readonly {
  field: keyof NewContactFields;
  label: string;
  type: string;
  autoComplete: string;
}[] = [
  { field: "organizationName", label: "Organization", type: "text", autoComplete: "organization" },
  { field: "email", label: "Email", type: "email", autoComplete: "email" },
  { field: "phone", label: "Phone", type: "tel", autoComplete: "tel" },
];

export function ComposerRecipient({
  kind,
  composerCase,
  recipient,
  newContact,
  disabled,
  onRecipientChange,
  onNewContactChange,
}: Props) {
  const id = useId();
  const setField = (field: keyof NewContactFields, value: string) =>
    onNewContactChange({ ...newContact, [field]: value });

  return (
    <div className="composer-recipient">
      <div className="composer-row">
        <label className="form-label" htmlFor={`${id}-to`}>
          {kind === "reply" ? "To" : "Call with"}
        </label>
        <select
          id={`${id}-to`}
          className={fieldClass}
          value={recipientValue(recipient)}
          disabled={disabled}
          onChange={(event) => onRecipientChange(recipientFromValue(event.target.value))}
        >
          {recipientOptions(kind, composerCase).map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </div>
      {recipient.kind === "new" && (
        <div className="composer-new-contact">
          <label className="form-field">
            <span className="form-label" aria-hidden="true">
              Contact name <span className="composer-required">*</span>
            </span>
            <input
              className={fieldClass}
              aria-label="New contact name (required)"
              required
              autoComplete="name"
              value={newContact.name}
              disabled={disabled}
              onChange={(event) => setField("name", event.target.value)}
            />
          </label>
          {NEW_CONTACT_FIELDS.map(({ field, label, type, autoComplete }) => (
            <label key={field} className="form-field">
              <span className="form-label">{label}</span>
              <input
                className={fieldClass}
                type={type}
                autoComplete={autoComplete}
                value={newContact[field]}
                disabled={disabled}
                onChange={(event) => setField(field, event.target.value)}
              />
            </label>
          ))}
        </div>
      )}
    </div>
  );
}
