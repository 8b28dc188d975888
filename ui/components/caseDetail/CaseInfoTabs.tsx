// The Contacts and Details tabs of the case page.

import type { CaseContact, CaseDetail } from "../../lib/caseDetail";
import { contactRoleLine, priorityText } from "../../lib/caseDetail";
import { contactMethodLabel } from "../../lib/newCase";
import { caseStatusLabel, formatDate } from "../../lib/vocabulary";

export function ContactsTab({ contacts }: { contacts: readonly CaseContact[] }) {
  if (contacts.length === 0) {
    return (
      <div className="case-tab-empty">
        <p className="case-tab-empty-title">No linked contacts</p>
        <p className="muted">Contacts added to this case will show up here.</p>
      </div>
    );
  }
  return (
    <ul className="contact-cards">
      {contacts.map((contact) => {
        const reach = [contact.email, contact.phone]
          .filter((p): p is string => p !== null)
          .join(" · ");
        const role = contactRoleLine(contact);
        return (
          <li key={contact.id} className="case-card contact-card">
            <p className="contact-name">{contact.name}</p>
            {role && <p className="muted">{role}</p>}
            {contact.role && <span className="chip contact-role">{contact.role}</span>}
            {reach && <p>{reach}</p>}
            {contact.notes && <p className="contact-notes">{contact.notes}</p>}
          </li>
        );
      })}
    </ul>
  );
}

export function DetailsTab({ detail, onAssign }: { detail: CaseDetail; onAssign: () => void }) {
  const c = detail.case;
  const place = [c.constituentCity, c.constituentProvince]
    .filter((p): p is string => p !== null)
    .join(", ");
  const address =
    c.constituentAddressLine1 !== null || c.constituentPostalCode !== null
      ? [c.constituentAddressLine1, c.constituentAddressLine2, c.constituentPostalCode]
          .filter((p): p is string => p !== null)
          .join(", ")
      : null;
  const noContact =
    c.constituentEmail === null && c.constituentPhone === null && c.constituentCity === null;
  return (
    <div className="details-tab">
      <section className="case-card" aria-labelledby="details-case">
        <h3 id="details-case" className="case-subheading">
          Case
        </h3>
        <p className="details-title">{c.title}</p>
        {c.category && <span className="chip category-chip">{c.category}</span>}
        <p className="details-summary">{c.summary ?? "No description provided."}</p>
      </section>
      <section className="case-card" aria-labelledby="details-constituent">
        <h3 id="details-constituent" className="case-subheading">
          Constituent
        </h3>
        <p className="details-title">{c.constituentName}</p>
        {c.constituentEmail && <p>{c.constituentEmail}</p>}
        {c.constituentPhone && <p>{c.constituentPhone}</p>}
        {place && <p>{place}</p>}
        {address && <p>{address}</p>}
        {noContact && <p className="muted">No contact details on file.</p>}
      </section>
      <section className="case-card" aria-labelledby="details-facts">
        <h3 id="details-facts" className="case-subheading">
          Case details
        </h3>
        <dl className="details-facts">
          <dt>Contact method</dt>
          <dd>{contactMethodLabel(c.contactMethod)}</dd>
          <dt>Status</dt>
          <dd>{caseStatusLabel(c.status)}</dd>
          <dt>Opened</dt>
          <dd>{formatDate(c.openedAt)}</dd>
          <dt>Due</dt>
          <dd>{formatDate(c.dueAt)}</dd>
          <dt>Resolved</dt>
          <dd>{formatDate(c.resolvedAt)}</dd>
          <dt>Assigned to</dt>
          <dd>
            <button type="button" className="btn-link" onClick={onAssign}>
              {c.assignedToName ?? "Unassigned"}
            </button>
          </dd>
        </dl>
      </section>
      {detail.relatedCases.length > 0 && (
        <section className="case-card" aria-labelledby="details-related">
          <h3 id="details-related" className="case-subheading">
            Other files — {c.constituentName}
          </h3>
          <ul className="related-list">
            {detail.relatedCases.map((related) => (
              <li key={related.id}>
                <p className="details-title">{related.title}</p>
                <p className="muted">
                  {[
                    caseStatusLabel(related.status),
                    priorityText(related.priority),
                    formatDate(related.openedAt),
                  ].join(" · ")}
                </p>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
