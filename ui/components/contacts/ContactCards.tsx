// The contacts list below the search: four card skeletons while loading, the
// error with a retry, the empty states (with and without a search), or one
// card per contact in the server's order.

import { Building2 } from "lucide-react";
import { Link } from "react-router";
import {
  caseCountText,
  contactKindLabel,
  contactPagePath,
  contactSubtitle,
  type ContactSummary,
} from "../../lib/contacts";
import type { PaneState } from "../../lib/hooks";
import { EmptyState, ErrorState } from "../states";

function CardSkeletons() {
  return (
    <div
      className="contact-cards"
      role="status"
      aria-live="polite"
      aria-busy="true"
      data-state="loading"
    >
      <span className="sr-only">Loading contacts</span>
      {Array.from({ length: 4 }, (_, i) => (
        <div key={i} className="skeleton contact-card-skeleton" aria-hidden="true" />
      ))}
    </div>
  );
}

function ContactCard({ contact }: { contact: ContactSummary }) {
  return (
    <li>
      <Link to={contactPagePath(contact.id)} viewTransition className="contact-card">
        <span className="contact-card-icon" aria-hidden="true">
          <Building2 size={16} />
        </span>
        <span className="contact-card-name">{contact.name}</span>
        <span className="contact-card-line">
          {contactSubtitle(contact) ?? contactKindLabel(contact.kind)}
        </span>
        <span className="contact-card-counts">
          <span className="contact-badge">{caseCountText(contact.caseCount)}</span>
          {contact.openCaseCount > 0 && (
            <span className="contact-badge contact-badge-open">{contact.openCaseCount} open</span>
          )}
        </span>
      </Link>
    </li>
  );
}

export interface ContactCardsProps {
  state: PaneState<ContactSummary[]>;
  searching: boolean;
  onRetry: () => void;
}

export function ContactCards({ state, searching, onRetry }: ContactCardsProps) {
  if (state.status === "loading") return <CardSkeletons />;
  if (state.status === "error") {
    return <ErrorState title="Couldn't load contacts" onRetry={onRetry} />;
  }
  if (state.data.length === 0) {
    return searching ? (
      <EmptyState
        title="No contacts matched"
        detail="Try a different name, organization, email, or phone."
      />
    ) : (
      <EmptyState title="No contacts yet" detail="Add your first external contact." />
    );
  }
  return (
    <ul className="contact-cards" aria-label="Contacts">
      {state.data.map((contact) => (
        <ContactCard key={contact.id} contact={contact} />
      ))}
    </ul>
  );
}
