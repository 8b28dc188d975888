// Mounted once by the workspace frame, the page's one global keydown
// listener: maps the global keys to the named commands that the showing
// screen offers, to the workspace's own moves (views, labels, the new case
// request, the case search), and, while a modal dialog is open, to that
// dialog's commands (Escape, Mod+Enter, digits) wherever the focus is. It
// also holds the command palette and the shortcut sheet (never both open).

import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { useLocation } from "react-router";
import {
  OPEN_SHORTCUTS_EVENT,
  requestNewCase,
  runCommand,
  setFocusCaseSearchFlag,
  setOpenNewCaseFlag,
} from "../lib/commands";
import { updateCaseBrowser } from "../lib/inboxStorage";
import { queueUrl } from "../lib/inboxViews";
import { decideGlobalKey, otherDialogOpen, type KeyMapState } from "../lib/keymap";
import { useDirectionalNavigate } from "../lib/navigation";
import {
  decodeSegment,
  openConstituentSegment,
  type PaletteOperations,
  type RunMode,
} from "../lib/palette";
import { WorkspaceContext } from "../lib/workspace";
import { CommandPalette } from "./palette/CommandPalette";
import { ShortcutSheet } from "./shortcuts/ShortcutSheet";

type Surface = KeyMapState["surface"];

/** Opens an application address in a new shell window that cannot reach this one. */
function openInNewWindow(address: string): void {
  window.open(address, "_blank", "noopener");
}

export function CommandHost() {
  const navigate = useDirectionalNavigate();
  const workspace = useContext(WorkspaceContext);
  const orgId = workspace?.activeOrgId ?? null;
  const { pathname } = useLocation();
  const [surface, setSurface] = useState<Surface>(null);
  const surfaceRef = useRef(surface);
  surfaceRef.current = surface;

  const newCase = useCallback(() => {
    if (!requestNewCase()) {
      setOpenNewCaseFlag();
      void navigate("/dashboard");
    }
  }, [navigate]);

  const search = useCallback(() => {
    if (!runCommand("search")) {
      setFocusCaseSearchFlag();
      void navigate("/dashboard");
    }
  }, [navigate]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const action = decideGlobalKey(event, {
        surface: surfaceRef.current,
        dialogOpen: otherDialogOpen(document),
      });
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
          search();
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
          newCase();
          return;
        case "toggle-palette":
          event.preventDefault();
          setSurface((open) => (open === "palette" ? null : "palette"));
          return;
        case "open-sheet":
          event.preventDefault();
          setSurface("sheet");
          return;
      }
    };
    const onOpenShortcuts = () => setSurface("sheet");
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener(OPEN_SHORTCUTS_EVENT, onOpenShortcuts);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener(OPEN_SHORTCUTS_EVENT, onOpenShortcuts);
    };
  }, [navigate, newCase, search]);

  const close = useCallback(() => setSurface(null), []);

  const operations = useMemo<PaletteOperations>(
    () => ({
      go(address: string, mode: RunMode) {
        if (mode === "window") openInNewWindow(address);
        else void navigate(address);
      },
      setView(view) {
        updateCaseBrowser({ view });
      },
      runCommand(name) {
        setSurface(null);
        if (name === "templates") void navigate("/dashboard/templates");
        else if (name === "search") search();
        else runCommand(name);
      },
      openNewCase() {
        setSurface(null);
        newCase();
      },
      showShortcuts() {
        setSurface("sheet");
      },
    }),
    [navigate, newCase, search],
  );

  const constituentSegment = openConstituentSegment(pathname);

  if (surface === "palette") {
    return (
      <CommandPalette
        orgId={orgId}
        openConstituentId={constituentSegment === null ? null : decodeSegment(constituentSegment)}
        operations={operations}
        onClose={close}
      />
    );
  }
  if (surface === "sheet") return <ShortcutSheet onClose={close} />;
  return null;
}
