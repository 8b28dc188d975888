// "/dashboard/contacts": the office's outside contacts. At the bare path the
// searchable list of cards; with a contact id in the path a header and the
// contact (the child route), which gets the workspace with the office and two
// actions: open the edit dialog and refresh the list. The contact dialog
// lives here so a save from either view closes it, refreshes both and goes
// to the saved contact.

import { Plus } from "lucide-react";
import { useCallback, useContext, useEffect, useMemo, useState } from "react";
import { Outlet, useLoaderData, useParams, useRevalidator, useRouteError } from "react-router";
import { ContactCards } from "../components/contacts/ContactCards";
import { ContactFormDialog } from "../components/contacts/ContactFormDialog";
import { Crumbs, OfficeCrumb, PageBody, PageHeader } from "../components/page";
import { RouteErrorState } from "../components/states";
import { requireActiveOrgId } from "../lib/activeOrg";
import {
  CONTACTS_PAGE,
  contactCountText,
  contactPagePath,
  contactsPath,
  newContactForm,
  readContactList,
  type ContactForm,
} from "../lib/contacts";
import { useLoad, type PaneState } from "../lib/hooks";
import { loadJson } from "../lib/load";
import { useDirectionalNavigate } from "../lib/navigation";
import { fieldClass } from "../lib/styles";
import { WorkspaceContext, type WorkspaceContextValue } from "../lib/workspace";
import "../components/contacts/contacts.css";

export function loader() {
  return { organizationId: requireActiveOrgId() };
}

/** What the contact route receives from this one. */
export interface ContactsOutletContext extends Partial<WorkspaceContextValue> {
  organizationId: string;
  openEditDialog: (form: ContactForm) => void;
  refreshList: () => void;
}

const SEARCH_PAUSE_MS = 200;

export function Component() {
  const loaded = useLoaderData() as { organizationId: string };
  const workspace = useContext(WorkspaceContext);
  const organizationId = workspace?.activeOrgId ?? loaded.organizationId;
  const officeName =
    workspace?.organizations.find((org) => org.id === organizationId)?.name || "Casework";
  const { contactId } = useParams();
  const navigate = useDirectionalNavigate();
  const revalidator = useRevalidator();

  // The search lives here, so it is still there on the way back from a contact.
  const [searchText, setSearchText] = useState("");
  const [search, setSearch] = useState("");
  useEffect(() => {
    const timer = window.setTimeout(() => setSearch(searchText.trim()), SEARCH_PAUSE_MS);
    return () => window.clearTimeout(timer);
  }, [searchText]);

  const listShown = contactId === undefined;
  const { state, retry } = useLoad(
    () => loadJson(contactsPath(organizationId, search), { read: readContactList }),
    [organizationId, search],
    { signIn: "on-401-or-403", enabled: listShown },
  );
  const list: PaneState<NonNullable<ReturnType<typeof readContactList>>> =
    state.status === "idle" ? { status: "loading" } : state;

  const [dialog, setDialog] = useState<ContactForm | null>(null);
  const openEditDialog = useCallback((form: ContactForm) => setDialog(form), []);

  const onSaved = (id: string | null) => {
    setDialog(null);
    retry();
    void revalidator.revalidate();
    const target = id === null ? CONTACTS_PAGE : contactPagePath(id);
    const here = contactId === undefined ? CONTACTS_PAGE : contactPagePath(contactId);
    void navigate(target, { replace: target === here });
  };

  const outletContext = useMemo<ContactsOutletContext>(
    () => ({ ...workspace, organizationId, openEditDialog, refreshList: retry }),
    [workspace, organizationId, openEditDialog, retry],
  );

  const dialogView = dialog && (
    <ContactFormDialog
      key={dialog.id ?? "new"}
      organizationId={organizationId}
      initial={dialog}
      onClose={() => setDialog(null)}
      onSaved={onSaved}
    />
  );

  if (!listShown) {
    return (
      <>
        <PageHeader
          crumbs={
            <Crumbs
              items={[
                <OfficeCrumb key="office" name={officeName} />,
                <button
                  key="contacts"
                  type="button"
                  className="crumb-link crumb-button"
                  onClick={() => void navigate(CONTACTS_PAGE)}
                >
                  Contacts
                </button>,
                "Detail",
              ]}
            />
          }
        />
        <PageBody>
          <Outlet context={outletContext} />
        </PageBody>
        {dialogView}
      </>
    );
  }

  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            items={[
              officeName,
              "Contacts",
              <span key="count" className="contact-count">
                {contactCountText(list.status === "ready" ? list.data.length : null)}
              </span>,
            ]}
          />
        }
        actions={
          <button type="button" className="btn-primary" onClick={() => setDialog(newContactForm())}>
            <Plus size={14} aria-hidden="true" />
            <span>New contact</span>
          </button>
        }
      />
      <PageBody>
        <div className="contacts-screen">
          <input
            type="search"
            className={`${fieldClass} contacts-search`}
            placeholder="Search by name, org, email, or phone"
            aria-label="Search contacts by name, organization, email, or phone"
            value={searchText}
            onChange={(event) => setSearchText(event.target.value)}
          />
          <ContactCards state={list} searching={search !== ""} onRetry={retry} />
        </div>
      </PageBody>
      {dialogView}
    </>
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="contacts" error={useRouteError()} />;
}
