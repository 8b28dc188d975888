// Mounted once by the workspace frame: maps the global keys to the named
// commands that the showing screen offers, and to the workspace's own moves
// (views, labels, the new case request, the case search).

import { useEffect } from "react";
import {
  requestNewCase,
  runCommand,
  setFocusCaseSearchFlag,
  setOpenNewCaseFlag,
} from "../lib/commands";
import { updateCaseBrowser } from "../lib/inboxStorage";
import { queueUrl } from "../lib/inboxViews";
import { decideGlobalKey } from "../lib/keymap";
import { useDirectionalNavigate } from "../lib/navigation";

function anyDialogOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

export function CommandHost() {
  const navigate = useDirectionalNavigate();

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const action = decideGlobalKey(event, anyDialogOpen());
      switch (action.kind) {
        case "none":
          return;
        case "command":
          if (runCommand(action.name)) event.preventDefault();
          return;
        case "select-all":
          event.preventDefault();
          runCommand("select-all");
          return;
        case "search":
          event.preventDefault();
          if (!runCommand("search")) {
            setFocusCaseSearchFlag();
            void navigate("/dashboard");
          }
          return;
        case "navigate":
          event.preventDefault();
          void navigate(action.to);
          return;
        case "open-view":
          event.preventDefault();
          updateCaseBrowser({ view: action.view });
          void navigate(queueUrl(action.view));
          return;
        case "new-case":
          event.preventDefault();
          if (!requestNewCase()) {
            setOpenNewCaseFlag();
            void navigate("/dashboard");
          }
          return;
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [navigate]);

  return null;
}
