/*
 * Builds and runs the SQL for cases and the records tied to them, and turns rows into JSON. A
 * single table of members, kCaseMembers, drives both ways a case is written: streamed text for
 * long lists and JSON objects for search and single cases, so the two keep the same shape. Filters
 * are assembled from fixed SQL fragments, while values from outside go into a parallel argument
 * list that is bound in order. Several reads and writes take only a case id, so the office check
 * must already have been made through a function that takes the office. A new case must be
 * inserted before it is indexed, because the search row copies its rowid and text from the case
 * row.
 */
#include "store/case_store.h"

#include "json_writer.h"
#include "text.h"

namespace pellam::case_store {

namespace {

// The aliases matter: CaseColumns finds columns by these names, and both c.id and c.constituent_id
// would otherwise sit beside columns of joined tables. The prefixes u and p exist only when
// CASE_FROM follows.
#define CASE_COLS                                                                                               \
  "c.id AS id, c.reference AS reference, c.title AS title, c.summary AS summary, c.status AS status, "           \
  "c.priority AS priority, c.contact_method AS contact_method, c.category AS category, c.opened_at AS opened_at, " \
  "c.created_at AS created_at, c.assigned_to_user_id AS assigned_to_user_id, u.name AS assigned_to_name, "      \
  "c.constituent_id AS constituent_id, p.preferred_name AS preferred_name, p.first_name AS first_name, "         \
  "p.last_name AS last_name, p.city AS city, p.province AS province, c.due_at AS due_at, "                       \
  "c.resolved_at AS resolved_at, p.email AS email, p.phone AS phone, p.address_line1 AS address_line1, "         \
  "p.address_line2 AS address_line2, p.postal_code AS postal_code "
// Left joins keep a case that has no assignee or no constituent in the result; the joined columns
// are then NULL. An inner join would drop such cases from lists and search.
#define CASE_FROM \
  " FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id LEFT JOIN constituents p ON p.id = c.constituent_id "

// The members of a case object and the CASE_COLS column each is read from.
// `always_text` members are strings even when the column is NULL.
struct CaseMember {
  // The key in the JSON sent out, as opposed to the SQL alias in `column`.
  const char* name;
  const char* column;
  bool always_text;
};
// One column may feed two members: summary also fills description, and city also fills
// constituentCity. The order here is the order in which write_case emits keys. A new entry needs a
// matching alias in CASE_COLS.
constexpr CaseMember kCaseMembers[] = {
    {"id", "id", true},
    {"reference", "reference", true},
    {"title", "title", true},
    {"summary", "summary", false},
    {"description", "summary", false},
    {"status", "status", true},
    {"priority", "priority", true},
    {"contactMethod", "contact_method", false},
    {"category", "category", false},
    {"openedAt", "opened_at", true},
    {"createdAt", "created_at", true},
    {"assignedToUserId", "assigned_to_user_id", false},
    {"assignedToName", "assigned_to_name", false},
    {"constituentId", "constituent_id", false},
    {"constituentPreferredName", "preferred_name", false},
    {"constituentFirstName", "first_name", false},
    {"constituentLastName", "last_name", false},
    {"city", "city", false},
    {"province", "province", false},
    {"constituentCity", "city", false},
    {"constituentProvince", "province", false},
    {"dueAt", "due_at", false},
    {"resolvedAt", "resolved_at", false},
    {"constituentEmail", "email", false},
    {"constituentPhone", "phone", false},
    {"constituentAddressLine1", "address_line1", false},
    {"constituentAddressLine2", "address_line2", false},
    {"constituentPostalCode", "postal_code", false},
};
// Sizes the index array in CaseColumns as well as the loops, so adding a table row needs no other
// count changed.
constexpr size_t kCaseMemberCount = std::size(kCaseMembers);

// The column index of every case member in one statement, looked up once.
struct CaseColumns {
  // Turns names into column numbers before the rows are read, so a list of thousands of rows
  // doesn't repeat 28 name lookups for each one. The query must select CASE_COLS.
  explicit CaseColumns(const Query& q) {
    for (size_t i = 0; i < kCaseMemberCount; ++i) index[i] = q.column(kCaseMembers[i].column);
  }
  // index[i] belongs to kCaseMembers[i], and holds only for a statement with the same column
  // layout as the one it was built from.
  int index[kCaseMemberCount];
};

// Builds one case as a JSON value, for results that are small or that get more members added. It
// must treat members as write_case does, or a case would look different in a list and on its own.
json case_from_row(const Query& q, const CaseColumns& cols) {
  json out = json::object();
  for (size_t i = 0; i < kCaseMemberCount; ++i) {
    auto& m = kCaseMembers[i];
    out[m.name] = m.always_text ? json(q.text(cols.index[i])) : q.json_text(cols.index[i]);
  }
  return out;
}

// Writes the current row straight into the output text without building a JSON value first, which
// keeps long lists cheap. Keys and null handling follow the same table as case_from_row.
void write_case(JsonWriter& w, const Query& q, const CaseColumns& cols) {
  w.begin_object();
  for (size_t i = 0; i < kCaseMemberCount; ++i) {
    auto& m = kCaseMembers[i];
    w.key(m.name);
    if (m.always_text) w.string(q.view(cols.index[i]));
    else q.write_json(w, cols.index[i]);
  }
  w.end_object();
}

// Shared by add_audit and audit, so an entry returned right after writing has the same shape as
// one read later. The single time goes out under both "at" and "createdAt".
json audit_entry(const std::string& id, const std::string& field, const json& old_value, const json& new_value,
                 const std::string& actor, const std::string& at) {
  return {{"id", id},           {"field", field}, {"oldValue", old_value}, {"newValue", new_value},
          {"actorName", actor}, {"at", at},       {"createdAt", at}};
}

// Queue rules shared by lists, search and counts. A case is in my queue when
// it is assigned to me or to someone of my name (trimmed, ignoring case), as
// the client matches queues by name too; the assignee's name always mirrors
// the assignee, so a case without one is unassigned. Both are written as
// conditions on the assignee column alone, so the open-case index answers them.
#define MINE_SQL(ID, NAME)                                                                        \
  "c.assigned_to_user_id IN (SELECT id FROM users WHERE id = " ID " OR (trim(" NAME ") <> '' AND " \
  "lower(trim(name)) = lower(trim(" NAME "))))"
// Plain question marks each take their own argument, so the name is bound twice. For a user named
// "Ann Lee", a case assigned to another account named " ann lee " matches too; a blank name
// matches by id alone.
const char* kMineSql = MINE_SQL("?", "?");  // binds: user id, name, name
const char* kUnassignedSql = "c.assigned_to_user_id IS NULL";

// Runs a statement built from fixed fragments with its text arguments bound in order.
Query bound(Connection& c, const std::string& sql, const std::vector<std::string>& args) {
  // SQL parameters count from 1 while the vector counts from 0, hence i + 1. Arguments must have
  // been pushed in the order their question marks appear in the text.
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  return q;
}

}  // namespace

// Open, waiting and urgent are counted over cases that aren't closed, and they overlap: an urgent
// case waiting on a client adds one to all three. Resolved comes from its own subquery over closed
// cases.
json summary(Connection& c, const std::string& org) {
  auto now = now_seconds();
  // Keeps the year and month of the current time and replaces the rest: "2024-05-17T09:30:00Z"
  // gives "2024-05-" and then "2024-05-01T00:00:00Z". Times in this form sort as text in time
  // order, so the query can compare them with >=.
  auto month_start = iso_time(now).substr(0, 8) + "01T00:00:00Z";
  // A comparison yields 1 or 0 in SQLite, so sum() counts the rows where it holds. Over no rows
  // sum() is NULL, which coalesce turns into 0. The numbered parameters let the office be bound
  // once and used twice.
  auto q = c.query(
      "SELECT count(*) AS open, "
      "coalesce(sum(status IN ('waiting_on_client', 'waiting_on_department')), 0) AS waiting, "
      "coalesce(sum(priority = 'urgent'), 0) AS urgent, "
      "(SELECT count(*) FROM cases WHERE org_id = ?1 AND status = 'closed' AND resolved_at >= ?2) AS resolved "
      "FROM cases WHERE org_id = ?1 AND status <> 'closed'",
      org, month_start);
  // An aggregate without GROUP BY gives one row even for an office with no cases, so the zeros
  // come through without a separate empty case.
  q.step();
  return {{"openCaseCount", q.i64("open")},
          {"waitingCaseCount", q.i64("waiting")},
          {"urgentCaseCount", q.i64("urgent")},
          {"resolvedThisMonthCount", q.i64("resolved")}};
}

// The first three views leave closed cases out, while the five contact method views count cases of
// any status. The numbers therefore don't add up to a total: one open unassigned e-mail case
// counts under unassigned, all_open and email.
json view_counts(Connection& c, const std::string& org, const User& me) {
  // Uses numbered parameters with MINE_SQL, so the name is passed once here though the condition
  // reads it twice: ?1 is the user id, ?2 the name and ?3 the office.
  auto q = c.query(
      "SELECT (SELECT count(*) FROM cases c WHERE c.org_id = ?3 AND c.status <> 'closed' AND " MINE_SQL("?1", "?2") ") AS my_queue, "
      "(SELECT count(*) FROM cases c WHERE c.org_id = ?3 AND c.status <> 'closed' AND c.assigned_to_user_id IS NULL) AS unassigned, "
      "(SELECT count(*) FROM cases c WHERE c.org_id = ?3 AND c.status <> 'closed') AS all_open, "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'email') AS email, "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'phone') AS phone, "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'walk_in') AS walk_in, "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'mail') AS mail, "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'other') AS other",
      me.id, me.name, org);
  q.step();
  json counts = json::object();
  // The view names serve both as SQL aliases above and as JSON keys, so renaming one means
  // changing both places.
  for (auto view : {"my_queue", "unassigned", "all_open", "email", "phone", "walk_in", "mail", "other"})
    counts[view] = q.i64(view);
  return {{"counts", counts}};
}

