// The record page's side column: the profile's details, similar cases for the
// selected case (or a hint to select one), and the next booked visit.

import { Sparkles } from "lucide-react";
import {
  isProfileEmpty,
  nextAppointment,
  type ConstituentAppointment,
  type ConstituentProfile,
} from "../../lib/constituents";
import { consentText, memberSinceText } from "../../lib/constituentsView";
import type { LoadState } from "../../lib/hooks";
import { loadSuggestions } from "../../lib/newCase";
import { LabelChip } from "../labels/LabelChip";
import { SimilarCasesPanel } from "../SimilarCasesPanel";
import { EmptyState, ErrorState, ListSkeleton } from "../states";
import { AppointmentCard } from "./RecordPanels";

export interface RecordSideProps {
  organizationId: string;
  profile: LoadState<ConstituentProfile>;
  retryProfile: () => void;
  appointments: LoadState<{ appointments: ConstituentAppointment[] }>;
  retryAppointments: () => void;
  similarFor: string | null;
  onOpenCase: (caseId: string) => void;
}

function Details({
  profile,
  retry,
}: {
  profile: LoadState<ConstituentProfile>;
  retry: () => void;
}) {
  if (profile.status === "error")
    return <ErrorState title="Couldn't load details" onRetry={retry} />;
  if (profile.status !== "ready") return <ListSkeleton label="details" rows={3} />;
  const data = profile.data;
  if (isProfileEmpty(data)) {
    return (
      <EmptyState
        compact
        title="No details on file"
        detail="Riding, consent, and household show up here."
      />
    );
  }
  return (
    <dl className="record-details">
      <dt>Riding</dt>
      <dd>{data.riding ?? "—"}</dd>
      <dt>Constituent since</dt>
      <dd>{memberSinceText(data.memberSince)}</dd>
      <dt>Consent on file</dt>
      <dd>{consentText(data)}</dd>
      <dt>Household</dt>
      <dd>{data.household ?? "—"}</dd>
      <dt>Labels</dt>
      <dd className="record-labels">
        {data.labels.length === 0
          ? "—"
          : data.labels.map((name) => <LabelChip key={name} label={{ name, color: null }} />)}
      </dd>
    </dl>
  );
}

function NextAppointment({
  appointments,
  retry,
}: {
  appointments: LoadState<{ appointments: ConstituentAppointment[] }>;
  retry: () => void;
}) {
  if (appointments.status === "error")
    return <ErrorState title="Couldn't load appointments" onRetry={retry} />;
  if (appointments.status !== "ready")
    return <ListSkeleton label="the next appointment" rows={2} />;
  const next = nextAppointment(appointments.data.appointments);
  if (next === null) {
    return (
      <EmptyState
        compact
        title="No upcoming visit"
        detail="The next booked visit will show up here."
      />
    );
  }
  return <AppointmentCard appointment={next} />;
}

export function RecordSide({
  organizationId,
  profile,
  retryProfile,
  appointments,
  retryAppointments,
  similarFor,
  onOpenCase,
}: RecordSideProps) {
  return (
    <aside className="record-side" aria-label="Record details">
      <section className="record-side-block" aria-labelledby="record-details-heading">
        <h2 id="record-details-heading" className="record-side-heading">
          Details
        </h2>
        <Details profile={profile} retry={retryProfile} />
      </section>
      {similarFor !== null ? (
        <SimilarCasesPanel
          caseId={similarFor}
          variant="inbox"
          load={() => loadSuggestions(organizationId, { caseId: similarFor })}
          onOpen={onOpenCase}
        />
      ) : (
        <section className="record-side-block" aria-labelledby="record-assistant-heading">
          <h2 id="record-assistant-heading" className="record-side-heading">
            <Sparkles size={14} aria-hidden="true" /> Assistant
          </h2>
          <p className="muted">Select a case to see similar files.</p>
        </section>
      )}
      <section className="record-side-block" aria-labelledby="record-next-heading">
        <h2 id="record-next-heading" className="record-side-heading">
          Next appointment
        </h2>
        <NextAppointment appointments={appointments} retry={retryAppointments} />
      </section>
    </aside>
  );
}
