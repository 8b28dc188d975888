// The composer's state, held by the case page so that its toolbar, its
// commands and its timeline can reach the sheet: the kind, open or closed,
// the draft (kept while the sheet is closed), the save in flight and the
// pending timeline entries.
//
//   const composer = useComposer();
//   useCommand("reply", () => composer.open("reply"));
//   <CaseTimeline entries={buildEntries(detail, composer.pendingEntries)} />
//   <CaseComposer controller={composer} ... />

import { useCallback, useMemo, useRef, useState } from "react";
import {
  DRAFT_SAVED_HINT,
  emptyDraft,
  planSend,
  SAVE_FAILED_ERROR,
  saveComposed,
  type ComposerCase,
  type ComposerDraft,
  type ComposerKind,
  type PendingEntry,
} from "../../lib/composer";

/** What the mounted sheet tells the controller about the case it writes on. */
export interface ComposerBinding {
  organizationId: string;
  composerCase: ComposerCase;
  currentUserName: string;
  onSaved: () => void;
  onShowTimeline?: () => void;
}

export type FocusTarget = "text" | "status";

export interface ComposerController {
  kind: ComposerKind;
  isOpen: boolean;
  /** The body holds text. */
  hasDraft: boolean;
  /** "Draft saved. Pick up where you left off." while the sheet is closed over a draft; else null. */
  draftHint: string | null;
  sending: boolean;
  error: string | null;
  draft: ComposerDraft;
  pendingEntries: PendingEntry[];
  /** Opens the sheet on `kind` and focuses its text shortly after. */
  open(kind: ComposerKind): void;
  /** Closes the sheet; the draft stays. */
  close(): void;
  /** Switches the kind without touching the draft. */
  setKind(kind: ComposerKind): void;
  updateDraft(patch: Partial<ComposerDraft>): void;
  send(): Promise<void>;
  /** Focuses the "Then set status" select of the open sheet. */
  focusStatusSelect(): void;
  /** Set by the sheet: what to focus next, numbered so that repeats count. */
  focusRequest: { target: FocusTarget; delayMs: number; seq: number } | null;
  /** Called by the sheet whenever the case or its answer changes. */
  bind(binding: ComposerBinding): void;
  /** Called by the sheet when the case detail has been loaded again. */
  dropPendingEntries(): void;
  /** Called by the sheet when it shows another case: everything starts over. */
  reset(): void;
}

const FOCUS_DELAY_MS = 160;

function randomId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") {
    return crypto.randomUUID();
  }
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export function useComposer(): ComposerController {
  const [kind, setKindState] = useState<ComposerKind>("reply");
  const [isOpen, setOpen] = useState(false);
  const [draft, setDraft] = useState<ComposerDraft>(emptyDraft);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pendingEntries, setPendingEntries] = useState<PendingEntry[]>([]);
  const [focusRequest, setFocusRequest] = useState<ComposerController["focusRequest"]>(null);

  // Sends read the latest values, not those of the render that made the handler.
  const latest = useRef({ kind, draft });
  latest.current = { kind, draft };
  const sendingRef = useRef(false);
  const bindingRef = useRef<ComposerBinding | null>(null);
  // Bumped on reset, so a save that ends after the case changed leaves the new case alone.
  const generation = useRef(0);

  const requestFocus = useCallback((target: FocusTarget, delayMs: number) => {
    setFocusRequest((prev) => ({ target, delayMs, seq: (prev?.seq ?? 0) + 1 }));
  }, []);

  const open = useCallback(
    (next: ComposerKind) => {
      setKindState(next);
      setOpen(true);
      requestFocus("text", FOCUS_DELAY_MS);
    },
    [requestFocus],
  );

  const close = useCallback(() => setOpen(false), []);

  const updateDraft = useCallback((patch: Partial<ComposerDraft>) => {
    setDraft((prev) => ({ ...prev, ...patch }));
    if ("body" in patch) setError(null);
  }, []);

  const send = useCallback(async () => {
    const binding = bindingRef.current;
    if (!binding || sendingRef.current) return;
    const { kind: sentKind, draft: sentDraft } = latest.current;
    const plan = planSend(sentKind, sentDraft, {
      organizationId: binding.organizationId,
      composerCase: binding.composerCase,
      author: binding.currentUserName,
      at: new Date().toISOString(),
      uuid: randomId(),
    });
    if (plan.kind === "ignore") return;
    if (plan.kind === "refuse") {
      setError(plan.error);
      return;
    }

    const sentGeneration = generation.current;
    sendingRef.current = true;
    setSending(true);
    setError(null);
    setPendingEntries((prev) => [...prev, plan.pending]);
    setDraft(emptyDraft);
    setOpen(false);
    binding.onShowTimeline?.();

    const saved = await saveComposed(plan.request);
    if (generation.current === sentGeneration) {
      if (saved) {
        binding.onSaved();
      } else {
        // Everything that was typed comes back, the recipient and a new
        // contact's fields included, so a retry goes to the same person.
        setPendingEntries((prev) => prev.filter((entry) => entry.id !== plan.pending.id));
        setKindState(sentKind);
        setDraft(sentDraft);
        setOpen(true);
        setError(SAVE_FAILED_ERROR);
      }
    }
    sendingRef.current = false;
    setSending(false);
  }, []);

  const focusStatusSelect = useCallback(() => requestFocus("status", 0), [requestFocus]);

  const bind = useCallback((binding: ComposerBinding) => {
    bindingRef.current = binding;
  }, []);

  const dropPendingEntries = useCallback(() => {
    setPendingEntries((prev) => (prev.length === 0 ? prev : []));
  }, []);

  const reset = useCallback(() => {
    generation.current += 1;
    sendingRef.current = false;
    setKindState("reply");
    setOpen(false);
    setDraft(emptyDraft);
    setSending(false);
    setError(null);
    setPendingEntries([]);
  }, []);

  const hasDraft = draft.body.trim() !== "";
  return useMemo(
    () => ({
      kind,
      isOpen,
      hasDraft,
      draftHint: !isOpen && hasDraft ? DRAFT_SAVED_HINT : null,
      sending,
      error,
      draft,
      pendingEntries,
      open,
      close,
      setKind: setKindState,
      updateDraft,
      send,
      focusStatusSelect,
      focusRequest,
      bind,
      dropPendingEntries,
      reset,
    }),
    [
      kind,
      isOpen,
      hasDraft,
      sending,
      error,
      draft,
      pendingEntries,
      open,
      close,
      updateDraft,
      send,
      focusStatusSelect,
      focusRequest,
      bind,
      dropPendingEntries,
      reset,
    ],
  );
}
