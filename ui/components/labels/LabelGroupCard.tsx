// One card of the labels screen: a group of labels (or the loose ones) with a
// coloured strip, a header that folds the card, and, when open, a row per
// label with its use and, for admins, Edit and Delete.

import { ChevronDown, ChevronRight, Pencil, Plus, Trash2 } from "lucide-react";
import { labelUseText, NEUTRAL_INK, type LabelGroup, type LabelRecord } from "../../lib/labels";
import { LabelChip } from "./LabelChip";

export const LOOSE_GROUP_TITLE = "Odds & ends";

export interface LabelGroupCardProps {
  group: LabelGroup<LabelRecord>;
  open: boolean;
  onToggle: () => void;
  canManage: boolean;
  deletingId: string | null;
  onAdd: () => void;
  onEdit: (label: LabelRecord) => void;
  onDelete: (label: LabelRecord) => void;
}

export function LabelGroupCard({
  group,
  open,
  onToggle,
  canManage,
  deletingId,
  onAdd,
  onEdit,
  onDelete,
}: LabelGroupCardProps) {
  const title = group.name ?? LOOSE_GROUP_TITLE;
  const strip = group.labels.find((label) => label.color)?.color ?? NEUTRAL_INK;
  const count = group.labels.length;
  return (
    <section className="label-card" aria-label={title}>
      <div className="label-card-strip" style={{ backgroundColor: strip }} aria-hidden="true" />
      <div className="label-card-head">
        <button type="button" className="label-card-toggle" aria-expanded={open} onClick={onToggle}>
          {open ? (
            <ChevronDown size={16} aria-hidden="true" />
          ) : (
            <ChevronRight size={16} aria-hidden="true" />
          )}
          <span className="label-card-title">{title}</span>
          <span className="label-card-count">
            {count} {count === 1 ? "label" : "labels"}
          </span>
          <span className="label-card-rule">
            {group.name === null ? "mix & match" : "pick one"}
          </span>
        </button>
        {open ? (
          <button
            type="button"
            className="btn-secondary btn-compact"
            aria-label={group.name === null ? "Add a loose label" : `Add a label to ${group.name}`}
            onClick={onAdd}
          >
            <Plus size={14} aria-hidden="true" />
            <span>Add</span>
          </button>
        ) : null}
      </div>
      {open ? (
        <ul className="label-rows">
          {group.labels.map((label) => (
            <li key={label.id} className="label-row">
              <LabelChip label={label} size="md" showGroup={false} />
              <span className="label-row-description">{label.description ?? ""}</span>
              <span className="label-row-use">{labelUseText(label)}</span>
              {canManage ? (
                <span className="label-row-actions">
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={`Edit ${label.name}`}
                    title="Edit"
                    onClick={() => onEdit(label)}
                  >
                    <Pencil size={14} aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    className="icon-button icon-button-danger"
                    aria-label={`Delete ${label.name}`}
                    title="Delete"
                    disabled={deletingId === label.id}
                    onClick={() => onDelete(label)}
                  >
                    <Trash2 size={14} aria-hidden="true" />
                  </button>
                </span>
              ) : null}
            </li>
          ))}
        </ul>
      ) : (
        <div className="label-card-chips">
          {group.labels.map((label) => (
            <LabelChip key={label.id} label={label} showGroup={false} />
          ))}
        </div>
      )}
    </section>
  );
}
