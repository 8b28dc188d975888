// The labels row of a case: the case's labels as chips with remove buttons,
// then "Tag" (or "Add a tag") opening the tag picker. Every change is sent at
// once and followed by `onChanged`, after which the page shows the case's
// labels as the server now has them; a change the server refuses also says
// so in one line under the row.

import { Tag } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import {
  attachCaseLabel,
  removeCaseLabel,
  type CaseLabel,
  type LabelRecord,
} from "../../lib/labels";
import { LabelChip } from "./LabelChip";
import { TagPicker } from "./TagPicker";
import "./labels.css";

export interface CaseLabelsRowProps {
  organizationId: string;
  caseId: string;
  labels: CaseLabel[];
  /** The case's data should be loaded again. */
  onChanged: () => void;
}

export function CaseLabelsRow({ organizationId, caseId, labels, onChanged }: CaseLabelsRowProps) {
  const rowRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // A press anywhere outside the row closes the picker.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: MouseEvent) => {
      if (!rowRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPointerDown);
    return () => document.removeEventListener("mousedown", onPointerDown);
  }, [open]);

  /** Runs one change, then refreshes the case whatever the answer; false when it was refused. */
  const change = async (send: () => Promise<boolean>, refusal: string): Promise<boolean> => {
    setBusy(true);
    setError(null);
    let ok: boolean;
    try {
      ok = await send();
    } finally {
      setBusy(false);
    }
    if (!ok) setError(refusal);
    onChanged();
    return ok;
  };

  const remove = (label: CaseLabel) =>
    void change(
      () => removeCaseLabel(organizationId, caseId, label.id),
      `Couldn't remove “${label.name}” from this case. Try again.`,
    );

  const choose = (label: LabelRecord, carried: boolean) => {
    if (carried) {
      remove(label);
      return;
    }
    void change(
      () => attachCaseLabel(organizationId, caseId, { labelId: label.id }),
      `Couldn't tag this case with “${label.name}”. Try again.`,
    );
  };

  const make = (name: string) =>
    change(
      () => attachCaseLabel(organizationId, caseId, { name }),
      `Couldn't make the tag “${name}”. Try again.`,
    );

  const toggle = () => {
    setError(null);
    setOpen((value) => !value);
  };

  return (
    <div className="case-labels-row" ref={rowRef} role="group" aria-label="Labels">
      {labels.map((label) => (
        <LabelChip
          key={label.id}
          label={label}
          removeDisabled={busy}
          onRemove={() => remove(label)}
        />
      ))}
      <button
        type="button"
        className="case-labels-tag-button"
        aria-expanded={open}
        aria-haspopup="dialog"
        onClick={toggle}
      >
        <Tag size={12} aria-hidden="true" />
        <span>{labels.length > 0 ? "Tag" : "Add a tag"}</span>
      </button>
      {open ? (
        <TagPicker
          organizationId={organizationId}
          caseLabels={labels}
          busy={busy}
          onChoose={choose}
          onMake={make}
          onClose={() => setOpen(false)}
        />
      ) : null}
      {error ? (
        <p className="field-error case-labels-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
