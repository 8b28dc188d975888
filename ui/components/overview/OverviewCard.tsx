// The frame every overview card shares: its title as heading, an optional
// figure beside it, optional controls at its end and a notice under it, then
// a body by load state (skeletons, the card's error with its own retry, the
// card's empty state, or its content).

import { useId, type ReactNode } from "react";
import type { PaneState } from "../../lib/hooks";
import { EmptyState, ErrorState, Skeleton } from "../states";

export interface OverviewCardProps<T> {
  title: string;
  state: PaneState<T>;
  onRetry: () => void;
  isEmpty: (data: T) => boolean;
  empty: { title: string; detail: string };
  children: (data: T) => ReactNode;
  figure?: (data: T) => ReactNode;
  controls?: ReactNode;
  notice?: ReactNode;
  className?: string;
}

export function OverviewCard<T>({
  title,
  state,
  onRetry,
  isEmpty,
  empty,
  children,
  figure,
  controls,
  notice,
  className,
}: OverviewCardProps<T>) {
  const headingId = useId();
  let body: ReactNode;
  if (state.status === "loading") {
    body = (
      <div
        className="ov-loading"
        role="status"
        aria-live="polite"
        aria-busy="true"
        data-state="loading"
      >
        <span className="sr-only">Loading {title}</span>
        <Skeleton height="1.25rem" width="60%" />
        <Skeleton height="6rem" />
      </div>
    );
  } else if (state.status === "error") {
    body = <ErrorState title={`Couldn't load ${title.toLowerCase()}`} onRetry={onRetry} />;
  } else if (isEmpty(state.data)) {
    body = <EmptyState compact title={empty.title} detail={empty.detail} />;
  } else {
    body = children(state.data);
  }
  return (
    <section
      className={className ? `ov-card ${className}` : "ov-card"}
      aria-labelledby={headingId}
      data-state={state.status}
    >
      <header className="ov-card-head">
        <h2 id={headingId} className="ov-card-title">
          {title}
        </h2>
        {figure && state.status === "ready" ? (
          <span className="ov-card-figure">{figure(state.data)}</span>
        ) : null}
        {controls ? <div className="ov-card-controls">{controls}</div> : null}
      </header>
      {notice}
      <div className="ov-card-body">{body}</div>
    </section>
  );
}
