// "/dashboard/cases/:caseId": one case in full, where most changes to a case
// are made: status, assignee, contact method, documents. Every change is
// followed by a fresh load of the case; the page keeps nothing of its own
// beyond open menus and uploads. Below the case: its audit log and similar
// past cases.

import { Paperclip } from "lucide-react";
import {
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
} from "react";
import {
  Link,
  redirect,
  useLoaderData,
  useLocation,
  useParams,
  useRevalidator,
  useRouteError,
  type LoaderFunctionArgs,
} from "react-router";
import { AssignListbox } from "../components/caseDetail/AssignListbox";
import { AuditLog } from "../components/caseDetail/AuditLog";
import { CaseActions } from "../components/caseDetail/CaseActions";
import { ContactsTab, DetailsTab } from "../components/caseDetail/CaseInfoTabs";
import { CaseHeader } from "../components/caseDetail/CaseHeader";
import { DocumentsTab } from "../components/caseDetail/DocumentsTab";
import { StatusMenu } from "../components/caseDetail/StatusMenu";
import {
  useAssigneeChange,
  useContactMethodChange,
  useStatusChange,
} from "../components/caseDetail/useCaseChanges";
import { useCaseUploads } from "../components/caseDetail/useCaseUploads";
import { CaseComposer } from "../components/composer/CaseComposer";
import { useComposer } from "../components/composer/useComposer";
import { Crumbs, PageBody, PageHeader } from "../components/page";
import { CaseLabelsRow } from "../components/labels/CaseLabelsRow";
import { SimilarCasesPanel } from "../components/SimilarCasesPanel";
import { RouteErrorState } from "../components/states";
import { CaseTimeline } from "../components/timeline/CaseTimeline";
import { getActiveOrgId } from "../lib/activeOrg";
import {
  caseDetailPath,
  fetchCaseDocument,
  readCaseDetail,
  saveDownload,
  type CaseDetail,
  type CaseDocument,
} from "../lib/caseDetail";
import { useCommand } from "../lib/commands";
import { caseUrl, selectCase } from "../lib/inbox";
import { isObject } from "../lib/inboxRecords";
import { clearSessionCaseData, LoadFailed, loadJson, markLoginRequired } from "../lib/load";
import { useDirectionalNavigate } from "../lib/navigation";
import { loadSuggestions } from "../lib/newCase";
import { caseTimelineEntries } from "../lib/timeline";
import { WorkspaceContext } from "../lib/workspace";
import "../components/caseDetail/caseDetail.css";

export const handle = { title: "Case — Pellam" };

export interface CasePageData {
  /** The case detail answer as sent, with `labels` an empty list when absent. */
  caseDetail: Record<string, unknown>;
  activeOrgId: string;
}

export async function loader({ params }: LoaderFunctionArgs): Promise<CasePageData> {
  const activeOrgId = getActiveOrgId();
  if (!activeOrgId) throw redirect("/dashboard");
  const body = await loadJson<unknown>(caseDetailPath(activeOrgId, params.caseId ?? ""));
  // An answer without a readable case cannot be shown.
  if (!isObject(body) || readCaseDetail(body) === null) throw new LoadFailed(200);
  return {
    caseDetail: { ...body, labels: Array.isArray(body.labels) ? body.labels : [] },
    activeOrgId,
  };
}

type Tab = "timeline" | "documents" | "contacts" | "details";

