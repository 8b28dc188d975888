/*
 * Reads and writes an office's contacts, each statement limited to the given org id, so an id from
 * another office behaves like an unknown one. Reads turn rows into JSON with camelCase keys; the
 * list carries case counts, while the detail also fetches the linked cases. Writes take a whole
 * set of fields and the caller's timestamp. Nothing here checks the field contents.
 */
#include "store/contact_store.h"

#include "text.h"

namespace pellam::contact_store {

// Builds the statement as text, one condition group per word, and keeps the arguments in the same
// order as the placeholders. No words means the office's whole list.
json list(Connection& c, const std::string& org, const std::vector<std::string>& words) {
  std::vector<std::string> args{org};
  std::string sql =
      "SELECT k.id AS id, k.name AS name, k.title AS title, k.organization_name AS organization_name, k.kind AS kind, "
      "(SELECT count(*) FROM case_contacts cc WHERE cc.contact_id = k.id) AS case_count, "
      "(SELECT count(*) FROM case_contacts cc JOIN cases c ON c.id = cc.case_id WHERE cc.contact_id = k.id "
      "AND c.status <> 'closed') AS open_case_count, k.email AS email, k.phone AS phone "
      "FROM contacts k WHERE k.org_id = ?";
  // Groups are joined by AND, so each word may match a different column. instr is case-sensitive,
  // which is why the columns are lowered and the words must arrive lowered; it also takes % and _
  // literally, unlike LIKE.
  for (auto& w : words) {
    sql += " AND (instr(lower(k.name), ?) OR instr(lower(coalesce(k.organization_name, '')), ?) OR "
           "instr(lower(coalesce(k.title, '')), ?) OR instr(lower(coalesce(k.email, '')), ?) OR "
           "instr(lower(coalesce(k.phone, '')), ?))";
    // Five copies for the five placeholders above; a change to the searched columns must change
    // both. Two words give 1 + 2 × 5 = 11 arguments.
    args.insert(args.end(), {w, w, w, w, w});
  }
  sql += " ORDER BY k.name COLLATE NOCASE, k.id";
  auto q = c.prepare(sql.c_str());
  // SQLite numbers parameters from 1, the vector from 0.
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  json out = json::array();
  while (q.step())
    out.push_back({{"id", q.text("id")},
                   {"name", q.text("name")},
                   {"title", q.json_text("title")},
                   {"organizationName", q.json_text("organization_name")},
                   {"kind", q.text("kind")},
                   {"caseCount", q.i64("case_count")},
                   {"openCaseCount", q.i64("open_case_count")},
                   {"email", q.json_text("email")},
                   {"phone", q.json_text("phone")}});
  return out;
}

// Checks the contact first and leaves before the case query when the office doesn't have it. A
// contact without cases still gets a full answer, with an empty list and empty counts.
std::optional<json> detail(Connection& c, const std::string& org, const std::string& id) {
  json contact;
  {
    auto q = c.query("SELECT id, kind, name, organization_name, title, email, phone, website, address_line1, city, "
                     "province, postal_code, notes FROM contacts WHERE id = ? AND org_id = ?", id, org);
    if (!q.step()) return std::nullopt;
    contact = {{"id", q.text("id")},
               {"kind", q.text("kind")},
               {"name", q.text("name")},
               {"organizationName", q.json_text("organization_name")},
               {"title", q.json_text("title")},
               {"email", q.json_text("email")},
               {"phone", q.json_text("phone")},
               {"website", q.json_text("website")},
               {"addressLine1", q.json_text("address_line1")},
               {"city", q.json_text("city")},
               {"province", q.json_text("province")},
               {"postalCode", q.json_text("postal_code")},
               {"notes", q.json_text("notes")}};
  }
  json cases = json::array();
  json counts = json::object();
  // The LEFT JOIN keeps cases that have no constituent, with null names. The case's own org is
  // checked too, and the id breaks ties between equal opening times so the order stays stable.
  auto q = c.query("SELECT c.id AS id, c.title AS title, c.status AS status, c.opened_at AS opened_at, cc.role AS role, "
                   "p.preferred_name AS preferred_name, p.first_name AS first_name, p.last_name AS last_name, "
                   "c.reference AS reference FROM case_contacts cc JOIN cases c ON c.id = cc.case_id "
                   "LEFT JOIN constituents p ON p.id = c.constituent_id WHERE cc.contact_id = ? AND c.org_id = ? "
                   "ORDER BY c.opened_at DESC, c.id",
                   id, org);
  while (q.step()) {
    auto status = q.text("status");
    // Tallies statuses as they turn up: two closed cases give {"closed": 2}, and a status without
    // cases has no key.
    counts[status] = counts.value(status, 0) + 1;
    cases.push_back({{"id", q.text("id")},
                     {"title", q.text("title")},
                     {"status", status},
                     {"openedAt", q.text("opened_at")},
                     {"role", q.json_text("role")},
                     {"constituentPreferredName", q.json_text("preferred_name")},
                     {"constituentFirstName", q.json_text("first_name")},
                     {"constituentLastName", q.json_text("last_name")},
                     {"reference", q.text("reference")}});
  }
  return json{{"contact", contact}, {"caseCount", cases.size()}, {"statusCounts", counts}, {"cases", cases}};
}

std::string insert(Connection& c, const std::string& org, const ContactFields& f, const std::string& now) {
  auto id = new_id();
  // The values are positional, so their order must follow the column list. The one timestamp fills
  // both created_at and updated_at.
  c.query("INSERT INTO contacts (id, org_id, kind, name, organization_name, title, email, phone, website, address_line1, "
          "city, province, postal_code, notes, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          id, org, f.kind, f.name, f.organization_name, f.title, f.email, f.phone, f.website, f.address_line1, f.city,
          f.province, f.postal_code, f.notes, now, now)
      .run();
  return id;
}

bool update(Connection& c, const std::string& org, const std::string& id, const ContactFields& f,
            const std::string& now) {
  // Replaces every editable column, so the caller must pass the complete contact and not just the
  // changed fields. created_at stays as it was.
  c.query("UPDATE contacts SET kind = ?, name = ?, organization_name = ?, title = ?, email = ?, phone = ?, website = ?, "
          "address_line1 = ?, city = ?, province = ?, postal_code = ?, notes = ?, updated_at = ? WHERE id = ? AND org_id = ?",
          f.kind, f.name, f.organization_name, f.title, f.email, f.phone, f.website, f.address_line1, f.city, f.province,
          f.postal_code, f.notes, now, id, org)
      .run();
  // SQLite counts matched rows even when the values are the same, so saving without edits still
  // returns true. Read it before any other write on this connection replaces the count.
  return c.changes() > 0;
}

// nullopt also covers a contact that exists in a different office.
std::optional<std::string> name_of(Connection& c, const std::string& org, const std::string& id) {
  auto q = c.query("SELECT name FROM contacts WHERE id = ? AND org_id = ?", id, org);
  if (!q.step()) return std::nullopt;
  return q.text("name");
}

}  // namespace pellam::contact_store
