// One contact: kind, name and role line with an Edit button, the ways to
// reach them (the e-mail opens the desktop's mail program), and the cases
// that involve them with a count per status.

import { Building2, Mail, MapPin, Pencil, Phone } from "lucide-react";
import type { ReactNode } from "react";
import {
  caseCountText,
  contactAddress,
  contactKindLabel,
  contactSubtitle,
  mailtoUri,
  statusCountChips,
  type ContactDetail,
} from "../../lib/contacts";
import { caseUrl } from "../../lib/inboxViews";
import { useDirectionalNavigate } from "../../lib/navigation";
import { caseStatusLabel, caseStatusTone, formatDate, toneStyle } from "../../lib/vocabulary";
import { EmptyState } from "../states";

function ContactLine({ icon, children }: { icon: ReactNode; children: ReactNode }) {
  return (
    <li className="contact-line">
      <span className="contact-line-icon" aria-hidden="true">
        {icon}
      </span>
      {children}
    </li>
  );
}

function CaseInvolvement({ detail }: { detail: ContactDetail }) {
  const navigate = useDirectionalNavigate();
  const linked = detail.caseCount > 0;
  return (
    <>
      <section className="contact-box" aria-labelledby="contact-involvement">
        <header className="contact-box-head">
          <h2 id="contact-involvement">Case involvement</h2>
          <span className="contact-box-count">
            {linked ? caseCountText(detail.caseCount) : "Cases"}
          </span>
        </header>
        {linked ? (
          <ul className="contact-status-chips" aria-label="Cases by status">
            {statusCountChips(detail.statusCounts).map((chip) => (
              <li key={chip.status} className="contact-chip" style={toneStyle(chip.tone)}>
                {chip.label} <strong>{chip.count}</strong>
              </li>
            ))}
          </ul>
        ) : (
          <EmptyState
            compact
            title="Not linked to any cases yet"
            detail="Cases that use this contact will show up here."
          />
        )}
      </section>
      {detail.cases.length > 0 && (
        <section className="contact-box" aria-labelledby="contact-cases">
          <h2 id="contact-cases">Cases</h2>
          <ul className="contact-case-list">
            {detail.cases.map((item) => (
              <li key={item.id}>
                <button
                  type="button"
                  className="contact-case"
                  onClick={() => void navigate(caseUrl(item.id))}
                >
                  <span className="contact-case-title">{item.title}</span>
                  <span className="contact-case-line">
                    {item.constituentName}
                    {item.role ? ` · ${item.role}` : ""}
                    {` · Opened ${formatDate(item.openedAt)}`}
                  </span>
                  <span className="contact-chip" style={toneStyle(caseStatusTone(item.status))}>
                    {caseStatusLabel(item.status)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}

export function ContactDetailView({
  detail,
  onEdit,
}: {
  detail: ContactDetail;
  onEdit: () => void;
}) {
  const { contact } = detail;
  const mailto = contact.email ? mailtoUri(contact.email) : null;
  const address = contactAddress(contact);
  return (
    <article className="contact-detail" aria-labelledby="contact-name">
      <header className="contact-detail-head">
        <div>
          <span className="contact-chip contact-kind">{contactKindLabel(contact.kind)}</span>
          <h1 id="contact-name" className="contact-detail-name">
            {contact.name}
          </h1>
          <p className="contact-detail-role">{contactSubtitle(contact) ?? "—"}</p>
        </div>
        <button type="button" className="btn-secondary" onClick={onEdit}>
          <Pencil size={14} aria-hidden="true" />
          <span>Edit</span>
        </button>
      </header>
      <ul className="contact-lines" aria-label="Contact details">
        {contact.email && (
          <ContactLine icon={<Mail size={15} />}>
            {mailto ? (
              <a href={mailto} className="contact-line-link" title={`Email ${contact.name}`}>
                {contact.email}
              </a>
            ) : (
              contact.email
            )}
          </ContactLine>
        )}
        {contact.phone && <ContactLine icon={<Phone size={15} />}>{contact.phone}</ContactLine>}
        {contact.website && (
          <ContactLine icon={<Building2 size={15} />}>{contact.website}</ContactLine>
        )}
        {address && <ContactLine icon={<MapPin size={15} />}>{address}</ContactLine>}
      </ul>
      {contact.notes && <p className="contact-detail-notes">{contact.notes}</p>}
      <CaseInvolvement detail={detail} />
    </article>
  );
}
