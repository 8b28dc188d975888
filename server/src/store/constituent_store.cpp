#include "store/constituent_store.h"

#include <algorithm>

#include "text.h"

namespace pellam::constituent_store {

namespace {

// Every word must appear in a name, the e-mail or (as digits) the phone.
std::string word_filter(const std::vector<std::string>& words, std::vector<std::string>& args, bool phone) {
  std::string sql;
  for (auto& w : words) {
    sql += " AND (instr(lower(coalesce(p.first_name, '')), ?) OR instr(lower(coalesce(p.last_name, '')), ?) OR "
           "instr(lower(coalesce(p.preferred_name, '')), ?) OR instr(lower(coalesce(p.email, '')), ?)";
    args.insert(args.end(), {w, w, w, w});
    auto digits = digits_only(w);
    if (phone && !digits.empty() && digits.size() == w.size()) {
      sql += " OR instr(replace(replace(replace(replace(coalesce(p.phone, ''), '-', ''), ' ', ''), '(', ''), ')', ''), ?)";
      args.push_back(digits);
    }
    sql += ")";
  }
  return sql;
}

// Search words keep e-mail punctuation so "sam@example" still narrows well.
std::vector<std::string> person_words(const std::string& q) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : q + " ") {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      if (!cur.empty()) out.push_back(lower_ascii(cur));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  return out;
}

void require_person(Connection& c, const std::string& org, const std::string& id) {
  auto q = c.query("SELECT 1 FROM constituents WHERE id = ? AND org_id = ?", id, org);
  if (!q.step()) fail(Err::NotFound, "not_found", "This constituent isn't available.");
}

#define PERSON_COLS "p.id, p.preferred_name, p.first_name, p.last_name, p.email, p.phone, p.city, p.province "

json person_row(const Query& q) {
  return {{"id", q.text(0)},      {"preferredName", q.json_text(1)}, {"firstName", q.json_text(2)},
          {"lastName", q.json_text(3)}, {"email", q.json_text(4)},   {"phone", q.json_text(5)},
          {"city", q.json_text(6)}, {"province", q.json_text(7)}};
}

}  // namespace

json search(Connection& c, const std::string& org, const std::optional<std::string>& text) {
  std::vector<std::string> args{org};
  std::string sql = "SELECT " PERSON_COLS " FROM constituents p WHERE p.org_id = ?";
  if (text) sql += word_filter(person_words(*text), args, true);
  sql += " ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE, p.id LIMIT 50";
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  json out = json::array();
  while (q.step()) out.push_back(person_row(q));
  return out;
}

json page(Connection& c, const std::string& org, int page, const std::optional<std::string>& text) {
  std::vector<std::string> args{org};
  std::string where = " WHERE p.org_id = ?";
  if (text) where += word_filter(person_words(*text), args, false);
  int64_t total = 0;
  {
    auto q = c.prepare(("SELECT count(*) FROM constituents p" + where).c_str());
    for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
    q.step();
    total = q.i64(0);
  }
  std::string sql = "SELECT " PERSON_COLS
                    ", (SELECT count(*) FROM cases c WHERE c.constituent_id = p.id AND c.status <> 'closed'), "
                    "(SELECT count(*) FROM cases c WHERE c.constituent_id = p.id AND c.status = 'closed') "
                    "FROM constituents p" +
                    where + " ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE, p.id LIMIT ? OFFSET ?";
  auto q = c.prepare(sql.c_str());
  int i = 0;
  for (; i < static_cast<int>(args.size()); ++i) q.bind(i + 1, args[static_cast<size_t>(i)]);
  q.bind(++i, static_cast<int64_t>(kPageSize));
  q.bind(++i, static_cast<int64_t>(page - 1) * kPageSize);
  json rows = json::array();
  while (q.step()) {
    auto row = person_row(q);
    row["openCaseCount"] = q.i64(8);
    row["closedCaseCount"] = q.i64(9);
    rows.push_back(row);
  }
  int64_t pages = std::max<int64_t>(1, (total + kPageSize - 1) / kPageSize);
  return {{"data", rows}, {"total", total}, {"pageCount", pages}, {"page", page}, {"pageSize", kPageSize}};
}

json record(Connection& c, const std::string& org, const std::string& id) {
  json person;
  {
    auto q = c.query("SELECT id, first_name, last_name, email, phone, city, province, postal_code, preferred_name "
                     "FROM constituents WHERE id = ? AND org_id = ?", id, org);
    if (!q.step()) fail(Err::NotFound, "not_found", "This constituent isn't available.");
    person = {{"id", q.text(0)},        {"firstName", q.json_text(1)}, {"lastName", q.json_text(2)},
              {"email", q.json_text(3)}, {"phone", q.json_text(4)},    {"city", q.json_text(5)},
              {"province", q.json_text(6)}, {"postalCode", q.json_text(7)}, {"preferredName", q.json_text(8)}};
  }
  json cases = json::array();
  int64_t open = 0, closed = 0;
  auto q = c.query("SELECT c.id, c.title, c.reference, c.status, c.contact_method, u.name, c.opened_at, c.created_at, "
                   "c.priority FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id WHERE c.org_id = ? AND "
                   "c.constituent_id = ? ORDER BY c.opened_at DESC, c.id", org, id);
  while (q.step()) {
    (q.text(3) == "closed" ? closed : open)++;
    cases.push_back({{"id", q.text(0)},          {"title", q.text(1)},         {"reference", q.text(2)},
                     {"status", q.text(3)},      {"contactMethod", q.json_text(4)}, {"assignedToName", q.json_text(5)},
                     {"openedAt", q.text(6)},    {"createdAt", q.text(7)},     {"priority", q.text(8)}});
  }
  return {{"constituent", person}, {"cases", cases}, {"openCaseCount", open}, {"closedCaseCount", closed}};
}

