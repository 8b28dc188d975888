// Numbered schema migrations. The database's user_version holds the number of
// the last one applied; each runs in its own transaction. Add new steps at the
// end, never edit one that has shipped.
#include <string>

#include "db.h"

namespace pellam {
namespace {

// The position is the version: entry 0 takes a database from 0 to 1, entry 1 from 1 to 2. A new
// database runs them all, so a step may rely on what earlier ones made. Step 2 drops three indexes
// because wider ones begin with the same columns: (org_id, status) gives way to (org_id, status,
// resolved_at), which serves the same lookups. The lost DESC on opened_at does not matter, as
// SQLite reads an index in either direction. Names such as created_by_name stand beside the user
// reference so that they outlast it when ON DELETE SET NULL clears it.
const char* const kMigrations[] = {
    // 1: the whole first schema.
    R"SQL(
CREATE TABLE organizations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE memberships (
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  PRIMARY KEY (org_id, user_id)
);
CREATE INDEX memberships_user ON memberships(user_id);
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  active_org_id TEXT REFERENCES organizations(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE password_resets (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  client TEXT,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT
);
CREATE TABLE constituents (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  first_name TEXT, last_name TEXT, preferred_name TEXT,
  email TEXT, phone TEXT,
  address_line1 TEXT, address_line2 TEXT, city TEXT, province TEXT, postal_code TEXT, country TEXT,
  language TEXT, riding TEXT, household TEXT, preferred_contact TEXT,
  consent_on_file INTEGER, consent_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX constituents_org_name ON constituents(org_id, last_name COLLATE NOCASE, first_name COLLATE NOCASE, id);
CREATE TABLE cases (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  reference TEXT NOT NULL,
  title TEXT NOT NULL,
  summary TEXT,
  status TEXT NOT NULL,
  priority TEXT NOT NULL,
  contact_method TEXT,
  category TEXT,
  constituent_id TEXT REFERENCES constituents(id) ON DELETE SET NULL,
  assigned_to_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  opened_at TEXT NOT NULL,
  created_at TEXT NOT NULL,
  due_at TEXT,
  resolved_at TEXT,
  UNIQUE (org_id, reference)
);
CREATE INDEX cases_org_opened ON cases(org_id, opened_at DESC);
CREATE INDEX cases_org_status ON cases(org_id, status);
CREATE INDEX cases_constituent ON cases(constituent_id);
CREATE INDEX cases_assignee ON cases(org_id, assigned_to_user_id);
-- Search text of each case (rowid = cases.rowid), filled by the case store.
CREATE VIRTUAL TABLE case_fts USING fts5(
  title, summary, category, reference, person,
  tokenize = 'unicode61 remove_diacritics 0'
);
CREATE TABLE notes (
  id TEXT PRIMARY KEY,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  is_private INTEGER NOT NULL DEFAULT 1,
  created_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_by_name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX notes_case ON notes(case_id, created_at);
CREATE TABLE contacts (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  title TEXT, organization_name TEXT, email TEXT, phone TEXT, website TEXT,
  address_line1 TEXT, city TEXT, province TEXT, postal_code TEXT, notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX contacts_org_name ON contacts(org_id, name COLLATE NOCASE);
CREATE TABLE case_contacts (
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  contact_id TEXT NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  role TEXT,
  created_at TEXT NOT NULL,
  PRIMARY KEY (case_id, contact_id)
);
CREATE INDEX case_contacts_contact ON case_contacts(contact_id);
CREATE TABLE interactions (
  id TEXT PRIMARY KEY,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  body TEXT NOT NULL,
  staff_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  staff_name TEXT NOT NULL,
  external_contact_id TEXT REFERENCES contacts(id) ON DELETE SET NULL,
  external_contact_name TEXT,
  occurred_at TEXT NOT NULL
);
CREATE INDEX interactions_case ON interactions(case_id, occurred_at);
CREATE TABLE status_events (
  id TEXT PRIMARY KEY,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  from_status TEXT,
  to_status TEXT NOT NULL,
  actor_name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX status_events_case ON status_events(case_id, created_at);
CREATE TABLE case_audit (
  id TEXT PRIMARY KEY,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  field TEXT NOT NULL,
  old_value TEXT,
  new_value TEXT,
  actor_name TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX case_audit_case ON case_audit(case_id, at);
CREATE TABLE documents (
  id TEXT PRIMARY KEY,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  filename TEXT NOT NULL,
  mime_type TEXT,
  size_bytes INTEGER NOT NULL,
  uploaded_by_name TEXT NOT NULL,
  uploaded_at TEXT NOT NULL
);
CREATE INDEX documents_case ON documents(case_id);
CREATE TABLE labels (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  group_name TEXT,
  tag TEXT NOT NULL,
  color TEXT,
  description TEXT,
  created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX labels_org_name ON labels(org_id, name COLLATE NOCASE);
CREATE TABLE case_labels (
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  label_id TEXT NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
  PRIMARY KEY (case_id, label_id)
);
CREATE INDEX case_labels_label ON case_labels(label_id);
CREATE TABLE constituent_labels (
  constituent_id TEXT NOT NULL REFERENCES constituents(id) ON DELETE CASCADE,
  label_id TEXT NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
  PRIMARY KEY (constituent_id, label_id)
);
CREATE INDEX constituent_labels_label ON constituent_labels(label_id);
CREATE TABLE constituent_audit (
  id TEXT PRIMARY KEY,
  constituent_id TEXT NOT NULL REFERENCES constituents(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  field TEXT NOT NULL,
  old_value TEXT,
  new_value TEXT,
  actor_name TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX constituent_audit_c ON constituent_audit(constituent_id, at);
CREATE TABLE appointments (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  constituent_id TEXT NOT NULL REFERENCES constituents(id) ON DELETE CASCADE,
  starts_at TEXT NOT NULL,
  with_name TEXT,
  summary TEXT
);
CREATE INDEX appointments_c ON appointments(constituent_id, starts_at);
CREATE TABLE templates (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  category TEXT,
  subject TEXT,
  body TEXT NOT NULL,
  shared INTEGER NOT NULL DEFAULT 1,
  use_count INTEGER NOT NULL DEFAULT 0,
  author_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  author_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT
);
CREATE INDEX templates_org ON templates(org_id, name COLLATE NOCASE);
CREATE TABLE tracked_keywords (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  term TEXT NOT NULL,
  created_at TEXT NOT NULL,
  seq INTEGER NOT NULL
);
CREATE UNIQUE INDEX tracked_keywords_term ON tracked_keywords(org_id, term COLLATE NOCASE);
)SQL",
    // 2: indexes shaped after the daily reads. Open work is a small share of an
    // office's cases, so the queues, the open counts and the open-case cards
    // read partial indexes over open cases only. They carry `status` as a
    // column too: only then can a query that names it be answered from the
    // index without touching the table.
    R"SQL(
CREATE INDEX cases_open_opened ON cases(org_id, opened_at, status) WHERE status <> 'closed';
CREATE INDEX cases_open_assignee ON cases(org_id, assigned_to_user_id, opened_at, status) WHERE status <> 'closed';
CREATE INDEX cases_open_status ON cases(org_id, status, priority) WHERE status <> 'closed';
CREATE INDEX cases_open_category ON cases(org_id, category, status) WHERE status <> 'closed';
-- Channels card: opened time and method of every case in a period.
CREATE INDEX cases_org_opened_method ON cases(org_id, opened_at, contact_method);
DROP INDEX cases_org_opened;
-- Method views and the contact-method filter, newest first.
CREATE INDEX cases_org_method ON cases(org_id, contact_method, opened_at);
-- Status tabs, and the cases resolved this month.
CREATE INDEX cases_org_status_resolved ON cases(org_id, status, resolved_at);
DROP INDEX cases_org_status;
-- A queue under a status tab ("My queue", "Closed").
CREATE INDEX cases_org_assignee_status ON cases(org_id, assigned_to_user_id, status);
DROP INDEX cases_assignee;
)SQL",
};

}  // namespace

// The number of entries is the newest version, 2 at present, so appending a step is enough to
// raise it. The cast to int keeps the comparisons in migrate() between signed numbers.
int schema_version() { return static_cast<int>(std::size(kMigrations)); }

// Brings the database up to the newest version. The overload with a target can stop earlier: a
// target of 1 on a new database gives the first schema without the indexes of step 2.
void migrate(Connection& c) { migrate(c, schema_version()); }

// Applies the steps between the database's version and target. It only goes forward: when target
// is at or below the current version the loop does not run and nothing is undone. target must not
// be above schema_version(), because it bounds the index into kMigrations.
void migrate(Connection& c, int target) {
  int current = 0;
  {
    // SQLite reports 0 for a database whose user_version was never set, so a new file starts at
    // the first step. The inner block limits q to this one read, so the query object is gone
    // before the steps begin to change tables and indexes.
    auto q = c.query("PRAGMA user_version");
    if (q.step()) current = static_cast<int>(q.i64("user_version"));
  }
  // Comes before the first change, so a database from a newer server is left as it was. The
  // comparison is with the newest known version and not with target: at version 2 with a target of
  // 1 the call passes and does nothing, while version 3 is refused.
  if (current > schema_version())
    throw DbError("database schema version " + std::to_string(current) +
                  " is newer than this server understands (" + std::to_string(schema_version()) + ")");
  // v is at once the version already reached and the index of the next step. From 0 to 2, v = 0
  // runs entry 0 and records 1, then v = 1 runs entry 1 and records 2; a database at 1 runs entry
  // 1 alone.
  for (int v = current; v < target; ++v) {
    // One transaction for each step, not one for all: if step 2 fails, step 1 stays committed and
    // the next start goes on from version 1. SQLite covers CREATE and DROP by transactions too, so
    // a step that is not committed leaves no tables or indexes behind.
    Transaction tx(c);
    c.exec(kMigrations[v]);
    c.exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
    // Reached only when both the step and its version number went through; an exception from
    // either exec skips it and ends the loop.
    tx.commit();
  }
  // A database analysed before these steps has no statistics for the new
  // indexes; without them the planner can prefer an older, slower one.
  if (current > 0 && current < target) {
    // SQLite creates sqlite_stat1 the first time ANALYZE runs, so finding the table means that
    // statistics were gathered at some point. A database without it is left without statistics.
    // One that started at version 0 does not get here, having had no rows to measure before these
    // steps.
    bool analysed = c.query("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'").step();
    // Covers the cases table and its indexes, the only ones step 2 changes. A later step that adds
    // indexes to another table needs that table analysed here as well. It runs after the loop,
    // when the last step is committed, so the figures describe the final set of indexes.
    if (analysed) c.exec("ANALYZE cases");
  }
}

}  // namespace pellam
