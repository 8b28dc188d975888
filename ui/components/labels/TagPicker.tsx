// The tag picker of a case: the office's labels grouped as on the labels
// screen, grouped ones as radio items (a case carries one label per group)
// and loose ones as check boxes, a filter that can also name a new tag, and
// "Make a new tag" when that name is valid and not taken.

import { Check, Plus } from "lucide-react";
import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
} from "react";
import { usePaneState } from "../../lib/hooks";
import {
  fetchOfficeLabels,
  groupLabels,
  hasLabelNamed,
  isValidLabelName,
  labelParts,
  NEW_TAG_COLOR,
  normalizeLabelName,
  type CaseLabel,
  type LabelRecord,
} from "../../lib/labels";
import { ErrorState } from "../states";
import { LabelChip } from "./LabelChip";
import { LOOSE_GROUP_TITLE } from "./LabelGroupCard";

export interface TagPickerProps {
  organizationId: string;
  caseLabels: readonly CaseLabel[];
  /** True while a change to the case's labels is on its way; items are disabled. */
  busy: boolean;
  onChoose: (label: LabelRecord, carried: boolean) => void;
  /** Makes and attaches a label of this normalised name; resolves whether the server accepted. */
  onMake: (name: string) => Promise<boolean>;
  onClose: () => void;
}

/** The label of the case in the same group as `name`, which a new tag of that name would replace. */
function replacedByNewTag(caseLabels: readonly CaseLabel[], name: string): CaseLabel | null {
  const group = labelParts({ name }).group;
  if (group === null) return null;
  const key = group.toLocaleLowerCase();
  return caseLabels.find((label) => labelParts(label).group?.toLocaleLowerCase() === key) ?? null;
}

export function TagPicker({
  organizationId,
  caseLabels,
  busy,
  onChoose,
  onMake,
  onClose,
}: TagPickerProps) {
  const filterRef = useRef<HTMLInputElement>(null);
  const [filter, setFilter] = useState("");
  const { state, retry } = usePaneState(() => fetchOfficeLabels(organizationId), [organizationId]);

  useEffect(() => {
    filterRef.current?.focus();
  }, []);

  const officeLabels = useMemo(() => (state.status === "ready" ? state.data : []), [state]);
  const carried = useMemo(() => new Set(caseLabels.map((label) => label.id)), [caseLabels]);
  const newName = normalizeLabelName(filter);
  // "Housing / Evic" finds Housing/Eviction too: the text as typed or as a label name would be.
  const wanted = filter.toLocaleLowerCase();
  const wantedName = newName.toLocaleLowerCase();
  const groups = useMemo(
    () =>
      groupLabels(
        officeLabels.filter((label) => {
          const name = label.name.toLocaleLowerCase();
          return name.includes(wanted) || name.includes(wantedName);
        }),
      ),
    [officeLabels, wanted, wantedName],
  );

  const offerNew =
    state.status === "ready" && isValidLabelName(filter) && !hasLabelNamed(officeLabels, newName);
  const replaced = offerNew ? replacedByNewTag(caseLabels, newName) : null;

  const make = async () => {
    if (!offerNew || busy) return;
    if (await onMake(newName)) {
      setFilter("");
      retry();
    }
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };

  const onFilterKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && offerNew) {
      event.preventDefault();
      void make();
    }
  };

  let list;
  if (state.status === "loading") {
    list = (
      <div className="tag-picker-placeholders" role="status" aria-busy="true">
        <span className="sr-only">Loading labels</span>
        <span className="tag-picker-placeholder" aria-hidden="true" />
        <span className="tag-picker-placeholder" aria-hidden="true" />
      </div>
    );
  } else if (state.status === "error") {
    list = <ErrorState title="Couldn't load labels" onRetry={retry} />;
  } else if (officeLabels.length === 0 && filter.trim() === "") {
    list = (
      <div className="tag-picker-message">
        <p className="tag-picker-message-title">No tags yet</p>
        <p>Type a name above to make one.</p>
      </div>
    );
  } else {
    list = (
      <div className="tag-picker-groups">
        {groups.map((group) => {
          const pickOne = group.name !== null;
          const title = group.name ?? LOOSE_GROUP_TITLE;
          return (
            <div
              key={group.name === null ? "" : `g:${group.name.toLocaleLowerCase()}`}
              role={pickOne ? "radiogroup" : "group"}
              aria-label={title}
              className="tag-picker-group"
            >
              <div className="tag-picker-group-head" aria-hidden="true">
                <span className="tag-picker-group-name">{title}</span>
                <span className="tag-picker-group-note">
                  {pickOne ? "pick one" : "mix & match"}
                </span>
              </div>
              {group.labels.map((label) => {
                const checked = carried.has(label.id);
                return (
                  <button
                    key={label.id}
                    type="button"
                    role={pickOne ? "radio" : "checkbox"}
                    aria-checked={checked}
                    aria-label={label.name}
                    className="tag-picker-item"
                    disabled={busy}
                    onClick={() => onChoose(label, checked)}
                  >
                    <span
                      className={`tag-picker-mark ${pickOne ? "tag-picker-mark-radio" : "tag-picker-mark-check"}`}
                      aria-hidden="true"
                    >
                      {checked ? <Check size={11} strokeWidth={3} /> : null}
                    </span>
                    <LabelChip label={label} showGroup={false} />
                  </button>
                );
              })}
            </div>
          );
        })}
      </div>
    );
  }

  return (
    <div className="tag-picker" role="dialog" aria-label="Tag this case" onKeyDown={onKeyDown}>
      <input
        ref={filterRef}
        type="text"
        className="field-input"
        placeholder="Find or make a tag (group/tag)"
        aria-label="Find or create a label"
        autoComplete="off"
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
        onKeyDown={onFilterKeyDown}
      />
      {list}
      {offerNew ? (
        <button
          type="button"
          className="tag-picker-make"
          aria-label={`Make a new tag ${newName}`}
          disabled={busy}
          onClick={() => void make()}
        >
          <Plus size={14} aria-hidden="true" />
          <span>Make a new tag</span>
          <LabelChip label={{ name: newName, color: NEW_TAG_COLOR }} />
          {replaced ? (
            <span className="tag-picker-make-note">
              Takes the place of “{labelParts(replaced).tag}”: one tag per group.
            </span>
          ) : null}
        </button>
      ) : null}
    </div>
  );
}
