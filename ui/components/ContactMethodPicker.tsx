// How a constituent reached the office: the method's icon, and the radio
// group that picks one (the number keys reach the dialog that hosts it
// through the workspace key map).

import { Ellipsis, FileText, Footprints, Mail, Phone, type LucideIcon } from "lucide-react";
import { contactMethods, isContactMethod, type ContactMethod } from "../lib/vocabulary";
import "./cases/cases.css";

const icons: Record<ContactMethod, LucideIcon> = {
  phone: Phone,
  email: Mail,
  mail: FileText,
  walk_in: Footprints,
  other: Ellipsis,
};

export function ContactMethodIcon({ method, size = 14 }: { method: unknown; size?: number }) {
  if (!isContactMethod(method)) return null;
  const Icon = icons[method];
  return <Icon size={size} aria-hidden="true" focusable="false" />;
}

export interface ContactMethodPickerProps {
  value: ContactMethod | null;
  onChange: (method: ContactMethod) => void;
  invalid?: boolean;
  disabled?: boolean;
  error?: string | null;
}

export function ContactMethodPicker({ value, onChange, invalid = false, disabled = false, error }: ContactMethodPickerProps) {
  return (
    <div className="contact-picker">
      <div
        role="radiogroup"
        aria-label="How did they contact the office?"
        aria-required="true"
        aria-invalid={invalid || undefined}
        className={invalid ? "contact-picker-options invalid" : "contact-picker-options"}
      >
        {contactMethods.map((method) => (
          <button
            key={method.value}
            type="button"
            role="radio"
            aria-checked={value === method.value}
            disabled={disabled}
            className="contact-picker-option"
            onClick={() => onChange(method.value)}
          >
            <ContactMethodIcon method={method.value} />
            <span>{method.label}</span>
            <kbd className="contact-picker-key" aria-hidden="true">
              {method.key}
            </kbd>
          </button>
        ))}
      </div>
      {error ? (
        <p role="alert" className="field-error">
          {error}
        </p>
      ) : null}
    </div>
  );
}
