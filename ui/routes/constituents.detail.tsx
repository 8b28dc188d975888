// "/dashboard/constituents/:constituentId": one constituent's record, shown
// in the list's place. The page is rebuilt whenever the id changes.

import { useLoaderData, useParams, useRouteError } from "react-router";
import { ConstituentRecordPage } from "../components/constituents/ConstituentRecordPage";
import { RouteErrorState } from "../components/states";
import { requireActiveOrgId } from "../lib/activeOrg";

export function loader() {
  return { organizationId: requireActiveOrgId() };
}

export function Component() {
  const { organizationId } = useLoaderData() as { organizationId: string };
  const constituentId = useParams().constituentId ?? "";
  return (
    <ConstituentRecordPage
      key={constituentId}
      organizationId={organizationId}
      constituentId={constituentId}
    />
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="this constituent" error={useRouteError()} />;
}
