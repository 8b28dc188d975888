// The board's status change, from a drop or from the peek: the card moves at
// once, then the status is saved. Each case tracks its own latest request:
// an answer for an older request of the same case is dropped, but answers
// for different cases never cancel each other, so a failed change always
// puts its card back and says so, even when another card moved meanwhile.

import { useCallback, useRef, useState } from "react";
import { useSignIn } from "../../lib/hooks";
import { inboxClient, type CaseSummary, type InboxScope } from "../../lib/inbox";
import { normalizeCaseStatus } from "../../lib/vocabulary";

export const PENDING_NOTE =
  "Status changed on this board. The case update route isn't available yet, so it isn't saved to the file.";
export const ERROR_NOTE = "Couldn't change the status. The card is back in its column.";

export type StatusNote = { tone: "pending" | "error"; text: string } | null;

/** `showStatus` puts a status on the case wherever the board shows it. */
export function useStatusChange(
  scope: InboxScope,
  showStatus: (caseId: string, status: string) => void,
) {
  const [note, setNote] = useState<StatusNote>(null);
  const requestCounter = useRef(0);
  const latestRequestByCase = useRef(new Map<string, number>());
  const pendingShownRef = useRef(false);
  // The case clients' "unauthorized" (401 or 403) ends on sign-in, for loads and status changes alike.
  const signInOnRefusal = useSignIn("on-401-or-403");
  const { organizationId } = scope;
  const { id: userId, name: userName } = scope.user;

  const changeStatus = useCallback(
    async (item: CaseSummary, target: string) => {
      if (normalizeCaseStatus(item.status) === normalizeCaseStatus(target)) return;
      const requestNumber = ++requestCounter.current;
      latestRequestByCase.current.set(item.id, requestNumber);
      const previous = item.status;
      showStatus(item.id, target);
      const isLatest = () => latestRequestByCase.current.get(item.id) === requestNumber;
      try {
        const { saved } = await inboxClient.updateStatus(
          { organizationId, user: { id: userId, name: userName } },
          item.id,
          target,
        );
        if (!isLatest()) return;
        showStatus(item.id, target);
        if (saved) setNote(null);
        else if (!pendingShownRef.current) {
          pendingShownRef.current = true;
          setNote({ tone: "pending", text: PENDING_NOTE });
        }
      } catch (error) {
        if (!isLatest()) return;
        showStatus(item.id, previous);
        if (!signInOnRefusal(error)) setNote({ tone: "error", text: ERROR_NOTE });
      }
    },
    [organizationId, userId, userName, showStatus, signInOnRefusal],
  );

  return { note, changeStatus };
}
