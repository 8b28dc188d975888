// The chip that draws a label: a dot in the label's ink, the group part dimmed
// and the tag, on a background mixed from the label's colour. The full name
// is the tooltip; with `onRemove` it ends in a small remove button.

import { X } from "lucide-react";
import { labelChipColors, labelParts, type CaseLabel } from "../../lib/labels";
import "./labels.css";

export interface LabelChipProps {
  label: Pick<CaseLabel, "name" | "color" | "group" | "tag">;
  onRemove?: () => void;
  /** Disables the remove button (while a change is on its way). */
  removeDisabled?: boolean;
  size?: "sm" | "md";
  /** False leaves the group part out (where the group is already said around the chip). */
  showGroup?: boolean;
}

export function LabelChip({
  label,
  onRemove,
  removeDisabled = false,
  size = "sm",
  showGroup = true,
}: LabelChipProps) {
  const { group, tag } = labelParts(label);
  const colors = labelChipColors(label.color);
  return (
    <span
      className={`label-chip label-chip-${size}`}
      title={label.name}
      data-label-chip={label.name}
      style={{
        backgroundColor: colors.background,
        color: colors.text,
        borderColor: colors.outline,
      }}
    >
      <span className="label-chip-dot" style={{ backgroundColor: colors.ink }} aria-hidden="true" />
      {showGroup && group ? (
        <>
          <span className="label-chip-group">{group}</span>
          <span className="label-chip-separator" aria-hidden="true">
            {" · "}
          </span>
        </>
      ) : null}
      <span className="label-chip-tag">{tag}</span>
      {onRemove ? (
        <button
          type="button"
          className="label-chip-remove"
          aria-label={`Remove label ${label.name}`}
          disabled={removeDisabled}
          onClick={onRemove}
        >
          <X size={size === "md" ? 12 : 10} aria-hidden="true" />
        </button>
      ) : null}
    </span>
  );
}
