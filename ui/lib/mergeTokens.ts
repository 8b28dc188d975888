// Merge tokens: the `{first_name}`-style fields of a reply template, filled
// from the case at hand when the template is inserted into a draft. A token
// the case cannot answer stays in the text as written, is highlighted, and
// blocks sending until someone replaces it.
//
//   fillTemplate("Dear {first_name}, re {agency}", { constituentName: "Ada Byron", caseNumber: null, stafferName: null })
//   // "Dear Ada, re {agency}"

/** The tokens offered for insertion, in order; each label is its name. */
export const mergeTokens: readonly { name: string; label: string }[] = [
  "first_name",
  "case_id",
  "agency",
  "staffer_name",
  "appointment_slots",
].map((name) => ({ name, label: name }));

/** A brace, a letter, then letters, digits and underscores, and a closing brace. */
export const TOKEN_PATTERN = /\{([A-Za-z][A-Za-z0-9_]*)\}/g;

/** What filling knows about the case at hand; each value may be missing. */
export interface TemplateContext {
  constituentName: string | null;
  caseNumber: string | null;
  stafferName: string | null;
}

export type TemplateSegment =
  { kind: "text"; text: string } | { kind: "token"; name: string; raw: string };

const UNNAMED_CONSTITUENT = "Unnamed constituent";

function present(value: string | null | undefined): string | null {
  const trimmed = (value ?? "").trim();
  return trimmed === "" ? null : trimmed;
}

/** The value of one token name in a context, or null when the token stays unfilled. */
export function tokenValue(name: string, context: TemplateContext): string | null {
  const constituent = present(context.constituentName);
  const named = constituent !== null && constituent !== UNNAMED_CONSTITUENT ? constituent : null;
  switch (name) {
    case "first_name":
      return named === null ? null : named.split(/\s+/)[0];
    case "constituent_name":
    case "constituent":
      return named;
    case "case_id":
    case "case_number":
    case "case":
      return present(context.caseNumber);
    case "staffer_name":
    case "staffer":
      return present(context.stafferName);
    default:
      return null;
  }
}

/** The text cut into plain runs and tokens, in order; "" gives one empty text segment. */
export function splitTemplateText(text: string): TemplateSegment[] {
  const segments: TemplateSegment[] = [];
  let last = 0;
  for (const match of text.matchAll(TOKEN_PATTERN)) {
    const start = match.index;
    if (start > last) segments.push({ kind: "text", text: text.slice(last, start) });
    segments.push({ kind: "token", name: match[1], raw: match[0] });
    last = start + match[0].length;
  }
  if (last < text.length || segments.length === 0)
    segments.push({ kind: "text", text: text.slice(last) });
  return segments;
}

/** True when any of the texts (a missing one counts as empty) still holds a token. */
export function hasUnfilledTokens(...texts: (string | null | undefined)[]): boolean {
  return texts.some((text) => new RegExp(TOKEN_PATTERN.source).test(text ?? ""));
}

/**
 * Replaces every token that has a value, in one pass: a value that itself
 * looks like a token is left as it is.
 */
export function fillTemplate(text: string, context: TemplateContext): string {
  return text.replace(TOKEN_PATTERN, (raw, name: string) => tokenValue(name, context) ?? raw);
}

export interface Trigger {
  /** Position of the "/" or "{" that opens the trigger. */
  start: number;
  /** What was typed after it, up to the caret. */
  query: string;
}

function textBefore(text: string, caret: number): string {
  return text.slice(0, Math.max(0, caret));
}

/** The slash word ending at the caret: a "/" at the start or after whitespace, then non-whitespace. */
export function findSlashTrigger(text: string, caret: number): Trigger | null {
  const before = textBefore(text, caret);
  const match = /(^|\s)\/(\S*)$/.exec(before);
  if (!match) return null;
  return { start: match.index + match[1].length, query: match[2] };
}

/** The half-typed token ending at the caret: "{" then letters, digits and underscores. */
export function findTokenTrigger(text: string, caret: number): Trigger | null {
  const before = textBefore(text, caret);
  const match = /\{([A-Za-z0-9_]*)$/.exec(before);
  if (!match) return null;
  return { start: match.index, query: match[1] };
}

export interface AppliedTemplate {
  body: string;
  /** The filled subject, or null when the template has none (the subject stays). */
  subject: string | null;
  caret: number;
}

/**
 * Inserts a template's filled body into a draft: in place of a slash word at
 * the caret, as the whole text of a blank draft, or at the caret after a
 * separating blank line.
 */
export function applyTemplate(
  draft: string,
  caret: number,
  template: { body: string; subject: string | null },
  context: TemplateContext,
): AppliedTemplate {
  const filled = fillTemplate(template.body, context);
  const subject = template.subject === null ? null : fillTemplate(template.subject, context);
  const at = Math.min(Math.max(0, caret), draft.length);
  const slash = findSlashTrigger(draft, at);
  if (slash) {
    return {
      body: draft.slice(0, slash.start) + filled + draft.slice(at),
      subject,
      caret: slash.start + filled.length,
    };
  }
  if (draft.trim() === "") return { body: filled, subject, caret: filled.length };
  const before = draft.slice(0, at);
  let separator = "";
  if (at > 0 && !before.endsWith("\n")) separator = draft.endsWith("\n") ? "\n" : "\n\n";
  const inserted = separator + filled;
  return {
    body: before + inserted + draft.slice(at),
    subject,
    caret: at + inserted.length,
  };
}

/** Puts "{name}" at the caret, in place of a half-typed token ending there. */
export function insertToken(
  text: string,
  caret: number,
  name: string,
): { text: string; caret: number } {
  const token = `{${name}}`;
  const at = Math.min(Math.max(0, caret), text.length);
  const trigger = findTokenTrigger(text, at);
  const start = trigger ? trigger.start : at;
  return { text: text.slice(0, start) + token + text.slice(at), caret: start + token.length };
}

/** The number of Unicode code points of a text (an emoji counts once). */
export function codePointLength(text: string): number {
  return Array.from(text).length;
}

/** The first `limit` code points of a text, never cutting a surrogate pair in half. */
export function cutToCodePoints(text: string, limit: number): string {
  return Array.from(text).slice(0, limit).join("");
}
