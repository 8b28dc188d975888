#include "store/contact_store.h"

#include <algorithm>

#include "text.h"

namespace pellam::contact_store {

namespace {

const char* const kTextFields[] = {"organizationName", "title", "email", "phone", "website",
                                   "addressLine1",     "city",  "province", "postalCode", "notes"};

struct Input {
  std::string kind, name;
  std::optional<std::string> fields[10];
};

Input read_input(const json& body) {
  Input in;
  auto name = json_text(body, "name");
  if (!name) fail(Err::BadRequest, "missing_name", "A name is required.");
  in.name = *name;
  in.kind = json_text(body, "kind").value_or("other");
  if (std::find(kContactKinds.begin(), kContactKinds.end(), in.kind) == kContactKinds.end())
    fail(Err::BadRequest, "bad_kind", "Unknown kind.");
  for (size_t i = 0; i < 10; ++i) in.fields[i] = json_text(body, kTextFields[i]);
  return in;
}

json contact_from_row(const Query& q) {
  return {{"id", q.text(0)},        {"kind", q.text(1)},          {"name", q.text(2)},
          {"organizationName", q.json_text(3)}, {"title", q.json_text(4)}, {"email", q.json_text(5)},
          {"phone", q.json_text(6)}, {"website", q.json_text(7)},  {"addressLine1", q.json_text(8)},
          {"city", q.json_text(9)},  {"province", q.json_text(10)}, {"postalCode", q.json_text(11)},
          {"notes", q.json_text(12)}};
}

#define CONTACT_COLS \
  "k.id, k.kind, k.name, k.organization_name, k.title, k.email, k.phone, k.website, k.address_line1, k.city, " \
  "k.province, k.postal_code, k.notes "

}  // namespace

json list(Connection& c, const std::string& org, const std::optional<std::string>& text) {
  std::vector<std::string> args{org};
  std::string sql = "SELECT k.id, k.name, k.title, k.organization_name, k.kind, "
                    "(SELECT count(*) FROM case_contacts cc WHERE cc.contact_id = k.id), "
                    "(SELECT count(*) FROM case_contacts cc JOIN cases c ON c.id = cc.case_id WHERE cc.contact_id = k.id "
                    "AND c.status <> 'closed'), k.email, k.phone FROM contacts k WHERE k.org_id = ?";
  if (text) {
    std::string cur;
    for (char ch : *text + " ") {
      if (!std::isspace(static_cast<unsigned char>(ch))) { cur += ch; continue; }
      if (cur.empty()) continue;
      auto w = lower_ascii(cur);
      cur.clear();
      sql += " AND (instr(lower(k.name), ?) OR instr(lower(coalesce(k.organization_name, '')), ?) OR "
             "instr(lower(coalesce(k.title, '')), ?) OR instr(lower(coalesce(k.email, '')), ?) OR "
             "instr(lower(coalesce(k.phone, '')), ?))";
      args.insert(args.end(), {w, w, w, w, w});
    }
  }
  sql += " ORDER BY k.name COLLATE NOCASE, k.id";
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  json out = json::array();
  while (q.step())
    out.push_back({{"id", q.text(0)},       {"name", q.text(1)},        {"title", q.json_text(2)},
                   {"organizationName", q.json_text(3)}, {"kind", q.text(4)}, {"caseCount", q.i64(5)},
                   {"openCaseCount", q.i64(6)}, {"email", q.json_text(7)}, {"phone", q.json_text(8)}});
  return out;
}

json detail(Connection& c, const std::string& org, const std::string& id) {
  json contact;
  {
    auto q = c.query("SELECT " CONTACT_COLS " FROM contacts k WHERE k.id = ? AND k.org_id = ?", id, org);
    if (!q.step()) fail(Err::NotFound, "not_found", "This contact isn't available.");
    contact = contact_from_row(q);
  }
  json cases = json::array();
  json counts = json::object();
  auto q = c.query("SELECT c.id, c.title, c.status, c.opened_at, cc.role, p.preferred_name, p.first_name, p.last_name, "
                   "c.reference FROM case_contacts cc JOIN cases c ON c.id = cc.case_id LEFT JOIN constituents p ON "
                   "p.id = c.constituent_id WHERE cc.contact_id = ? AND c.org_id = ? ORDER BY c.opened_at DESC, c.id",
                   id, org);
  while (q.step()) {
    auto status = q.text(2);
    counts[status] = counts.value(status, 0) + 1;
    cases.push_back({{"id", q.text(0)},          {"title", q.text(1)},   {"status", status},
                     {"openedAt", q.text(3)},    {"role", q.json_text(4)}, {"constituentPreferredName", q.json_text(5)},
                     {"constituentFirstName", q.json_text(6)}, {"constituentLastName", q.json_text(7)},
                     {"reference", q.text(8)}});
  }
  return {{"contact", contact}, {"caseCount", cases.size()}, {"statusCounts", counts}, {"cases", cases}};
}

json create(Connection& c, const std::string& org, const json& body) {
  auto in = read_input(body);
  auto id = new_id();
  auto now = now_iso();
  auto& f = in.fields;
  c.query("INSERT INTO contacts (id, org_id, kind, name, organization_name, title, email, phone, website, address_line1, "
          "city, province, postal_code, notes, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          id, org, in.kind, in.name, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], now, now)
      .run();
  return detail(c, org, id)["contact"];
}

json update(Connection& c, const std::string& org, const std::string& id, const json& body) {
  auto in = read_input(body);
  auto& f = in.fields;
  c.query("UPDATE contacts SET kind = ?, name = ?, organization_name = ?, title = ?, email = ?, phone = ?, website = ?, "
          "address_line1 = ?, city = ?, province = ?, postal_code = ?, notes = ?, updated_at = ? WHERE id = ? AND org_id = ?",
          in.kind, in.name, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], now_iso(), id, org)
      .run();
  if (c.changes() == 0) fail(Err::NotFound, "not_found", "This contact isn't available.");
  return detail(c, org, id)["contact"];
}

}  // namespace pellam::contact_store
