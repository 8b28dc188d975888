// "/dashboard/contacts/:contactId": one outside contact and the cases that
// involve them. The id from the address is percent-encoded in the request.

import {
  useLoaderData,
  useOutletContext,
  useRouteError,
  type LoaderFunctionArgs,
} from "react-router";
import { ContactDetailView } from "../components/contacts/ContactDetailView";
import { RouteErrorState } from "../components/states";
import { requireActiveOrgId } from "../lib/activeOrg";
import {
  contactPath,
  editContactForm,
  readContactDetail,
  type ContactDetail,
} from "../lib/contacts";
import { loadJson } from "../lib/load";
import type { ContactsOutletContext } from "./contacts";

export async function loader({ params }: LoaderFunctionArgs) {
  const organizationId = requireActiveOrgId();
  const detail = await loadJson(contactPath(organizationId, params.contactId ?? ""), {
    read: readContactDetail,
  });
  return { organizationId, detail };
}

export function Component() {
  const { detail } = useLoaderData() as { organizationId: string; detail: ContactDetail };
  const context = useOutletContext<ContactsOutletContext | undefined>();
  return (
    <ContactDetailView
      detail={detail}
      onEdit={() => context?.openEditDialog(editContactForm(detail.contact))}
    />
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="this contact" error={useRouteError()} />;
}