json profile(Connection& c, const std::string& org, const std::string& id) {
  json p;
  {
    auto q = c.query("SELECT address_line1, preferred_contact, language, riding, household, consent_at, created_at, "
                     "consent_on_file, address_line2 FROM constituents WHERE id = ? AND org_id = ?", id, org);
    if (!q.step()) fail(Err::NotFound, "not_found", "This constituent isn't available.");
    p = {{"addressLine", q.json_text(0)}, {"addressLine2", q.json_text(8)}, {"preferredContact", q.json_text(1)},
         {"language", q.json_text(2)},    {"riding", q.json_text(3)},       {"household", q.json_text(4)},
         {"consentAt", q.json_text(5)},   {"memberSince", q.text(6)},       {"createdAt", q.text(6)},
         {"consentOnFile", q.is_null(7) ? json(nullptr) : json(q.i64(7) != 0)}};
  }
  json labels = json::array();
  auto q = c.query("SELECT l.name FROM constituent_labels pl JOIN labels l ON l.id = pl.label_id "
                   "WHERE pl.constituent_id = ? ORDER BY l.name COLLATE NOCASE", id);
  while (q.step()) labels.push_back(q.text(0));
  p["labels"] = labels;
  return {{"profile", p}};
}

json activity(Connection& c, const std::string& org, const std::string& id) {
  require_person(c, org, id);
  json items = json::array();
  auto q = c.query(
      "SELECT 'case', c.id, c.opened_at, c.id, c.title, NULL, u.name, NULL, NULL FROM cases c "
      "LEFT JOIN users u ON u.id = c.assigned_to_user_id WHERE c.org_id = ?1 AND c.constituent_id = ?2 "
      "UNION ALL SELECT 'interaction', n.id, n.created_at, c.id, c.title, n.body, n.created_by_name, NULL, NULL "
      "FROM notes n JOIN cases c ON c.id = n.case_id WHERE c.org_id = ?1 AND c.constituent_id = ?2 "
      "UNION ALL SELECT 'interaction', e.id, e.created_at, c.id, c.title, NULL, e.actor_name, NULL, e.to_status "
      "FROM status_events e JOIN cases c ON c.id = e.case_id WHERE c.org_id = ?1 AND c.constituent_id = ?2 "
      "UNION ALL SELECT CASE i.type WHEN 'phone_call' THEN 'call' ELSE 'email' END, i.id, i.occurred_at, c.id, "
      "c.title, i.body, i.staff_name, i.external_contact_name, NULL "
      "FROM interactions i JOIN cases c ON c.id = i.case_id WHERE c.org_id = ?1 AND c.constituent_id = ?2 "
      "ORDER BY 3, 2",
      org, id);
  while (q.step()) {
    json item = {{"id", q.text(1)},        {"kind", q.text(0)},     {"at", q.text(2)},
                 {"caseId", q.text(3)},    {"title", q.text(4)},    {"body", q.json_text(5)},
                 {"actor", q.json_text(6)}, {"counterparty", q.json_text(7)}};
    if (!q.is_null(8)) item["status"] = q.text(8);
    items.push_back(item);
  }
  return {{"items", items}};
}

json documents(Connection& c, const std::string& org, const std::string& id) {
  require_person(c, org, id);
  json out = json::array();
  auto q = c.query("SELECT d.id, d.filename, c.reference, d.uploaded_at, d.size_bytes, c.id FROM documents d JOIN cases c "
                   "ON c.id = d.case_id WHERE c.org_id = ? AND c.constituent_id = ? ORDER BY d.uploaded_at DESC, d.id",
                   org, id);
  while (q.step())
    out.push_back({{"id", q.text(0)},        {"filename", q.text(1)},  {"caseReference", q.text(2)},
                   {"createdAt", q.text(3)}, {"uploadedAt", q.text(3)}, {"sizeBytes", q.i64(4)}, {"caseId", q.text(5)}});
  return {{"documents", out}};
}

json appointments(Connection& c, const std::string& org, const std::string& id) {
  require_person(c, org, id);
  json out = json::array();
  auto q = c.query("SELECT id, starts_at, with_name, summary FROM appointments WHERE org_id = ? AND constituent_id = ? "
                   "ORDER BY starts_at, id", org, id);
  while (q.step())
    out.push_back({{"id", q.text(0)}, {"at", q.text(1)}, {"withName", q.json_text(2)}, {"summary", q.json_text(3)}});
  return {{"appointments", out}};
}

json audit(Connection& c, const std::string& org, const std::string& id) {
  require_person(c, org, id);
  json out = json::array();
  auto q = c.query("SELECT id, at, actor_name, action, field, old_value, new_value FROM constituent_audit "
                   "WHERE constituent_id = ? ORDER BY at DESC, rowid DESC", id);
  while (q.step())
    out.push_back({{"id", q.text(0)},     {"at", q.text(1)},          {"actorName", q.text(2)}, {"action", q.text(3)},
                   {"field", q.text(4)},  {"oldValue", q.json_text(5)}, {"newValue", q.json_text(6)}});
  return {{"entries", out}};
}

}  // namespace pellam::constituent_store
