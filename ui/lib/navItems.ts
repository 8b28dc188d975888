// The sidebar's navigation: its items and groups, the search rule that also
// filters the command palette, and which item is current for an address.

import { parseQueue, type InboxViewId, type Queue } from "./inboxViews";

export type NavGroupId = "home" | "cases" | "records" | "workspace" | "settings";

export interface NavItem {
  id: string;
  label: string;
  group: NavGroupId;
  to: string;
  exact?: boolean;
  view?: InboxViewId;
  caseQueue?: Queue;
  shortcut?: number;
  keywords?: string;
  badge?: "new";
}

export const navItems: readonly NavItem[] = [
  {
    id: "dashboard",
    label: "Dashboard",
    group: "home",
    to: "/dashboard/overview",
    exact: true,
    shortcut: 5,
  },
  {
    id: "my_queue",
    label: "My queue",
    group: "cases",
    to: "/dashboard/cases?queue=mine",
    view: "my_queue",
    caseQueue: "mine",
    shortcut: 1,
    keywords: "inbox cases assigned to me",
  },
  {
    id: "unassigned",
    label: "Unassigned",
    group: "cases",
    to: "/dashboard/cases?queue=unassigned",
    view: "unassigned",
    caseQueue: "unassigned",
    shortcut: 2,
    keywords: "cases",
  },
  {
    id: "all_open",
    label: "All open",
    group: "cases",
    to: "/dashboard/cases?queue=open",
    view: "all_open",
    caseQueue: "open",
    shortcut: 3,
    keywords: "open cases",
  },
  {
    id: "cases",
    label: "All cases",
    group: "cases",
    to: "/dashboard/cases",
    caseQueue: "all",
    keywords: "files closed archive",
  },
  {
    id: "constituents",
    label: "Constituents",
    group: "records",
    to: "/dashboard/constituents",
    shortcut: 4,
    keywords: "people records",
  },
  {
    id: "contacts",
    label: "Contacts",
    group: "records",
    to: "/dashboard/contacts",
    keywords: "departments",
  },
  {
    id: "templates",
    label: "Reply templates",
    group: "workspace",
    to: "/dashboard/templates",
    keywords: "snippets replies",
    badge: "new",
  },
  {
    id: "appointments",
    label: "Appointments",
    group: "workspace",
    to: "/dashboard/appointments",
    keywords: "meetings schedule offer times",
    badge: "new",
  },
  {
    id: "labels",
    label: "Labels",
    group: "settings",
    to: "/dashboard/settings/labels",
    keywords: "settings tags",
  },
];

export const navGroups: readonly { id: NavGroupId; heading: string | null }[] = [
  { id: "home", heading: null },
  { id: "cases", heading: "Cases" },
  { id: "records", heading: "Records" },
  { id: "workspace", heading: "Workspace" },
  { id: "settings", heading: "Settings" },
];

/** True when every white-space separated term of `query` occurs in the present fields. */
export function matchesQuery(query: string, ...fields: (string | null | undefined)[]): boolean {
  const terms = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (terms.length === 0) return true;
  const haystack = fields
    .filter((f): f is string => typeof f === "string")
    .join(" ")
    .toLowerCase();
  return terms.every((term) => haystack.includes(term));
}

export function navItemMatches(item: NavItem, query: string): boolean {
  return matchesQuery(query, item.label, item.keywords, item.group);
}

/** Whether `item` is the current one at `pathname` with query `search`. */
export function isCurrentNavItem(item: NavItem, pathname: string, search: string): boolean {
  if (item.caseQueue) {
    if (pathname !== "/dashboard/cases") return false;
    const params = new URLSearchParams(search);
    if (params.has("contactMethod")) return false;
    return parseQueue(params.get("queue")) === item.caseQueue;
  }
  if (item.exact) return pathname === item.to;
  return pathname === item.to || pathname.startsWith(`${item.to}/`);
}
