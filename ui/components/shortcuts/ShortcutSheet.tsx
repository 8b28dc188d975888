// The shortcut sheet ("?" or the account menu's "Keyboard shortcuts"): every
// global key, grouped. It takes the focus when it opens and closes on Escape,
// on "?" again, or on a press outside it.

import { useEffect, useId, useRef, type KeyboardEvent } from "react";
import { modifierSymbol, platformShortcutLabel } from "../../lib/commands";
import { shortcutGroups } from "../../lib/palette";
import { CommandSurface } from "../palette/CommandSurface";

export function ShortcutSheet({ onClose }: { onClose: () => void }) {
  const sheetRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const modifier = modifierSymbol();

  useEffect(() => {
    sheetRef.current?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape" || event.key === "?") {
      event.preventDefault();
      onClose();
    }
  };

  return (
    <CommandSurface
      kind="sheet"
      surfaceRef={sheetRef}
      fallbackFocus={sheetRef}
      labelledBy={titleId}
      onClose={onClose}
      onKeyDown={onKeyDown}
    >
      <header className="shortcut-sheet-header">
        <h2 id={titleId}>Keyboard shortcuts</h2>
        <span className="shortcut-platform">{platformShortcutLabel()}</span>
      </header>
      {shortcutGroups.map((group) => {
        const headingId = `${titleId}-${group.title.replace(/\W+/g, "-")}`;
        return (
          <section key={group.title} className="shortcut-group" aria-labelledby={headingId}>
            <h3 id={headingId}>{group.title}</h3>
            <ul>
              {group.rows.map((row) => (
                <li key={row.label} className="shortcut-row">
                  <span>{row.label}</span>
                  <span className="shortcut-keys">
                    {row.keys.map((k) => (
                      <kbd key={k} className="keycap">
                        {k === "mod" ? modifier : k}
                      </kbd>
                    ))}
                  </span>
                </li>
              ))}
            </ul>
          </section>
        );
      })}
    </CommandSurface>
  );
}
