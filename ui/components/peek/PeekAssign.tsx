// The peek's assign panel: the office's staff, loaded when the panel opens
// (and on retry), in a select that starts on the case's current assignee.

import { useLoad } from "../../lib/hooks";
import { loadStaff, type StaffMember } from "../../lib/newCase";
import { fieldClass } from "../../lib/styles";
import { ErrorState, ListSkeleton } from "../states";

export interface PeekAssignProps {
  organizationId: string;
  /** The case's assignee as last known; null when unassigned. */
  assigneeId: string | null;
  assigneeName: string | null;
  onAssign: (assignee: StaffMember | null) => void;
}

const UNASSIGNED = "";

export function PeekAssign({
  organizationId,
  assigneeId,
  assigneeName,
  onAssign,
}: PeekAssignProps) {
  const staff = useLoad(() => loadStaff(organizationId), [organizationId], { signIn: "never" });

  if (staff.state.status === "error") {
    return <ErrorState title="Couldn't load staff" onRetry={staff.retry} />;
  }
  if (staff.state.status !== "ready") return <ListSkeleton label="staff" rows={2} />;

  const members = staff.state.data;
  // An assignee who is no longer among the staff still shows as the current choice.
  const options =
    assigneeId && !members.some((member) => member.id === assigneeId)
      ? [...members, { id: assigneeId, name: assigneeName ?? "Current assignee" }]
      : members;

  return (
    <label className="peek-assign">
      <span className="form-label">Assign to</span>
      <select
        className={fieldClass}
        aria-label="Assign case to"
        value={assigneeId ?? UNASSIGNED}
        onChange={(event) => {
          const id = event.target.value;
          onAssign(id === UNASSIGNED ? null : (options.find((member) => member.id === id) ?? null));
        }}
      >
        <option value={UNASSIGNED}>Unassigned</option>
        {options.map((member) => (
          <option key={member.id} value={member.id}>
            {member.name}
          </option>
        ))}
      </select>
    </label>
  );
}
