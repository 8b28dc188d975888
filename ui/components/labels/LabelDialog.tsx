// The label dialog of the labels screen, in three kinds: "Make a group" (a
// group name and several label names at once), "Make a label" and "Edit
// label". It previews the chips, explains the pick-one rule of groups, offers
// the palette, and saves through the label requests; the list is reloaded by
// the screen through `onChanged`.

import { X } from "lucide-react";
import {
  useEffect,
  useId,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent as ReactKeyboardEvent,
} from "react";
import {
  combineLabelName,
  isValidLabelName,
  makeLabelGroup,
  MAX_LABEL_DESCRIPTION_LENGTH,
  normalizeLabelName,
  parseGroupNames,
  saveLabel,
  type LabelRecord,
} from "../../lib/labels";
import { fieldClass, primaryButtonClass, secondaryButtonClass } from "../../lib/styles";
import { useFocusTrap } from "../newCase/useFocusTrap";
import { ColourPicker, LabelPreview } from "./LabelDialogParts";
import "../cases/cases.css";
import "./labels.css";

export type LabelDialogRequest =
  { kind: "group" } | { kind: "label"; group: string } | { kind: "edit"; label: LabelRecord };

export interface LabelDialogProps {
  organizationId: string;
  request: LabelDialogRequest;
  /** Group names already in use, offered as suggestions. */
  groupNames: string[];
  onClose: () => void;
  /** Something may have been saved: the list should be loaded again. */
  onChanged: () => void;
}

const TITLES = { group: "Make a group", label: "Make a label", edit: "Edit label" } as const;

export const GROUP_SAVE_STOPPED = "Couldn't save every label. Check the connection and try again.";
export const LABEL_SAVE_FAILED = "Couldn't save the label. Try again.";
export const LABEL_SAVE_OFFLINE = "Couldn't save the label. Check the connection.";
export const LABEL_NAME_TAKEN = "A label with that name already exists.";

export function groupConflictMessage(group: string): string {
  return `Some records already have another “${group.trim()}” label. A record can carry only one label per group, so tidy those up first.`;
}

function initialFields(request: LabelDialogRequest) {
  if (request.kind === "edit") {
    const { label } = request;
    return {
      group: label.group ?? "",
      name: label.tag,
      description: label.description ?? "",
      color: label.color,
    };
  }
  return {
    group: request.kind === "label" ? request.group : "",
    name: "",
    description: "",
    color: null as string | null,
  };
}

