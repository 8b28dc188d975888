// The office's reply templates: a searchable list beside an editor. Everyone
// may read them; office admins create, edit, duplicate and archive them and
// insert merge tokens with a small picker in the body.

import { useCallback, useContext, useEffect, useState } from "react";
import { useLoad } from "../../lib/hooks";
import { useDirectionalNavigate } from "../../lib/navigation";
import { clearSessionCaseData } from "../../lib/session";
import {
  archiveTemplate,
  createTemplate,
  duplicateName,
  isTemplateRequestError,
  listTemplates,
  updateTemplate,
  validateTemplateDraft,
  type ReplyTemplate,
} from "../../lib/templates";
import { isOfficeAdmin } from "../../lib/vocabulary";
import { WorkspaceContext } from "../../lib/workspace";
import { TemplateEditor, type EditorDraft } from "./TemplateEditor";
import { TemplateList } from "./TemplateList";
import "./templates.css";

const CHANGE_REFUSED = "Only an office admin can change templates.";
const NO_TEMPLATES: readonly ReplyTemplate[] = [];

function draftOf(template: ReplyTemplate): EditorDraft {
  return {
    id: template.id,
    name: template.name,
    category: template.category ?? "",
    subject: template.subject ?? "",
    body: template.body,
    shared: template.shared,
    authorName: template.authorName,
    useCount: template.useCount,
  };
}

const byName = (a: ReplyTemplate, b: ReplyTemplate) => a.name.localeCompare(b.name);

function errorReason(error: unknown): string {
  return isTemplateRequestError(error) ? error.reason : "failed";
}

/** A loaded list and the office and query it was loaded for. */
interface LoadedList {
  key: string;
  templates: ReplyTemplate[];
}

export function TemplatesScreen() {
  const workspace = useContext(WorkspaceContext);
  const navigate = useDirectionalNavigate();
  const organizationId = workspace?.activeOrgId ?? null;
  const office = workspace?.organizations.find((org) => org.id === organizationId);
  const admin = isOfficeAdmin(office?.role);
  const userName = workspace?.user.name ?? "";

  const [search, setSearch] = useState("");
  const [query, setQuery] = useState("");
  const [draft, setDraft] = useState<EditorDraft | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [confirmArchive, setConfirmArchive] = useState(false);

  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(search.trim()), 200);
    return () => window.clearTimeout(timer);
  }, [search]);

  const { state, retry, patch } = useLoad(
    async (): Promise<LoadedList> => {
      const key = `${organizationId}:${query}`;
      const { templates } = await listTemplates(organizationId ?? "", query);
      return { key, templates };
    },
    [organizationId, query],
    { signIn: "on-401", enabled: organizationId !== null },
  );
  const templates = state.status === "ready" ? state.data.templates : NO_TEMPLATES;

  const newDraft = useCallback(
    (): EditorDraft => ({
      id: null,
      name: "",
      category: "",
      subject: "",
      body: "",
      shared: true,
      authorName: userName,
      useCount: 0,
    }),
    [userName],
  );

  const show = useCallback((next: EditorDraft | null) => {
    setDraft(next);
    setMessage(null);
    setConfirmArchive(false);
  }, []);

  // A list for a new office or query resets the editor; a list changed by a
  // save, a duplicate or an archive keeps what the editor shows. The reset is
  // made while rendering the list, not in an effect after it: a press of "New
  // template" between the two would otherwise be undone by the reset.
  const [shownKey, setShownKey] = useState<string | null>(null);
  // "New template" pressed while a list was loading: that list keeps the new draft.
  const [keepNewDraft, setKeepNewDraft] = useState(false);
  if (state.status === "ready" && shownKey !== state.data.key) {
    setShownKey(state.data.key);
    if (keepNewDraft) {
      setKeepNewDraft(false);
    } else {
      const [first] = state.data.templates;
      show(first ? draftOf(first) : admin ? newDraft() : null);
    }
  }

  const startNew = () => {
    setKeepNewDraft(state.status !== "ready");
    show(newDraft());
  };

  const toLogin = () => {
    clearSessionCaseData();
    navigate("/login", { replace: true });
  };
  const edit = (change: Partial<EditorDraft>) => {
    setDraft((d) => (d ? { ...d, ...change } : d));
    setMessage(null);
  };
  const keep = (saved: ReplyTemplate) => {
    patch((list) => ({
      ...list,
      templates: [...list.templates.filter((t) => t.id !== saved.id), saved].sort(byName),
    }));
    setDraft(draftOf(saved));
  };

  const save = async () => {
    if (!admin || busy || !draft || organizationId === null) return;
    const problem = validateTemplateDraft(draft);
    if (problem) return setMessage(problem);
    setBusy(true);
    setMessage(null);
    try {
      keep(
        draft.id
          ? await updateTemplate(organizationId, draft.id, draft)
          : await createTemplate(organizationId, draft),
      );
    } catch (error) {
      const reason = errorReason(error);
      if (reason === "unauthorized") toLogin();
      else setMessage(reason === "forbidden" ? CHANGE_REFUSED : "Couldn't save this template.");
    } finally {
      setBusy(false);
    }
  };

  const duplicate = async () => {
    if (!admin || busy || !draft || organizationId === null) return;
    const copy = { ...draft, name: duplicateName(draft.name) };
    if (draft.id === null) return edit({ name: copy.name });
    setBusy(true);
    setMessage(null);
    try {
      keep(await createTemplate(organizationId, copy));
    } catch (error) {
      setMessage(
        errorReason(error) === "forbidden" ? CHANGE_REFUSED : "Couldn't duplicate this template.",
      );
    } finally {
      setBusy(false);
    }
  };

  const archive = async () => {
    if (!admin || busy || !draft?.id || organizationId === null) return;
    const id = draft.id;
    setBusy(true);
    try {
      await archiveTemplate(organizationId, id);
      const rest = templates.filter((t) => t.id !== id);
      patch((list) => ({ ...list, templates: list.templates.filter((t) => t.id !== id) }));
      show(rest.length > 0 ? draftOf(rest[0]) : newDraft());
    } catch (error) {
      setMessage(
        errorReason(error) === "forbidden"
          ? "Only an office admin can archive templates."
          : "Couldn't archive this template.",
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="templates-screen">
      <TemplateList
        search={search}
        onSearchChange={setSearch}
        state={state}
        templates={templates}
        selectedId={draft?.id ?? null}
        onSelect={(template) => show(draftOf(template))}
        onRetry={retry}
        onNew={admin ? startNew : undefined}
      />
      {draft === null ? (
        <section className="templates-editor">
          <h2>No reply templates yet</h2>
          <p>
            Saved replies for the office show up here. In a case, type / in Reply or Note to insert
            one.
          </p>
        </section>
      ) : (
        <TemplateEditor
          draft={draft}
          admin={admin}
          busy={busy}
          message={message}
          confirmArchive={confirmArchive}
          onEdit={edit}
          onSave={save}
          onDuplicate={duplicate}
          onAskArchive={() => setConfirmArchive(true)}
          onArchive={archive}
        />
      )}
    </div>
  );
}
