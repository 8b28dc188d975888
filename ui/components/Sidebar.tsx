// The workspace sidebar: office menu, navigation search, the navigation with
// queue counts, the queue snapshot and the account menu.

import { useState, type ReactNode } from "react";
import { useLocation } from "react-router";
import {
  BarChart3,
  Briefcase,
  Calendar,
  ChevronsUpDown,
  ContactRound,
  Inbox,
  Keyboard,
  LogOut,
  MessageSquareText,
  Search,
  Tags,
  Users,
  type LucideIcon,
} from "lucide-react";
import { modifierSymbol, OPEN_SHORTCUTS_EVENT } from "../lib/commands";
import { usePaneState } from "../lib/hooks";
import { loadViewCounts, updateCaseBrowser, type ViewCounts } from "../lib/inbox";
import { useDirectionalNavigate } from "../lib/navigation";
import {
  isCurrentNavItem,
  navGroups,
  navItemMatches,
  navItems,
  type NavItem,
} from "../lib/navItems";
import {
  isOffice,
  type Organization,
  type QueueSummary,
  type WorkspaceUser,
} from "../lib/workspace";
import { EmptyState, ErrorState } from "./states";

const icons: Record<string, LucideIcon> = {
  dashboard: BarChart3,
  my_queue: Inbox,
  unassigned: Inbox,
  all_open: Inbox,
  cases: Briefcase,
  constituents: Users,
  contacts: ContactRound,
  templates: MessageSquareText,
  appointments: Calendar,
  labels: Tags,
};

function officeBadge(name: string): string {
  return name.slice(0, 2).toUpperCase();
}

function capitalise(text: string): string {
  return text ? text[0].toUpperCase() + text.slice(1) : text;
}

/** First letters of the first two words of the name, in capitals; "P" when there are none. */
export function initialsOf(name: string): string {
  const letters = name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join("");
  return letters || "P";
}

interface OfficeMenuProps {
  offices: Organization[];
  activeOrgId: string | null;
  onSwitch: (id: string) => Promise<boolean>;
}

function OfficeMenu({ offices, activeOrgId, onSwitch }: OfficeMenuProps) {
  const [open, setOpen] = useState(false);
  const [failedName, setFailedName] = useState<string | null>(null);
  const shown = offices.find((o) => o.id === activeOrgId) ?? offices[0];
  const choose = async (office: Organization) => {
    setOpen(false);
    setFailedName(null);
    const switched = await onSwitch(office.id);
    if (!switched) setFailedName(office.name);
  };
  return (
    <div className="office-menu">
      <button
        type="button"
        className="office-button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <span className="office-badge" aria-hidden="true">
          {officeBadge(shown.name)}
        </span>
        <span className="office-text">
          <span className="office-name">{shown.name}</span>
          <span className="office-role">{capitalise(shown.role)}</span>
        </span>
        <ChevronsUpDown size={16} aria-hidden="true" />
      </button>
      {open && (
        <div className="menu office-list" role="menu" aria-labelledby="office-menu-heading">
          <p className="menu-heading" id="office-menu-heading">
            Tenants
          </p>
          {offices.map((office) => (
            <button
              key={office.id}
              type="button"
              role="menuitem"
              className="menu-item"
              aria-current={office.id === shown.id ? "true" : undefined}
              onClick={() => void choose(office)}
            >
              <span className="office-badge small" aria-hidden="true">
                {officeBadge(office.name)}
              </span>
              <span className="menu-item-label">{office.name}</span>
            </button>
          ))}
        </div>
      )}
      {failedName !== null && (
        <p className="office-error" role="alert">
          Couldn't switch to {failedName}. Try again.
        </p>
      )}
    </div>
  );
}

