// The New case button and the dialog it opens: a case for an existing
// constituent or for one entered on the spot, how they reached the office,
// title, category, priority, assignee and description, with similar past
// cases beside the form as soon as the title says enough. The form itself is
// the pure reducer of `lib/newCaseForm`; the constituent picker, the
// assignee list and the side panel are the pieces in `newCase/`.
//
// The dialog opens from its button, from the window event
// "pellam-open-new-case" (which it cancels to say it took it; the workspace
// key map sends it for Mod+N) and from the session flag of the same name at
// mount. While open it answers the key map's dialog commands, so Escape,
// Mod+Enter and 1–5 work wherever the focus is, and keeps the focus inside.

import { Plus } from "lucide-react";
import { useCallback, useEffect, useId, useReducer, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { hasModifier, modifierSymbol, OPEN_NEW_CASE_EVENT, registerCommand, takeOpenNewCaseFlag } from "../lib/commands";
import { useSignIn } from "../lib/hooks";
import { DIALOG_CLOSE, DIALOG_SUBMIT, dialogDigitCommand } from "../lib/keymap";
import { createCase, type ConstituentOption } from "../lib/newCase";
import { initialNewCaseForm, newCaseFormReducer, newCaseInput, validateNewCase } from "../lib/newCaseForm";
import { fieldClass } from "../lib/styles";
import { casePriorities, contactMethods } from "../lib/vocabulary";
import { ContactMethodPicker } from "./ContactMethodPicker";
import { AssigneeField } from "./newCase/AssigneeField";
import { ConstituentField } from "./newCase/ConstituentField";
import { DraftSimilarCases } from "./newCase/DraftSimilarCases";
import { NewConstituentFieldset } from "./newCase/NewConstituentFieldset";
import { useFocusTrap } from "./newCase/useFocusTrap";
import "./cases/cases.css";

export { CONSTITUENT_REQUIRED, CONTACT_METHOD_REQUIRED, TITLE_REQUIRED } from "../lib/newCaseForm";

const RESET_DELAY_MS = 150;

export interface NewCaseDialogProps {
  organizationId: string | null;
  onCreated: (caseId: string) => void;
  label?: string;
  compact?: boolean;
  /** Shows the Mod+N hint on the button (the key itself is the workspace key map's). */
  shortcut?: boolean;
  constituent?: ConstituentOption | null;
}

/** A plain Enter in a one-line field does not send the form: only the button and Mod+Enter do. */
function keepEnterInField(event: KeyboardEvent<HTMLFormElement>) {
  const target = event.target as HTMLElement;
  if (event.key === "Enter" && !hasModifier(event) && target.tagName === "INPUT") event.preventDefault();
}

export function NewCaseDialog({
  organizationId,
  onCreated,
  label = "New case",
  compact = false,
  shortcut = false,
  constituent: preselected = null,
}: NewCaseDialogProps) {
  const titleId = useId();
  const [open, setOpen] = useState(false);
  const [form, dispatch] = useReducer(newCaseFormReducer, preselected, initialNewCaseForm);
  const signInOnRefusal = useSignIn("on-401-or-403");

  const buttonRef = useRef<HTMLButtonElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const titleRef = useRef<HTMLInputElement>(null);
  const creatingRef = useRef(false);
  const preselectedRef = useRef(preselected);
  preselectedRef.current = preselected;
  const formRef = useRef(form);
  formRef.current = form;

  const openDialog = useCallback(() => {
    dispatch({ type: "reset", preselected: preselectedRef.current });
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

  // Reset everything a moment after closing, so the closing animation shows the old values.
  useEffect(() => {
    if (open) {
      titleRef.current?.focus();
      return;
    }
    const timer = window.setTimeout(() => dispatch({ type: "reset", preselected: preselectedRef.current }), RESET_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [open]);

  useFocusTrap(dialogRef, open, buttonRef);

  const submit = useCallback(async () => {
    const current = formRef.current;
    if (creatingRef.current || !organizationId) return;
    dispatch({ type: "submit" });
    if (Object.keys(validateNewCase(current)).length > 0) return;
    creatingRef.current = true;
    try {
      const id = await createCase(newCaseInput(current, organizationId));
      dispatch({ type: "created" });
      setOpen(false);
      onCreated(id);
    } catch (error) {
      if (!signInOnRefusal(error)) dispatch({ type: "failed", error });
    } finally {
      creatingRef.current = false;
    }
  }, [organizationId, onCreated, signInOnRefusal]);

  // The key map's dialog commands, while open: Escape closes the picker, else the dialog; Mod+Enter sends; 1–5 pick the method.
  const submitRef = useRef(submit);
  submitRef.current = submit;
  useEffect(() => {
    if (!open) return;
    const removals = [
      registerCommand(DIALOG_CLOSE, () => {
        if (formRef.current.pickerOpen) dispatch({ type: "close-picker" });
        else setOpen(false);
      }),
      registerCommand(DIALOG_SUBMIT, () => void submitRef.current()),
      ...contactMethods.map((method) =>
        registerCommand(dialogDigitCommand(method.key), () => dispatch({ type: "choose-method", method: method.value })),
      ),
    ];
    return () => removals.forEach((remove) => remove());
  }, [open]);

  const onFormSubmit = (event: FormEvent) => {
    event.preventDefault();
    void submit();
  };
  const close = () => setOpen(false);

  return (
    <>
      <button ref={buttonRef} type="button" className={compact ? "btn-primary btn-compact" : "btn-primary"} onClick={openDialog}>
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
          <div ref={dialogRef} role="dialog" aria-modal="true" aria-labelledby={titleId} className="new-case-dialog" tabIndex={-1}>
            <form className="new-case-form" onSubmit={onFormSubmit} onKeyDown={keepEnterInField} noValidate>
              <h2 id={titleId} className="dialog-title">
                New case
              </h2>

              {form.mode === "existing" ? (
                <ConstituentField
                  idBase={titleId}
                  organizationId={organizationId}
                  chosen={form.chosen}
                  search={form.constituentSearch}
                  pickerOpen={form.pickerOpen}
                  error={form.errors.constituent}
                  dispatch={dispatch}
                />
              ) : (
                <NewConstituentFieldset fields={form.fields} error={form.errors.constituent} dispatch={dispatch} />
              )}

              <div className="form-field">
                <span className="form-label">
                  How did they contact the office? <span className="required-mark">*</span>
                </span>
                <ContactMethodPicker
                  value={form.contactMethod}
                  onChange={(method) => dispatch({ type: "choose-method", method })}
                  invalid={!!form.errors.contactMethod}
                  disabled={form.creating}
                  error={form.errors.contactMethod}
                />
              </div>

              <label className="form-field">
                <span className="form-label">Title</span>
                <input
                  ref={titleRef}
                  className={fieldClass}
                  value={form.title}
                  aria-invalid={form.errors.title ? true : undefined}
                  onChange={(event) => dispatch({ type: "set-title", value: event.target.value })}
                />
              </label>
              {form.errors.title ? (
                <p role="alert" className="field-error">
                  {form.errors.title}
                </p>
              ) : null}

              <div className="form-row">
                <label className="form-field">
                  <span className="form-label">Category</span>
                  <input
                    className={fieldClass}
                    value={form.category}
                    onChange={(event) => dispatch({ type: "set", field: "category", value: event.target.value })}
                  />
                </label>
                <label className="form-field">
                  <span className="form-label">Priority</span>
                  <select
                    className={fieldClass}
                    value={form.priority}
                    onChange={(event) => dispatch({ type: "set", field: "priority", value: event.target.value })}
                  >
                    {casePriorities.map((option) => (
                      <option key={option.value} value={option.value}>
                        {option.label}
                      </option>
                    ))}
                  </select>
                </label>
                <AssigneeField
                  organizationId={organizationId}
                  value={form.assignee}
                  onChange={(value) => dispatch({ type: "set", field: "assignee", value })}
                />
              </div>

              <label className="form-field">
                <span className="form-label">Description</span>
                <textarea
                  className={fieldClass}
                  rows={3}
                  placeholder="What does the constituent need help with?"
                  value={form.description}
                  onChange={(event) => dispatch({ type: "set", field: "description", value: event.target.value })}
                />
              </label>

              {form.submitError ? (
                <p role="alert" className="field-error">
                  {form.submitError}
                </p>
              ) : null}

              <div className="dialog-footer">
                <span className="muted">Press 1–5 to pick a contact method</span>
                <button type="button" className="btn-secondary" onClick={close}>
                  Cancel
                </button>
                <button type="submit" className="btn-primary" disabled={form.creating}>
                  {form.creating ? "Creating…" : "Create case"}
                  <kbd className="shortcut-hint" aria-hidden="true">
                    {modifierSymbol()}↵
                  </kbd>
                </button>
              </div>
            </form>

            <DraftSimilarCases
              organizationId={organizationId}
              title={form.title}
              description={form.description}
              category={form.category}
            />
          </div>
        </div>
      ) : null}
    </>
  );
}
