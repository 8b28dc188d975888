#include "store/case_store.h"

#include <algorithm>
#include <set>

#include "json_writer.h"
#include "store/auth_store.h"
#include "text.h"

namespace pellam::case_store {

namespace {

#define CASE_COLS                                                                                         \
  "c.id, c.reference, c.title, c.summary, c.status, c.priority, c.contact_method, c.category, c.opened_at, " \
  "c.created_at, c.assigned_to_user_id, u.name, c.constituent_id, p.preferred_name, p.first_name, "         \
  "p.last_name, p.city, p.province, c.due_at, c.resolved_at, p.email, p.phone, p.address_line1, "           \
  "p.address_line2, p.postal_code "
#define CASE_FROM \
  " FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id LEFT JOIN constituents p ON p.id = c.constituent_id "

// The members of a case object and the CASE_COLS column each is read from.
// `always_text` members are strings even when the column is NULL.
struct CaseMember {
  const char* name;
  int col;
  bool always_text;
};
constexpr CaseMember kCaseMembers[] = {
    {"id", 0, true},
    {"reference", 1, true},
    {"title", 2, true},
    {"summary", 3, false},
    {"description", 3, false},
    {"status", 4, true},
    {"priority", 5, true},
    {"contactMethod", 6, false},
    {"category", 7, false},
    {"openedAt", 8, true},
    {"createdAt", 9, true},
    {"assignedToUserId", 10, false},
    {"assignedToName", 11, false},
    {"constituentId", 12, false},
    {"constituentPreferredName", 13, false},
    {"constituentFirstName", 14, false},
    {"constituentLastName", 15, false},
    {"city", 16, false},
    {"province", 17, false},
    {"constituentCity", 16, false},
    {"constituentProvince", 17, false},
    {"dueAt", 18, false},
    {"resolvedAt", 19, false},
    {"constituentEmail", 20, false},
    {"constituentPhone", 21, false},
    {"constituentAddressLine1", 22, false},
    {"constituentAddressLine2", 23, false},
    {"constituentPostalCode", 24, false},
};

json case_from_row(const Query& q) {
  json out = json::object();
  for (auto& m : kCaseMembers) out[m.name] = m.always_text ? json(q.text(m.col)) : q.json_text(m.col);
  return out;
}

void write_case(JsonWriter& w, const Query& q) {
  w.begin_object();
  for (auto& m : kCaseMembers) {
    w.key(m.name);
    if (m.always_text) w.string(q.view(m.col));
    else q.write_json(w, m.col);
  }
  w.end_object();
}

json audit_entry(const std::string& id, const std::string& field, const json& old_value, const json& new_value,
                 const std::string& actor, const std::string& at) {
  return {{"id", id},          {"field", field},   {"oldValue", old_value}, {"newValue", new_value},
          {"actorName", actor}, {"at", at},        {"createdAt", at}};
}

json record_audit(Connection& c, const std::string& case_id, const std::string& field,
                  const std::optional<std::string>& old_value, const std::optional<std::string>& new_value,
                  const User& me) {
  auto id = new_id();
  auto at = now_iso();
  c.query("INSERT INTO case_audit (id, case_id, field, old_value, new_value, actor_name, at) VALUES (?,?,?,?,?,?,?)",
          id, case_id, field, old_value, new_value, me.name, at)
      .run();
  return audit_entry(id, field, old_value ? json(*old_value) : json(nullptr),
                     new_value ? json(*new_value) : json(nullptr), me.name, at);
}

struct CaseState {
  std::string status;
  std::optional<std::string> contact_method, assignee;
};

CaseState load_state(Connection& c, const std::string& org, const std::string& case_id) {
  auto q = c.query("SELECT status, contact_method, assigned_to_user_id FROM cases WHERE id = ? AND org_id = ?",
                   case_id, org);
  if (!q.step()) fail(Err::NotFound, "not_found", "This case isn't available.");
  return {q.text(0), q.opt_text(1), q.opt_text(2)};
}

// Moves a case to a new status with its status event and audit entry; empty
// when the case already has that status.
json change_status(Connection& c, const std::string& case_id, const std::string& from, const std::string& to,
                   const User& me) {
  if (from == to) return json::array();
  auto now = now_iso();
  c.query("INSERT INTO status_events (id, case_id, from_status, to_status, actor_name, created_at) VALUES (?,?,?,?,?,?)",
          new_id(), case_id, from, to, me.name, now)
      .run();
  if (to == "closed")
    c.query("UPDATE cases SET status = ?, resolved_at = ? WHERE id = ?", to, now, case_id).run();
  else
    c.query("UPDATE cases SET status = ?, resolved_at = NULL WHERE id = ?", to, case_id).run();
  return json::array({record_audit(c, case_id, "status", from, to, me)});
}

std::string valid_status(const json& v) {
  if (!v.is_string()) fail(Err::BadRequest, "bad_status", "Unknown status.");
  auto s = normalize_status(trim(v.get<std::string>()));
  if (!s) fail(Err::BadRequest, "bad_status", "Unknown status.");
  return *s;
}

std::string nonblank_or(const json& body, const char* key, const char* message) {
  auto v = json_text(body, key);
  if (!v) fail(Err::BadRequest, "missing_" + std::string(key), message);
  return *v;
}

// Queue rules shared by lists, search and counts. A case is in my queue when
// it is assigned to me or to someone of my name (trimmed, ignoring case), as
// the client matches queues by name too; the assignee's name always mirrors
// the assignee, so a case without one is unassigned. Both are written as
// conditions on the assignee column alone, so the open-case index answers them.
#define MINE_SQL(ID, NAME)                                                                        \
  "c.assigned_to_user_id IN (SELECT id FROM users WHERE id = " ID " OR (trim(" NAME ") <> '' AND " \
  "lower(trim(name)) = lower(trim(" NAME "))))"
const char* kMineSql = MINE_SQL("?", "?");  // binds: user id, name, name
const char* kUnassignedSql = "c.assigned_to_user_id IS NULL";

json contact_json(const Query& q, int o) {
  return {{"id", q.text(o)},
          {"name", q.text(o + 1)},
          {"title", q.json_text(o + 2)},
          {"organizationName", q.json_text(o + 3)},
          {"kind", q.text(o + 4)},
          {"role", q.json_text(o + 5)},
          {"email", q.json_text(o + 6)},
          {"phone", q.json_text(o + 7)},
          {"notes", q.json_text(o + 8)}};
}

}  // namespace

json summary(Connection& c, const std::string& org) {
  auto now = now_seconds();
  auto month_start = iso_time(now).substr(0, 8) + "01T00:00:00Z";
  auto q = c.query(
      "SELECT count(*), coalesce(sum(status IN ('waiting_on_client', 'waiting_on_department')), 0), "
      "coalesce(sum(priority = 'urgent'), 0), "
      "(SELECT count(*) FROM cases WHERE org_id = ?1 AND status = 'closed' AND resolved_at >= ?2) "
      "FROM cases WHERE org_id = ?1 AND status <> 'closed'",
      org, month_start);
  q.step();
  return {{"openCaseCount", q.i64(0)},
          {"waitingCaseCount", q.i64(1)},
          {"urgentCaseCount", q.i64(2)},
          {"resolvedThisMonthCount", q.i64(3)}};
}

json view_counts(Connection& c, const std::string& org, const User& me) {
  auto q = c.query(
      "SELECT (SELECT count(*) FROM cases c WHERE c.org_id = ?3 AND c.status <> 'closed' AND " MINE_SQL("?1", "?2") "), "
      "(SELECT count(*) FROM cases c WHERE c.org_id = ?3 AND c.status <> 'closed' AND c.assigned_to_user_id IS NULL), "
      "(SELECT count(*) FROM cases c WHERE c.org_id = ?3 AND c.status <> 'closed'), "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'email'), "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'phone'), "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'walk_in'), "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'mail'), "
      "(SELECT count(*) FROM cases WHERE org_id = ?3 AND contact_method = 'other')",
      me.id, me.name, org);
  q.step();
  return {{"counts",
           {{"my_queue", q.i64(0)},
            {"unassigned", q.i64(1)},
            {"all_open", q.i64(2)},
            {"email", q.i64(3)},
            {"phone", q.i64(4)},
            {"walk_in", q.i64(5)},
            {"mail", q.i64(6)},
            {"other", q.i64(7)}}}};
}

