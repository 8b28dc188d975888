// The peek's working state for one case: the footer's mode, the draft, the
// save in flight and the error line, with the sends and the assignment. The
// draft is kept per case in the window (see `writePeekDraft`), so moving the
// selection away and back finds it again; the peek is mounted once per case.

import { useCallback, useEffect, useRef, useState } from "react";
import { saveAssignee } from "../../lib/caseDetail";
import {
  inboxClient,
  type CaseThreadCall,
  type CaseThreadNote,
  type InboxScope,
} from "../../lib/inbox";
import type { StaffMember } from "../../lib/newCase";
import {
  ASSIGN_FAILED_ERROR,
  emptyPeekDraft,
  isWriteMode,
  planPeekSend,
  readPeekDraft,
  SAVE_FAILED_ERROR,
  writePeekDraft,
  type PeekDraft,
  type PeekMode,
  type PeekWriteMode,
} from "../../lib/peek";

export type SavedEntry =
  { kind: "note"; note: CaseThreadNote } | { kind: "call"; call: CaseThreadCall };

export interface PeekActionsOptions {
  scope: InboxScope;
  caseId: string;
  /** A note or call was saved: show it in the thread. */
  onSaved: (entry: SavedEntry) => void;
  /** The server took the assignment. */
  onAssigned: (assignee: StaffMember | null) => void;
}

export function usePeekActions({ scope, caseId, onSaved, onAssigned }: PeekActionsOptions) {
  const [stored] = useState(() => readPeekDraft(caseId));
  const [mode, setModeState] = useState<PeekMode>(stored?.mode ?? "none");
  const [draft, setDraft] = useState<PeekDraft>(stored?.draft ?? emptyPeekDraft);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  /** Bumped when a writing mode is chosen, so its text area takes the focus. */
  const [focusRequest, setFocusRequest] = useState(0);

  const writeMode = useRef<PeekWriteMode>(stored?.mode ?? "reply");
  const latest = useRef({ mode, draft, saving });
  latest.current = { mode, draft, saving };
  const savingRef = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Every change of the draft is kept for this case (an empty one is forgotten).
  useEffect(() => {
    writePeekDraft(caseId, { mode: writeMode.current, draft });
  }, [caseId, draft]);

  const setMode = useCallback((next: PeekMode) => {
    if (isWriteMode(next)) {
      writeMode.current = next;
      setFocusRequest((n) => n + 1);
    }
    setModeState(next);
  }, []);

  const toggleMode = useCallback((next: "status" | "assign") => {
    setModeState((current) => (current === next ? "none" : next));
  }, []);

  const updateDraft = useCallback((patch: Partial<PeekDraft>) => {
    setDraft((prev) => ({ ...prev, ...patch }));
    if ("body" in patch) setError(null);
  }, []);

  const { organizationId } = scope;
  const { id: userId, name: userName } = scope.user;
  const send = useCallback(async () => {
    const { mode: sentMode, draft: sentDraft } = latest.current;
    const plan = planPeekSend(sentMode, sentDraft, savingRef.current);
    if (plan.kind === "ignore") return;
    if (plan.kind === "refuse") {
      setError(plan.error);
      return;
    }
    const sendScope = { organizationId, user: { id: userId, name: userName } };
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      if (plan.kind === "note") {
        onSaved({ kind: "note", note: await inboxClient.addNote(sendScope, caseId, plan.text) });
      } else {
        onSaved({
          kind: "call",
          call: await inboxClient.logCall(sendScope, caseId, plan.text, plan.contactName),
        });
      }
      // The saved draft is done with, even if the selection moved on meanwhile.
      writePeekDraft(caseId, null);
      if (mounted.current) {
        setDraft((prev) => ({ ...prev, body: "", subject: "", templateName: null }));
        setModeState("none");
      }
    } catch {
      if (mounted.current) setError(SAVE_FAILED_ERROR);
    } finally {
      savingRef.current = false;
      if (mounted.current) setSaving(false);
    }
  }, [organizationId, userId, userName, caseId, onSaved]);

  const assign = useCallback(
    async (assignee: StaffMember | null) => {
      setModeState("none");
      setError(null);
      const saved = await saveAssignee(organizationId, caseId, assignee?.id ?? null);
      if (saved) onAssigned(assignee);
      else if (mounted.current) setError(ASSIGN_FAILED_ERROR);
    },
    [organizationId, caseId, onAssigned],
  );

  return {
    mode,
    setMode,
    toggleMode,
    draft,
    updateDraft,
    saving,
    error,
    send,
    assign,
    focusRequest,
  };
}

export type PeekActions = ReturnType<typeof usePeekActions>;
