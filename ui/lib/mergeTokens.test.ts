import { describe, expect, it } from "vitest";
import {
  applyTemplate,
  codePointLength,
  cutToCodePoints,
  fillTemplate,
  findSlashTrigger,
  findTokenTrigger,
  hasUnfilledTokens,
  insertToken,
  splitTemplateText,
  type TemplateContext,
} from "./mergeTokens";

const context: TemplateContext = {
  constituentName: "  Ada   King Byron ",
  caseNumber: "PEL-0042",
  stafferName: "Dana Roy",
};

describe("fillTemplate", () => {
  it.each<[string, string, Partial<TemplateContext>, string]>([
    ["first word of a padded name", "Dear {first_name},", {}, "Dear Ada,"],
    ["the whole name", "{constituent_name}/{constituent}", {}, "Ada   King Byron/Ada   King Byron"],
    [
      "case and staffer aliases",
      "{case_id} {case_number} {case} {staffer_name} {staffer}",
      {},
      "PEL-0042 PEL-0042 PEL-0042 Dana Roy Dana Roy",
    ],
    ["adjacent tokens", "{first_name}{case_id}", {}, "AdaPEL-0042"],
    [
      "never-filled and unknown tokens stay",
      "{agency} {appointment_slots} {whatever}",
      {},
      "{agency} {appointment_slots} {whatever}",
    ],
    ["names are case-sensitive", "{First_Name} {FIRST_NAME}", {}, "{First_Name} {FIRST_NAME}"],
    [
      "not tokens: a space, a leading digit, empty",
      "{first name} {1st} {}",
      {},
      "{first name} {1st} {}",
    ],
    [
      "unnamed constituent fills nothing",
      "{first_name} {constituent_name}",
      { constituentName: "Unnamed constituent" },
      "{first_name} {constituent_name}",
    ],
    [
      "a blank value counts as none",
      "{staffer_name} {case_id}",
      { stafferName: "  ", caseNumber: null },
      "{staffer_name} {case_id}",
    ],
    [
      "a value holding a token is not filled again",
      "Hi {first_name}",
      { constituentName: "{case_id} Jones" },
      "Hi {case_id}",
    ],
    [
      "a value holding braces is kept as is",
      "{constituent_name}",
      { constituentName: "Al {x} }{" },
      "Al {x} }{",
    ],
  ])("%s", (_, text, patch, expected) => {
    expect(fillTemplate(text, { ...context, ...patch })).toBe(expected);
  });
});

describe("splitTemplateText", () => {
  it.each<[string, ReturnType<typeof splitTemplateText>]>([
    ["", [{ kind: "text", text: "" }]],
    ["plain", [{ kind: "text", text: "plain" }]],
    [
      "Hi {a}{b_2}!",
      [
        { kind: "text", text: "Hi " },
        { kind: "token", name: "a", raw: "{a}" },
        { kind: "token", name: "b_2", raw: "{b_2}" },
        { kind: "text", text: "!" },
      ],
    ],
    ["{x y}{1}", [{ kind: "text", text: "{x y}{1}" }]],
  ])("%j", (text, segments) => {
    expect(splitTemplateText(text)).toEqual(segments);
    expect(
      splitTemplateText(text)
        .map((s) => (s.kind === "text" ? s.text : s.raw))
        .join(""),
    ).toBe(text);
  });
});

describe("hasUnfilledTokens", () => {
  it.each<[(string | null | undefined)[], boolean]>([
    [["", "no braces"], false],
    [[null, undefined], false],
    [["{case_id}", ""], true],
    [["", "{ name } {9}"], false],
    // Repeated calls must not carry state between texts.
    [["{a}", "{b}"], true],
  ])("%j → %s", (texts, expected) => {
    expect(hasUnfilledTokens(...texts)).toBe(expected);
    expect(hasUnfilledTokens(...texts)).toBe(expected);
  });
});

describe("findSlashTrigger", () => {
  it.each<[string, number, { start: number; query: string } | null]>([
    ["/", 1, { start: 0, query: "" }],
    ["/pass", 5, { start: 0, query: "pass" }],
    ["Hello /tha", 10, { start: 6, query: "tha" }],
    ["Hi\n/re", 6, { start: 3, query: "re" }],
    ["and/or", 6, null],
    ["Hello /tha ", 11, null],
    ["/pass word", 5, { start: 0, query: "pass" }],
    ["/x", -3, null],
  ])("%j at %d", (text, caret, expected) => {
    expect(findSlashTrigger(text, caret)).toEqual(expected);
  });
});

describe("findTokenTrigger", () => {
  it.each<[string, number, { start: number; query: string } | null]>([
    ["{", 1, { start: 0, query: "" }],
    ["Dear {fir", 9, { start: 5, query: "fir" }],
    ["word{ca", 7, { start: 4, query: "ca" }],
    ["a\n{case_", 8, { start: 2, query: "case_" }],
    ["{first name", 11, null],
    ["{done}", 6, null],
    ["{fir", 2, { start: 0, query: "f" }],
  ])("%j at %d", (text, caret, expected) => {
    expect(findTokenTrigger(text, caret)).toEqual(expected);
  });
});

describe("applyTemplate", () => {
  const template = { body: "Dear {first_name}, re {agency}", subject: null };
  const filled = "Dear Ada, re {agency}";

  it.each<[string, string, number, string, number]>([
    ["an empty draft", "", 0, filled, filled.length],
    ["a whitespace draft", "  \n", 3, filled, filled.length],
    ["after text: a blank line first", "Hello", 5, `Hello\n\n${filled}`, 7 + filled.length],
    ["after a line break: directly", "Hello\n", 6, `Hello\n${filled}`, 6 + filled.length],
    [
      "mid-line in a draft ending with a break",
      "Hi there\n",
      2,
      `Hi\n${filled} there\n`,
      3 + filled.length,
    ],
    ["at the start of a draft", "Hello", 0, `${filled}Hello`, filled.length],
    [
      "in place of a slash word after a space",
      "Hello /dea",
      10,
      `Hello ${filled}`,
      6 + filled.length,
    ],
    ["in place of a slash word at the start", "/dea", 4, filled, filled.length],
  ])("%s", (_, draft, caret, body, newCaret) => {
    const result = applyTemplate(draft, caret, template, context);
    expect(result).toEqual({ body, subject: null, caret: newCaret });
  });

  it("fills the subject when the template has one", () => {
    const result = applyTemplate("", 0, { body: "x", subject: "Case {case_id}" }, context);
    expect(result.subject).toBe("Case PEL-0042");
  });
});

describe("insertToken", () => {
  it.each<[string, number, string, string, number]>([
    ["Dear {fir", 9, "first_name", "Dear {first_name}", 17],
    ["Dear ", 5, "case_id", "Dear {case_id}", 14],
    ["ab", 1, "agency", "a{agency}b", 9],
    ["{ca rest", 3, "case_id", "{case_id} rest", 9],
  ])("%j at %d with %s", (text, caret, name, expected, newCaret) => {
    expect(insertToken(text, caret, name)).toEqual({ text: expected, caret: newCaret });
  });
});

describe("code points", () => {
  it("counts an emoji once and never cuts one in half", () => {
    const emoji = "😀".repeat(161);
    expect(codePointLength(emoji)).toBe(161);
    const cut = cutToCodePoints(emoji, 160);
    expect(codePointLength(cut)).toBe(160);
    expect(cut.length).toBe(320);
    expect(cutToCodePoints("a😀b", 2)).toBe("a😀");
  });
});