std::vector<std::string> list(Connection& c, const std::string& org, const User& me, const ListFilter& f) {
  JsonWriter out;
  out.begin_array();
  std::string sql = "SELECT " CASE_COLS CASE_FROM " WHERE c.org_id = ?";
  std::vector<std::string> args{org};
  std::optional<std::string> status;
  if (f.status != "all") {
    status = normalize_status(f.status);
    if (!status) return {"[]"};  // unknown status words match nothing
  }
  if (status) {
    sql += " AND c.status = ?";
    args.push_back(*status);
  }
  if (f.queue == "mine" || f.queue == "unassigned") {
    if (!status) sql += " AND c.status <> 'closed'";
    if (f.queue == "mine") {
      sql += std::string(" AND ") + kMineSql;
      args.insert(args.end(), {me.id, me.name, me.name});
    } else {
      sql += std::string(" AND ") + kUnassignedSql;
    }
  } else if (f.queue == "open") {
    sql += " AND c.status <> 'closed'";
  }
  if (f.contact_method && is_contact_method(*f.contact_method)) {
    sql += " AND c.contact_method = ?";
    args.push_back(*f.contact_method);
  }
  if (f.search) {
    auto words = search_words(*f.search);
    if (!words.empty()) {
      sql += " AND c.rowid IN (SELECT rowid FROM case_fts WHERE case_fts MATCH ?)";
      args.push_back(fts_all_words(words));
    }
  }
  // A queue is a few of the office's cases: find them by assignee and sort
  // them, rather than walk every open case in date order ('+' keeps the
  // planner from taking the date index for the order alone).
  bool by_assignee = f.queue == "mine" || f.queue == "unassigned";
  sql += by_assignee ? " ORDER BY +c.opened_at DESC, c.id" : " ORDER BY c.opened_at DESC, c.id";
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  while (q.step()) write_case(out, q);
  out.end_array();
  return std::move(out).take_pieces();
}