export function LabelDialog({
  organizationId,
  request,
  groupNames,
  onClose,
  onChanged,
}: LabelDialogProps) {
  const titleId = useId();
  const suggestionsId = useId();
  const fieldId = useId();
  const firstFieldRef = useRef<HTMLInputElement>(null);
  const [initial] = useState(() => initialFields(request));
  const [group, setGroup] = useState(initial.group);
  const [name, setName] = useState(initial.name);
  const [namesText, setNamesText] = useState("");
  const [description, setDescription] = useState(initial.description);
  const [color, setColor] = useState<string | null>(initial.color);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const isGroup = request.kind === "group";
  const trimmedGroup = group.trim();
  const names = isGroup ? parseGroupNames(namesText) : [];
  const combined = combineLabelName(group, name);
  const nameInvalid = !isGroup && name.trim() !== "" && !isValidLabelName(combined);
  const canSave =
    !saving &&
    (isGroup
      ? trimmedGroup !== "" &&
        !trimmedGroup.includes("/") &&
        names.length > 0 &&
        names.every((n) => isValidLabelName(combineLabelName(group, n)))
      : name.trim() !== "" && isValidLabelName(combined));
  const showSlashWarning = isGroup ? group.includes("/") || namesText.includes("/") : nameInvalid;

  // Tab stays in the dialog; closing gives the focus back to what opened it
  // (the trap notes that before the first field takes the focus).
  const dialogRef = useRef<HTMLDivElement>(null);
  const noFallback = useRef<HTMLElement>(null);
  useFocusTrap(dialogRef, true, noFallback);
  useEffect(() => {
    firstFieldRef.current?.focus();
  }, []);

  const saveSingle = async () => {
    const outcome = await saveLabel(
      organizationId,
      request.kind === "edit" ? request.label.id : null,
      {
        name: normalizeLabelName(combined),
        color,
        description: description.trim() === "" ? null : description.trim(),
      },
    );
    switch (outcome) {
      case "saved":
        onChanged();
        onClose();
        return;
      case "name_taken":
        setError(LABEL_NAME_TAKEN);
        return;
      case "group_conflict":
        setError(groupConflictMessage(group));
        return;
      case "offline":
        setError(LABEL_SAVE_OFFLINE);
        return;
      default:
        setError(LABEL_SAVE_FAILED);
    }
  };

  const saveGroup = async () => {
    const result = await makeLabelGroup(organizationId, group, names, color);
    onChanged();
    if (result.stopped) setError(GROUP_SAVE_STOPPED);
    else if (result.existing.length > 0)
      setError(`Already existed, so left as they were: ${result.existing.join(", ")}.`);
    else onClose();
  };

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setError(null);
    try {
      if (isGroup) await saveGroup();
      else await saveSingle();
    } finally {
      setSaving(false);
    }
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };

  const saveText = saving
    ? "Saving…"
    : isGroup
      ? names.length > 0
        ? `Make group with ${names.length}`
        : "Make group"
      : request.kind === "label"
        ? "Make label"
        : "Save";

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="label-dialog"
        onKeyDown={onKeyDown}
      >
        <form onSubmit={onSubmit} noValidate className="label-dialog-form">
          <div className="label-dialog-head">
            <h2 id={titleId} className="dialog-title">
              {TITLES[request.kind]}
            </h2>
            <button type="button" className="icon-button" aria-label="Close" onClick={onClose}>
              <X size={16} aria-hidden="true" />
            </button>
          </div>

          <LabelPreview
            names={
              isGroup
                ? names.map((tag) => combineLabelName(trimmedGroup || "Group", tag))
                : name.trim() !== ""
                  ? [normalizeLabelName(combined)]
                  : []
            }
            color={color}
            plural={isGroup}
          />

          <div className="form-field">
            <label className="form-label" htmlFor={`${fieldId}-group`}>
              Group {isGroup ? null : <span className="form-label-note">(optional)</span>}
            </label>
            <input
              ref={firstFieldRef}
              id={`${fieldId}-group`}
              className={fieldClass}
              value={group}
              list={suggestionsId}
              autoComplete="off"
              placeholder={isGroup ? "Housing, Benefits, Type…" : "None"}
              onChange={(event) => setGroup(event.target.value)}
            />
            <datalist id={suggestionsId}>
              {groupNames.map((g) => (
                <option key={g} value={g} />
              ))}
            </datalist>
          </div>

          {isGroup ? (
            <div className="form-field">
              <label className="form-label" htmlFor={`${fieldId}-names`}>
                Labels in this group{" "}
                <span className="form-label-note">(comma or one per line)</span>
              </label>
              <textarea
                id={`${fieldId}-names`}
                className={fieldClass}
                rows={3}
                value={namesText}
                placeholder="Eviction, Repairs, Subsidy"
                onChange={(event) => setNamesText(event.target.value)}
              />
            </div>
          ) : (
            <div className="form-field">
              <label className="form-label" htmlFor={`${fieldId}-name`}>
                Name
              </label>
              <input
                id={`${fieldId}-name`}
                className={fieldClass}
                value={name}
                autoComplete="off"
                placeholder="Eviction, or just Urgent"
                aria-invalid={nameInvalid}
                onChange={(event) => setName(event.target.value)}
              />
            </div>
          )}

          <p className="label-dialog-note">
            {trimmedGroup !== ""
              ? `Labels in “${trimmedGroup}” are pick-one: a case or constituent gets at most one of them.`
              : "Without a group, a label mixes freely with any others."}
          </p>

          {isGroup ? null : (
            <div className="form-field">
              <label className="form-label" htmlFor={`${fieldId}-description`}>
                Description <span className="form-label-note">(optional)</span>
              </label>
              <textarea
                id={`${fieldId}-description`}
                className={fieldClass}
                rows={2}
                maxLength={MAX_LABEL_DESCRIPTION_LENGTH}
                value={description}
                placeholder="When should someone use this label?"
                onChange={(event) => setDescription(event.target.value)}
              />
            </div>
          )}

          <ColourPicker color={color} onChange={setColor} />

          {showSlashWarning ? (
            <p className="label-dialog-warning">
              Labels nest one level deep: a group, then a name. Leave slashes out.
            </p>
          ) : null}

          {error ? (
            <p className="field-error" role="alert">
              {error}
            </p>
          ) : null}

          <div className="dialog-footer">
            <button type="button" className={secondaryButtonClass} onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className={primaryButtonClass} disabled={!canSave}>
              {saveText}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
