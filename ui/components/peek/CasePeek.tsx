// The case peek: the side pane of the case board that shows the selected
// case without leaving the board (header, similar past cases, the latest
// notes and calls) and offers the quick actions of a queue: reply, note,
// log a call, set the status, assign. It answers the case commands (R, N,
// L, S, A, "/", Mod+Enter, Enter, Escape) while it is shown. The board
// mounts one peek per selected case, so each case starts from its own draft.
//
//   <CasePeek key={caseId} scope={scope} caseId={caseId} boardCase={item} onClose={close}
//     onSelect={select} onStatusChange={changeStatus} onAssigned={patchAssignee} />

import { useCallback, useEffect, useRef } from "react";
import { useCommand } from "../../lib/commands";
import { useLoad } from "../../lib/hooks";
import { caseUrl, inboxClient, type CaseSummary, type InboxScope } from "../../lib/inbox";
import { useDirectionalNavigate } from "../../lib/navigation";
import type { StaffMember } from "../../lib/newCase";
import { isWriteMode, shownCase, withAssignee } from "../../lib/peek";
import { SimilarCasesPanel } from "../SimilarCasesPanel";
import { ErrorState, ListSkeleton } from "../states";
import { PeekFooter } from "./PeekFooter";
import { PeekHeader } from "./PeekHeader";
import { PeekLatest } from "./PeekLatest";
import { usePeekActions, type SavedEntry } from "./usePeekActions";
import "./peek.css";

export interface CasePeekProps {
  scope: InboxScope;
  caseId: string;
  /** The case as loaded for the board's view, or null when it is not among them. */
  boardCase: CaseSummary | null;
  onClose: () => void;
  /** Selects another case on the board (a similar case was opened). */
  onSelect: (caseId: string) => void;
  /** The board's status change. */
  onStatusChange: (item: CaseSummary, status: string) => void;
  /** The case was assigned: the board shows the new assignee on its card. */
  onAssigned: (caseId: string, assignee: StaffMember | null) => void;
}

export function CasePeek({
  scope,
  caseId,
  boardCase,
  onClose,
  onSelect,
  onStatusChange,
  onAssigned,
}: CasePeekProps) {
  const navigate = useDirectionalNavigate();
  const { organizationId } = scope;
  const { id: userId, name: userName } = scope.user;
  const thread = useLoad(
    () => inboxClient.loadThread({ organizationId, user: { id: userId, name: userName } }, caseId),
    [organizationId, caseId],
    { signIn: "on-401-or-403" },
  );
  const threadData = thread.state.status === "ready" ? thread.state.data : null;
  const item = shownCase(threadData?.case ?? null, boardCase);
  const constituentName = threadData?.constituent.name ?? boardCase?.constituentName ?? null;

  const { patch: patchThread } = thread;
  const onSaved = useCallback(
    (entry: SavedEntry) =>
      patchThread((data) =>
        entry.kind === "note"
          ? { ...data, notes: [...data.notes, entry.note] }
          : { ...data, calls: [...data.calls, entry.call] },
      ),
    [patchThread],
  );
  const onAssignedHere = useCallback(
    (assignee: StaffMember | null) => {
      patchThread((data) => ({ ...data, case: withAssignee([data.case], caseId, assignee)[0] }));
      onAssigned(caseId, assignee);
    },
    [patchThread, onAssigned, caseId],
  );
  const actions = usePeekActions({ scope, caseId, onSaved, onAssigned: onAssignedHere });
  const { mode, draft, updateDraft, setMode, toggleMode, focusRequest } = actions;

  // "Call with" starts on the constituent once the case is known.
  const threadName = threadData?.constituent.name ?? null;
  useEffect(() => {
    if (threadName !== null && draft.callWith === null) updateDraft({ callWith: threadName });
  }, [threadName, draft.callWith, updateDraft]);

  const textRef = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (focusRequest > 0) textRef.current?.focus();
  }, [focusRequest]);

  const open = () => void navigate(caseUrl(caseId));
  useCommand("reply", () => setMode("reply"));
  useCommand("note", () => setMode("note"));
  useCommand("call", () => setMode("call"));
  useCommand("status", () => toggleMode("status"));
  useCommand("assign", () => setMode("assign"));
  useCommand("open", open);
  useCommand("templates", () => void navigate("/dashboard/templates"));
  useCommand("send", () => void actions.send(), isWriteMode(mode));
  useCommand("dismiss", onClose);

  let body;
  if (thread.state.status === "error") {
    body = <ErrorState title="Couldn't load this case" onRetry={thread.retry} />;
  } else if (!threadData) {
    body = <ListSkeleton label="case" rows={4} />;
  } else {
    body = (
      <>
        <SimilarCasesPanel
          caseId={caseId}
          variant="inbox"
          load={() =>
            inboxClient.loadSimilar(
              { organizationId, user: { id: userId, name: userName } },
              caseId,
            )
          }
          onOpen={onSelect}
        />
        <PeekLatest thread={threadData} />
      </>
    );
  }

  return (
    <aside aria-label="Case peek" className="case-peek">
      <PeekHeader
        item={item}
        constituentName={constituentName}
        place={threadData?.constituent ?? null}
        onOpen={open}
        onClose={onClose}
      />
      <div className="peek-body">{body}</div>
      <PeekFooter
        organizationId={organizationId}
        item={item}
        context={{ constituentName, caseNumber: item?.reference ?? null, stafferName: userName }}
        actions={actions}
        textRef={textRef}
        onStatusChange={onStatusChange}
      />
    </aside>
  );
}