void require_case(Connection& c, const std::string& org, const std::string& case_id) {
  auto q = c.query("SELECT 1 FROM cases WHERE id = ? AND org_id = ?", case_id, org);
  if (!q.step()) fail(Err::NotFound, "not_found", "This case isn't available.");
}

json case_object(Connection& c, const std::string& org, const std::string& case_id) {
  auto q = c.query("SELECT " CASE_COLS CASE_FROM " WHERE c.id = ? AND c.org_id = ?", case_id, org);
  if (!q.step()) fail(Err::NotFound, "not_found", "This case isn't available.");
  return case_from_row(q);
}

json detail(Connection& c, const std::string& org, const std::string& case_id) {
  json out;
  out["case"] = case_object(c, org, case_id);
  json notes = json::array();
  {
    auto q = c.query("SELECT id, body, created_by_name, created_at, is_private FROM notes WHERE case_id = ? "
                     "ORDER BY created_at, rowid", case_id);
    while (q.step())
      notes.push_back({{"id", q.text(0)}, {"body", q.text(1)}, {"createdByName", q.text(2)},
                       {"createdAt", q.text(3)}, {"isPrivate", q.i64(4) != 0}});
  }
  json interactions = json::array();
  {
    auto q = c.query("SELECT id, type, body, staff_name, external_contact_name, occurred_at, external_contact_id "
                     "FROM interactions WHERE case_id = ? ORDER BY occurred_at, rowid", case_id);
    while (q.step())
      interactions.push_back({{"id", q.text(0)}, {"type", q.text(1)}, {"body", q.text(2)}, {"staffName", q.text(3)},
                              {"externalContactName", q.json_text(4)}, {"occurredAt", q.text(5)},
                              {"externalContactId", q.json_text(6)}});
  }
  json events = json::array();
  {
    auto q = c.query("SELECT id, created_at, actor_name, from_status, to_status FROM status_events WHERE case_id = ? "
                     "ORDER BY created_at, rowid", case_id);
    while (q.step())
      events.push_back({{"id", q.text(0)}, {"createdAt", q.text(1)}, {"actorName", q.text(2)},
                        {"fromStatus", q.json_text(3)}, {"toStatus", q.text(4)}});
  }
  json documents = json::array();
  {
    auto q = c.query("SELECT id, filename, size_bytes, uploaded_by_name, uploaded_at, mime_type FROM documents "
                     "WHERE case_id = ? ORDER BY uploaded_at, rowid", case_id);
    while (q.step())
      documents.push_back({{"id", q.text(0)}, {"filename", q.text(1)}, {"sizeBytes", q.i64(2)},
                           {"uploadedByName", q.text(3)}, {"uploadedAt", q.text(4)}, {"createdAt", q.text(4)},
                           {"mimeType", q.json_text(5)}});
  }
  json contacts = json::array();
  {
    auto q = c.query("SELECT k.id, k.name, k.title, k.organization_name, k.kind, cc.role, k.email, k.phone, k.notes "
                     "FROM case_contacts cc JOIN contacts k ON k.id = cc.contact_id WHERE cc.case_id = ? "
                     "ORDER BY cc.created_at, cc.rowid", case_id);
    while (q.step()) contacts.push_back(contact_json(q, 0));
  }
  json labels = json::array();
  {
    auto q = c.query("SELECT l.id, l.name, l.color, l.group_name, l.tag FROM case_labels cl JOIN labels l "
                     "ON l.id = cl.label_id WHERE cl.case_id = ? ORDER BY l.name COLLATE NOCASE", case_id);
    while (q.step())
      labels.push_back({{"id", q.text(0)}, {"name", q.text(1)}, {"color", q.json_text(2)},
                        {"group", q.json_text(3)}, {"tag", q.text(4)}});
  }
  json related = json::array();
  if (out["case"]["constituentId"].is_string()) {
    auto q = c.query("SELECT id, title, status, priority, opened_at, reference FROM cases WHERE org_id = ? AND "
                     "constituent_id = ? AND id <> ? ORDER BY opened_at DESC, id",
                     org, out["case"]["constituentId"].get<std::string>(), case_id);
    while (q.step())
      related.push_back({{"id", q.text(0)}, {"title", q.text(1)}, {"status", q.text(2)}, {"priority", q.text(3)},
                         {"openedAt", q.text(4)}, {"reference", q.text(5)}});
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

std::string person_text(Connection& c, const std::optional<std::string>& constituent_id) {
  if (!constituent_id) return "";
  auto q = c.query("SELECT coalesce(preferred_name, ''), coalesce(first_name, ''), coalesce(last_name, ''), "
                   "coalesce(email, ''), coalesce(phone, '') FROM constituents WHERE id = ?", *constituent_id);
  if (!q.step()) return "";
  return q.text(0) + " " + q.text(1) + " " + q.text(2) + " " + q.text(3) + " " + q.text(4) + " " +
         digits_only(q.text(4));
}

void index_case(Connection& c, const std::string& case_id, const std::string& person) {
  c.query("INSERT INTO case_fts (rowid, title, summary, category, reference, person) "
          "SELECT rowid, title, coalesce(summary, ''), coalesce(category, ''), reference, ? FROM cases WHERE id = ?",
          person, case_id)
      .run();
}

json create(Connection& c, const std::string& org, const User& me, const json& body) {
  auto title = nonblank_or(body, "title", "A title is required.");
  auto summary = json_text(body, "summary");
  if (!summary) summary = json_text(body, "description");
  auto category = json_text(body, "category");
  std::string priority = json_text(body, "priority").value_or("normal");
  if (!is_priority(priority)) fail(Err::BadRequest, "bad_priority", "Unknown priority.");
  std::string status = body.contains("status") && !body["status"].is_null() ? valid_status(body["status"])
                                                                            : "need_more_info";
  std::optional<std::string> method;
  if (body.contains("contactMethod") && !body["contactMethod"].is_null()) {
    method = json_text(body, "contactMethod");
    if (!method || !is_contact_method(*method))
      fail(Err::BadRequest, "bad_contact_method", "Choose a contact method: phone, email, mail, walk-in or other.");
  }
  std::optional<std::string> assignee;
  if (auto a = json_text(body, "assignedToUserId")) {
    if (!auth_store::member_role(c, org, *a)) fail(Err::BadRequest, "bad_assignee", "That person is not on staff here.");
    assignee = a;
  }

  Transaction tx(c);
  std::string constituent_id;
  if (auto cid = json_text(body, "constituentId")) {
    auto q = c.query("SELECT 1 FROM constituents WHERE id = ? AND org_id = ?", *cid, org);
    if (!q.step()) fail(Err::BadRequest, "unknown_constituent", "That constituent is not in this office.");
    constituent_id = *cid;
  } else if (body.contains("constituent") && body["constituent"].is_object()) {
    auto& p = body["constituent"];
    auto first = json_text(p, "firstName"), last = json_text(p, "lastName");
    if (!first && !last) fail(Err::BadRequest, "missing_name", "A first or last name is required.");
    constituent_id = new_id();
    auto now = now_iso();
    c.query("INSERT INTO constituents (id, org_id, first_name, last_name, preferred_name, email, phone, address_line1, "
            "city, province, postal_code, country, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
            constituent_id, org, first, last, json_text(p, "preferredName"), json_text(p, "email"),
            json_text(p, "phone"), json_text(p, "addressLine1"), json_text(p, "city"), json_text(p, "province"),
            json_text(p, "postalCode"), json_text(p, "country"), now)
        .run();
    c.query("INSERT INTO constituent_audit (id, constituent_id, action, field, old_value, new_value, actor_name, at) "
            "VALUES (?,?,'created','record',NULL,NULL,?,?)",
            new_id(), constituent_id, me.name, now)
        .run();
  } else {
    fail(Err::BadRequest, "missing_constituent", "Choose a constituent or enter a new one.");
  }

  std::string id, reference;
  for (int attempt = 0;; ++attempt) {
    id = new_id();
    reference = fallback_reference(id);
    auto q = c.query("SELECT 1 FROM cases WHERE org_id = ? AND reference = ?", org, reference);
    if (!q.step() || attempt > 20) break;
  }
  auto now = now_iso();
  c.query("INSERT INTO cases (id, org_id, reference, title, summary, status, priority, contact_method, category, "
          "constituent_id, assigned_to_user_id, opened_at, created_at, resolved_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          id, org, reference, title, summary, status, priority, method, category, constituent_id, assignee, now, now,
          status == "closed" ? std::optional<std::string>(now) : std::nullopt)
      .run();
  index_case(c, id, person_text(c, constituent_id));
  tx.commit();
  return case_object(c, org, id);
}

json patch(Connection& c, const std::string& org, const User& me, const std::string& case_id, const json& body) {
  std::optional<std::string> status, method;
  bool set_method = false, set_assignee = false;
  std::optional<std::string> assignee;
  if (body.contains("status")) status = valid_status(body["status"]);
  if (body.contains("contactMethod")) {
    set_method = true;
    if (!body["contactMethod"].is_null()) {
      method = json_text(body, "contactMethod");
      if (!method || !is_contact_method(*method))
        fail(Err::BadRequest, "bad_contact_method", "Unknown contact method.");
    }
  }
  if (body.contains("assignedToUserId")) {
    set_assignee = true;
    if (!body["assignedToUserId"].is_null()) {
      assignee = json_text(body, "assignedToUserId");
      if (!assignee || !auth_store::member_role(c, org, *assignee))
        fail(Err::BadRequest, "bad_assignee", "That person is not on staff here.");
    }
  }
  Transaction tx(c);
  auto state = load_state(c, org, case_id);
  json audit = json::array();
  if (status) {
    for (auto& e : change_status(c, case_id, state.status, *status, me)) audit.push_back(e);
  }
  if (set_method && method != state.contact_method) {
    c.query("UPDATE cases SET contact_method = ? WHERE id = ?", method, case_id).run();
    audit.push_back(record_audit(c, case_id, "contact_method", state.contact_method, method, me));
  }
  if (set_assignee && assignee != state.assignee) {
    c.query("UPDATE cases SET assigned_to_user_id = ? WHERE id = ?", assignee, case_id).run();
  }
  tx.commit();
  return {{"case", case_object(c, org, case_id)}, {"audit", audit}};
}

json add_note(Connection& c, const std::string& org, const User& me, const std::string& case_id, const json& body) {
  auto text = nonblank_or(body, "body", "A note needs some text.");
  std::optional<std::string> status;
  if (body.contains("status") && !body["status"].is_null()) status = valid_status(body["status"]);
  bool is_private = !body.contains("isPrivate") || !body["isPrivate"].is_boolean() || body["isPrivate"].get<bool>();
  Transaction tx(c);
  auto state = load_state(c, org, case_id);
  auto id = new_id();
  auto now = now_iso();
  c.query("INSERT INTO notes (id, case_id, body, is_private, created_by, created_by_name, created_at) VALUES (?,?,?,?,?,?,?)",
          id, case_id, text, is_private, me.id, me.name, now)
      .run();
  if (status) change_status(c, case_id, state.status, *status, me);
  tx.commit();
  return {{"id", id}, {"body", text}, {"createdByName", me.name}, {"createdAt", now}, {"isPrivate", is_private}};
}

json add_interaction(Connection& c, const std::string& org, const User& me, const std::string& case_id,
                     const json& body) {
  auto type = json_text(body, "type").value_or("");
  if (type != "phone_call" && type != "email")
    fail(Err::BadRequest, "bad_type", "An interaction is a phone_call or an email.");
  auto text = json_text(body, "body").value_or("");
  std::optional<std::string> status;
  if (body.contains("status") && !body["status"].is_null()) status = valid_status(body["status"]);
  Transaction tx(c);
  auto state = load_state(c, org, case_id);
  auto now = now_iso();
  std::optional<std::string> contact_id, contact_name = json_text(body, "externalContactName");
  if (auto kid = json_text(body, "externalContactId")) {
    auto q = c.query("SELECT name FROM contacts WHERE id = ? AND org_id = ?", *kid, org);
    if (!q.step()) fail(Err::BadRequest, "unknown_recipient", "That person is not in this office's address book.");
    contact_id = kid;
    contact_name = q.text(0);
  } else if (body.contains("newContact") && body["newContact"].is_object()) {
    auto& n = body["newContact"];
    auto name = json_text(n, "name");
    if (!name) fail(Err::BadRequest, "missing_name", "The new recipient needs a name.");
    auto organization = json_text(n, "organizationName");
    contact_id = new_id();
    contact_name = name;
    c.query("INSERT INTO contacts (id, org_id, kind, name, organization_name, email, phone, created_at, updated_at) "
            "VALUES (?,?,?,?,?,?,?,?,?)",
            *contact_id, org, organization ? "other" : "individual", *name, organization, json_text(n, "email"),
            json_text(n, "phone"), now, now)
        .run();
  }
  if (contact_id)
    c.query("INSERT OR IGNORE INTO case_contacts (case_id, contact_id, role, created_at) VALUES (?,?,NULL,?)", case_id,
            *contact_id, now)
        .run();
  auto id = new_id();
  c.query("INSERT INTO interactions (id, case_id, type, body, staff_user_id, staff_name, external_contact_id, "
          "external_contact_name, occurred_at) VALUES (?,?,?,?,?,?,?,?,?)",
          id, case_id, type, text, me.id, me.name, contact_id, contact_name, now)
      .run();
  if (status) change_status(c, case_id, state.status, *status, me);
  tx.commit();
  return {{"id", id},
          {"type", type},
          {"body", text},
          {"staffName", me.name},
          {"externalContactName", contact_name ? json(*contact_name) : json(nullptr)},
          {"externalContactId", contact_id ? json(*contact_id) : json(nullptr)},
          {"occurredAt", now}};
}

json audit(Connection& c, const std::string& org, const std::string& case_id) {
  require_case(c, org, case_id);
  json entries = json::array();
  auto q = c.query("SELECT id, field, old_value, new_value, actor_name, at FROM case_audit WHERE case_id = ? "
                   "ORDER BY at DESC, rowid DESC", case_id);
  while (q.step())
    entries.push_back(audit_entry(q.text(0), q.text(1), q.json_text(2), q.json_text(3), q.text(4), q.text(5)));
  return {{"entries", entries}};
}

json add_document(Connection& c, const std::string& org, const User& me, const std::string& case_id,
                  const std::string& doc_id, const std::string& filename, const std::string& mime, int64_t size) {
  require_case(c, org, case_id);
  auto now = now_iso();
  c.query("INSERT INTO documents (id, case_id, filename, mime_type, size_bytes, uploaded_by_name, uploaded_at) "
          "VALUES (?,?,?,?,?,?,?)",
          doc_id, case_id, filename, mime.empty() ? std::nullopt : std::optional<std::string>(mime), size, me.name, now)
      .run();
  return {{"id", doc_id}, {"filename", filename}, {"sizeBytes", size}, {"uploadedByName", me.name},
          {"uploadedAt", now}, {"createdAt", now}, {"mimeType", mime.empty() ? json(nullptr) : json(mime)}};
}

std::optional<StoredDocument> find_document(Connection& c, const std::string& org, const std::string& doc_id) {
  auto q = c.query("SELECT d.id, d.filename, coalesce(d.mime_type, ''), d.size_bytes FROM documents d JOIN cases c "
                   "ON c.id = d.case_id WHERE d.id = ? AND c.org_id = ?", doc_id, org);
  if (!q.step()) return std::nullopt;
  return StoredDocument{q.text(0), q.text(1), q.text(2), q.i64(3)};
}

void remove_document_row(Connection& c, const std::string& doc_id) {
  c.query("DELETE FROM documents WHERE id = ?", doc_id).run();
}

json similar(Connection& c, const std::string& org, const json& body) {
  std::string text;
  std::optional<std::string> self;
  if (auto cid = json_text(body, "caseId")) {
    auto q = c.query("SELECT title, coalesce(summary, ''), coalesce(category, '') FROM cases WHERE id = ? AND org_id = ?",
                     *cid, org);
    if (!q.step()) fail(Err::NotFound, "not_found", "This case isn't available.");
    text = q.text(0) + " " + q.text(1) + " " + q.text(2);
    self = cid;
  } else {
    text = json_text(body, "title").value_or("") + " " + json_text(body, "summary").value_or("") + " " +
           json_text(body, "category").value_or("");
  }
  auto words = content_words(text);
  json out = json::array();
  if (words.empty()) return {{"similarCases", out}};
  std::set<std::string> mine(words.begin(), words.end());
  struct Hit {
    double sim;
    bool closed;
    std::string opened;
    json item;
  };
  std::vector<Hit> hits;
  auto q = c.query(
      "SELECT c.id, c.title, c.status, c.resolved_at, c.opened_at, c.title || ' ' || coalesce(c.summary, '') || ' ' || "
      "coalesce(c.category, ''), (SELECT k.name FROM case_contacts cc JOIN contacts k ON k.id = cc.contact_id "
      "WHERE cc.case_id = c.id ORDER BY cc.created_at LIMIT 1), "
      "(SELECT i.external_contact_name FROM interactions i WHERE i.case_id = c.id AND i.external_contact_name IS NOT "
      "NULL ORDER BY i.occurred_at LIMIT 1) "
      "FROM case_fts f JOIN cases c ON c.rowid = f.rowid WHERE case_fts MATCH ? AND c.org_id = ? "
      "ORDER BY bm25(case_fts) LIMIT 200",
      "{title summary category} : (" + fts_any_word(words) + ")", org);
  while (q.step()) {
    if (self && q.text(0) == *self) continue;
    auto theirs_v = content_words(q.text(5));
    std::set<std::string> theirs(theirs_v.begin(), theirs_v.end());
    size_t common = 0;
    for (auto& w : mine) common += theirs.count(w);
    size_t uni = mine.size() + theirs.size() - common;
    double sim = uni ? static_cast<double>(common) / static_cast<double>(uni) : 0.0;
    if (sim < 0.15) continue;
    json contact = q.is_null(6) ? q.json_text(7) : q.json_text(6);
    hits.push_back({sim, q.text(2) == "closed", q.text(4),
                    {{"caseId", q.text(0)},
                     {"title", q.text(1)},
                     {"status", q.text(2)},
                     {"similarity", std::round(sim * 1000) / 1000},
                     {"resolvedAt", q.json_text(3)},
                     {"externalContactName", contact}}});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.sim != b.sim) return a.sim > b.sim;
    if (a.closed != b.closed) return a.closed;
    return a.opened > b.opened;
  });
  for (size_t i = 0; i < hits.size() && i < 5; ++i) out.push_back(hits[i].item);
  return {{"similarCases", out}};
}

