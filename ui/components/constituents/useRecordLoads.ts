// The six loads of a constituent's record. The record loads first; the other
// five start together once it has arrived. Profile, activity, documents and
// appointments load again when the record's list of cases changes; the audit
// log only with the office or the person. A refused session goes to sign-in
// (replacing the entry); every other failure stays with its own load.

import {
  loadConstituentActivity,
  loadConstituentAppointments,
  loadConstituentAudit,
  loadConstituentDocuments,
  loadConstituentProfile,
  loadConstituentRecord,
} from "../../lib/constituents";
import { useLoad } from "../../lib/hooks";

const signIn = { signIn: "on-401-or-403" } as const;

export function useRecordLoads(organizationId: string, constituentId: string) {
  const record = useLoad(
    () => loadConstituentRecord(organizationId, constituentId),
    [organizationId, constituentId],
    signIn,
  );
  const ready = record.state.status === "ready";
  const caseIds =
    record.state.status === "ready" ? record.state.data.cases.map((c) => c.id).join("\n") : "";
  const after = { ...signIn, enabled: ready };
  const perCases = [organizationId, constituentId, caseIds];

  const profile = useLoad(
    () => loadConstituentProfile(organizationId, constituentId),
    perCases,
    after,
  );
  const activity = useLoad(
    () => loadConstituentActivity(organizationId, constituentId),
    perCases,
    after,
  );
  const documents = useLoad(
    () => loadConstituentDocuments(organizationId, constituentId),
    perCases,
    after,
  );
  const appointments = useLoad(
    () => loadConstituentAppointments(organizationId, constituentId),
    perCases,
    after,
  );
  const audit = useLoad(
    () => loadConstituentAudit(organizationId, constituentId),
    [organizationId, constituentId],
    after,
  );
  return { record, profile, activity, documents, appointments, audit };
}

export type RecordLoads = ReturnType<typeof useRecordLoads>;
