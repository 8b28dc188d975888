// Reply templates: the office's saved reply texts, their four requests and the
// search rule of the pickers. Merge tokens live in `mergeTokens.ts`.
//
//   const { templates } = await listTemplates(org, "passport");
//   const saved = await createTemplate(org, { name, category, subject, body, shared: true });

import { isObject, readText } from "./inboxRecords";
import { codePointLength, cutToCodePoints } from "./mergeTokens";
import { RequestError, requestPolicy, sendRequest, type RequestMethod } from "./request";

export * from "./mergeTokens";

/** A template as read from the server; archived ones are never shown. */
export interface ReplyTemplate {
  id: string;
  name: string;
  /** Exactly as stored (not trimmed); never blank. */
  body: string;
  category: string | null;
  subject: string | null;
  shared: boolean;
  useCount: number;
  authorName: string;
  archivedAt: string | null;
}

/** What the screens send: texts as typed, possibly empty. */
export interface TemplateDraft {
  name: string;
  category: string;
  subject: string;
  body: string;
  shared: boolean;
}

/** Field limits, in code points after trimming. */
export const templateLimits = { name: 160, category: 80, subject: 200, body: 8000 } as const;

export type TemplateErrorReason = "offline" | "unauthorized" | "forbidden" | "missing" | "failed";

/** The templates client's error: 403 is "forbidden" (only office admins change templates). */
export class TemplateRequestError extends RequestError {
  declare readonly reason: TemplateErrorReason;

  constructor(reason: TemplateErrorReason, status: number | null = null) {
    super(reason, status, reason);
    this.name = "TemplateRequestError";
  }
}

export function isTemplateRequestError(value: unknown): value is TemplateRequestError {
  return value instanceof TemplateRequestError;
}

const templatePolicy = requestPolicy({
  forbidden: "forbidden",
  // 409 is an ordinary failure here; the policy yields no "conflict".
  error: (reason, status) => new TemplateRequestError(reason as TemplateErrorReason, status),
});

/** A template from its JSON, or null when it lacks an id, a name or a non-blank body. */
export function parseReplyTemplate(raw: unknown): ReplyTemplate | null {
  if (!isObject(raw)) return null;
  const id = readText(raw.id);
  const name = readText(raw.name);
  const body = typeof raw.body === "string" && raw.body.trim() !== "" ? raw.body : null;
  if (id === null || name === null || body === null) return null;
  return {
    id,
    name,
    body,
    category: readText(raw.category),
    subject: readText(raw.subject),
    shared: raw.shared !== false,
    useCount: typeof raw.useCount === "number" && Number.isFinite(raw.useCount) ? raw.useCount : 0,
    authorName: readText(raw.authorName) ?? "Office",
    archivedAt: readText(raw.archivedAt),
  };
}

/** The unarchived, valid templates of a list answer (an array, or an object holding `templates`). */
export function parseTemplateList(body: unknown): ReplyTemplate[] | null {
  const raw = Array.isArray(body) ? body : isObject(body) ? body.templates : undefined;
  if (!Array.isArray(raw)) return null;
  return raw
    .map(parseReplyTemplate)
    .filter((t): t is ReplyTemplate => t !== null && t.archivedAt === null);
}

function templatesPath(id?: string, action?: string): string {
  let path = "/api/crm/templates";
  if (id !== undefined) path += `/${encodeURIComponent(id)}`;
  if (action !== undefined) path += `/${action}`;
  return path;
}

/** The office's unarchived templates in server order; `q` is the trimmed query, left out when empty. */
export async function listTemplates(
  organizationId: string,
  query = "",
): Promise<{ templates: ReplyTemplate[] }> {
  const q = query.trim();
  const answer = await sendRequest(templatesPath(), {
    query: { organizationId, q: q === "" ? null : q },
    policy: templatePolicy,
  });
  if (!answer.ok)
    throw new TemplateRequestError(answer.status === 404 ? "missing" : "failed", answer.status);
  const templates = parseTemplateList(answer.body);
  if (templates === null) throw new TemplateRequestError("failed", answer.status);
  return { templates };
}

async function sendTemplate(
  method: RequestMethod,
  path: string,
  organizationId: string,
  json: unknown,
): Promise<ReplyTemplate> {
  const answer = await sendRequest(path, {
    method,
    query: { organizationId },
    json,
    policy: templatePolicy,
  });
  const template = answer.ok ? parseReplyTemplate(answer.body) : null;
  if (template === null) throw new TemplateRequestError("failed", answer.status);
  return template;
}

/** Creates a template; a blank category or subject goes as null. */
export function createTemplate(
  organizationId: string,
  draft: TemplateDraft,
): Promise<ReplyTemplate> {
  return sendTemplate("POST", templatesPath(), organizationId, {
    name: draft.name,
    category: draft.category.trim() || null,
    subject: draft.subject.trim() || null,
    body: draft.body,
    shared: draft.shared,
  });
}

/** Updates a template; a blank category or subject goes as "" (which clears it). */
export function updateTemplate(
  organizationId: string,
  templateId: string,
  draft: TemplateDraft,
): Promise<ReplyTemplate> {
  return sendTemplate("PATCH", templatesPath(templateId), organizationId, {
    name: draft.name,
    category: draft.category.trim(),
    subject: draft.subject.trim(),
    body: draft.body,
    shared: draft.shared,
  });
}

/** Archives a template; any 2xx is success. */
export async function archiveTemplate(organizationId: string, templateId: string): Promise<void> {
  const answer = await sendRequest(templatesPath(templateId, "archive"), {
    method: "POST",
    query: { organizationId },
    policy: templatePolicy,
  });
  if (!answer.ok) throw new TemplateRequestError("failed", answer.status);
}

/** The templates whose name, category, subject, body and author hold every word of the query. */
export function filterTemplates<T extends ReplyTemplate>(
  templates: readonly T[],
  query: string,
): T[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...templates];
  return templates.filter((template) => {
    const haystack = [
      template.name,
      template.category,
      template.subject,
      template.body,
      template.authorName,
    ]
      .filter((part): part is string => part !== null && part !== "")
      .join(" ")
      .toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
}

/** The message of a draft's first problem, or null when it may be saved. Lengths are code points. */
export function validateTemplateDraft(draft: TemplateDraft): string | null {
  const name = draft.name.trim();
  if (name === "") return "Add a name.";
  if (codePointLength(name) > templateLimits.name) return "That name is too long.";
  if (codePointLength(draft.category.trim()) > templateLimits.category)
    return "That category is too long.";
  if (codePointLength(draft.subject.trim()) > templateLimits.subject)
    return "That subject is too long.";
  const body = draft.body.trim();
  if (body === "") return "Write the template.";
  if (codePointLength(body) > templateLimits.body) return "That template is too long.";
  return null;
}

/**
 * The name of a template's copy: the trimmed name (or "Template") and " copy",
 * cut to the name limit in code points so an emoji is never split in half and
 * the copy stays savable.
 */
export function duplicateName(name: string): string {
  return cutToCodePoints(`${name.trim() || "Template"} copy`, templateLimits.name);
}
