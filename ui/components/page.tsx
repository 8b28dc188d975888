// Page header pieces shared by the record screens: the header bar with its
// breadcrumb trail and actions, the office crumb, and the page body column.

import type { ReactNode } from "react";
import { Link } from "react-router";

export function PageHeader({ crumbs, actions }: { crumbs: ReactNode; actions?: ReactNode }) {
  return (
    <header className="page-header">
      <div className="page-header-crumbs">{crumbs}</div>
      {actions && <div className="page-header-actions">{actions}</div>}
    </header>
  );
}

/**
 * The breadcrumb trail. With `heading`, its last crumb is the screen's
 * level-one heading, for screens that show no title of their own.
 */
export function Crumbs({ items, heading = false }: { items: ReactNode[]; heading?: boolean }) {
  return (
    <nav aria-label="Breadcrumb" className="crumbs">
      <ol>
        {items.map((item, i) => (
          <li key={i}>
            {i > 0 && (
              <span className="crumb-separator" aria-hidden="true">
                /
              </span>
            )}
            {heading && i === items.length - 1 ? (
              <h1 className="crumb crumb-title">{item}</h1>
            ) : (
              <span className="crumb">{item}</span>
            )}
          </li>
        ))}
      </ol>
    </nav>
  );
}

export function OfficeCrumb({ name }: { name: string }) {
  return (
    <Link to="/dashboard" viewTransition className="crumb-link">
      {name}
    </Link>
  );
}

export function PageBody({ children }: { children?: ReactNode }) {
  return <div className="page-body">{children}</div>;
}