function CasePage() {
  const data = useLoaderData() as CasePageData;
  // The loader refused answers without a readable case.
  const detail = useMemo(() => readCaseDetail(data.caseDetail) as CaseDetail, [data.caseDetail]);
  const record = detail.case;
  const organizationId = data.activeOrgId;
  const workspace = useContext(WorkspaceContext);
  const user = workspace?.user ?? { id: "", name: "" };
  const officeName =
    workspace?.organizations.find((org) => org.id === organizationId)?.name || "Casework";
  const location = useLocation();
  const navigate = useDirectionalNavigate();
  const revalidator = useRevalidator();
  const refresh = useCallback(() => void revalidator.revalidate(), [revalidator]);

  const goToSignIn = useCallback(() => {
    clearSessionCaseData();
    markLoginRequired();
    void navigate("/login", { replace: true });
  }, [navigate]);

  const [tab, setTab] = useState<Tab>("timeline");
  const [auditRefresh, setAuditRefresh] = useState(0);

  useEffect(() => {
    selectCase(record.id);
  }, [record.id]);

  const afterChange = useCallback(() => {
    setAuditRefresh((n) => n + 1);
    refresh();
  }, [refresh]);
  const target = { organizationId, caseId: record.id, onSignedOut: goToSignIn };
  const contactMethod = useContactMethodChange({
    ...target,
    onSaved: afterChange,
    current: record.contactMethod,
    actorName: user.name,
  });
  const status = useStatusChange({ ...target, onSaved: afterChange, current: record.status });
  const assignee = useAssigneeChange({ ...target, onSaved: refresh });
  const openStatusMenu = () => {
    setTab("timeline");
    status.show();
  };

  // --- Files
  const fileInputRef = useRef<HTMLInputElement>(null);
  const { uploads, upload } = useCaseUploads({
    organizationId,
    caseId: record.id,
    onAttached: refresh,
    onBatchEnd: () => {
      if (fileInputRef.current) fileInputRef.current.value = "";
    },
  });
  const [dragging, setDragging] = useState(false);
  const [downloadingId, setDownloadingId] = useState<string | null>(null);
  const [downloadFailed, setDownloadFailed] = useState<string | null>(null);

  const attach = (files: FileList | null) => {
    const list = files ? Array.from(files) : [];
    if (list.length === 0) return;
    setTab("documents");
    void upload(list);
  };

  const carriesFiles = (event: DragEvent) =>
    Array.from(event.dataTransfer?.types ?? []).includes("Files");
  const onDragOver = (event: DragEvent<HTMLElement>) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    setDragging(true);
  };
  const onDragLeave = (event: DragEvent<HTMLElement>) => {
    const next = event.relatedTarget as Node | null;
    if (!next || !event.currentTarget.contains(next)) setDragging(false);
  };
  const onDrop = (event: DragEvent<HTMLElement>) => {
    setDragging(false);
    if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    attach(event.dataTransfer.files);
  };

  const download = async (doc: CaseDocument) => {
    setDownloadingId(doc.id);
    setDownloadFailed(null);
    try {
      const blob = await fetchCaseDocument(organizationId, doc.id);
      if (blob) saveDownload(blob, doc.filename);
      else setDownloadFailed(doc.filename);
    } finally {
      setDownloadingId(null);
    }
  };

  // --- Composer and commands
  const composer = useComposer();
  const showTimeline = useCallback(() => setTab("timeline"), []);
  const attachFromComposer = useCallback(() => fileInputRef.current?.click(), []);
  useCommand("reply", () => composer.open("reply"));
  useCommand("note", () => composer.open("note"));
  useCommand("call", () => composer.open("log_call"));
  useCommand("send", () => void composer.send());
  useCommand("status", () => (composer.isOpen ? composer.focusStatusSelect() : openStatusMenu()));
  useCommand("assign", assignee.show);
  useCommand("templates", () => void navigate("/dashboard/templates"));

  const timeline = useMemo(
    () => caseTimelineEntries(data.caseDetail, composer.pendingEntries),
    [data.caseDetail, composer.pendingEntries],
  );
  const listTarget = `/dashboard/cases${location.search}`;
  const tabs: { id: Tab; label: string; count?: number }[] = [
    { id: "timeline", label: "Timeline" },
    { id: "documents", label: "Documents", count: detail.documents.length },
    { id: "contacts", label: "Contacts", count: detail.contacts.length },
    { id: "details", label: "Details" },
  ];

  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            items={[
              <Link key="office" to="/dashboard" viewTransition>
                {officeName}
              </Link>,
              <Link key="cases" to={listTarget} viewTransition>
                Cases
              </Link>,
              <span key="case">{record.title}</span>,
            ]}
          />
        }
      />
      <PageBody>
        <Link to={listTarget} viewTransition className="back-link">
          ← Back to cases
        </Link>
        <section
          aria-label="Case"
          className={dragging ? "case-section dragging" : "case-section"}
          onDragEnter={onDragOver}
          onDragOver={onDragOver}
          onDragLeave={onDragLeave}
          onDrop={onDrop}
        >
          {dragging && (
            <div className="drop-overlay" aria-hidden="true">
              <Paperclip size={22} />
              <p className="drop-overlay-title">Drop to attach to this case</p>
              <p>{record.title}</p>
            </div>
          )}
          <CaseHeader
            record={record}
            contactMethod={contactMethod.shown}
            contactSaving={contactMethod.saving}
            contactError={contactMethod.error}
            onContactMethod={(method) => void contactMethod.change(method)}
            assignOpen={assignee.open}
            onToggleAssign={assignee.toggle}
            labels={
              <CaseLabelsRow
                organizationId={organizationId}
                caseId={record.id}
                labels={detail.labels}
                onChanged={refresh}
              />
            }
          />
          {assignee.open && assignee.staff && (
            <AssignListbox
              staff={assignee.staff}
              currentUserId={user.id}
              assigneeId={record.assignedToUserId}
              failed={assignee.failed}
              onAssign={(userId) => void assignee.assign(userId)}
              onRetry={assignee.show}
              onClose={assignee.close}
            />
          )}
          <div role="tablist" aria-label="Case sections" className="case-tabs">
            {tabs.map((item) => (
              <button
                key={item.id}
                type="button"
                role="tab"
                id={`case-tab-${item.id}`}
                aria-selected={tab === item.id}
                aria-controls={`case-panel-${item.id}`}
                className="case-tab"
                onClick={() => setTab(item.id)}
              >
                {item.label}
                {item.count ? (
                  <>
                    {" "}
                    <span className="case-tab-count">{item.count}</span>
                  </>
                ) : null}
              </button>
            ))}
          </div>
          <div
            role="tabpanel"
            id={`case-panel-${tab}`}
            aria-labelledby={`case-tab-${tab}`}
            className="case-panel"
          >
            {tab === "timeline" && (
              <>
                <CaseActions
                  draftKind={composer.kind}
                  draftHint={composer.draftHint}
                  onCompose={composer.open}
                  onAttach={() => fileInputRef.current?.click()}
                  statusMenu={
                    <StatusMenu
                      status={record.status}
                      open={status.open}
                      saving={status.saving}
                      error={status.error}
                      onToggle={status.toggle}
                      onChoose={(value) => void status.choose(value)}
                      onClose={status.close}
                    />
                  }
                />
                <CaseTimeline entries={timeline} />
              </>
            )}
            {tab === "documents" && (
              <DocumentsTab
                documents={detail.documents}
                uploads={uploads}
                downloadingId={downloadingId}
                downloadFailed={downloadFailed}
                onBrowse={() => fileInputRef.current?.click()}
                onDownload={(doc) => void download(doc)}
              />
            )}
            {tab === "contacts" && <ContactsTab contacts={detail.contacts} />}
            {tab === "details" && <DetailsTab detail={detail} onAssign={assignee.show} />}
          </div>
          <input
            ref={fileInputRef}
            type="file"
            multiple
            hidden
            aria-label="Attach files"
            onChange={(event) => attach(event.target.files)}
          />
        </section>
        <CaseComposer
          organizationId={organizationId}
          caseDetail={data.caseDetail}
          currentUserName={user.name}
          controller={composer}
          // A save may set a status too, which the audit log records.
          onSaved={afterChange}
          onShowTimeline={showTimeline}
          onAttachFile={attachFromComposer}
        />
        <AuditLog
          organizationId={organizationId}
          caseId={record.id}
          refresh={auditRefresh}
          onSignedOut={goToSignIn}
        />
        <SimilarCasesPanel
          caseId={record.id}
          load={() => loadSuggestions(organizationId, { caseId: record.id })}
          onOpen={(id) => {
            selectCase(id);
            void navigate(caseUrl(id));
          }}
        />
      </PageBody>
    </>
  );
}

/** A new case starts with fresh page state (menus, uploads, tab). */
export function Component() {
  const { caseId } = useParams();
  return <CasePage key={caseId} />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="this case" error={useRouteError()} />;
}
