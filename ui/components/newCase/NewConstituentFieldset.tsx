// The new case dialog's fields for a constituent entered on the spot, and
// the way back to choosing an existing one.

import type { Dispatch } from "react";
import type { NewCaseAction, NewConstituentFields } from "../../lib/newCaseForm";
import { fieldClass } from "../../lib/styles";

const fieldLabels: [keyof NewConstituentFields, string, string][] = [
  ["firstName", "First name", "text"],
  ["lastName", "Last name", "text"],
  ["email", "Email", "email"],
  ["phone", "Phone", "tel"],
  ["address", "Address", "text"],
  ["city", "City", "text"],
  ["province", "Province", "text"],
  ["postalCode", "Postal code", "text"],
  ["country", "Country", "text"],
];

export interface NewConstituentFieldsetProps {
  fields: NewConstituentFields;
  error: string | undefined;
  dispatch: Dispatch<NewCaseAction>;
}

export function NewConstituentFieldset({ fields, error, dispatch }: NewConstituentFieldsetProps) {
  return (
    <fieldset className="form-field new-constituent">
      <legend className="form-label">New constituent</legend>
      <div className="form-grid">
        {fieldLabels.map(([key, text, type]) => (
          <label key={key} className="form-field">
            <span className="form-label">{text}</span>
            <input
              className={fieldClass}
              type={type}
              value={fields[key]}
              onChange={(event) => dispatch({ type: "set-constituent-field", field: key, value: event.target.value })}
            />
          </label>
        ))}
      </div>
      <button type="button" className="btn-link" onClick={() => dispatch({ type: "set-mode", mode: "existing" })}>
        Choose an existing constituent
      </button>
      {error ? (
        <p role="alert" className="field-error">
          {error}
        </p>
      ) : null}
    </fieldset>
  );
}
