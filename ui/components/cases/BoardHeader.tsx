// The case board's header: title and open count (with the columns cut off
// on the right), the layout switch, the search box, the two view menus and
// the New case button.

import { useEffect, useRef, useState, type RefObject } from "react";
import { modifierSymbol } from "../../lib/commands";
import { updateCaseBrowser, type InboxViewId } from "../../lib/inbox";
import { NewCaseDialog } from "../NewCaseDialog";
import { CaseSearchBox } from "./CaseSearchBox";
import { AssigneeMenu, ContactMethodMenu, type OpenMenu } from "./BoardMenus";
import { LayoutSwitch } from "./LayoutSwitch";

export interface BoardHeaderProps {
  /** "N open" and the hidden columns show only when the board shows its columns. */
  counts: { open: number; hiddenColumns: number } | null;
  view: InboxViewId;
  searchText: string;
  onSearchText: (text: string) => void;
  searchRef: RefObject<HTMLInputElement | null>;
  organizationId: string;
  onCreated: (caseId: string) => void;
}

function countText(counts: BoardHeaderProps["counts"]): string {
  if (!counts) return "Cases";
  const { open, hiddenColumns } = counts;
  const hidden = hiddenColumns > 0 ? ` · ${hiddenColumns} more ${hiddenColumns === 1 ? "column" : "columns"} →` : "";
  return `${open} open${hidden}`;
}

export function BoardHeader({ counts, view, searchText, onSearchText, searchRef, organizationId, onCreated }: BoardHeaderProps) {
  const [openMenu, setOpenMenu] = useState<OpenMenu>(null);
  const methodMenuRef = useRef<HTMLDivElement>(null);
  const assigneeMenuRef = useRef<HTMLDivElement>(null);

  // A mouse press outside both menus closes the open one.
  useEffect(() => {
    if (!openMenu) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (methodMenuRef.current?.contains(target) || assigneeMenuRef.current?.contains(target)) return;
      setOpenMenu(null);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openMenu]);

  const chooseView = (next: InboxViewId) => {
    setOpenMenu(null);
    updateCaseBrowser({ view: next });
  };
  const toggle = (menu: "method" | "assignee") => setOpenMenu((current) => (current === menu ? null : menu));

  return (
    <header className="board-header">
      <h1 className="board-title">Case board</h1>
      <span className="board-count">{countText(counts)}</span>
      <div className="board-tools">
        <LayoutSwitch
          layout="board"
          onList={() => updateCaseBrowser({ layout: "list" })}
          onBoard={() => updateCaseBrowser({ layout: "board" })}
        />
        {/* Mod+F is the workspace key map's: it focuses this box and selects its text, also from inside it. */}
        {/* Mod+F is the workspace key map's: it focuses this box and selects its text, also from inside it. */}
        <CaseSearchBox searchRef={searchRef} value={searchText} onChange={onSearchText} placeholder="Search cases" className="board-search">
          <kbd className="search-hint" aria-hidden="true">
            {modifierSymbol()}F
          </kbd>
        </CaseSearchBox>
        <ContactMethodMenu
          view={view}
          open={openMenu === "method"}
          onToggle={() => toggle("method")}
          onChoose={chooseView}
          menuRef={methodMenuRef}
        />
        <AssigneeMenu
          view={view}
          open={openMenu === "assignee"}
          onToggle={() => toggle("assignee")}
          onChoose={chooseView}
          menuRef={assigneeMenuRef}
        />
        <NewCaseDialog organizationId={organizationId} compact shortcut onCreated={onCreated} />
      </div>
    </header>
  );
}
