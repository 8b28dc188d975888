// "/dashboard/settings/labels": the office's labels, one card per group and
// one for the loose labels, with a filter, the label dialog (a group at once,
// one label, or an edit) and deletion. Everyone may make labels; editing and
// deleting them is for office admins.

import { Plus } from "lucide-react";
import { useContext, useMemo, useState } from "react";
import { useLoaderData, useRouteError } from "react-router";
import { LabelDialog, type LabelDialogRequest } from "../components/labels/LabelDialog";
import { LabelGroupCard } from "../components/labels/LabelGroupCard";
import { Crumbs, OfficeCrumb, PageBody, PageHeader } from "../components/page";
import { EmptyState, ErrorState, PageSkeleton, RouteErrorState } from "../components/states";
import { requireActiveOrgId } from "../lib/activeOrg";
import { useResource } from "../lib/hooks";
import {
  deleteLabel,
  deleteLabelQuestion,
  groupLabels,
  labelCountText,
  loadOfficeLabels,
  type LabelRecord,
} from "../lib/labels";
import { isOfficeAdmin } from "../lib/vocabulary";
import { WorkspaceContext } from "../lib/workspace";
import "../components/labels/labels.css";

export const handle = { title: "Labels — Pellam" };

export function loader() {
  return { organizationId: requireActiveOrgId() };
}

/** Labels whose name or description holds the trimmed text, ignoring case. */
export function filterLabels(labels: readonly LabelRecord[], text: string): LabelRecord[] {
  const wanted = text.trim().toLocaleLowerCase();
  if (wanted === "") return [...labels];
  return labels.filter(
    (label) =>
      label.name.toLocaleLowerCase().includes(wanted) ||
      (label.description ?? "").toLocaleLowerCase().includes(wanted),
  );
}

function groupKey(name: string | null): string {
  return name === null ? "" : `g:${name.toLocaleLowerCase()}`;
}

export function LabelsScreen({ organizationId }: { organizationId: string }) {
  const workspace = useContext(WorkspaceContext);
  const office = workspace?.organizations.find((org) => org.id === organizationId);
  const canManage = isOfficeAdmin(office?.role);

  const { state, retry } = useResource(() => loadOfficeLabels(organizationId), [organizationId]);
  // The last list shown stays on screen while a reload after a change runs.
  const [shown, setShown] = useState<LabelRecord[] | null>(null);
  if (state.status === "ready" && state.data !== shown) setShown(state.data);

  const [filter, setFilter] = useState("");
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());
  const [dialog, setDialog] = useState<LabelDialogRequest | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);

  const labels = useMemo(() => shown ?? [], [shown]);
  const groups = useMemo(() => groupLabels(filterLabels(labels, filter)), [labels, filter]);
  const groupNames = useMemo(
    () => groupLabels(labels).flatMap((g) => (g.name === null ? [] : [g.name])),
    [labels],
  );

  const toggle = (name: string | null) =>
    setFolded((prev) => {
      const next = new Set(prev);
      const key = groupKey(name);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  const remove = async (label: LabelRecord) => {
    if (!window.confirm(deleteLabelQuestion(label))) return;
    setDeleteError(null);
    setDeletingId(label.id);
    try {
      if (await deleteLabel(organizationId, label.id)) retry();
      else setDeleteError(`Couldn't delete “${label.name}”. Try again.`);
    } finally {
      setDeletingId(null);
    }
  };

  const countText = labelCountText(labels);

  let content;
  if (state.status === "error") {
    content = <ErrorState title="Couldn't load labels" onRetry={retry} />;
  } else if (shown === null) {
    content = <PageSkeleton label="labels" />;
  } else if (labels.length === 0) {
    content = (
      <EmptyState
        title="No labels yet"
        detail="Make one here, or type a new name when you tag a case."
      />
    );
  } else if (groups.length === 0) {
    content = <EmptyState compact title="No matching labels" detail="Try a different word." />;
  } else {
    content = (
      <div className="label-cards">
        {groups.map((group) => (
          <LabelGroupCard
            key={groupKey(group.name)}
            group={group}
            open={!folded.has(groupKey(group.name))}
            onToggle={() => toggle(group.name)}
            canManage={canManage}
            deletingId={deletingId}
            onAdd={() => setDialog({ kind: "label", group: group.name ?? "" })}
            onEdit={(label) => setDialog({ kind: "edit", label })}
            onDelete={(label) => void remove(label)}
          />
        ))}
      </div>
    );
  }

  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            items={[
              <OfficeCrumb key="office" name={office?.name || "Casework"} />,
              "Settings",
              "Labels",
            ]}
          />
        }
      />
      <PageBody>
        <div className="labels-screen">
          <header className="labels-head">
            <div>
              <h1 className="labels-title">Labels</h1>
              <p className="labels-tagline">
                Little tags to keep every case <mark className="labels-highlight">tidy</mark>
              </p>
              {countText ? <p className="labels-count">{countText}</p> : null}
            </div>
            <div className="labels-actions">
              <button
                type="button"
                className="btn-secondary"
                onClick={() => setDialog({ kind: "group" })}
              >
                <Plus size={14} aria-hidden="true" />
                <span>New group</span>
              </button>
              <button
                type="button"
                className="btn-primary"
                onClick={() => setDialog({ kind: "label", group: "" })}
              >
                <Plus size={14} aria-hidden="true" />
                <span>New label</span>
              </button>
            </div>
          </header>
          <input
            type="search"
            className="field-input labels-filter"
            placeholder="Find a label"
            aria-label="Filter labels"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
          />
          <p className="labels-rule">
            A case gets <em>one label from each group</em>, and any mix of the loose ones.
          </p>
          {deleteError ? (
            <p className="field-error" role="alert">
              {deleteError}
            </p>
          ) : null}
          {content}
        </div>
      </PageBody>
      {dialog ? (
        <LabelDialog
          organizationId={organizationId}
          request={dialog}
          groupNames={groupNames}
          onClose={() => setDialog(null)}
          onChanged={retry}
        />
      ) : null}
    </>
  );
}

export function Component() {
  const { organizationId } = useLoaderData() as { organizationId: string };
  // Another office starts a fresh screen: no labels, filter or folds of the last one.
  return <LabelsScreen key={organizationId} organizationId={organizationId} />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="labels" error={useRouteError()} />;
}
