// The shared state views: failed, empty and loading panes, and the error view
// of every route. While the window is offline every error view reads
// "You're offline" whatever failed.

import type { CSSProperties, ReactNode } from "react";
import { useRevalidator } from "react-router";
import { useOnline } from "../lib/hooks";
import { isMissing } from "../lib/load";

export interface ErrorStateProps {
  title?: string;
  detail?: string;
  onRetry?: () => void;
  style?: CSSProperties;
}

export function ErrorState({
  title = "Couldn't load this",
  detail = "Check the connection and try again.",
  onRetry,
  style,
}: ErrorStateProps) {
  const online = useOnline();
  return (
    <div
      className="state state-error"
      role={online ? "alert" : "status"}
      aria-live="polite"
      data-state={online ? "error" : "offline"}
      style={style}
    >
      <p className="state-title">{online ? title : "You're offline"}</p>
      <p className="state-detail">{online ? detail : "Reconnect, then try again."}</p>
      <button type="button" className="btn-secondary" onClick={() => onRetry?.()}>
        Try again
      </button>
    </div>
  );
}

/** A tilted sheet with tape, two ruled lines and a scribble drawing themselves in, and a wiggling pencil. */
function EmptyDrawing() {
  return (
    <svg
      className="empty-drawing"
      viewBox="0 0 120 96"
      width="120"
      height="96"
      aria-hidden="true"
      focusable="false"
    >
      <g className="empty-sheet">
        <rect x="22" y="14" width="60" height="72" rx="4" className="sheet" />
        <rect x="40" y="8" width="24" height="10" rx="2" className="tape" />
        <path d="M32 36 H72" className="draw" pathLength={1} />
        <path d="M32 48 H66" className="draw draw-2" pathLength={1} />
        <path d="M32 62 q6 -8 12 0 t12 0 t10 -2" className="draw draw-3" pathLength={1} />
      </g>
      <g className="empty-pencil">
        <path d="M92 70 L108 30 L114 33 L98 73 Z" className="pencil-body" />
        <path d="M92 70 L95 78 L98 73 Z" className="pencil-tip" />
      </g>
    </svg>
  );
}

export interface EmptyStateProps {
  title: string;
  detail?: string;
  action?: ReactNode;
  style?: CSSProperties;
  compact?: boolean;
}

export function EmptyState({ title, detail, action, style, compact = false }: EmptyStateProps) {
  return (
    <div
      className={compact ? "state state-empty compact" : "state state-empty"}
      data-state="empty"
      style={style}
    >
      {!compact && <EmptyDrawing />}
      {/* The large title heads the empty area; the compact one sits inside a list or card. */}
      {compact ? (
        <p className="state-title-compact">{title}</p>
      ) : (
        <h2 className="state-title-display">{title}</h2>
      )}
      {detail && <p className="state-detail">{detail}</p>}
      {action}
    </div>
  );
}

export function Skeleton({ width = "100%", height = "1lh" }: { width?: string; height?: string }) {
  return <div className="skeleton" aria-hidden="true" style={{ width, height }} />;
}

export function ListSkeleton({ label, rows = 6 }: { label: string; rows?: number }) {
  return (
    <div
      className="list-skeleton"
      role="status"
      aria-live="polite"
      aria-busy="true"
      data-state="loading"
    >
      <span className="sr-only">Loading {label}</span>
      {Array.from({ length: rows }, (_, i) => (
        <div key={i} className="skeleton skeleton-row" aria-hidden="true" />
      ))}
    </div>
  );
}

export function PageSkeleton({ label }: { label: string }) {
  return (
    <div
      className="page-skeleton"
      role="status"
      aria-live="polite"
      aria-busy="true"
      data-state="loading"
    >
      <span className="sr-only">Loading {label}</span>
      <div className="skeleton skeleton-head" aria-hidden="true" />
      <div className="skeleton skeleton-block" aria-hidden="true" />
      <div className="skeleton skeleton-block" aria-hidden="true" />
      <div className="skeleton skeleton-block" aria-hidden="true" />
    </div>
  );
}

/** The error view of a route: "Couldn't load <label>", or "<label> isn't available" for a 404. */
export function RouteErrorState({ label, error }: { label: string; error: unknown }) {
  const revalidator = useRevalidator();
  if (revalidator.state === "loading") return <PageSkeleton label={label} />;
  const missing = isMissing(error);
  return (
    <div className="route-error">
      <ErrorState
        title={missing ? `${label} isn't available` : `Couldn't load ${label}`}
        detail={missing ? "It may have been removed, or the link is out of date." : undefined}
        onRetry={() => void revalidator.revalidate()}
      />
    </div>
  );
}
