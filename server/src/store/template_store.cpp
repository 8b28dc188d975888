#include "store/template_store.h"

#include "text.h"

namespace pellam::template_store {

namespace {

#define TEMPLATE_COLS \
  "id, name, category, subject, body, shared, use_count, author_name, archived_at, created_at, updated_at "

json template_from_row(const Query& q) {
  return {{"id", q.text(0)},       {"name", q.text(1)},          {"category", q.json_text(2)},
          {"subject", q.json_text(3)}, {"body", q.text(4)},      {"shared", q.i64(5) != 0},
          {"useCount", q.i64(6)},  {"authorName", q.text(7)},    {"archivedAt", q.json_text(8)},
          {"createdAt", q.text(9)}, {"updatedAt", q.text(10)}};
}

struct Input {
  std::string name, body;
  std::optional<std::string> category, subject;
  bool shared = true;
};

std::optional<std::string> limited(const json& body, const char* key, size_t max, const char* label) {
  auto v = json_text(body, key);  // "" and null both mean none
  if (v && code_points(*v) > max)
    fail(Err::BadRequest, "too_long", std::string(label) + " has at most " + std::to_string(max) + " characters.");
  return v;
}

Input read_input(const json& body) {
  Input in;
  auto name = limited(body, "name", 160, "A name");
  if (!name) fail(Err::BadRequest, "missing_name", "A template needs a name.");
  in.name = *name;
  if (!body.contains("body") || !body["body"].is_string() || trim(body["body"].get<std::string>()).empty())
    fail(Err::BadRequest, "missing_body", "A template needs a body.");
  in.body = body["body"].get<std::string>();  // kept exactly as written
  if (code_points(trim(in.body)) > 8000) fail(Err::BadRequest, "too_long", "A body has at most 8000 characters.");
  in.category = limited(body, "category", 80, "A category");
  in.subject = limited(body, "subject", 200, "A subject");
  if (body.contains("shared") && body["shared"].is_boolean()) in.shared = body["shared"].get<bool>();
  return in;
}

json get(Connection& c, const std::string& org, const User& me, const std::string& id) {
  auto q = c.query("SELECT " TEMPLATE_COLS " FROM templates WHERE id = ? AND org_id = ? AND "
                   "(shared = 1 OR author_user_id = ?)", id, org, me.id);
  if (!q.step()) fail(Err::NotFound, "not_found", "No such template.");
  return template_from_row(q);
}

}  // namespace

json list(Connection& c, const std::string& org, const User& me, const std::optional<std::string>& text) {
  std::vector<std::string> args{org, me.id};
  std::string sql = "SELECT " TEMPLATE_COLS " FROM templates WHERE org_id = ? AND archived_at IS NULL AND "
                    "(shared = 1 OR author_user_id = ?)";
  if (text) {
    std::string cur;
    for (char ch : *text + " ") {
      if (!std::isspace(static_cast<unsigned char>(ch))) { cur += ch; continue; }
      if (cur.empty()) continue;
      sql += " AND (instr(lower(name), ?) OR instr(lower(coalesce(category, '')), ?) OR "
             "instr(lower(coalesce(subject, '')), ?) OR instr(lower(body), ?) OR instr(lower(author_name), ?))";
      auto w = lower_ascii(cur);
      cur.clear();
      args.insert(args.end(), {w, w, w, w, w});
    }
  }
  sql += " ORDER BY name COLLATE NOCASE, id";
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  json out = json::array();
  while (q.step()) out.push_back(template_from_row(q));
  return {{"templates", out}};
}

json create(Connection& c, const std::string& org, const User& me, const json& body) {
  auto in = read_input(body);
  auto id = new_id();
  auto now = now_iso();
  c.query("INSERT INTO templates (id, org_id, name, category, subject, body, shared, use_count, author_user_id, "
          "author_name, created_at, updated_at) VALUES (?,?,?,?,?,?,?,0,?,?,?,?)",
          id, org, in.name, in.category, in.subject, in.body, in.shared, me.id, me.name, now, now)
      .run();
  return get(c, org, me, id);
}

json update(Connection& c, const std::string& org, const User& me, const std::string& id, const json& body) {
  auto in = read_input(body);
  Transaction tx(c);
  auto current = get(c, org, me, id);
  if (!current["archivedAt"].is_null()) fail(Err::NotFound, "not_found", "This template is archived.");
  c.query("UPDATE templates SET name = ?, category = ?, subject = ?, body = ?, shared = ?, updated_at = ? "
          "WHERE id = ? AND org_id = ?",
          in.name, in.category, in.subject, in.body, in.shared, now_iso(), id, org)
      .run();
  tx.commit();
  return get(c, org, me, id);
}

void archive(Connection& c, const std::string& org, const User& me, const std::string& id) {
  get(c, org, me, id);
  c.query("UPDATE templates SET archived_at = coalesce(archived_at, ?) WHERE id = ? AND org_id = ?", now_iso(), id, org)
      .run();
}

}  // namespace pellam::template_store
