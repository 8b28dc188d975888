// The palette's results: found people and cases, views and actions under
// their group headings, with the search's loading, failure and empty states
// and the note about which record tab a found person opens on.

import type { LoadState } from "../../lib/hooks";
import {
  paletteGroups,
  recordTabLabel,
  type PaletteEntry,
  type PaletteQuery,
  type PaletteResults as Found,
} from "../../lib/palette";
import { EmptyState, ErrorState, Skeleton } from "../states";

export const PALETTE_RESULTS_ID = "command-palette-results";

export function paletteItemId(entryId: string): string {
  return `palette-item-${entryId}`;
}

export interface PaletteResultsProps {
  entries: PaletteEntry[];
  selected: number;
  state: LoadState<Found>;
  parsed: PaletteQuery;
  onRetry: () => void;
  onHover: (index: number) => void;
  onRun: (entry: PaletteEntry) => void;
}

export function PaletteResults({
  entries,
  selected,
  state,
  parsed,
  onRetry,
  onHover,
  onRun,
}: PaletteResultsProps) {
  const loading = state.status === "loading";
  const indexed = entries.map((entry, index) => ({ entry, index }));
  return (
    // In the tab order, so a long list of results can be scrolled from the keyboard too.
    <div className="palette-results" tabIndex={0}>
      {loading && (
        <div className="palette-loading" role="status" aria-busy="true">
          <span className="sr-only">Searching</span>
          {[0, 1, 2].map((row) => (
            <div key={row} className="palette-placeholder" aria-hidden="true">
              <Skeleton width={`${70 - row * 15}%`} />
            </div>
          ))}
        </div>
      )}
      {state.status === "error" && <ErrorState title="Couldn't search" onRetry={onRetry} />}
      {!loading && entries.length === 0 && (
        <EmptyState
          compact
          title={parsed.text !== "" ? "Nothing matched" : "No destinations"}
          detail={
            parsed.text !== ""
              ? "Try a case, a constituent, a view, or an action."
              : "Views and actions show up here."
          }
        />
      )}
      {entries.length > 0 && (
        <div id={PALETTE_RESULTS_ID} role="listbox" aria-label="Results" className="palette-list">
          {paletteGroups.map((group) => {
            const members = indexed.filter(({ entry }) => entry.group === group.id);
            if (members.length === 0) return null;
            const headingId = `palette-group-${group.id}`;
            return (
              <div
                key={group.id}
                role="group"
                aria-labelledby={headingId}
                className="palette-group"
              >
                <div id={headingId} className="palette-group-heading" role="presentation">
                  {group.heading}
                </div>
                {members.map(({ entry, index }) => (
                  <div
                    key={entry.id}
                    id={paletteItemId(entry.id)}
                    role="option"
                    aria-selected={index === selected}
                    className="palette-option"
                    onMouseMove={() => {
                      if (index !== selected) onHover(index);
                    }}
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => onRun(entry)}
                  >
                    <span className="palette-option-label">
                      {entry.label}
                      {entry.hint !== null && (
                        <span className="palette-option-hint"> · {entry.hint}</span>
                      )}
                    </span>
                    {entry.keys.length > 0 && (
                      <span className="palette-option-keys" aria-hidden="true">
                        {entry.keys.map((k) => (
                          <kbd key={k} className="keycap">
                            {k}
                          </kbd>
                        ))}
                      </span>
                    )}
                  </div>
                ))}
              </div>
            );
          })}
        </div>
      )}
      {parsed.tab !== null && parsed.text !== "" && state.status === "ready" && (
        <p className="palette-note">
          Opening the {recordTabLabel(parsed.tab).toLowerCase()} tab on the constituent record.
        </p>
      )}
    </div>
  );
}