// The SQL text and its arguments grow side by side. Wherever a fragment brings a question mark,
// its value has to be pushed in the same step, or later values would bind to the wrong condition.
std::vector<std::string> list(Connection& c, const std::string& org, const User& me, const ListFilter& f) {
  JsonWriter out;
  out.begin_array();
  std::string sql = "SELECT " CASE_COLS CASE_FROM " WHERE c.org_id = ?";
  std::vector<std::string> args{org};
  if (f.status) {
    sql += " AND c.status = ?";
    args.push_back(*f.status);
  }
  if (f.queue == "mine" || f.queue == "unassigned") {
    // A queue hides closed cases only when no status was asked for. With status "closed" and queue
    // "mine" the list holds the user's closed cases.
    if (!f.status) sql += " AND c.status <> 'closed'";
    if (f.queue == "mine") {
      sql += std::string(" AND ") + kMineSql;
      // Three values for the three question marks in kMineSql, in its order: id, name, name.
      args.insert(args.end(), {me.id, me.name, me.name});
    } else {
      sql += std::string(" AND ") + kUnassignedSql;
    }
  } else if (f.queue == "open") {
    // This applies whether or not a status was given. A queue value other than the three handled
    // here adds no condition at all.
    sql += " AND c.status <> 'closed'";
  }
  if (f.contact_method) {
    sql += " AND c.contact_method = ?";
    args.push_back(*f.contact_method);
  }
  if (!f.words.empty()) {
    // The search index shares rowids with the cases table, as index_case sets them, so matching
    // rowids lead directly to cases. The office condition above still limits what comes back.
    sql += " AND c.rowid IN (SELECT rowid FROM case_fts WHERE case_fts MATCH ?)";
    args.push_back(fts_all_words(f.words));
  }
  // A queue is a few of the office's cases: find them by assignee and sort
  // them, rather than walk every open case in date order ('+' keeps the
  // planner from taking the date index for the order alone).
  bool by_assignee = f.queue == "mine" || f.queue == "unassigned";
  // The id breaks ties between cases opened at the same moment, so repeated calls give the same
  // order.
  sql += by_assignee ? " ORDER BY +c.opened_at DESC, c.id" : " ORDER BY c.opened_at DESC, c.id";
  auto q = bound(c, sql, args);
  // Looked up once the statement is prepared and reused for all its rows.
  CaseColumns cols(q);
  while (q.step()) write_case(out, q, cols);
  out.end_array();
  // The writer is given up here: its pieces are moved out rather than joined into one large
  // string, and it must not be used afterwards.
  return std::move(out).take_pieces();
}

