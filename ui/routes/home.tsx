// "/": sends the window to the workspace or to sign-in, by session.

import { redirect, useRouteError } from "react-router";
import { authClient, hasUser, type AuthResult, type SessionData } from "../lib/auth";
import { LoadFailed, redirectToLogin } from "../lib/load";
import { RouteErrorState } from "../components/states";

export async function loader(): Promise<never> {
  let session: AuthResult<SessionData | null>;
  try {
    session = await authClient.getSession();
  } catch (error) {
    if (error instanceof Response) throw error;
    throw new LoadFailed();
  }
  if (hasUser(session)) throw redirect("/dashboard");
  throw redirectToLogin();
}

export function Component() {
  return null;
}

export function ErrorBoundary() {
  return <RouteErrorState label="Pellam" error={useRouteError()} />;
}
