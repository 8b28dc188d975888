// The New case button and the dialog it opens: a case for an existing
// constituent or for one entered on the spot, how they reached the office,
// title, category, priority, assignee and description, with similar past
// cases beside the form as soon as the title says enough.
//
// The dialog opens from its button, from the window event
// "pellam-open-new-case" (which it cancels to say it took it), from the
// session flag of the same name at mount, and, when `shortcut` is on, from
// Mod+N.

import { Plus } from "lucide-react";
import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { hasModifier, isTypingTarget, modifierSymbol, OPEN_NEW_CASE_EVENT, takeOpenNewCaseFlag } from "../lib/commands";
import type { SimilarCasesAnswer } from "../lib/inboxRecords";
import { clearSessionCaseData } from "../lib/load";
import { useDirectionalNavigate } from "../lib/navigation";
import {
  CaseRequestError,
  contactMethods,
  createCase,
  findConstituentOptions,
  loadStaff,
  loadSuggestions,
  type ConstituentOption,
  type StaffMember,
} from "../lib/newCase";
import { casePriorities, caseStatusLabel, caseStatusTone, constituentDisplayName, toneStyle, type ContactMethod } from "../lib/vocabulary";
import { fieldClass } from "../lib/styles";
import { ContactMethodPicker } from "./ContactMethodPicker";
import { similarityPercent } from "./SimilarCasesPanel";
import "./cases/cases.css";

export const CONTACT_METHOD_REQUIRED = "Choose a contact method to create the case.";
export const TITLE_REQUIRED = "Add a title to create the case.";
export const CONSTITUENT_REQUIRED = "Choose a constituent to create the case.";

const RESET_DELAY_MS = 150;
const CONSTITUENT_SEARCH_DELAY_MS = 200;
const SUGGESTION_DELAY_MS = 500;
const MIN_SUGGESTION_TITLE = 4;

export interface NewCaseDialogProps {
  organizationId: string | null;
  onCreated: (caseId: string) => void;
  label?: string;
  compact?: boolean;
  shortcut?: boolean;
  constituent?: ConstituentOption | null;
}

