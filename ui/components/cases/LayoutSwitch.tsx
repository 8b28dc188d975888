// The two-button switch between the case list and the case board.

import { Columns3, LayoutList } from "lucide-react";

export interface LayoutSwitchProps {
  layout: "list" | "board";
  onList: () => void;
  onBoard: () => void;
}

export function LayoutSwitch({ layout, onList, onBoard }: LayoutSwitchProps) {
  return (
    <div role="group" aria-label="Case layout" className="layout-switch">
      <button type="button" aria-pressed={layout === "list"} onClick={onList}>
        <LayoutList size={14} aria-hidden="true" />
        List
      </button>
      <button type="button" aria-pressed={layout === "board"} onClick={onBoard}>
        <Columns3 size={14} aria-hidden="true" />
        Board
      </button>
    </div>
  );
}
