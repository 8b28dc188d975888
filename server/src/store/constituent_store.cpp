/*
 * Reads and creates constituents, the people whose cases an office handles, and shapes their
 * records as JSON. Lookups by words share one filter builder, which adds conditions and arguments
 * together so that they bind in order. The views of one person either put the office in their own
 * query or call exists first, and give nullopt when the person isn't in that office. Open and
 * closed case counts follow one rule throughout: any status other than closed is open. Creating a
 * person also writes the first entry of that person's audit trail.
 */
#include "store/constituent_store.h"

#include <algorithm>

#include "text.h"

namespace pellam::constituent_store {

namespace {

// Every word must appear in a name, the e-mail or (as digits) the phone.
std::string word_filter(const std::vector<std::string>& words, std::vector<std::string>& args, bool phone) {
  // Starts empty and stays so without words, which leaves the caller's WHERE clause matching the
  // whole office. Each fragment begins with AND, so it can only be appended after an existing
  // condition.
  std::string sql;
  for (auto& w : words) {
    // The columns are lowercased but the word isn't, so words must arrive in lower case to match.
    // instr finds the word anywhere in the value, so "ann" matches "Joanne". The coalesce calls
    // turn missing fields into empty text, keeping NULL out of the OR.
    sql += " AND (instr(lower(coalesce(p.first_name, '')), ?) OR instr(lower(coalesce(p.last_name, '')), ?) OR "
           "instr(lower(coalesce(p.preferred_name, '')), ?) OR instr(lower(coalesce(p.email, '')), ?)";
    // Four copies for the four question marks just added. The phone condition's value, if there is
    // one, must come after them.
    args.insert(args.end(), {w, w, w, w});
    auto digits = digits_only(w);
    // Equal lengths mean the word is made of digits only. "604" is tried against the phone, but
    // "b12" is not, since looking for its "12" alone would bring in unrelated numbers.
    if (phone && !digits.empty() && digits.size() == w.size()) {
      // Strips hyphens, spaces and parentheses from the stored phone, so "(604) 555-0100" is
      // compared as "6045550100". Other marks, such as dots or a plus sign, stay in place.
      sql += " OR instr(replace(replace(replace(replace(coalesce(p.phone, ''), '-', ''), ' ', ''), '(', ''), ')', ''), ?)";
      args.push_back(digits);
    }
    sql += ")";
  }
  return sql;
}

// person_row reads these columns by name, so the two must change together. The constituents table
// must be called p in the query.
#define PERSON_COLS "p.id, p.preferred_name, p.first_name, p.last_name, p.email, p.phone, p.city, p.province "

json person_row(const Query& q) {
  return {{"id", q.text("id")},          {"preferredName", q.json_text("preferred_name")},
          {"firstName", q.json_text("first_name")}, {"lastName", q.json_text("last_name")},
          {"email", q.json_text("email")},  {"phone", q.json_text("phone")},
          {"city", q.json_text("city")},    {"province", q.json_text("province")}};
}

}  // namespace

// A quick lookup that also matches phone digits and stops at 50 people, with nothing to say that
// more exist. page gives the full set with totals.
json search(Connection& c, const std::string& org, const std::vector<std::string>& words) {
  std::vector<std::string> args{org};
  std::string sql = "SELECT " PERSON_COLS " FROM constituents p WHERE p.org_id = ?";
  sql += word_filter(words, args, true);
  // The id comes last so that people with the same name keep a fixed order.
  sql += " ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE, p.id LIMIT 50";
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  json out = json::array();
  while (q.step()) out.push_back(person_row(q));
  return out;
}

// Pages count from 1. Unlike search, this passes false for the phone, so a word of digits is
// looked for only in names and the e-mail.
json page(Connection& c, const std::string& org, int page, const std::vector<std::string>& words) {
  std::vector<std::string> args{org};
  // The count and the row query share this text and its arguments, which keeps the total in step
  // with the rows being paged.
  std::string where = " WHERE p.org_id = ?";
  where += word_filter(words, args, false);
  int64_t total = 0;
  {
    // Counts all matches before the limit applies. The inner scope finishes with this statement
    // before the next is prepared.
    auto q = c.prepare(("SELECT count(*) AS total FROM constituents p" + where).c_str());
    for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
    q.step();
    total = q.i64("total");
  }
  // The counts are subqueries per person, so someone with no cases still gets a row, with zeros. A
  // plain join would repeat people with several cases and upset the paging.
  std::string sql = "SELECT " PERSON_COLS
                    ", (SELECT count(*) FROM cases c WHERE c.constituent_id = p.id AND c.status <> 'closed') AS open, "
                    "(SELECT count(*) FROM cases c WHERE c.constituent_id = p.id AND c.status = 'closed') AS closed "
                    "FROM constituents p" +
                    where + " ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE, p.id LIMIT ? OFFSET ?";
  auto q = c.prepare(sql.c_str());
  // Declared outside the loop because the count carries on into the limit and offset. With the
  // office and one word there are five text arguments, so the limit binds at 6 and the offset at
  // 7.
  int i = 0;
  for (; i < static_cast<int>(args.size()); ++i) q.bind(i + 1, args[static_cast<size_t>(i)]);
  q.bind(++i, static_cast<int64_t>(kPageSize));
  // Page 1 starts at offset 0 and page 3 skips two full pages. The cast comes before the
  // multiplication, so the product is worked out in 64 bits.
  q.bind(++i, static_cast<int64_t>(page - 1) * kPageSize);
  json rows = json::array();
  while (q.step()) {
    auto row = person_row(q);
    row["openCaseCount"] = q.i64("open");
    row["closedCaseCount"] = q.i64("closed");
    rows.push_back(row);
  }
  // Rounds up by adding one less than the page size. If the size were 25, a total of 51 would give
  // (51 + 24) / 25 = 3. A total of 0 gives 0, which max raises to 1, so an empty list still has
  // one page.
  int64_t pages = std::max<int64_t>(1, (total + kPageSize - 1) / kPageSize);
  return {{"data", rows}, {"total", total}, {"pageCount", pages}, {"page", page}, {"pageSize", kPageSize}};
}

// The person is read first, with the office check, and an unknown id returns before any cases are
// read.
std::optional<json> record(Connection& c, const std::string& org, const std::string& id) {
  json person;
  {
    auto q = c.query("SELECT id, first_name, last_name, email, phone, city, province, postal_code, preferred_name "
                     "FROM constituents WHERE id = ? AND org_id = ?", id, org);
    if (!q.step()) return std::nullopt;
    person = {{"id", q.text("id")},
              {"firstName", q.json_text("first_name")},
              {"lastName", q.json_text("last_name")},
              {"email", q.json_text("email")},
              {"phone", q.json_text("phone")},
              {"city", q.json_text("city")},
              {"province", q.json_text("province")},
              {"postalCode", q.json_text("postal_code")},
              {"preferredName", q.json_text("preferred_name")}};
  }
  json cases = json::array();
  // Tallied while the rows are read, so the two numbers add up to the length of the case list.
  // Waiting cases count as open.
  int64_t open = 0, closed = 0;
  auto q = c.query("SELECT c.id AS id, c.title AS title, c.reference AS reference, c.status AS status, "
                   "c.contact_method AS contact_method, u.name AS assigned_to_name, c.opened_at AS opened_at, "
                   "c.created_at AS created_at, c.priority AS priority FROM cases c LEFT JOIN users u "
                   "ON u.id = c.assigned_to_user_id WHERE c.org_id = ? AND c.constituent_id = ? "
                   "ORDER BY c.opened_at DESC, c.id", org, id);
  while (q.step()) {
    auto status = q.text("status");
    (status == "closed" ? closed : open)++;
    cases.push_back({{"id", q.text("id")},
                     {"title", q.text("title")},
                     {"reference", q.text("reference")},
                     {"status", status},
                     {"contactMethod", q.json_text("contact_method")},
                     {"assignedToName", q.json_text("assigned_to_name")},
                     {"openedAt", q.text("opened_at")},
                     {"createdAt", q.text("created_at")},
                     {"priority", q.text("priority")}});
  }
  return json{{"constituent", person}, {"cases", cases}, {"openCaseCount", open}, {"closedCaseCount", closed}};
}

// Holds the details that record leaves out, such as address, language and consent.
std::optional<json> profile(Connection& c, const std::string& org, const std::string& id) {
  json p;
  {
    auto q = c.query("SELECT address_line1, preferred_contact, language, riding, household, consent_at, created_at, "
                     "consent_on_file, address_line2 FROM constituents WHERE id = ? AND org_id = ?", id, org);
    if (!q.step()) return std::nullopt;
    // created_at goes out as both memberSince and createdAt. Consent has three states: null when
    // nothing was recorded, otherwise true or false.
    p = {{"addressLine", q.json_text("address_line1")},
         {"addressLine2", q.json_text("address_line2")},
         {"preferredContact", q.json_text("preferred_contact")},
         {"language", q.json_text("language")},
         {"riding", q.json_text("riding")},
         {"household", q.json_text("household")},
         {"consentAt", q.json_text("consent_at")},
         {"memberSince", q.text("created_at")},
         {"createdAt", q.text("created_at")},
         {"consentOnFile", q.is_null("consent_on_file") ? json(nullptr) : json(q.i64("consent_on_file") != 0)}};
  }
  json labels = json::array();
  // Filters by constituent alone; the office was settled by the query above.
  auto q = c.query("SELECT l.name AS name FROM constituent_labels pl JOIN labels l ON l.id = pl.label_id "
                   "WHERE pl.constituent_id = ? ORDER BY l.name COLLATE NOCASE", id);
  while (q.step()) labels.push_back(q.text("name"));
  p["labels"] = labels;
  return json{{"profile", p}};
}

// Merges cases, notes, status changes and interactions into one timeline, oldest first. The exists
// check separates an unknown person, who gives nullopt, from one with no activity, who gives an
// empty list.
std::optional<json> activity(Connection& c, const std::string& org, const std::string& id) {
  if (!exists(c, org, id)) return std::nullopt;
  json items = json::array();
  // In a UNION the first SELECT names the columns, so the others must list theirs in the same
  // order. ORDER BY 3, 2 sorts by time and then id. Notes and status changes both get the kind
  // 'interaction', and an interaction is a 'call' for phone_call and an 'email' for any other
  // type.
  auto q = c.query(
      "SELECT 'case' AS kind, c.id AS id, c.opened_at AS at, c.id AS case_id, c.title AS title, NULL AS body, "
      "u.name AS actor, NULL AS counterparty, NULL AS status FROM cases c "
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
    json item = {{"id", q.text("id")},          {"kind", q.text("kind")},   {"at", q.text("at")},
                 {"caseId", q.text("case_id")},   {"title", q.text("title")}, {"body", q.json_text("body")},
                 {"actor", q.json_text("actor")}, {"counterparty", q.json_text("counterparty")}};
    // Added only for status changes; other items lack the key altogether, whereas an absent body
    // or actor is sent as null.
    if (!q.is_null("status")) item["status"] = q.text("status");
    items.push_back(item);
  }
  return json{{"items", items}};
}

// Documents belong to cases, so the person's are found through their cases, and each carries the
// case's reference and id.
std::optional<json> documents(Connection& c, const std::string& org, const std::string& id) {
  if (!exists(c, org, id)) return std::nullopt;
  json out = json::array();
  auto q = c.query("SELECT d.id AS id, d.filename AS filename, c.reference AS reference, d.uploaded_at AS uploaded_at, "
                   "d.size_bytes AS size_bytes, c.id AS case_id FROM documents d JOIN cases c "
                   "ON c.id = d.case_id WHERE c.org_id = ? AND c.constituent_id = ? ORDER BY d.uploaded_at DESC, d.id",
                   org, id);
  while (q.step())
    out.push_back({{"id", q.text("id")},
                   {"filename", q.text("filename")},
                   {"caseReference", q.text("reference")},
                   {"createdAt", q.text("uploaded_at")},
                   {"uploadedAt", q.text("uploaded_at")},
                   {"sizeBytes", q.i64("size_bytes")},
                   {"caseId", q.text("case_id")}});
  return json{{"documents", out}};
}

std::optional<json> appointments(Connection& c, const std::string& org, const std::string& id) {
  if (!exists(c, org, id)) return std::nullopt;
  json out = json::array();
  // Appointments hold their own office and constituent ids, so no join through cases is needed.
  // Earliest first, past ones included.
  auto q = c.query("SELECT id, starts_at, with_name, summary FROM appointments WHERE org_id = ? AND constituent_id = ? "
                   "ORDER BY starts_at, id", org, id);
  while (q.step())
    out.push_back({{"id", q.text("id")},
                   {"at", q.text("starts_at")},
                   {"withName", q.json_text("with_name")},
                   {"summary", q.json_text("summary")}});
  return json{{"appointments", out}};
}

std::optional<json> audit(Connection& c, const std::string& org, const std::string& id) {
  // The query below filters by constituent id alone, so this check is what ties the entries to the
  // office.
  if (!exists(c, org, id)) return std::nullopt;
  json out = json::array();
  auto q = c.query("SELECT id, at, actor_name, action, field, old_value, new_value FROM constituent_audit "
                   "WHERE constituent_id = ? ORDER BY at DESC, rowid DESC", id);
  while (q.step())
    out.push_back({{"id", q.text("id")},
                   {"at", q.text("at")},
                   {"actorName", q.text("actor_name")},
                   {"action", q.text("action")},
                   {"field", q.text("field")},
                   {"oldValue", q.json_text("old_value")},
                   {"newValue", q.json_text("new_value")}});
  return json{{"entries", out}};
}

// False covers both an unknown id and a person of another office, so callers can't tell the two
// apart.
bool exists(Connection& c, const std::string& org, const std::string& id) {
  return c.query("SELECT 1 FROM constituents WHERE id = ? AND org_id = ?", id, org).step();
}

// Takes no office, so the id must come from a record already checked. The result is the type that
// case_store's person_text turns into search text.
std::optional<PersonNames> names(Connection& c, const std::string& id) {
  auto q = c.query("SELECT preferred_name, first_name, last_name, email, phone FROM constituents WHERE id = ?", id);
  if (!q.step()) return std::nullopt;
  return PersonNames{q.opt_text("preferred_name"), q.opt_text("first_name"), q.opt_text("last_name"),
                     q.opt_text("email"), q.opt_text("phone")};
}

// Returns the new id, which the caller needs to attach a case. The person and the audit entry are
// separate inserts with no transaction opened here.
std::string insert(Connection& c, const std::string& org, const NewConstituent& n, const std::string& actor,
                   const std::string& now) {
  auto id = new_id();
  auto& p = n.person;
  c.query("INSERT INTO constituents (id, org_id, first_name, last_name, preferred_name, email, phone, address_line1, "
          "city, province, postal_code, country, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
          id, org, p.first_name, p.last_name, p.preferred_name, p.email, p.phone, n.address_line1, n.city, n.province,
          n.postal_code, n.country, now)
      .run();
  // Creation is logged as one entry for the whole record, with the field 'record' and no old or
  // new value, instead of one entry per filled field. It shares the person's `now`, so both carry
  // the same time.
  c.query("INSERT INTO constituent_audit (id, constituent_id, action, field, old_value, new_value, actor_name, at) "
          "VALUES (?,?,'created','record',NULL,NULL,?,?)",
          new_id(), id, actor, now)
      .run();
  return id;
}

}  // namespace pellam::constituent_store