interface NewConstituentFields {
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

const emptyNewConstituent: NewConstituentFields = {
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

const newConstituentLabels: [keyof NewConstituentFields, string, string][] = [
  ["firstName", "First name", "text"],
  ["lastName", "Last name", "text"],
  ["email", "Email", "email"],
  ["phone", "Phone", "tel"],
  ["address", "Address", "text"],
  ["city", "City", "text"],
  ["province", "Province", "text"],
  ["postalCode", "Postal code", "text"],
  ["country", "Country", "text"],
];

interface Errors {
  constituent?: string;
  contactMethod?: string;
  title?: string;
}

type ListState<T> = { status: "loading" } | { status: "failed" } | { status: "ready"; items: T[] };

type SuggestionState =
  | { status: "idle" }
  | { status: "loading" }
  | { status: "failed" }
  | { status: "ready"; answer: SimilarCasesAnswer };

function initials(name: string): string {
  const words = name.split(/\s+/).filter(Boolean);
  const letters = words
    .slice(0, 2)
    .map((word) => word[0]?.toUpperCase() ?? "")
    .join("");
  return letters || "?";
}

function constituentPlace(option: ConstituentOption): string {
  return [option.city, option.province].filter(Boolean).join(", ");
}

function constituentDetails(option: ConstituentOption): string {
  const parts = [option.email, option.phone, constituentPlace(option)].filter((part): part is string => !!part);
  return parts.length > 0 ? parts.join(" · ") : "No contact details";
}

function trimmedOrUndefined(text: string): string | undefined {
  const trimmed = text.trim();
  return trimmed === "" ? undefined : trimmed;
}

export function NewCaseDialog({
  organizationId,
  onCreated,
  label = "New case",
  compact = false,
  shortcut = false,
  constituent: preselected = null,
}: NewCaseDialogProps) {
  const navigate = useDirectionalNavigate();
  const titleId = useId();
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<"existing" | "new">("existing");
  const [pickerOpen, setPickerOpen] = useState(false);
  const [constituentSearch, setConstituentSearch] = useState("");
  const [constituentList, setConstituentList] = useState<ListState<ConstituentOption>>({ status: "loading" });
  const [constituentAttempt, setConstituentAttempt] = useState(0);
  const [chosen, setChosen] = useState<ConstituentOption | null>(preselected);
  const [fields, setFields] = useState<NewConstituentFields>(emptyNewConstituent);
  const [contactMethod, setContactMethod] = useState<ContactMethod | null>(null);
  const [title, setTitle] = useState("");
  const [category, setCategory] = useState("");
  const [priority, setPriority] = useState("normal");
  const [assignee, setAssignee] = useState("");
  const [description, setDescription] = useState("");
  const [staff, setStaff] = useState<ListState<StaffMember>>({ status: "loading" });
  const [staffAttempt, setStaffAttempt] = useState(0);
  const [errors, setErrors] = useState<Errors>({});
  const [submitError, setSubmitError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [suggestions, setSuggestions] = useState<SuggestionState>({ status: "idle" });
  const [suggestionAttempt, setSuggestionAttempt] = useState(0);

  const titleRef = useRef<HTMLInputElement>(null);
  const pickerRef = useRef<HTMLDivElement>(null);
  const creatingRef = useRef(false);
  const preselectedRef = useRef(preselected);
  preselectedRef.current = preselected;

  const goToLogin = useCallback(() => {
    clearSessionCaseData();
    void navigate("/login", { replace: true });
  }, [navigate]);

  const openDialog = useCallback(() => {
    setChosen(preselectedRef.current);
    setOpen(true);
  }, []);

  // Opening paths other than the button: the window event and the session flag.
  useEffect(() => {
    const onRequest = (event: Event) => {
      event.preventDefault();
      openDialog();
    };
    window.addEventListener(OPEN_NEW_CASE_EVENT, onRequest);
    if (takeOpenNewCaseFlag()) openDialog();
    return () => window.removeEventListener(OPEN_NEW_CASE_EVENT, onRequest);
  }, [openDialog]);

  useEffect(() => {
    if (!shortcut) return;
    const onKey = (event: KeyboardEvent) => {
      if (!hasModifier(event) || event.altKey || event.shiftKey || event.key.toLowerCase() !== "n") return;
      if (document.querySelector('[role="dialog"]')) return;
      event.preventDefault();
      openDialog();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shortcut, openDialog]);

  // Reset everything a moment after closing, so the closing animation shows the old values.
  useEffect(() => {
    if (open) {
      titleRef.current?.focus();
      return;
    }
    const timer = window.setTimeout(() => {
      setMode("existing");
      setPickerOpen(false);
      setConstituentSearch("");
      setChosen(preselectedRef.current);
      setFields(emptyNewConstituent);
      setContactMethod(null);
      setTitle("");
      setCategory("");
      setPriority("normal");
      setAssignee("");
      setDescription("");
      setStaff({ status: "loading" });
      setErrors({});
      setSubmitError(null);
      setSuggestions({ status: "idle" });
    }, RESET_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [open]);

  // Staff, on every opening and on retry.
  useEffect(() => {
    if (!open || !organizationId) return;
    let current = true;
    setStaff({ status: "loading" });
    loadStaff(organizationId).then(
      (items) => current && setStaff({ status: "ready", items }),
      (error: unknown) => {
        if (!current) return;
        if (error instanceof CaseRequestError && error.reason === "unauthorized" && error.status === 401) goToLogin();
        else setStaff({ status: "failed" });
      },
    );
    return () => {
      current = false;
    };
  }, [open, organizationId, staffAttempt, goToLogin]);

  // Constituents, 200 ms after the search text last changed.
  useEffect(() => {
    if (!open || mode !== "existing" || !organizationId) return;
    let current = true;
    setConstituentList({ status: "loading" });
    const timer = window.setTimeout(() => {
      findConstituentOptions(organizationId, constituentSearch).then(
        (items) => current && setConstituentList({ status: "ready", items }),
        (error: unknown) => {
          if (!current) return;
          if (error instanceof CaseRequestError && error.reason === "unauthorized" && error.status === 401) goToLogin();
          else setConstituentList({ status: "failed" });
        },
      );
    }, CONSTITUENT_SEARCH_DELAY_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [open, mode, organizationId, constituentSearch, constituentAttempt, goToLogin]);

  // Similar past cases, 500 ms after the title, description or category last changed.
  const trimmedTitle = title.trim();
  const suggestionsActive = open && trimmedTitle.length >= MIN_SUGGESTION_TITLE && !!organizationId;
  useEffect(() => {
    if (!suggestionsActive || !organizationId) {
      setSuggestions({ status: "idle" });
      return;
    }
    let current = true;
    setSuggestions({ status: "loading" });
    const timer = window.setTimeout(() => {
      loadSuggestions(organizationId, {
        title: trimmedTitle,
        summary: trimmedOrUndefined(description),
        category: trimmedOrUndefined(category),
      }).then(
        (answer) => current && setSuggestions({ status: "ready", answer }),
        (error: unknown) => {
          if (!current) return;
          if (error instanceof CaseRequestError && error.reason === "unauthorized") goToLogin();
          else setSuggestions({ status: "failed" });
        },
      );
    }, SUGGESTION_DELAY_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [suggestionsActive, organizationId, trimmedTitle, description, category, suggestionAttempt, goToLogin]);

  // A mouse press outside the constituent picker closes it.
  useEffect(() => {
    if (!pickerOpen) return;
    const onPress = (event: MouseEvent) => {
      if (pickerRef.current && !pickerRef.current.contains(event.target as Node)) setPickerOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [pickerOpen]);

  const chooseMethod = (method: ContactMethod) => {
    setContactMethod(method);
    setErrors((prev) => ({ ...prev, contactMethod: undefined }));
  };

  const close = () => setOpen(false);

  const submit = async () => {
    if (creatingRef.current || !organizationId) return;
    const nextErrors: Errors = {};
    if (!contactMethod) nextErrors.contactMethod = CONTACT_METHOD_REQUIRED;
    if (trimmedTitle === "") nextErrors.title = TITLE_REQUIRED;
    const hasConstituent =
      mode === "existing" ? chosen !== null : fields.firstName.trim() !== "" || fields.lastName.trim() !== "";
    if (!hasConstituent) nextErrors.constituent = CONSTITUENT_REQUIRED;
    setErrors(nextErrors);
    if (nextErrors.contactMethod || nextErrors.title || nextErrors.constituent) return;

    creatingRef.current = true;
    setCreating(true);
    setSubmitError(null);
    try {
      const id = await createCase({
        organizationId,
        title: trimmedTitle,
        contactMethod,
        summary: trimmedOrUndefined(description),
        category: trimmedOrUndefined(category),
        priority,
        status: "need_more_info",
        constituentId: mode === "existing" ? chosen?.id : undefined,
        constituent:
          mode === "new"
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
        assignedToUserId: assignee || undefined,
      });
      setOpen(false);
      onCreated(id);
    } catch (error) {
      if (error instanceof CaseRequestError && error.reason === "unauthorized") goToLogin();
      else if (error instanceof CaseRequestError && error.field === "contactMethod")
        setErrors((prev) => ({ ...prev, contactMethod: CONTACT_METHOD_REQUIRED }));
      else if (error instanceof CaseRequestError && error.reason === "offline") setSubmitError("Could not reach the server.");
      else setSubmitError("Could not create case.");
    } finally {
      creatingRef.current = false;
      setCreating(false);
    }
  };

  const onDialogKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      if (pickerOpen) setPickerOpen(false);
      else close();
      return;
    }
    if (event.key === "Enter" && hasModifier(event)) {
      event.preventDefault();
      void submit();
      return;
    }
    if (hasModifier(event) || event.altKey || isTypingTarget(event.target)) return;
    const method = contactMethods.find((option) => option.key === event.key);
    if (method) {
      event.preventDefault();
      chooseMethod(method.value);
    }
  };

  const onFormSubmit = (event: FormEvent) => {
    event.preventDefault();
    void submit();
  };

  const chosenName = chosen ? constituentDisplayName(chosen) : null;

  return (
    <>
      <button type="button" className={compact ? "btn-primary btn-compact" : "btn-primary"} onClick={openDialog}>
        <Plus size={14} aria-hidden="true" />
        <span>{label}</span>
        {shortcut ? (
          <kbd className="shortcut-hint" aria-hidden="true">
            {modifierSymbol()}N
          </kbd>
        ) : null}
      </button>
      {open ? (
        <div
          className="dialog-backdrop"
          onMouseDown={(event) => {
            if (event.target === event.currentTarget) close();
          }}
        >
          <div role="dialog" aria-modal="true" aria-labelledby={titleId} className="new-case-dialog" onKeyDown={onDialogKeyDown}>
            <form className="new-case-form" onSubmit={onFormSubmit} noValidate>
              <h2 id={titleId} className="dialog-title">
                New case
              </h2>

              {mode === "existing" ? (
                <div className="form-field" ref={pickerRef}>
                  <span className="form-label" id={`${titleId}-constituent`}>
                    Constituent
                  </span>
                  <button
                    type="button"
                    className="constituent-field"
                    aria-labelledby={`${titleId}-constituent`}
                    aria-describedby={errors.constituent ? `${titleId}-constituent-error` : undefined}
                    aria-expanded={pickerOpen}
                    aria-invalid={errors.constituent ? true : undefined}
                    onClick={() => setPickerOpen((value) => !value)}
                  >
                    {chosen && chosenName ? (
                      <>
                        <span className="initials-badge" aria-hidden="true">
                          {initials(chosenName)}
                        </span>
                        <span>
                          {chosenName}
                          {constituentPlace(chosen) ? ` · ${constituentPlace(chosen)}` : ""}
                        </span>
                      </>
                    ) : (
                      <span className="muted">Search constituents</span>
                    )}
                  </button>
                  {pickerOpen ? (
                    <div className="constituent-picker">
                      <input
                        type="search"
                        className={fieldClass}
                        placeholder="Name, email, or phone"
                        aria-label="Search constituents"
                        value={constituentSearch}
                        autoFocus
                        onChange={(event) => {
                          setConstituentSearch(event.target.value);
                          setChosen(null);
                        }}
                      />
                      {constituentList.status === "loading" ? (
                        <div role="status" aria-label="Searching constituents" className="picker-placeholders">
                          <span className="placeholder-row" />
                          <span className="placeholder-row" />
                        </div>
                      ) : constituentList.status === "failed" ? (
                        <div className="picker-message">
                          <p>Couldn't load constituents</p>
                          <button type="button" className="btn-secondary" onClick={() => setConstituentAttempt((n) => n + 1)}>
                            Try again
                          </button>
                        </div>
                      ) : constituentList.items.length === 0 ? (
                        <div className="picker-message">
                          <p className="picker-message-title">No constituents found</p>
                          <p>Add someone new to open the case.</p>
                        </div>
                      ) : (
                        <ul role="listbox" aria-label="Constituents" className="picker-options">
                          {constituentList.items.map((option) => (
                            <li
                              key={option.id}
                              role="option"
                              aria-selected={chosen?.id === option.id}
                              tabIndex={0}
                              className="picker-option"
                              onClick={() => {
                                setChosen(option);
                                setPickerOpen(false);
                                setErrors((prev) => ({ ...prev, constituent: undefined }));
                              }}
                              onKeyDown={(event) => {
                                if (event.key === "Enter" || event.key === " ") {
                                  event.preventDefault();
                                  setChosen(option);
                                  setPickerOpen(false);
                                  setErrors((prev) => ({ ...prev, constituent: undefined }));
                                }
                              }}
                            >
                              <span className="picker-option-name">{constituentDisplayName(option)}</span>
                              <span className="picker-option-detail">{constituentDetails(option)}</span>
                            </li>
                          ))}
                        </ul>
                      )}
                      {constituentList.status === "ready" ? (
                        <button
                          type="button"
                          className="btn-secondary"
                          onClick={() => {
                            setMode("new");
                            setPickerOpen(false);
                            setErrors((prev) => ({ ...prev, constituent: undefined }));
                          }}
                        >
                          New constituent
                        </button>
                      ) : null}
                    </div>
                  ) : null}
                  {errors.constituent ? (
                    <p role="alert" id={`${titleId}-constituent-error`} className="field-error">
                      {errors.constituent}
                    </p>
                  ) : null}
                </div>
              ) : (
                <fieldset className="form-field new-constituent">
                  <legend className="form-label">New constituent</legend>
                  <div className="form-grid">
                    {newConstituentLabels.map(([key, text, type]) => (
                      <label key={key} className="form-field">
                        <span className="form-label">{text}</span>
                        <input
                          className={fieldClass}
                          type={type}
                          value={fields[key]}
                          onChange={(event) => setFields((prev) => ({ ...prev, [key]: event.target.value }))}
                        />
                      </label>
                    ))}
                  </div>
                  <button type="button" className="btn-link" onClick={() => setMode("existing")}>
                    Choose an existing constituent
                  </button>
                  {errors.constituent ? (
                    <p role="alert" className="field-error">
                      {errors.constituent}
                    </p>
                  ) : null}
                </fieldset>
              )}

              <div className="form-field">
                <span className="form-label">
                  How did they contact the office? <span className="required-mark">*</span>
                </span>
                <ContactMethodPicker
                  value={contactMethod}
                  onChange={chooseMethod}
                  invalid={!!errors.contactMethod}
                  disabled={creating}
                  error={errors.contactMethod}
                />
              </div>

              <label className="form-field">
                <span className="form-label">Title</span>
                <input
                  ref={titleRef}
                  className={fieldClass}
                  value={title}
                  aria-invalid={errors.title ? true : undefined}
                  onChange={(event) => {
                    setTitle(event.target.value);
                    setErrors((prev) => ({ ...prev, title: undefined }));
                  }}
                />
              </label>
              {errors.title ? (
                <p role="alert" className="field-error">
                  {errors.title}
                </p>
              ) : null}

              <div className="form-row">
                <label className="form-field">
                  <span className="form-label">Category</span>
                  <input className={fieldClass} value={category} onChange={(event) => setCategory(event.target.value)} />
                </label>
                <label className="form-field">
                  <span className="form-label">Priority</span>
                  <select className={fieldClass} value={priority} onChange={(event) => setPriority(event.target.value)}>
                    {casePriorities.map((option) => (
                      <option key={option.value} value={option.value}>
                        {option.label}
                      </option>
                    ))}
                  </select>
                </label>
                {staff.status === "loading" ? (
                  <div className="form-field">
                    <span className="form-label">Assignee</span>
                    <span className="placeholder-row" role="status" aria-label="Loading staff" />
                  </div>
                ) : staff.status === "failed" ? (
                  <div className="form-field">
                    <span className="form-label">Assignee</span>
                    <span className="inline-error">
                      Couldn't load staff{" "}
                      <button type="button" className="btn-link" onClick={() => setStaffAttempt((n) => n + 1)}>
                        Try again
                      </button>
                    </span>
                  </div>
                ) : (
                  <label className="form-field">
                    <span className="form-label">Assignee</span>
                    <select className={fieldClass} value={assignee} onChange={(event) => setAssignee(event.target.value)}>
                      <option value="">Unassigned</option>
                      {staff.items.map((member) => (
                        <option key={member.id} value={member.id}>
                          {member.name}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
              </div>

              <label className="form-field">
                <span className="form-label">Description</span>
                <textarea
                  className={fieldClass}
                  rows={3}
                  placeholder="What does the constituent need help with?"
                  value={description}
                  onChange={(event) => setDescription(event.target.value)}
                />
              </label>

              {submitError ? (
                <p role="alert" className="field-error">
                  {submitError}
                </p>
              ) : null}

              <div className="dialog-footer">
                <span className="muted">Press 1–5 to pick a contact method</span>
                <button type="button" className="btn-secondary" onClick={close}>
                  Cancel
                </button>
                <button type="submit" className="btn-primary" disabled={creating}>
                  {creating ? "Creating…" : "Create case"}
                  <kbd className="shortcut-hint" aria-hidden="true">
                    {modifierSymbol()}↵
                  </kbd>
                </button>
              </div>
            </form>

            <aside aria-label="Similar past cases" className="new-case-side">
              <h3 className="side-title">Similar past cases</h3>
              {suggestions.status === "idle" ? (
                <div className="side-empty">
                  <p className="side-empty-title">Similar cases</p>
                  <p>Updates as you type the title.</p>
                </div>
              ) : suggestions.status === "loading" ? (
                <div role="status" aria-label="Finding similar cases" className="picker-placeholders">
                  <span className="placeholder-row" />
                  <span className="placeholder-row" />
                  <span className="placeholder-row" />
                </div>
              ) : suggestions.status === "failed" ? (
                <div className="side-empty">
                  <p className="side-empty-title">Couldn't load suggestions</p>
                  <button type="button" className="btn-secondary" onClick={() => setSuggestionAttempt((n) => n + 1)}>
                    Try again
                  </button>
                </div>
              ) : (
                <>
                  {suggestions.answer.suggestion ? <p className="similar-suggestion">{suggestions.answer.suggestion}</p> : null}
                  {suggestions.answer.similarCases.length === 0 ? (
                    <div className="side-empty">
                      <p className="side-empty-title">No similar cases yet</p>
                      <p>Matches will show up as more cases close.</p>
                    </div>
                  ) : (
                    <ul className="similar-list" aria-label="Similar cases">
                      {suggestions.answer.similarCases.slice(0, 3).map((item) => (
                        <li key={item.caseId} className="similar-item">
                          <span className="similar-title">{item.title}</span>
                          <span className="similar-meta">
                            <span className="chip" style={toneStyle(caseStatusTone(item.status))}>
                              {caseStatusLabel(item.status)}
                            </span>
                            <span>{similarityPercent(item.similarity)}%</span>
                          </span>
                        </li>
                      ))}
                    </ul>
                  )}
                </>
              )}
            </aside>
          </div>
        </div>
      ) : null}
    </>
  );
}
