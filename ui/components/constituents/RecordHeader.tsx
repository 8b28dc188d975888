// The record page's header: breadcrumbs, the person's initials, name and
// contact line, the Book visit, Email and New case actions, and the tab strip
// with counts.

import { CalendarPlus, Mail } from "lucide-react";
import { Link } from "react-router";
import {
  recordTabs,
  type ConstituentProfile,
  type ConstituentRecord,
  type RecordTab,
} from "../../lib/constituents";
import { summaryLine } from "../../lib/constituentsView";
import { constituentDisplayName } from "../../lib/vocabulary";
import { NewCaseDialog } from "../NewCaseDialog";
import { Crumbs, PageHeader } from "../page";
import { Initials } from "./Initials";

export interface RecordHeaderProps {
  organizationId: string;
  record: ConstituentRecord;
  profile: ConstituentProfile | null;
  tab: RecordTab;
  documentCount: number | null;
  appointmentCount: number | null;
  onTab: (tab: RecordTab) => void;
  onEmail: () => void;
  onCaseCreated: (caseId: string) => void;
}

function tabText(
  id: RecordTab,
  label: string,
  counts: Partial<Record<RecordTab, number | null>>,
): string {
  const count = counts[id];
  return count ? `${label} ${count.toLocaleString()}` : label;
}

export function RecordHeader({
  organizationId,
  record,
  profile,
  tab,
  documentCount,
  appointmentCount,
  onTab,
  onEmail,
  onCaseCreated,
}: RecordHeaderProps) {
  const { person } = record;
  const name = constituentDisplayName(person);
  const line = summaryLine(person, profile);
  const counts = {
    cases: record.cases.length,
    documents: documentCount,
    appointments: appointmentCount,
  };
  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            items={[
              <Link key="list" to="/dashboard/constituents" viewTransition className="crumb-link">
                Constituents
              </Link>,
              profile?.riding ?? person.city ?? "Record",
            ]}
          />
        }
      />
      <div className="record-identity">
        <Initials name={name} size="lg" />
        <div className="record-identity-text">
          <h1 className="record-name">{name}</h1>
          {line && <p className="record-line">{line}</p>}
        </div>
        <div className="record-actions">
          <button type="button" className="btn-secondary" onClick={() => onTab("appointments")}>
            <CalendarPlus size={14} aria-hidden="true" />
            Book visit
            <kbd aria-hidden="true">B</kbd>
          </button>
          <button
            type="button"
            className="btn-secondary"
            disabled={person.email === null}
            onClick={onEmail}
          >
            <Mail size={14} aria-hidden="true" />
            Email
            <kbd aria-hidden="true">E</kbd>
          </button>
          <NewCaseDialog
            organizationId={organizationId}
            compact
            shortcut
            constituent={{
              id: person.id,
              preferredName: null,
              firstName: person.firstName,
              lastName: person.lastName,
              email: person.email,
              phone: person.phone,
              city: person.city,
              province: person.province,
              openCaseCount: record.openCaseCount,
              closedCaseCount: record.closedCaseCount,
            }}
            onCreated={onCaseCreated}
          />
        </div>
      </div>
      <div role="tablist" aria-label="Constituent record" className="record-tabs">
        {recordTabs.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`record-tab-${id}`}
            aria-selected={tab === id}
            aria-controls="record-panel"
            tabIndex={tab === id ? 0 : -1}
            className={tab === id ? "record-tab active" : "record-tab"}
            onClick={() => onTab(id)}
          >
            {tabText(id, label, counts)}
          </button>
        ))}
      </div>
    </>
  );
}