// Differs from list in returning JSON values, in stopping at 200 and in always requiring a word
// match, so the caller must supply at least one word.
std::vector<json> search(Connection& c, const std::string& org, const SearchFilter& f) {
  std::string sql = "SELECT " CASE_COLS CASE_FROM
                    " WHERE c.org_id = ? AND c.rowid IN (SELECT rowid FROM case_fts WHERE case_fts MATCH ?)";
  // The office and the match text fill the two question marks already in the SQL; later conditions
  // append after them.
  std::vector<std::string> args{org, fts_all_words(f.words)};
  switch (f.view) {
    case SearchFilter::View::MyQueue:
      // Compares the assignee's id alone, whereas the "mine" queue in list also takes in users of
      // the same name.
      sql += " AND c.status <> 'closed' AND c.assigned_to_user_id = ?";
      args.push_back(f.assignee);
      break;
    case SearchFilter::View::Unassigned:
      sql += std::string(" AND c.status <> 'closed' AND ") + kUnassignedSql;
      break;
    case SearchFilter::View::Open: sql += " AND c.status <> 'closed'"; break;
    // No condition, so closed cases are found as well.
    case SearchFilter::View::Any: break;
  }
  if (f.contact_method) {
    sql += " AND c.contact_method = ?";
    args.push_back(*f.contact_method);
  }
  // The limit takes effect after sorting, so of more than 200 matches the most recently opened are
  // kept.
  sql += " ORDER BY c.opened_at DESC, c.id LIMIT 200";
  auto q = bound(c, sql, args);
  CaseColumns cols(q);
  std::vector<json> out;
  while (q.step()) out.push_back(case_from_row(q, cols));
  return out;
}