json search(Connection& c, const std::string& org, const std::string& q_text, const std::string& view,
            const std::optional<std::string>& contact_method, const std::optional<std::string>& assignee) {
  json hits = json::array();
  auto words = search_words(q_text);
  if (words.empty()) return {{"hits", hits}};
  std::string sql = "SELECT " CASE_COLS CASE_FROM
                    " WHERE c.org_id = ? AND c.rowid IN (SELECT rowid FROM case_fts WHERE case_fts MATCH ?)";
  std::vector<std::string> args{org, fts_all_words(words)};
  if (view == "my_queue") {
    sql += " AND c.status <> 'closed' AND c.assigned_to_user_id = ?";
    args.push_back(assignee.value_or(""));
  } else if (view == "unassigned") {
    sql += std::string(" AND c.status <> 'closed' AND ") + kUnassignedSql;
  } else if (view == "all_open") {
    sql += " AND c.status <> 'closed'";
  } else if (is_contact_method(view)) {
    sql += " AND c.contact_method = ?";
    args.push_back(view);
  } else if (contact_method && is_contact_method(*contact_method)) {
    sql += " AND c.contact_method = ?";
    args.push_back(*contact_method);
  }
  sql += " ORDER BY c.opened_at DESC, c.id LIMIT 200";
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  std::vector<json> in_title, elsewhere;
  while (q.step()) {
    auto hit = case_from_row(q);
    auto title_ranges = highlight_ranges(q.text(2), words);
    hit["highlights"] = {{"title", title_ranges}, {"description", highlight_ranges(q.text(3), words)}};
    (title_ranges.empty() ? elsewhere : in_title).push_back(std::move(hit));
  }
  for (auto& h : in_title) hits.push_back(std::move(h));
  for (auto& h : elsewhere) hits.push_back(std::move(h));
  return {{"hits", hits}};
}

}  // namespace pellam::case_store
