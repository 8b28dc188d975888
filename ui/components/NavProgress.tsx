// Navigation progress over the content column: a sliding bar while the router
// is busy, and after half a second a pill saying what is being opened.

import { useEffect, useState } from "react";
import { Loader2 } from "lucide-react";
import { useNavigation } from "react-router";

const PILL_DELAY_MS = 500;

export function progressText(pathname: string | undefined): string {
  if (!pathname) return "Loading…";
  if (/^\/dashboard\/cases\/[^/]+/.test(pathname)) return "Opening case…";
  if (/^\/dashboard\/constituents\/[^/]+/.test(pathname)) return "Opening constituent…";
  if (/^\/dashboard\/contacts\/[^/]+/.test(pathname)) return "Opening contact…";
  return "Loading…";
}

export function NavProgress() {
  const navigation = useNavigation();
  const busy = navigation.state !== "idle";
  const [showPill, setShowPill] = useState(false);

  useEffect(() => {
    if (!busy) {
      setShowPill(false);
      return;
    }
    const timer = window.setTimeout(() => setShowPill(true), PILL_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [busy]);

  return (
    <div
      className="nav-progress"
      data-active={busy ? "true" : "false"}
      aria-hidden={busy ? undefined : true}
    >
      {busy && (
        <div className="nav-progress-bar">
          <div className="nav-progress-segment" />
        </div>
      )}
      {busy && showPill && (
        <div className="nav-progress-pill" role="status">
          <Loader2 size={14} aria-hidden="true" className="spin" />
          <span>{progressText(navigation.location?.pathname)}</span>
        </div>
      )}
    </div>
  );
}