// A case that belongs to another office gives the same false as one that doesn't exist.
bool exists(Connection& c, const std::string& org, const std::string& case_id) {
  return c.query("SELECT 1 FROM cases WHERE id = ? AND org_id = ?", case_id, org).step();
}

// Matches on id and office together, and gives nullopt when either is wrong. Besides serving
// single reads, it is the gate that detail passes through first.
std::optional<json> case_object(Connection& c, const std::string& org, const std::string& case_id) {
  auto q = c.query("SELECT " CASE_COLS CASE_FROM " WHERE c.id = ? AND c.org_id = ?", case_id, org);
  if (!q.step()) return std::nullopt;
  return case_from_row(q, CaseColumns(q));
}

// The office is checked once, by case_object. The queries for notes, interactions, events,
// documents, contacts and labels then filter by case id alone, so this check must stay ahead of
// them.
std::optional<json> detail(Connection& c, const std::string& org, const std::string& case_id) {
  auto the_case = case_object(c, org, case_id);
  if (!the_case) return std::nullopt;
  json out;
  out["case"] = *the_case;
  json notes = json::array();
  {
    // Oldest first; rowid settles the order of notes with equal times. Private notes are included
    // and only flagged, so hiding them is up to the caller.
    auto q = c.query("SELECT id, body, created_by_name, created_at, is_private FROM notes WHERE case_id = ? "
                     "ORDER BY created_at, rowid", case_id);
    while (q.step())
      notes.push_back({{"id", q.text("id")}, {"body", q.text("body")}, {"createdByName", q.text("created_by_name")},
                       {"createdAt", q.text("created_at")}, {"isPrivate", q.i64("is_private") != 0}});
  }
  json interactions = json::array();
  {
    auto q = c.query("SELECT id, type, body, staff_name, external_contact_name, occurred_at, external_contact_id "
                     "FROM interactions WHERE case_id = ? ORDER BY occurred_at, rowid", case_id);
    while (q.step())
      interactions.push_back({{"id", q.text("id")}, {"type", q.text("type")}, {"body", q.text("body")},
                              {"staffName", q.text("staff_name")},
                              {"externalContactName", q.json_text("external_contact_name")},
                              {"occurredAt", q.text("occurred_at")},
                              {"externalContactId", q.json_text("external_contact_id")}});
  }
  json events = json::array();
  {
    // from_status may be NULL and is passed on as null, while to_status is always given as text.
    auto q = c.query("SELECT id, created_at, actor_name, from_status, to_status FROM status_events WHERE case_id = ? "
                     "ORDER BY created_at, rowid", case_id);
    while (q.step())
      events.push_back({{"id", q.text("id")}, {"createdAt", q.text("created_at")}, {"actorName", q.text("actor_name")},
                        {"fromStatus", q.json_text("from_status")}, {"toStatus", q.text("to_status")}});
  }
  json documents = json::array();
  {
    // The upload time goes out under two keys, uploadedAt and createdAt.
    auto q = c.query("SELECT id, filename, size_bytes, uploaded_by_name, uploaded_at, mime_type FROM documents "
                     "WHERE case_id = ? ORDER BY uploaded_at, rowid", case_id);
    while (q.step())
      documents.push_back({{"id", q.text("id")}, {"filename", q.text("filename")}, {"sizeBytes", q.i64("size_bytes")},
                           {"uploadedByName", q.text("uploaded_by_name")}, {"uploadedAt", q.text("uploaded_at")},
                           {"createdAt", q.text("uploaded_at")}, {"mimeType", q.json_text("mime_type")}});
  }
  json contacts = json::array();
  {
    // The role comes from the link row, not from the contact, so one contact can hold different
    // roles on different cases. Contacts appear in the order they were linked.
    auto q = c.query("SELECT k.id AS id, k.name AS name, k.title AS title, k.organization_name AS organization_name, "
                     "k.kind AS kind, cc.role AS role, k.email AS email, k.phone AS phone, k.notes AS notes "
                     "FROM case_contacts cc JOIN contacts k ON k.id = cc.contact_id WHERE cc.case_id = ? "
                     "ORDER BY cc.created_at, cc.rowid", case_id);
    while (q.step())
      contacts.push_back({{"id", q.text("id")},
                          {"name", q.text("name")},
                          {"title", q.json_text("title")},
                          {"organizationName", q.json_text("organization_name")},
                          {"kind", q.text("kind")},
                          {"role", q.json_text("role")},
                          {"email", q.json_text("email")},
                          {"phone", q.json_text("phone")},
                          {"notes", q.json_text("notes")}});
  }
  json labels = json::array();
  {
    auto q = c.query("SELECT l.id AS id, l.name AS name, l.color AS color, l.group_name AS group_name, l.tag AS tag "
                     "FROM case_labels cl JOIN labels l ON l.id = cl.label_id WHERE cl.case_id = ? "
                     "ORDER BY l.name COLLATE NOCASE", case_id);
    while (q.step())
      labels.push_back({{"id", q.text("id")}, {"name", q.text("name")}, {"color", q.json_text("color")},
                        {"group", q.json_text("group_name")}, {"tag", q.text("tag")}});
  }
  json related = json::array();
  // Related cases are the other cases of the same constituent in this office, closed ones
  // included. Without a constituent the id is null rather than a string, the query is skipped and
  // the list stays empty.
  if (out["case"]["constituentId"].is_string()) {
    auto q = c.query("SELECT id, title, status, priority, opened_at, reference FROM cases WHERE org_id = ? AND "
                     "constituent_id = ? AND id <> ? ORDER BY opened_at DESC, id",
                     org, out["case"]["constituentId"].get<std::string>(), case_id);
    while (q.step())
      related.push_back({{"id", q.text("id")}, {"title", q.text("title")}, {"status", q.text("status")},
                         {"priority", q.text("priority")}, {"openedAt", q.text("opened_at")},
                         {"reference", q.text("reference")}});
  }
  out["notes"] = notes;
  out["interactions"] = interactions;
  out["statusEvents"] = events;
  out["documents"] = documents;
  out["contacts"] = contacts;
  out["labels"] = labels;
  out["relatedCases"] = related;
  return out;
}

