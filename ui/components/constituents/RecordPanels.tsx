// The record's Overview, Activity, Documents and Appointments tabs, each with
// its own loading, failed and empty views.

import { CalendarDays, FileText } from "lucide-react";
import {
  sortActivity,
  type ActivityItem,
  type ConstituentAppointment,
  type ConstituentDocument,
  type ConstituentRecord,
} from "../../lib/constituents";
import { activityEntry, appointmentTimeText, sortDocuments } from "../../lib/constituentsView";
import type { LoadState } from "../../lib/hooks";
import { formatDate } from "../../lib/vocabulary";
import { EmptyState, ErrorState, ListSkeleton } from "../states";
import { CaseTimeline } from "../timeline/CaseTimeline";

type Load<T> = { state: LoadState<T>; retry: () => void };

/** A tab's loading view: three skeleton rows announced as "Loading <label>". */
export function TabSkeleton({ label }: { label: string }) {
  return <ListSkeleton label={label} rows={3} />;
}

export function AppointmentCard({ appointment }: { appointment: ConstituentAppointment }) {
  return (
    <div className="record-appointment">
      <CalendarDays size={14} aria-hidden="true" />
      <div>
        <p className="record-appointment-time">
          {appointmentTimeText(appointment.at)}
          {appointment.withName ? ` · with ${appointment.withName}` : ""}
        </p>
        {appointment.summary && <p className="record-appointment-summary">{appointment.summary}</p>}
      </div>
    </div>
  );
}

export function OverviewPanel({
  record,
  activity,
  onViewActivity,
}: {
  record: ConstituentRecord;
  activity: Load<{ items: ActivityItem[] }>;
  onViewActivity: () => void;
}) {
  const { state, retry } = activity;
  if (state.status === "idle" || state.status === "loading")
    return <TabSkeleton label="overview" />;
  const hasCases = record.cases.length > 0;
  if (!hasCases && state.status === "error") {
    return <ErrorState title="Couldn't load this record" onRetry={retry} />;
  }
  if (!hasCases && state.status === "ready" && state.data.items.length === 0) {
    return (
      <EmptyState
        title="Nothing on file yet"
        detail="Cases, emails, calls, and notes for this constituent will show up here."
      />
    );
  }
  return (
    <div className="record-overview">
      {hasCases && (
        <div className="record-tiles">
          <div className="record-tile">
            <span className="record-tile-label">Open</span>
            <span className="record-tile-value">{record.openCaseCount}</span>
          </div>
          <div className="record-tile">
            <span className="record-tile-label">Closed</span>
            <span className="record-tile-value">{record.closedCaseCount}</span>
          </div>
          <div className="record-tile">
            <span className="record-tile-label">Total</span>
            <span className="record-tile-value">{record.cases.length}</span>
          </div>
        </div>
      )}
      {state.status === "error" ? (
        <ErrorState title="Couldn't load activity" onRetry={retry} />
      ) : state.data.items.length === 0 ? (
        <EmptyState
          title="No activity yet"
          detail="Emails, calls, notes, and case updates will show up here."
        />
      ) : (
        <section aria-labelledby="recent-activity-heading" className="record-section">
          <div className="record-section-head">
            <h2 id="recent-activity-heading">Recent activity</h2>
            <button type="button" className="btn-secondary" onClick={onViewActivity}>
              View activity
            </button>
          </div>
          <CaseTimeline
            entries={sortActivity(state.data.items).slice(-4).map(activityEntry)}
            showFilters={false}
          />
        </section>
      )}
    </div>
  );
}

export function ActivityPanel({ activity }: { activity: Load<{ items: ActivityItem[] }> }) {
  const { state, retry } = activity;
  if (state.status === "error")
    return <ErrorState title="Couldn't load activity" onRetry={retry} />;
  if (state.status !== "ready") return <TabSkeleton label="activity" />;
  return (
    <CaseTimeline
      entries={state.data.items.map(activityEntry)}
      emptyDetail="Cases, calls, emails, notes, and status changes across every file are merged here in date order."
    />
  );
}

export function DocumentsPanel({
  documents,
}: {
  documents: Load<{ documents: ConstituentDocument[] }>;
}) {
  const { state, retry } = documents;
  if (state.status === "error")
    return <ErrorState title="Couldn't load documents" onRetry={retry} />;
  if (state.status !== "ready") return <TabSkeleton label="documents" />;
  if (state.data.documents.length === 0) {
    return (
      <EmptyState
        title="No documents"
        detail="Files attached to this constituent's cases will show up here."
      />
    );
  }
  return (
    <section aria-labelledby="record-documents-heading" className="record-section">
      <h2 id="record-documents-heading">Documents</h2>
      <ul className="record-list">
        {sortDocuments(state.data.documents).map((doc) => (
          <li key={doc.id} className="record-list-item">
            <FileText size={14} aria-hidden="true" />
            <span className="record-list-main">{doc.filename}</span>
            {doc.caseReference && <span className="record-list-meta">{doc.caseReference}</span>}
            {doc.createdAt && <span className="record-list-meta">{formatDate(doc.createdAt)}</span>}
          </li>
        ))}
      </ul>
    </section>
  );
}

function earliestFirst(appointments: readonly ConstituentAppointment[]): ConstituentAppointment[] {
  const key = (a: ConstituentAppointment) => {
    const time = Date.parse(a.at);
    return Number.isFinite(time) ? time : Number.POSITIVE_INFINITY;
  };
  return [...appointments].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
}

export function AppointmentsPanel({
  appointments,
}: {
  appointments: Load<{ appointments: ConstituentAppointment[] }>;
}) {
  const { state, retry } = appointments;
  if (state.status === "error")
    return <ErrorState title="Couldn't load appointments" onRetry={retry} />;
  if (state.status !== "ready") return <TabSkeleton label="appointments" />;
  if (state.data.appointments.length === 0) {
    return (
      <EmptyState
        title="No appointments"
        detail="Visits booked with this constituent will show up here."
      />
    );
  }
  return (
    <section aria-labelledby="record-appointments-heading" className="record-section">
      <h2 id="record-appointments-heading">Appointments</h2>
      <ul className="record-list">
        {earliestFirst(state.data.appointments).map((appointment) => (
          <li key={appointment.id}>
            <AppointmentCard appointment={appointment} />
          </li>
        ))}
      </ul>
    </section>
  );
}
