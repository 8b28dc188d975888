import { describe, expect, it } from "vitest";
import { CaseRequestError, type ConstituentOption } from "./newCase";
import {
  CONSTITUENT_REQUIRED,
  CONTACT_METHOD_REQUIRED,
  initialNewCaseForm,
  NOT_CREATED,
  newCaseFormReducer,
  newCaseInput,
  TITLE_REQUIRED,
  UNREACHABLE,
  validateNewCase,
  type NewCaseAction,
  type NewCaseForm,
} from "./newCaseForm";

const sam: ConstituentOption = { id: "p-1", preferredName: "Sam", firstName: null, lastName: null, email: null, phone: null, city: null, province: null };
const blank = initialNewCaseForm(null);
const run = (form: NewCaseForm, ...actions: NewCaseAction[]) => actions.reduce(newCaseFormReducer, form);
const valid = run(initialNewCaseForm(sam), { type: "choose-method", method: "phone" }, { type: "set-title", value: " Passport " });

describe("validateNewCase", () => {
  it.each([
    ["an empty form fails all three at once", blank, [CONTACT_METHOD_REQUIRED, TITLE_REQUIRED, CONSTITUENT_REQUIRED]],
    ["a blank title of spaces fails", run(valid, { type: "set-title", value: "   " }), [TITLE_REQUIRED]],
    ["a new constituent with a last name alone passes", run(valid, { type: "set-mode", mode: "new" }, { type: "set-constituent-field", field: "lastName", value: "Okafor" }), []],
    ["a new constituent with blank names fails", run(valid, { type: "set-mode", mode: "new" }, { type: "set-constituent-field", field: "firstName", value: "  " }), [CONSTITUENT_REQUIRED]],
    ["typing a constituent search drops the choice", run(valid, { type: "search-constituents", text: "Ana" }), [CONSTITUENT_REQUIRED]],
    ["a complete form passes", valid, []],
  ])("%s", (_name, form, messages) => {
    expect(Object.values(validateNewCase(form)).sort()).toEqual([...messages].sort());
  });
});

describe("newCaseFormReducer", () => {
  it("shows every failure on submit and stays idle; editing the title or choosing a method clears its own message", () => {
    const failed = run(blank, { type: "submit" });
    expect(failed.creating).toBe(false);
    expect(failed.errors).toEqual({ contactMethod: CONTACT_METHOD_REQUIRED, title: TITLE_REQUIRED, constituent: CONSTITUENT_REQUIRED });
    const edited = run(failed, { type: "set-title", value: "P" }, { type: "choose-method", method: "mail" });
    expect(edited.errors).toEqual({ constituent: CONSTITUENT_REQUIRED });
    expect(run(failed, { type: "choose-constituent", constituent: sam }).errors.constituent).toBeUndefined();
  });

  it("starts creating on a valid submit, and a second submit while creating changes nothing", () => {
    const creating = run({ ...valid, submitError: NOT_CREATED }, { type: "submit" });
    expect(creating).toMatchObject({ creating: true, submitError: null, errors: {} });
    expect(newCaseFormReducer(creating, { type: "submit" })).toBe(creating);
  });

  it.each([
    ["a refusal about the contact method shows at the picker", new CaseRequestError("failed", { status: 422, field: "contactMethod" }), { contactMethod: CONTACT_METHOD_REQUIRED }, null],
    ["no answer says the server was not reached", new CaseRequestError("offline"), {}, UNREACHABLE],
    ["another refusal says the case was not created", new CaseRequestError("failed", { status: 400 }), {}, NOT_CREATED],
    ["an unexpected error says the case was not created", new Error("boom"), {}, NOT_CREATED],
  ])("after a failed creation, %s", (_name, error, errors, submitError) => {
    const after = run(valid, { type: "submit" }, { type: "failed", error });
    expect(after.creating).toBe(false);
    expect(after.errors).toEqual(errors);
    expect(after.submitError).toBe(submitError);
  });

  it.each([
    ["choosing a constituent", { type: "choose-constituent", constituent: sam }, { pickerOpen: false, chosen: sam }],
    ["switching to a new constituent", { type: "set-mode", mode: "new" }, { pickerOpen: false, mode: "new" }],
    ["Escape", { type: "close-picker" }, { pickerOpen: false }],
  ] as const)("%s closes the picker", (_name, action, expected) => {
    const open = run(blank, { type: "toggle-picker" });
    expect(open.pickerOpen).toBe(true);
    expect(newCaseFormReducer(open, action)).toMatchObject(expected);
  });

  it("resets to the initial form with the preselected constituent", () => {
    const dirty = run(valid, { type: "set", field: "category", value: "Passports" }, { type: "set-mode", mode: "new" });
    expect(newCaseFormReducer(dirty, { type: "reset", preselected: sam })).toEqual(initialNewCaseForm(sam));
  });
});

describe("newCaseInput", () => {
  it("sends the chosen constituent's id with trimmed text and leaves blanks out", () => {
    const form = run(valid, { type: "set", field: "description", value: "  " }, { type: "set", field: "category", value: " Travel " }, { type: "set", field: "assignee", value: "u-1" });
    expect(newCaseInput(form, "org-1")).toEqual({
      organizationId: "org-1",
      title: "Passport",
      contactMethod: "phone",
      summary: undefined,
      category: "Travel",
      priority: "normal",
      status: "need_more_info",
      constituentId: "p-1",
      constituent: undefined,
      assignedToUserId: "u-1",
    });
  });

  it("sends a new constituent's trimmed fields, the address as its first line, and no id", () => {
    const form = run(
      valid,
      { type: "set-mode", mode: "new" },
      { type: "set-constituent-field", field: "lastName", value: " Okafor " },
      { type: "set-constituent-field", field: "address", value: "1 Main St" },
    );
    const input = newCaseInput(form, "org-1");
    expect(input.constituentId).toBeUndefined();
    expect(input.assignedToUserId).toBeUndefined();
    expect(input.constituent).toEqual({
      firstName: undefined,
      lastName: "Okafor",
      email: undefined,
      phone: undefined,
      addressLine1: "1 Main St",
      city: undefined,
      province: undefined,
      postalCode: undefined,
      country: "Canada",
    });
  });
});