// Reads just the three fields that the change functions below replace, so a caller can get the old
// values without loading the joined case.
std::optional<CaseState> state(Connection& c, const std::string& org, const std::string& case_id) {
  auto q = c.query("SELECT status, contact_method, assigned_to_user_id FROM cases WHERE id = ? AND org_id = ?",
                   case_id, org);
  if (!q.step()) return std::nullopt;
  return CaseState{q.text("status"), q.opt_text("contact_method"), q.opt_text("assigned_to_user_id")};
}

// References are compared within one office, so two offices can use the same one.
bool reference_taken(Connection& c, const std::string& org, const std::string& reference) {
  return c.query("SELECT 1 FROM cases WHERE org_id = ? AND reference = ?", org, reference).step();
}

// Writes only the case row: no status event, audit entry or search row is made here. Opened and
// created times both start as `now`, and a case created as closed gets `now` as its resolved time
// too, so it counts in the month's resolved figure.
void insert(Connection& c, const std::string& org, const std::string& id, const std::string& reference,
            const NewCase& n, const std::string& now) {
  c.query("INSERT INTO cases (id, org_id, reference, title, summary, status, priority, contact_method, category, "
          "constituent_id, assigned_to_user_id, opened_at, created_at, resolved_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          id, org, reference, n.title, n.summary, n.status, n.priority, n.contact_method, n.category, n.constituent_id,
          n.assignee, now, now, n.status == "closed" ? std::optional<std::string>(now) : std::nullopt)
      .run();
}

