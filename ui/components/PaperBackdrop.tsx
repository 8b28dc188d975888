// Faint hand-drawn doodles behind the screens (two pencils, a star, a strip of
// tape, a paper clip and a few squiggles) whose strokes draw themselves in once.

export function PaperBackdrop({ full = false }: { full?: boolean }) {
  return (
    <div className={full ? "paper-backdrop full" : "paper-backdrop"} aria-hidden="true">
      <svg viewBox="0 0 800 600" preserveAspectRatio="xMaxYMax meet" focusable="false">
        <g className="doodle">
          <path
            pathLength={1}
            d="M560 470 L700 400 L712 420 L572 490 Z M560 470 L548 500 L572 490"
          />
          <path
            pathLength={1}
            d="M610 540 L750 520 L752 542 L612 562 Z M610 540 L586 553 L612 562"
          />
          <path
            pathLength={1}
            d="M690 250 l12 26 28 3 -21 19 6 28 -25 -14 -25 14 6 -28 -21 -19 28 -3 Z"
          />
          <path pathLength={1} d="M470 520 l90 -18 6 28 -90 18 Z" className="tape" />
          <path pathLength={1} d="M740 140 v70 a14 14 0 0 1 -28 0 v-60 a9 9 0 0 1 18 0 v55" />
          <path pathLength={1} d="M420 420 q20 -20 40 0 t40 0 t40 0" />
          <path pathLength={1} d="M620 320 q15 -15 30 0 t30 0" />
          <path pathLength={1} d="M500 580 c20 -30 40 10 60 -20 s40 10 60 -10" />
        </g>
      </svg>
    </div>
  );
}
