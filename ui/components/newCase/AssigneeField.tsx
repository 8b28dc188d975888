// The new case dialog's "Assignee": the office's staff, fetched each time
// the dialog opens (this field mounts with it). A 401 ends on sign-in; any
// other failure offers a retry in place.

import { useLoad } from "../../lib/hooks";
import { loadStaff } from "../../lib/newCase";
import { fieldClass } from "../../lib/styles";

export interface AssigneeFieldProps {
  /** Without an office nothing is fetched and the field stays a placeholder. */
  organizationId: string | null;
  value: string;
  onChange: (memberId: string) => void;
}

export function AssigneeField({ organizationId, value, onChange }: AssigneeFieldProps) {
  const { state: staff, retry } = useLoad(() => loadStaff(organizationId ?? ""), [organizationId], {
    signIn: "on-401",
    enabled: organizationId !== null,
  });

  if (staff.status === "ready") {
    return (
      <label className="form-field">
        <span className="form-label">Assignee</span>
        <select className={fieldClass} value={value} onChange={(event) => onChange(event.target.value)}>
          <option value="">Unassigned</option>
          {staff.data.map((member) => (
            <option key={member.id} value={member.id}>
              {member.name}
            </option>
          ))}
        </select>
      </label>
    );
  }
  return (
    <div className="form-field">
      <span className="form-label">Assignee</span>
      {staff.status === "error" ? (
        <span className="inline-error">
          Couldn't load staff{" "}
          <button type="button" className="btn-link" onClick={retry}>
            Try again
          </button>
        </span>
      ) : (
        <span className="placeholder-row" role="status" aria-label="Loading staff" />
      )}
    </div>
  );
}
