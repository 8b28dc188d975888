// The changes the case page makes to its case, each with its own state: the
// contact method (shown at once, audited), the status menu and the assign
// listbox. Each saved change calls `onSaved` (the page loads the case again);
// a refused session calls `onSignedOut`.

import { useCallback, useEffect, useState } from "react";
import { useLoad, type LoadState } from "../../lib/hooks";
import { updateContactMethod } from "../../lib/audit";
import { saveAssignee, saveCaseStatus } from "../../lib/caseDetail";
import { CaseRequestError, loadStaff, type StaffMember } from "../../lib/newCase";
import { normalizeCaseStatus, type ContactMethod } from "../../lib/vocabulary";
import type { StaffState } from "./AssignListbox";

export const STATUS_FORBIDDEN = "You can't change the status of this case.";
export const STATUS_FAILED = "Couldn't update the status.";
export const CONTACT_METHOD_FAILED = "Couldn't update the contact method.";

interface ChangeTarget {
  organizationId: string;
  caseId: string;
  onSaved: () => void;
  onSignedOut: () => void;
}

/** The contact method as shown, starting from the case's and following it when it changes. */
export function useContactMethodChange(
  target: ChangeTarget & { current: ContactMethod | null; actorName: string },
) {
  const { current } = target;
  const [shown, setShown] = useState<ContactMethod | null>(current);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setShown(current), [current]);

  const change = async (method: ContactMethod) => {
    if (method === shown || saving) return;
    setSaving(true);
    setError(null);
    try {
      await updateContactMethod({
        organizationId: target.organizationId,
        caseId: target.caseId,
        method,
        previous: shown,
        actorName: target.actorName,
      });
      setShown(method);
      target.onSaved();
    } catch (failure) {
      if (failure instanceof CaseRequestError && failure.reason === "unauthorized") {
        target.onSignedOut();
      } else {
        setError(CONTACT_METHOD_FAILED);
      }
    } finally {
      setSaving(false);
    }
  };

  return { shown, saving, error, change };
}

/** The status menu: open or not, the status being saved and the error text. */
export function useStatusChange(target: ChangeTarget & { current: string }) {
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const close = useCallback(() => setOpen(false), []);

  const choose = async (status: string) => {
    if (saving !== null) return;
    if (status === normalizeCaseStatus(target.current)) {
      setOpen(false);
      return;
    }
    setSaving(status);
    setError(null);
    try {
      const outcome = await saveCaseStatus(target.organizationId, target.caseId, status);
      if (outcome === "saved") {
        setOpen(false);
        target.onSaved();
      } else {
        setError(outcome === "forbidden" ? STATUS_FORBIDDEN : STATUS_FAILED);
      }
    } catch {
      target.onSignedOut();
    } finally {
      setSaving(null);
    }
  };

  const show = () => {
    setError(null);
    setOpen(true);
  };
  const toggle = () => {
    setError(null);
    setOpen((isOpen) => !isOpen);
  };

  return { open, saving, error, choose, show, toggle, close };
}

/** The assign listbox: the staff list is loaded on the first opening and kept. */
export function useAssigneeChange(target: Omit<ChangeTarget, "onSignedOut">) {
  const [open, setOpen] = useState(false);
  // The staff list loads when the picker first opens and is kept after that;
  // a failed load is tried again on the next opening.
  const [wanted, setWanted] = useState(false);
  const [failed, setFailed] = useState(false);
  const members = useLoad(() => loadStaff(target.organizationId), [target.organizationId], {
    signIn: "never",
    enabled: wanted,
  });
  const staff = staffState(members.state);

  const show = () => {
    setOpen(true);
    setFailed(false);
    if (!wanted) setWanted(true);
    else if (members.state.status === "error") members.retry();
  };

  const assign = async (userId: string | null) => {
    setFailed(false);
    if (await saveAssignee(target.organizationId, target.caseId, userId)) {
      setOpen(false);
      target.onSaved();
    } else {
      setFailed(true);
    }
  };

  const close = useCallback(() => setOpen(false), []);
  const toggle = () => (open ? setOpen(false) : show());

  return { open, staff, failed, show, assign, close, toggle };
}

function staffState(state: LoadState<StaffMember[]>): StaffState | null {
  if (state.status === "idle") return null;
  if (state.status === "ready") return { status: "ready", members: state.data };
  if (state.status === "error") return { status: "failed" };
  return { status: "loading" };
}