// The event and the update are two statements, and no transaction is opened here, so a caller that
// needs both or neither has to provide one. `from` is recorded as given and isn't compared with
// the stored status.
void change_status(Connection& c, const std::string& case_id, const std::string& from, const std::string& to,
                   const std::string& actor, const std::string& now) {
  c.query("INSERT INTO status_events (id, case_id, from_status, to_status, actor_name, created_at) VALUES (?,?,?,?,?,?)",
          new_id(), case_id, from, to, actor, now)
      .run();
  // Moving to any status but closed clears the resolved time. A case closed in March, reopened and
  // closed again in May ends up with the May time only.
  if (to == "closed")
    c.query("UPDATE cases SET status = ?, resolved_at = ? WHERE id = ?", to, now, case_id).run();
  else
    c.query("UPDATE cases SET status = ?, resolved_at = NULL WHERE id = ?", to, case_id).run();
}

void set_contact_method(Connection& c, const std::string& case_id, const std::optional<std::string>& method) {
  c.query("UPDATE cases SET contact_method = ? WHERE id = ?", method, case_id).run();
}

// Matches by case id alone and writes no audit entry; both the office check and add_audit are
// separate calls. A NULL assignee is what the unassigned queue looks for.
void set_assignee(Connection& c, const std::string& case_id, const std::optional<std::string>& user_id) {
  c.query("UPDATE cases SET assigned_to_user_id = ? WHERE id = ?", user_id, case_id).run();
}

