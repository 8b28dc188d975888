// "/login": the sign-in screen. Its loader sends a signed-in window on to the
// workspace and forgets the window's case data otherwise.

import { useState, type FormEvent } from "react";
import { Link, redirect, useRouteError } from "react-router";
import { Eye, EyeOff } from "lucide-react";
import { authClient, hasUser, type AuthResult, type SessionData } from "../lib/auth";
import { useOnline } from "../lib/hooks";
import { LoadFailed, clearSessionCaseData, takeLoginRequiredFlag } from "../lib/load";
import { useDirectionalNavigate } from "../lib/navigation";
import { fieldClass, primaryButtonClass } from "../lib/styles";
import { PaperBackdrop } from "../components/PaperBackdrop";
import { ErrorState, RouteErrorState } from "../components/states";

export const WRONG_CREDENTIALS =
  "That email and password don't match. Check for typos and try again.";
export const UNREACHABLE = "Couldn't reach Pellam. Try again in a moment.";

export async function loader() {
  const loginRequired = takeLoginRequiredFlag();
  let session: AuthResult<SessionData | null>;
  try {
    session = await authClient.getSession();
  } catch (error) {
    if (error instanceof Response) throw error;
    throw new LoadFailed();
  }
  if (hasUser(session) && !loginRequired) throw redirect("/dashboard");
  clearSessionCaseData();
  return null;
}

type SignInError = null | "offline" | string;

export function LoginPage() {
  const online = useOnline();
  const navigate = useDirectionalNavigate();
  const [error, setError] = useState<SignInError>(null);
  const [busy, setBusy] = useState(false);
  const [showPassword, setShowPassword] = useState(false);
  const message = error !== null && error !== "offline" ? error : null;

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!navigator.onLine) {
      setError("offline");
      return;
    }
    setError(null);
    setBusy(true);
    const form = new FormData(event.currentTarget);
    const email = String(form.get("email") ?? "");
    const password = String(form.get("password") ?? "");
    try {
      const result = await authClient.signInEmail(email, password);
      setBusy(false);
      if (!navigator.onLine) {
        setError("offline");
        return;
      }
      if (result.error) {
        setError(WRONG_CREDENTIALS);
        return;
      }
      void navigate("/dashboard");
    } catch {
      setBusy(false);
      setError(navigator.onLine ? UNREACHABLE : "offline");
    }
  };

  const clearError = () => setError(null);

  return (
    <div className="auth-screen">
      <PaperBackdrop full />
      <main className="auth-stack">
        <div className="auth-card wide">
          <form className="auth-form" onSubmit={submit} noValidate={false}>
            <h1 className="auth-heading">Welcome back to Pellam</h1>
            <div className="form-field">
              <label htmlFor="sign-in-email">Email</label>
              <input
                id="sign-in-email"
                className={fieldClass}
                name="email"
                type="email"
                required
                autoComplete="email"
                autoFocus
                placeholder="you@riding-office.ca"
                aria-invalid={message ? true : undefined}
                onChange={clearError}
              />
            </div>
            <div className="form-field">
              <div className="label-row">
                <label htmlFor="sign-in-password">Password</label>
                <Link to="/forgot-password" className="text-link">
                  Forgot password?
                </Link>
              </div>
              <div className="password-field">
                <input
                  id="sign-in-password"
                  className={fieldClass}
                  name="password"
                  type={showPassword ? "text" : "password"}
                  required
                  autoComplete="current-password"
                  aria-invalid={message ? true : undefined}
                  aria-describedby={message ? "sign-in-error" : undefined}
                  onChange={clearError}
                />
                <button
                  type="button"
                  className="password-toggle"
                  aria-label={showPassword ? "Hide password" : "Show password"}
                  aria-pressed={showPassword}
                  onClick={() => setShowPassword((v) => !v)}
                >
                  {showPassword ? (
                    <EyeOff size={16} aria-hidden="true" />
                  ) : (
                    <Eye size={16} aria-hidden="true" />
                  )}
                </button>
              </div>
            </div>
            <div className="message-area">
              {!online ? (
                <ErrorState onRetry={clearError} />
              ) : (
                message && (
                  <p id="sign-in-error" className="form-error" role="alert">
                    {message}
                  </p>
                )
              )}
            </div>
            <button type="submit" className={primaryButtonClass} disabled={busy}>
              {busy ? "Signing in…" : "Sign in"}
            </button>
          </form>
          <div className="auth-picture" aria-hidden="true">
            <img
              src="/pellam-vertical.jpg"
              alt=""
              onError={(e) => {
                e.currentTarget.parentElement?.classList.add("missing");
              }}
            />
          </div>
        </div>
        <p className="auth-legal">
          By signing in, you agree to our{" "}
          <a href="#" onClick={(e) => e.preventDefault()}>
            Terms of Service
          </a>{" "}
          and{" "}
          <a href="#" onClick={(e) => e.preventDefault()}>
            Privacy Policy
          </a>
          .
        </p>
      </main>
    </div>
  );
}

export const Component = LoginPage;

export function ErrorBoundary() {
  return <RouteErrorState label="sign in" error={useRouteError()} />;
}
