// "/forgot-password": asks the server to e-mail a reset link. The page never
// says whether the address has an account.

import { useState, type FormEvent } from "react";
import { Link } from "react-router";
import { requestPasswordReset } from "../lib/auth";
import { fieldClass, primaryButtonClass } from "../lib/styles";
import { PaperBackdrop } from "../components/PaperBackdrop";

export function ForgotPasswordPage() {
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirmed, setConfirmed] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError(null);
    setSending(true);
    const email = String(new FormData(event.currentTarget).get("email") ?? "");
    const sent = await requestPasswordReset(email);
    if (sent) setConfirmed(true);
    else setError("Could not send a reset link.");
    setSending(false);
  };

  return (
    <div className="auth-screen">
      <PaperBackdrop full />
      <main className="auth-stack">
        <div className="auth-card">
          <form className="auth-form" onSubmit={submit}>
            <h1 className="auth-heading">Forgot password</h1>
            <p className="auth-text">
              The reset link opens in your browser. After you choose a password, it brings you back
              here to sign in.
            </p>
            <div className="form-field">
              <label htmlFor="reset-email">Email</label>
              <input
                id="reset-email"
                className={fieldClass}
                name="email"
                type="email"
                required
                autoComplete="email"
              />
            </div>
            {error && (
              <p className="form-error" role="alert">
                {error}
              </p>
            )}
            {confirmed && (
              <p className="form-confirmation" role="status">
                If that email has an account, a reset link is on its way.
              </p>
            )}
            <button type="submit" className={primaryButtonClass} disabled={sending}>
              {sending ? "Sending…" : "Send reset link"}
            </button>
            <Link to="/login" className="text-link center">
              Back to sign in
            </Link>
          </form>
        </div>
      </main>
    </div>
  );
}

export const Component = ForgotPasswordPage;
