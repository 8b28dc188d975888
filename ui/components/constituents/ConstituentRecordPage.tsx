// One constituent's record: the header with its actions and tabs, the active
// tab's panel (the tab lives in the address), and the side column. The page
// is built for one person: the route gives it a new key per constituent id.

import { useEffect, useState } from "react";
import { useSearchParams } from "react-router";
import { isRecordTab, openMailto, type RecordTab } from "../../lib/constituents";
import { useCommand } from "../../lib/commands";
import { isMissing } from "../../lib/load";
import { useDirectionalNavigate } from "../../lib/navigation";
import { constituentDisplayName } from "../../lib/vocabulary";
import { PageBody } from "../page";
import { ErrorState, PageSkeleton } from "../states";
import { RecordAuditTab } from "./RecordAuditTab";
import { RecordCasesTab } from "./RecordCasesTab";
import { RecordHeader } from "./RecordHeader";
import { ActivityPanel, AppointmentsPanel, DocumentsPanel, OverviewPanel } from "./RecordPanels";
import { RecordSide } from "./RecordSide";
import { useRecordLoads } from "./useRecordLoads";
import "../cases/cases.css";
import "./constituents.css";

function isMissingRecord(error: unknown): boolean {
  return (
    (error instanceof Error &&
      error.name === "RecordRequestError" &&
      (error as { reason?: string }).reason === "missing") ||
    isMissing(error)
  );
}

const casePath = (caseId: string) => `/dashboard/cases/${encodeURIComponent(caseId)}`;

export function ConstituentRecordPage({
  organizationId,
  constituentId,
}: {
  organizationId: string;
  constituentId: string;
}) {
  const loads = useRecordLoads(organizationId, constituentId);
  const navigate = useDirectionalNavigate();
  const [params, setParams] = useSearchParams();
  const rawTab = params.get("tab");
  const tab: RecordTab = isRecordTab(rawTab) ? rawTab : "cases";
  const record = loads.record.state.status === "ready" ? loads.record.state.data : null;

  // The selection stays on a case that is still listed, else moves to the first.
  const [selectedCase, setSelectedCase] = useState<string | null>(null);
  useEffect(() => {
    if (record === null) return;
    setSelectedCase((current) =>
      current !== null && record.cases.some((c) => c.id === current)
        ? current
        : (record.cases[0]?.id ?? null),
    );
  }, [record]);

  // The person's name in the window title while the page shows them.
  const name = record ? constituentDisplayName(record.person) : null;
  useEffect(() => {
    if (name === null) return;
    const previous = document.title;
    document.title = `${name} — Pellam`;
    return () => {
      document.title = previous;
    };
  }, [name]);

  const chooseTab = (next: RecordTab) =>
    setParams(
      (current) => {
        const updated = new URLSearchParams(current);
        if (next === "cases") updated.delete("tab");
        else updated.set("tab", next);
        return updated;
      },
      { replace: true },
    );
  const email = record?.person.email ?? null;
  const startEmail = () => {
    if (email !== null) openMailto(email);
  };
  const openCase = (caseId: string) => void navigate(casePath(caseId));

  useCommand("book-visit", () => chooseTab("appointments"), record !== null);
  useCommand("email", startEmail, email !== null);

  if (loads.record.state.status === "error") {
    const missing = isMissingRecord(loads.record.state.error);
    return (
      <PageBody>
        <ErrorState
          title={missing ? "This constituent isn't available" : "Couldn't load this constituent"}
          detail={missing ? "It may have been removed, or the link is out of date." : undefined}
          onRetry={loads.record.retry}
        />
      </PageBody>
    );
  }
  if (record === null) return <PageSkeleton label="constituent record" />;

  const profile = loads.profile.state.status === "ready" ? loads.profile.state.data : null;
  const documents =
    loads.documents.state.status === "ready" ? loads.documents.state.data.documents.length : null;
  const appointments =
    loads.appointments.state.status === "ready"
      ? loads.appointments.state.data.appointments.length
      : null;

  let panel;
  switch (tab) {
    case "overview":
      panel = (
        <OverviewPanel
          record={record}
          activity={loads.activity}
          onViewActivity={() => chooseTab("activity")}
        />
      );
      break;
    case "cases":
      panel = (
        <RecordCasesTab
          cases={record.cases}
          selectedId={selectedCase}
          onSelect={setSelectedCase}
          onOpen={openCase}
          activity={loads.activity}
        />
      );
      break;
    case "activity":
      panel = <ActivityPanel activity={loads.activity} />;
      break;
    case "documents":
      panel = <DocumentsPanel documents={loads.documents} />;
      break;
    case "appointments":
      panel = <AppointmentsPanel appointments={loads.appointments} />;
      break;
    case "audit":
      panel = <RecordAuditTab audit={loads.audit} />;
      break;
  }

  return (
    <>
      <RecordHeader
        organizationId={organizationId}
        record={record}
        profile={profile}
        tab={tab}
        documentCount={documents}
        appointmentCount={appointments}
        onTab={chooseTab}
        onEmail={startEmail}
        onCaseCreated={openCase}
      />
      <PageBody>
        <div className="record-layout">
          <div
            id="record-panel"
            role="tabpanel"
            aria-labelledby={`record-tab-${tab}`}
            className="record-panel"
          >
            {panel}
          </div>
          <RecordSide
            organizationId={organizationId}
            profile={loads.profile.state}
            retryProfile={loads.profile.retry}
            appointments={loads.appointments.state}
            retryAppointments={loads.appointments.retry}
            similarFor={tab === "cases" ? selectedCase : null}
            onOpenCase={openCase}
          />
        </div>
      </PageBody>
    </>
  );
}