json add_audit(Connection& c, const std::string& case_id, const std::string& field,
               const std::optional<std::string>& old_value, const std::optional<std::string>& new_value,
               const std::string& actor, const std::string& now) {
  // Made once and used for both the row and the returned entry, so the client holds the same id it
  // will later read from audit.
  auto id = new_id();
  c.query("INSERT INTO case_audit (id, case_id, field, old_value, new_value, actor_name, at) VALUES (?,?,?,?,?,?,?)",
          id, case_id, field, old_value, new_value, actor, now)
      .run();
  return audit_entry(id, field, old_value ? json(*old_value) : json(nullptr),
                     new_value ? json(*new_value) : json(nullptr), actor, now);
}

// Newest first, with rowid deciding between entries of equal time, as when several fields change
// in one request and share one `now`.
json audit(Connection& c, const std::string& case_id) {
  json entries = json::array();
  auto q = c.query("SELECT id, field, old_value, new_value, actor_name, at FROM case_audit WHERE case_id = ? "
                   "ORDER BY at DESC, rowid DESC", case_id);
  while (q.step())
    entries.push_back(audit_entry(q.text("id"), q.text("field"), q.json_text("old_value"), q.json_text("new_value"),
                                  q.text("actor_name"), q.text("at")));
  return entries;
}

// Stores the author's name beside the id. detail shows that stored name, so a later change of the
// user's name leaves old notes as they were.
void insert_note(Connection& c, const std::string& id, const std::string& case_id, const std::string& body,
                 bool is_private, const User& author, const std::string& now) {
  c.query("INSERT INTO notes (id, case_id, body, is_private, created_by, created_by_name, created_at) VALUES (?,?,?,?,?,?,?)",
          id, case_id, body, is_private, author.id, author.name, now)
      .run();
}

// Keeps both staff and contact names as text at the time of writing. The contact's id and name are
// separately optional, so an interaction can name someone without pointing to a contact record.
void insert_interaction(Connection& c, const std::string& id, const std::string& case_id, const NewInteraction& n,
                        const User& staff, const std::string& now) {
  c.query("INSERT INTO interactions (id, case_id, type, body, staff_user_id, staff_name, external_contact_id, "
          "external_contact_name, occurred_at) VALUES (?,?,?,?,?,?,?,?,?)",
          id, case_id, n.type, n.body, staff.id, staff.name, n.contact_id, n.contact_name, now)
      .run();
}

// OR IGNORE skips the insert when it would break a uniqueness rule, so linking again raises no
// error and leaves the first link's time and role alone. New links start with no role.
void link_contact(Connection& c, const std::string& case_id, const std::string& contact_id, const std::string& now) {
  c.query("INSERT OR IGNORE INTO case_contacts (case_id, contact_id, role, created_at) VALUES (?,?,NULL,?)", case_id,
          contact_id, now)
      .run();
}

// Records the document's details only; the bytes are not handled here. The returned object has the
// members that detail gives for a document, built from the arguments without reading the row back.
json insert_document(Connection& c, const std::string& case_id, const StoredDocument& d, const std::string& by,
                     const std::string& now) {
  // An empty type is stored as NULL and returned as null. find_document turns NULL back into an
  // empty string, so the struct looks the same after a round trip.
  auto mime = d.mime_type.empty() ? std::nullopt : std::optional<std::string>(d.mime_type);
  c.query("INSERT INTO documents (id, case_id, filename, mime_type, size_bytes, uploaded_by_name, uploaded_at) "
          "VALUES (?,?,?,?,?,?,?)",
          d.id, case_id, d.filename, mime, d.size, by, now)
      .run();
  return {{"id", d.id},       {"filename", d.filename},  {"sizeBytes", d.size},
          {"uploadedByName", by}, {"uploadedAt", now}, {"createdAt", now},
          {"mimeType", mime ? json(*mime) : json(nullptr)}};
}

