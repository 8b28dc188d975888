// Builds every query string the page sends. Values are form-encoded (a space
// becomes "+"), and "." is written as %2E as well: the shell refuses any path
// that holds "..", so a search for "passport..." must not reach it as typed.
//
//   withQuery("/api/crm/cases", [["organizationId", org], ["search", text]])
//   // -> "/api/crm/cases?organizationId=o1&search=passport%2E%2E%2E"

export type QueryValue = string | number | boolean | null | undefined;
export type QueryParams =
  ReadonlyArray<readonly [string, QueryValue]> | Readonly<Record<string, QueryValue>>;

function entries(params: QueryParams): ReadonlyArray<readonly [string, QueryValue]> {
  return Array.isArray(params)
    ? (params as ReadonlyArray<readonly [string, QueryValue]>)
    : Object.entries(params as Record<string, QueryValue>);
}

function encodePart(text: string): string {
  const form = new URLSearchParams([["", text]]).toString().slice(1);
  return form.replace(/\./g, "%2E");
}

/** The query string (without "?") of the given pairs, in order; null and undefined values are left out. */
export function buildQuery(params: QueryParams): string {
  const parts: string[] = [];
  for (const [name, value] of entries(params)) {
    if (value === null || value === undefined) continue;
    parts.push(`${encodePart(name)}=${encodePart(String(value))}`);
  }
  return parts.join("&");
}

/** `path` followed by "?" and the query of `params`, or `path` alone when no pair has a value. */
export function withQuery(path: string, params: QueryParams): string {
  const query = buildQuery(params);
  return query ? `${path}?${query}` : path;
}

/** The address of one case on the API, `rest` after it; the id is percent-encoded. */
export function caseApiPath(caseId: string, rest = ""): string {
  return `/api/crm/cases/${encodeURIComponent(caseId)}${rest}`;
}

/** `caseApiPath` in the office `organizationId`. */
export function officeCaseApiPath(organizationId: string, caseId: string, rest = ""): string {
  return withQuery(caseApiPath(caseId, rest), [["organizationId", organizationId]]);
}
