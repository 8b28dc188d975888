// The office overview: five cards loaded independently (inbound cases by
// contact method, tracked keywords, open cases by age, by issue and by
// staffer), the range menu and grouping that reload the first two, and the
// CSV export of whatever is showing (button and Mod+E).

import { Download } from "lucide-react";
import { useCallback, useContext, useMemo, useState } from "react";
import { saveDownload } from "../../lib/caseDetail";
import { modifierSymbol, useCommand } from "../../lib/commands";
import { useLoad, type LoadState, type PaneState } from "../../lib/hooks";
import {
  CSV_FILE_NAME,
  CSV_TYPE,
  DEFAULT_BUCKET,
  DEFAULT_RANGE,
  bucketOptions,
  dashboardClient,
  dashboardCsv,
  isChannelsEmpty,
  type BucketId,
  type DashboardClient,
  type RangeId,
} from "../../lib/overview";
import { WorkspaceContext } from "../../lib/workspace";
import { Crumbs, OfficeCrumb, PageBody, PageHeader } from "../page";
import { EmptyState } from "../states";
import { ChannelChart } from "./ChannelChart";
import { KeywordCard } from "./KeywordCard";
import { AgeCard, IssueCard, StafferCard } from "./OpenCards";
import { OverviewCard } from "./OverviewCard";
import { RangeMenu } from "./RangeMenu";
import "./overview.css";

const LOADING = { status: "loading" } as const;
const pane = <T,>(state: LoadState<T>): PaneState<T> => (state.status === "idle" ? LOADING : state);
const ready = <T,>(state: LoadState<T>): T | null => (state.status === "ready" ? state.data : null);

/** A refused session on any card sends the window to sign-in. */
const SIGN_IN = { signIn: "on-401-or-403" } as const;

function GroupBy({ value, onChange }: { value: BucketId; onChange: (bucket: BucketId) => void }) {
  return (
    <div className="ov-toggle" role="group" aria-label="Group by">
      {bucketOptions.map((b) => (
        <button
          key={b.id}
          type="button"
          aria-pressed={b.id === value}
          className={b.id === value ? "ov-toggle-item current" : "ov-toggle-item"}
          onClick={() => onChange(b.id)}
        >
          {b.label}
        </button>
      ))}
    </div>
  );
}

export function OverviewScreen({
  organizationId,
  client = dashboardClient,
}: {
  organizationId: string;
  client?: DashboardClient;
}) {
  const [bucket, setBucket] = useState<BucketId>(DEFAULT_BUCKET);
  const [range, setRange] = useState<RangeId>(DEFAULT_RANGE);

  const channels = useLoad(
    () => client.loadChannels(organizationId, bucket, range),
    [client, organizationId, bucket, range],
    SIGN_IN,
  );
  const keywords = useLoad(
    () => client.loadKeywords(organizationId, range),
    [client, organizationId, range],
    SIGN_IN,
  );
  const age = useLoad(
    () => client.loadOpenByAge(organizationId),
    [client, organizationId],
    SIGN_IN,
  );
  const issues = useLoad(
    () => client.loadOpenByIssue(organizationId),
    [client, organizationId],
    SIGN_IN,
  );
  const staff = useLoad(
    () => client.loadOpenByStaffer(organizationId),
    [client, organizationId],
    SIGN_IN,
  );

  const csv = useMemo(
    () =>
      dashboardCsv({
        channels: ready(channels.state),
        keywords: ready(keywords.state),
        age: ready(age.state),
        issues: ready(issues.state),
        staff: ready(staff.state),
      }),
    [channels.state, keywords.state, age.state, issues.state, staff.state],
  );

  const exportCsv = useCallback(() => {
    if (csv === null) return;
    saveDownload(new Blob([csv], { type: CSV_TYPE }), CSV_FILE_NAME);
  }, [csv]);

  useCommand("export", exportCsv, csv !== null);

  const addKeyword = async (term: string) => {
    await client.addKeyword(organizationId, term);
    keywords.retry();
  };

  return (
    <div className="overview">
      <header className="ov-head">
        <h1 className="ov-title">Dashboard</h1>
        <div className="ov-head-actions">
          <RangeMenu value={range} onChange={setRange} />
          <button
            type="button"
            className="btn-primary"
            disabled={csv === null}
            aria-keyshortcuts="Control+E Meta+E"
            onClick={exportCsv}
          >
            <Download size={14} aria-hidden="true" />
            <span>Export CSV</span>
            <kbd className="ov-kbd" aria-hidden="true">
              {modifierSymbol()}
              <span>E</span>
            </kbd>
          </button>
        </div>
      </header>
      <div className="ov-grid-top">
        <OverviewCard
          title="Inbound cases by contact method"
          className="ov-channels"
          state={pane(channels.state)}
          onRetry={channels.retry}
          isEmpty={isChannelsEmpty}
          empty={{ title: "No inbound cases", detail: "Nothing arrived in this window." }}
          controls={<GroupBy value={bucket} onChange={setBucket} />}
        >
          {(series) => <ChannelChart series={series} />}
        </OverviewCard>
        <KeywordCard state={pane(keywords.state)} onRetry={keywords.retry} onAdd={addKeyword} />
      </div>
      <div className="ov-grid-middle">
        <AgeCard state={pane(age.state)} onRetry={age.retry} />
        <IssueCard state={pane(issues.state)} onRetry={issues.retry} />
      </div>
      <StafferCard state={pane(staff.state)} onRetry={staff.retry} />
    </div>
  );
}

/** The overview inside the workspace: the office from the frame, or a note that none is chosen. */
export function OverviewPage({ client }: { client?: DashboardClient }) {
  const workspace = useContext(WorkspaceContext);
  const organizationId = workspace?.activeOrgId ?? null;
  const office = workspace?.organizations.find((o) => o.id === organizationId);
  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            items={[<OfficeCrumb key="office" name={office?.name || "Casework"} />, "Dashboard"]}
          />
        }
      />
      <PageBody>
        {organizationId === null ? (
          <EmptyState title="No office selected" detail="Choose an office to see the dashboard." />
        ) : (
          <OverviewScreen key={organizationId} organizationId={organizationId} client={client} />
        )}
      </PageBody>
    </>
  );
}
