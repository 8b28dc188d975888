// Pieces of the label dialog: the preview of the chips about to be made, and
// the colour choice (the palette and a plain swatch for no colour).

import { useId } from "react";
import { labelPalette } from "../../lib/labels";
import { LabelChip } from "./LabelChip";

/** Chips of the given full names, or a hint while there are none. */
export function LabelPreview({
  names,
  color,
  plural,
}: {
  names: string[];
  color: string | null;
  plural: boolean;
}) {
  return (
    <div className="label-preview" aria-label="Preview" role="group">
      {names.length > 0 ? (
        names.map((name) => <LabelChip key={name} size="md" label={{ name, color }} />)
      ) : (
        <span className="label-preview-empty">
          {plural ? "Your labels show up here" : "Your label shows up here"}
        </span>
      )}
    </div>
  );
}

export function ColourPicker({
  color,
  onChange,
}: {
  color: string | null;
  onChange: (color: string | null) => void;
}) {
  const id = useId();
  return (
    <div className="form-field">
      <span className="form-label" id={id}>
        Colour
      </span>
      <div className="label-swatches" role="radiogroup" aria-labelledby={id}>
        {labelPalette.map((swatch) => (
          <button
            key={swatch}
            type="button"
            role="radio"
            aria-checked={color === swatch}
            aria-label={`Colour ${swatch}`}
            className="label-swatch"
            style={{ backgroundColor: swatch }}
            onClick={() => onChange(swatch)}
          />
        ))}
        <button
          type="button"
          role="radio"
          aria-checked={color === null}
          aria-label="Plain kraft paper, no colour"
          title="No colour"
          className="label-swatch label-swatch-none"
          onClick={() => onChange(null)}
        />
      </div>
    </div>
  );
}
