// The new case form as a pure reducer: its fields, the constituent mode and
// picker, validation, the creating flag and the errors, plus the two rules
// around sending it (what `createCase` gets, and which message a failure
// shows). The dialog renders this state and dispatches what the user does.
//
//   const [form, dispatch] = useReducer(newCaseFormReducer, preselected, initialNewCaseForm);
//   dispatch({ type: "submit" }); // validates; form.creating says whether to send

import { CaseRequestError, type ConstituentOption, type CreateCaseInput } from "./newCase";
import type { CasePriority, ContactMethod } from "./vocabulary";

export const CONTACT_METHOD_REQUIRED = "Choose a contact method to create the case.";
export const TITLE_REQUIRED = "Add a title to create the case.";
export const CONSTITUENT_REQUIRED = "Choose a constituent to create the case.";
export const UNREACHABLE = "Could not reach the server.";
export const NOT_CREATED = "Could not create case.";

export interface NewConstituentFields {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  address: string;
  city: string;
  province: string;
  postalCode: string;
  country: string;
}

export const emptyNewConstituent: NewConstituentFields = {
  firstName: "",
  lastName: "",
  email: "",
  phone: "",
  address: "",
  city: "",
  province: "",
  postalCode: "",
  country: "Canada",
};

export interface NewCaseErrors {
  constituent?: string;
  contactMethod?: string;
  title?: string;
}

export interface NewCaseForm {
  mode: "existing" | "new";
  pickerOpen: boolean;
  constituentSearch: string;
  chosen: ConstituentOption | null;
  fields: NewConstituentFields;
  contactMethod: ContactMethod | null;
  title: string;
  category: string;
  priority: CasePriority | string;
  assignee: string;
  description: string;
  errors: NewCaseErrors;
  submitError: string | null;
  creating: boolean;
}

export type NewCaseAction =
  | { type: "reset"; preselected: ConstituentOption | null }
  | { type: "toggle-picker" }
  | { type: "close-picker" }
  | { type: "search-constituents"; text: string }
  | { type: "choose-constituent"; constituent: ConstituentOption }
  | { type: "set-mode"; mode: "existing" | "new" }
  | { type: "set-constituent-field"; field: keyof NewConstituentFields; value: string }
  | { type: "choose-method"; method: ContactMethod }
  | { type: "set-title"; value: string }
  | { type: "set"; field: "category" | "priority" | "assignee" | "description"; value: string }
  | { type: "submit" }
  | { type: "failed"; error: unknown }
  | { type: "created" };

export function initialNewCaseForm(preselected: ConstituentOption | null): NewCaseForm {
  return {
    mode: "existing",
    pickerOpen: false,
    constituentSearch: "",
    chosen: preselected,
    fields: emptyNewConstituent,
    contactMethod: null,
    title: "",
    category: "",
    priority: "normal",
    assignee: "",
    description: "",
    errors: {},
    submitError: null,
    creating: false,
  };
}

/** The three checks, all at once; an empty object when the form can be sent. */
export function validateNewCase(form: NewCaseForm): NewCaseErrors {
  const errors: NewCaseErrors = {};
  if (!form.contactMethod) errors.contactMethod = CONTACT_METHOD_REQUIRED;
  if (form.title.trim() === "") errors.title = TITLE_REQUIRED;
  const hasConstituent =
    form.mode === "existing" ? form.chosen !== null : form.fields.firstName.trim() !== "" || form.fields.lastName.trim() !== "";
  if (!hasConstituent) errors.constituent = CONSTITUENT_REQUIRED;
  return errors;
}

export function trimmedOrUndefined(text: string): string | undefined {
  const trimmed = text.trim();
  return trimmed === "" ? undefined : trimmed;
}

/** What `createCase` is given for a valid form: trimmed text, blanks left out, the new case waiting for information. */
export function newCaseInput(form: NewCaseForm, organizationId: string): CreateCaseInput {
  const { fields } = form;
  return {
    organizationId,
    title: form.title.trim(),
    contactMethod: form.contactMethod,
    summary: trimmedOrUndefined(form.description),
    category: trimmedOrUndefined(form.category),
    priority: form.priority,
    status: "need_more_info",
    constituentId: form.mode === "existing" ? form.chosen?.id : undefined,
    constituent:
      form.mode === "new"
        ? {
            firstName: trimmedOrUndefined(fields.firstName),
            lastName: trimmedOrUndefined(fields.lastName),
            email: trimmedOrUndefined(fields.email),
            phone: trimmedOrUndefined(fields.phone),
            addressLine1: trimmedOrUndefined(fields.address),
            city: trimmedOrUndefined(fields.city),
            province: trimmedOrUndefined(fields.province),
            postalCode: trimmedOrUndefined(fields.postalCode),
            country: trimmedOrUndefined(fields.country),
          }
        : undefined,
    assignedToUserId: form.assignee || undefined,
  };
}

export function newCaseFormReducer(form: NewCaseForm, action: NewCaseAction): NewCaseForm {
  switch (action.type) {
    case "reset":
      return initialNewCaseForm(action.preselected);
    case "toggle-picker":
      return { ...form, pickerOpen: !form.pickerOpen };
    case "close-picker":
      return form.pickerOpen ? { ...form, pickerOpen: false } : form;
    case "search-constituents":
      return { ...form, constituentSearch: action.text, chosen: null };
    case "choose-constituent":
      return { ...form, chosen: action.constituent, pickerOpen: false, errors: { ...form.errors, constituent: undefined } };
    case "set-mode":
      return { ...form, mode: action.mode, pickerOpen: false, errors: { ...form.errors, constituent: undefined } };
    case "set-constituent-field":
      return { ...form, fields: { ...form.fields, [action.field]: action.value } };
    case "choose-method":
      return { ...form, contactMethod: action.method, errors: { ...form.errors, contactMethod: undefined } };
    case "set-title":
      return { ...form, title: action.value, errors: { ...form.errors, title: undefined } };
    case "set":
      return { ...form, [action.field]: action.value };
    case "submit": {
      if (form.creating) return form;
      const errors = validateNewCase(form);
      const valid = !errors.contactMethod && !errors.title && !errors.constituent;
      return { ...form, errors, creating: valid, submitError: valid ? null : form.submitError };
    }
    case "failed": {
      // A refusal about the contact method shows at its picker; anything else as the submit error.
      const error = action.error instanceof CaseRequestError ? action.error : null;
      if (error?.field === "contactMethod") {
        return { ...form, creating: false, errors: { ...form.errors, contactMethod: CONTACT_METHOD_REQUIRED } };
      }
      return { ...form, creating: false, submitError: error?.reason === "offline" ? UNREACHABLE : NOT_CREATED };
    }
    case "created":
      return { ...form, creating: false };
  }
}