std::optional<StoredDocument> find_document(Connection& c, const std::string& org, const std::string& doc_id) {
  // The office is checked through the case the document hangs on, so a document id from another
  // office finds nothing.
  auto q = c.query("SELECT d.id AS id, d.filename AS filename, coalesce(d.mime_type, '') AS mime_type, "
                   "d.size_bytes AS size_bytes FROM documents d JOIN cases c ON c.id = d.case_id "
                   "WHERE d.id = ? AND c.org_id = ?", doc_id, org);
  if (!q.step()) return std::nullopt;
  return StoredDocument{q.text("id"), q.text("filename"), q.text("mime_type"), q.i64("size_bytes")};
}

// Joins the same three fields in the same way as `text` in similar_candidates, so both sides of a
// comparison are built alike. Without coalesce one NULL field would make the whole joined text
// NULL.
std::optional<std::string> similarity_text(Connection& c, const std::string& org, const std::string& case_id) {
  auto q = c.query("SELECT title || ' ' || coalesce(summary, '') || ' ' || coalesce(category, '') AS text "
                   "FROM cases WHERE id = ? AND org_id = ?", case_id, org);
  if (!q.step()) return std::nullopt;
  return q.text("text");
}

// Gathers candidates by shared words; scoring is left to the caller. It isn't told which case is
// being compared, so that case can turn up among its own candidates.
std::vector<SimilarCandidate> similar_candidates(Connection& c, const std::string& org,
                                                 const std::vector<std::string>& words) {
  // The column filter before the parentheses covers the whole any-word expression, which keeps
  // matches in the person and reference columns out. SQLite's bm25 gives better matches lower
  // numbers, so ascending order puts the best first and the limit drops the weakest. The contact
  // name falls back to the earliest one named in an interaction.
  auto q = c.query(
      "SELECT c.id AS id, c.title AS title, c.status AS status, c.resolved_at AS resolved_at, c.opened_at AS opened_at, "
      "c.title || ' ' || coalesce(c.summary, '') || ' ' || coalesce(c.category, '') AS text, "
      "coalesce((SELECT k.name FROM case_contacts cc JOIN contacts k ON k.id = cc.contact_id "
      "WHERE cc.case_id = c.id ORDER BY cc.created_at LIMIT 1), "
      "(SELECT i.external_contact_name FROM interactions i WHERE i.case_id = c.id AND i.external_contact_name IS NOT "
      "NULL ORDER BY i.occurred_at LIMIT 1)) AS contact_name "
      "FROM case_fts f JOIN cases c ON c.rowid = f.rowid WHERE case_fts MATCH ? AND c.org_id = ? "
      "ORDER BY bm25(case_fts) LIMIT 200",
      "{title summary category} : (" + fts_any_word(words) + ")", org);
  std::vector<SimilarCandidate> out;
  // Values fill SimilarCandidate by position, so their order must follow the struct's fields, not
  // the SELECT list.
  while (q.step())
    out.push_back({q.text("id"), q.text("title"), q.text("status"), q.text("opened_at"), q.json_text("resolved_at"),
                   q.text("text"), q.json_text("contact_name")});
  return out;
}

std::string person_text(const PersonNames& p) {
  auto phone = p.phone.value_or("");
  // The phone goes in twice so that either way of typing it can match: "604-555-0100" adds
  // "604-555-0100 6045550100". Absent parts add only the space between them.
  return p.preferred_name.value_or("") + " " + p.first_name.value_or("") + " " + p.last_name.value_or("") + " " +
         p.email.value_or("") + " " + phone + " " + digits_only(phone);
}

// Copies the case's rowid into the index, which is what lets list and search join on it. The case
// row must already exist: for an unknown id the SELECT yields no row and nothing is added, without
// an error. The person text is a copy made at this moment.
void index_case(Connection& c, const std::string& case_id, const std::string& person) {
  c.query("INSERT INTO case_fts (rowid, title, summary, category, reference, person) "
          "SELECT rowid, title, coalesce(summary, ''), coalesce(category, ''), reference, ? FROM cases WHERE id = ?",
          person, case_id)
      .run();
}

}  // namespace pellam::case_store
