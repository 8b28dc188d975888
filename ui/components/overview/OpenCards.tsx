// The three cards of open work: by age (bar rows in the age colours), by
// issue (a table with bars) and by staffer (a table with initials, counts and
// median age).

import type { PaneState } from "../../lib/hooks";
import {
  ageColor,
  barPercent,
  initials,
  isAgeEmpty,
  isAlertOlderCount,
  isIssuesEmpty,
  isStaffEmpty,
  numberText,
  type OpenByAge,
  type OpenByIssue,
  type OpenByStaffer,
} from "../../lib/overview";
import { OverviewCard } from "./OverviewCard";

interface CardProps<T> {
  state: PaneState<T>;
  onRetry: () => void;
}

function Bar({ percent, color }: { percent: number; color: string }) {
  return (
    <span className="ov-bar-track" aria-hidden="true">
      <span className="ov-bar-fill" style={{ width: `${percent}%`, background: color }} />
    </span>
  );
}

export function AgeCard({ state, onRetry }: CardProps<OpenByAge>) {
  return (
    <OverviewCard
      title="Open cases by age"
      state={state}
      onRetry={onRetry}
      isEmpty={isAgeEmpty}
      empty={{
        title: "No open cases",
        detail: "Open files will show up by how long they've been waiting.",
      }}
      figure={(age) => `${numberText(age.openTotal)} open`}
    >
      {(age) => {
        const largest = Math.max(0, ...age.buckets.map((b) => b.count));
        return (
          <ul className="ov-age-rows">
            {age.buckets.map((b, i) => (
              <li key={`${b.id}-${i}`}>
                <span className="ov-age-label">{b.label}</span>
                <span className="ov-age-count">{numberText(b.count)}</span>
                <Bar percent={barPercent(b.count, largest)} color={ageColor(b.id, i)} />
              </li>
            ))}
          </ul>
        );
      }}
    </OverviewCard>
  );
}

export function IssueCard({ state, onRetry }: CardProps<OpenByIssue>) {
  return (
    <OverviewCard
      title="Open by issue"
      state={state}
      onRetry={onRetry}
      isEmpty={isIssuesEmpty}
      empty={{ title: "No open cases", detail: "Issue totals appear when cases are open." }}
    >
      {(data) => {
        const largest = Math.max(0, ...data.issues.map((i) => i.count));
        return (
          <table className="ov-table">
            <thead>
              <tr>
                <th scope="col">Issue</th>
                <th scope="col">Open</th>
                <th scope="col">
                  <span className="sr-only">Share</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {data.issues.map((issue, i) => (
                <tr key={i}>
                  <th scope="row">{issue.label}</th>
                  <td className="ov-num">{numberText(issue.count)}</td>
                  <td className="ov-bar-cell">
                    <Bar percent={barPercent(issue.count, largest)} color="var(--overview-issue)" />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        );
      }}
    </OverviewCard>
  );
}

export function StafferCard({ state, onRetry }: CardProps<OpenByStaffer>) {
  return (
    <OverviewCard
      title="Open by staffer"
      state={state}
      onRetry={onRetry}
      isEmpty={isStaffEmpty}
      empty={{ title: "No open cases", detail: "Assignments show up here once a case is open." }}
    >
      {(data) => (
        <table className="ov-table ov-staff">
          <thead>
            <tr>
              <th scope="col">Staffer</th>
              <th scope="col">Open</th>
              <th scope="col">&gt; 30 days</th>
              <th scope="col">Median age</th>
            </tr>
          </thead>
          <tbody>
            {data.staff.map((row, i) => (
              <tr key={`${row.id}-${i}`}>
                <th scope="row">
                  <span className="ov-initials" aria-hidden="true">
                    {initials(row.name)}
                  </span>
                  {row.name}
                </th>
                <td className="ov-num">{numberText(row.open)}</td>
                <td className={isAlertOlderCount(row.olderThan30) ? "ov-num ov-alert" : "ov-num"}>
                  {row.olderThan30 === null ? "—" : numberText(row.olderThan30)}
                </td>
                <td className="ov-num">
                  {row.medianAgeDays === null ? "—" : `${numberText(row.medianAgeDays)} d`}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </OverviewCard>
  );
}
