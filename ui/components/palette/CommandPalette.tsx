// The command palette (Mod+K): one field that jumps to a case, a constituent,
// a view or an action. The field keeps the focus; Arrow keys move the
// selection, Enter runs it here (with the modifier held, in a new window),
// Escape or a press outside closes it.

import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { hasModifier, modifierSymbol } from "../../lib/commands";
import {
  buildPaletteEntries,
  parsePaletteQuery,
  type PaletteEntry,
  type PaletteOperations,
  type RunMode,
} from "../../lib/palette";
import { CommandSurface } from "./CommandSurface";
import { PaletteResults, paletteItemId, PALETTE_RESULTS_ID } from "./PaletteResults";
import { usePaletteSearch } from "./usePaletteSearch";

export interface CommandPaletteProps {
  orgId: string | null;
  /** The constituent whose record is showing (decoded id), or null. */
  openConstituentId: string | null;
  operations: PaletteOperations;
  onClose: () => void;
}

export function CommandPalette({
  orgId,
  openConstituentId,
  operations,
  onClose,
}: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const parsed = parsePaletteQuery(query);
  const { state, retry } = usePaletteSearch(orgId, parsed.text);
  const dialogRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const titleId = useId();

  const results = state.status === "ready" ? state.data : null;
  const modifier = modifierSymbol();
  const entries = useMemo(
    () => buildPaletteEntries({ query, results, openConstituentId, modifier }, operations),
    [query, results, openConstituentId, modifier, operations],
  );

  useEffect(() => {
    inputRef.current?.focus();
  }, []);

  // A new query or a new set of entries starts again from the top.
  useEffect(() => setSelected(0), [query, entries.length]);

  const current: PaletteEntry | undefined = entries[selected];

  useEffect(() => {
    if (!current) return;
    const element = document.getElementById(paletteItemId(current.id));
    element?.scrollIntoView?.({ block: "nearest" });
  }, [current]);

  const runEntry = (entry: PaletteEntry, mode: RunMode) => {
    onClose();
    entry.run(mode);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
      return;
    }
    if (event.target !== inputRef.current || event.altKey) return;
    const count = entries.length;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (count === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((index) => (index + step + count) % count);
    } else if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      if (current) runEntry(current, hasModifier(event) ? "window" : "here");
    }
  };

  return (
    <CommandSurface
      kind="palette"
      surfaceRef={dialogRef}
      fallbackFocus={inputRef}
      labelledBy={titleId}
      onClose={onClose}
      onKeyDown={onKeyDown}
    >
      <h2 id={titleId} className="sr-only">
        Command palette
      </h2>
      <div className="palette-field">
        <input
          ref={inputRef}
          className="palette-input"
          type="text"
          role="combobox"
          aria-label="Search the command palette"
          aria-expanded={entries.length > 0}
          aria-controls={PALETTE_RESULTS_ID}
          aria-autocomplete="list"
          aria-activedescendant={current ? paletteItemId(current.id) : undefined}
          placeholder="Jump to a case, constituent, view, or action"
          autoComplete="off"
          spellCheck={false}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        <kbd className="keycap">Esc</kbd>
      </div>
      <PaletteResults
        entries={entries}
        selected={selected}
        state={state}
        parsed={parsed}
        onRetry={retry}
        onHover={setSelected}
        onRun={(entry) => runEntry(entry, "here")}
      />
      <footer className="palette-footer">
        <span>
          <kbd className="keycap">↑</kbd>
          <kbd className="keycap">↓</kbd> move
        </span>
        <span>
          <kbd className="keycap">↵</kbd> open
        </span>
        <span>
          <kbd className="keycap">{modifier}</kbd>
          <kbd className="keycap">↵</kbd> open in new window
        </span>
        <button type="button" className="palette-shortcuts" onClick={operations.showShortcuts}>
          <kbd className="keycap">?</kbd> all shortcuts
        </button>
      </footer>
    </CommandSurface>
  );
}
