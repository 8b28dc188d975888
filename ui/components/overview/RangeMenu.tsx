// The overview's time range: a button with the current range that opens a
// menu of the three ranges. Choosing one, a press outside or Escape closes it.

import { CalendarDays, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { rangeLabel, rangeOptions, type RangeId } from "../../lib/overview";

export function RangeMenu({
  value,
  onChange,
}: {
  value: RangeId;
  onChange: (range: RangeId) => void;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointer);
    menu.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
    return () => document.removeEventListener("pointerdown", onPointer);
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };

  return (
    <div className="ov-range" ref={root}>
      <button
        ref={button}
        type="button"
        className="btn-secondary"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <CalendarDays size={14} aria-hidden="true" />
        <span>{rangeLabel(value)}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open ? (
        <ul
          ref={menu}
          className="ov-range-menu"
          role="menu"
          aria-label="Time range"
          onKeyDown={(event) => {
            if (event.key === "Escape") {
              event.preventDefault();
              close();
            } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
              event.preventDefault();
              const items = Array.from(
                menu.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? [],
              );
              const at = items.indexOf(document.activeElement as HTMLElement);
              const step = event.key === "ArrowDown" ? 1 : -1;
              items[(at + step + items.length) % items.length]?.focus();
            }
          }}
        >
          {rangeOptions.map((r) => (
            <li key={r.id} role="none">
              <button
                type="button"
                role="menuitemradio"
                aria-checked={r.id === value}
                className={r.id === value ? "ov-range-item current" : "ov-range-item"}
                onClick={() => {
                  onChange(r.id);
                  close();
                }}
              >
                {r.label}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
