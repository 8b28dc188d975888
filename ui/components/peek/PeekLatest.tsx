// "Latest": the three newest notes and calls of the case, each as a
// sentence with its age.

import type { CaseThread } from "../../lib/inbox";
import { latestEntries, peekAge } from "../../lib/peek";
import { EmptyState } from "../states";

export function PeekLatest({ thread }: { thread: Pick<CaseThread, "notes" | "calls"> }) {
  const entries = latestEntries(thread);
  const now = Date.now();
  return (
    <section aria-labelledby="peek-latest-heading" className="peek-latest">
      <h3 id="peek-latest-heading" className="peek-section-heading">
        Latest
      </h3>
      {entries.length === 0 ? (
        <EmptyState
          compact
          title="No notes or logged calls yet"
          detail="Add a note or log a call. Email joins this thread later."
        />
      ) : (
        <ul className="peek-latest-list">
          {entries.map((entry) => (
            <li key={entry.id}>
              <strong>{entry.sentence}</strong> ·{" "}
              <time dateTime={entry.at}>{peekAge(entry.at, now)}</time>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
