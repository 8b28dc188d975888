import { describe, expect, it } from "vitest";
import { readProfile } from "./constituents";
import {
  activityEntry,
  auditFieldLabel,
  breakBeforeAt,
  consentText,
  memberSinceText,
  preferredContactText,
  sortAuditEntries,
} from "./constituentsView";

describe("record texts", () => {
  it.each([
    ["walk_in", "Prefers walk-in"],
    ["mail", "Prefers mail"],
    ["text message", "Prefers text message"],
  ])("preferred contact %j reads %j", (value, expected) => {
    expect(preferredContactText(value)).toBe(expected);
  });

  it.each([
    [{ consentOnFile: true }, "Yes"],
    [{ consentOnFile: false, consentAt: "2026-01-01" }, "No"],
    [{}, "—"],
  ])("consent %j reads %j", (raw, expected) => {
    expect(consentText(readProfile(raw))).toBe(expected);
  });

  it("gives consent with a date as Yes and the date", () => {
    expect(
      consentText(readProfile({ consentOnFile: true, consentAt: "2026-01-15T12:00:00Z" })),
    ).toMatch(/^Yes · .+/);
  });

  it.each([
    [null, "—"],
    ["since forever", "since forever"],
  ])("member since %j reads %j", (value, expected) => {
    expect(memberSinceText(value)).toBe(expected);
  });

  it.each([
    ["postalCode", "Postal code"],
    ["postal-code", "Postal code"],
    [" Postal Code ", "Postal code"],
    ["consent_on_file", "Consent"],
    ["constituent", "Record"],
    ["home_phone_2", "home phone 2"],
  ])("field %j is labelled %j", (field, expected) => {
    expect(auditFieldLabel(field)).toBe(expected);
  });

  it.each([
    ["ana@example.test", ["ana", "@example.test"]],
    ["@handle", null],
    ["plain", null],
  ])("%j breaks before its at sign as %j", (value, expected) => {
    expect(breakBeforeAt(value)).toEqual(expected);
  });

  it("sorts audit entries newest first, undated after, keeping their order", () => {
    const entry = (id: string, at: string) => ({
      id,
      at,
      field: "f",
      actor: "A",
      action: "updated" as const,
      oldValue: null,
      newValue: null,
    });
    const sorted = sortAuditEntries([
      entry("x", "?"),
      entry("old", "2025-01-01"),
      entry("y", "??"),
      entry("new", "2026-01-01"),
    ]);
    expect(sorted.map((e) => e.id)).toEqual(["new", "old", "x", "y"]);
  });

  it.each([
    [
      { kind: "case", actor: null },
      { kind: "opened", author: null },
    ],
    [
      { kind: "call", counterparty: "CRA" },
      { kind: "call", author: "Staff", counterpart: "CRA", body: "" },
    ],
    [
      { kind: "interaction", status: "hold" },
      { kind: "status", author: "Staff", from: null, to: "hold" },
    ],
    [
      { kind: "interaction", body: "Left a message", actor: "Jo" },
      { kind: "note", author: "Jo", body: "Left a message" },
    ],
  ] as const)("activity %j becomes the timeline entry %j", (fields, expected) => {
    const item = {
      id: "i",
      at: "t",
      caseId: null,
      title: "Passport",
      body: null,
      actor: null,
      counterparty: null,
      status: null,
      ...fields,
    };
    expect(activityEntry(item)).toEqual({ id: "i", at: "t", caseTitle: "Passport", ...expected });
  });
});