function AccountMenu({ user, onSignOut }: { user: WorkspaceUser; onSignOut: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="account-menu">
      {open && (
        <div className="menu account-list" role="menu" aria-label="Account">
          <div className="menu-identity">
            <span className="account-name">{user.name}</span>
            <span className="account-email">{user.email}</span>
          </div>
          <div className="menu-separator" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            aria-keyshortcuts="?"
            onClick={() => {
              setOpen(false);
              window.dispatchEvent(new Event(OPEN_SHORTCUTS_EVENT));
            }}
          >
            <Keyboard size={16} aria-hidden="true" />
            <span className="menu-item-label">Keyboard shortcuts</span>
            <kbd aria-hidden="true">?</kbd>
          </button>
          <button type="button" role="menuitem" className="menu-item" onClick={onSignOut}>
            <LogOut size={16} aria-hidden="true" />
            <span className="menu-item-label">Log out</span>
          </button>
        </div>
      )}
      <button
        type="button"
        className="account-button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <span className="account-initials" aria-hidden="true">
          {initialsOf(user.name)}
        </span>
        <span className="account-text">
          <span className="account-name">{user.name}</span>
          <span className="account-email">{user.email}</span>
        </span>
        <ChevronsUpDown size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

function countText(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? String(value) : "—";
}

function QueueSnapshot({
  summary,
  failed,
  onRetry,
}: {
  summary: QueueSummary | null;
  failed: boolean;
  onRetry: () => void;
}) {
  let body: ReactNode;
  if (failed) {
    body = <ErrorState title="Couldn't load the queue" onRetry={onRetry} />;
  } else if (summary) {
    const tiles: [string, unknown, string][] = [
      ["Open files", summary.openCaseCount, "tile-lavender"],
      ["Waiting", summary.waitingCaseCount, "tile-yellow"],
      ["Urgent", summary.urgentCaseCount, "tile-coral"],
      ["Done this month", summary.resolvedThisMonthCount, "tile-green"],
    ];
    body = (
      <dl className="snapshot-tiles">
        {tiles.map(([label, value, tint]) => (
          <div key={label} className={`snapshot-tile ${tint}`}>
            <dt>{label}</dt>
            <dd>{countText(value)}</dd>
          </div>
        ))}
      </dl>
    );
  } else {
    body = (
      <EmptyState compact title="No queue snapshot" detail="Choose an office to see open files." />
    );
  }
  return (
    <section className="snapshot" aria-labelledby="snapshot-heading">
      <h2 className="sidebar-heading" id="snapshot-heading">
        Queue snapshot
      </h2>
      {body}
    </section>
  );
}

export interface SidebarProps {
  user: WorkspaceUser;
  organizations: Organization[];
  activeOrgId: string | null;
  summary: QueueSummary | null;
  summaryFailed: boolean;
  onSwitchOrg: (id: string) => Promise<boolean>;
  onSignOut: () => void;
  onRetrySummary: () => void;
}

export function Sidebar(props: SidebarProps) {
  const { user, organizations, activeOrgId } = props;
  const [query, setQuery] = useState("");
  const location = useLocation();
  const navigate = useDirectionalNavigate();
  const offices = organizations.filter(isOffice);

  const { state: counts, retry: retryCounts } = usePaneState<{ counts: ViewCounts } | null>(
    () =>
      activeOrgId
        ? loadViewCounts({ organizationId: activeOrgId, user: { id: user.id, name: user.name } })
        : Promise.resolve(null),
    [activeOrgId, user.id, user.name],
  );

  const visible = navItems.filter((item) => navItemMatches(item, query));
  const modifier = modifierSymbol();

  const choose = (item: NavItem) => {
    if (item.view) updateCaseBrowser({ view: item.view });
    void navigate(item.to);
  };

  const countOf = (item: NavItem): ReactNode => {
    if (!item.view) return null;
    if (counts.status === "loading")
      return <span className="nav-count-placeholder" aria-hidden="true" />;
    if (counts.status !== "ready" || !counts.data) return null;
    const value = counts.data.counts[item.view];
    // The space keeps the name "My queue 5" rather than "My queue5"; the
    // flex row does not show it.
    return typeof value === "number" ? (
      <>
        {" "}
        <span className="nav-count">{value}</span>
      </>
    ) : null;
  };

  let navigation: ReactNode;
  if (counts.status === "error") {
    navigation = <ErrorState title="Couldn't load views" onRetry={retryCounts} />;
  }
  const list =
    visible.length === 0 ? (
      <EmptyState
        compact
        title="No matching pages"
        detail="Try a case queue, a record, or a workspace page."
      />
    ) : (
      navGroups.map((group) => {
        const items = visible.filter((item) => item.group === group.id);
        if (items.length === 0) return null;
        return (
          <div key={group.id} className="nav-group">
            {group.heading && (
              <h2 className="sidebar-heading nav-group-heading">{group.heading}</h2>
            )}
            <ul>
              {items.map((item) => {
                const Icon = icons[item.id] ?? Inbox;
                const current = isCurrentNavItem(item, location.pathname, location.search);
                return (
                  <li key={item.id}>
                    <button
                      type="button"
                      className="nav-item"
                      data-nav-id={item.id}
                      aria-current={current ? "page" : undefined}
                      onClick={() => choose(item)}
                    >
                      <Icon size={16} aria-hidden="true" className="nav-icon" />
                      <span className="nav-label">{item.label}</span>
                      {item.badge === "new" && <span className="nav-badge">New</span>}
                      {countOf(item)}
                      {item.shortcut !== undefined && (
                        <kbd className="nav-shortcut" aria-hidden="true">
                          {modifier}
                          {item.shortcut}
                        </kbd>
                      )}
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>
        );
      })
    );

  return (
    <aside className="sidebar" aria-label="Sidebar">
      {offices.length > 0 && (
        <OfficeMenu offices={offices} activeOrgId={activeOrgId} onSwitch={props.onSwitchOrg} />
      )}
      <label className="sidebar-search">
        <Search size={14} aria-hidden="true" />
        <input
          type="search"
          placeholder="Search navigation"
          aria-label="Search navigation"
          data-sidebar-search=""
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
      </label>
      <nav aria-label="Office" className="sidebar-nav">
        {navigation}
        {list}
      </nav>
      {query === "" && (
        <QueueSnapshot
          summary={props.summary}
          failed={props.summaryFailed}
          onRetry={props.onRetrySummary}
        />
      )}
      <AccountMenu user={user} onSignOut={props.onSignOut} />
    </aside>
  );
}
