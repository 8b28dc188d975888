/*
 * Reads and writes reply templates in SQL and turns their rows into JSON. Both reads use one
 * column list and one row mapper, so a template has the same shape whether listed or fetched
 * alone. They also test visibility, shared or written by the asking user, while the two changes by
 * id match only on id and office. A caller that needs visibility tested before a change gets that
 * from the single lookup.
 */
#include "store/template_store.h"

#include "text.h"

namespace pellam::template_store {

namespace {

// A macro rather than a constant, so that it joins the SQL literals around it at compile time.
// template_from_row reads columns by these names, so one it uses has to be listed here.
#define TEMPLATE_COLS \
  "id, name, category, subject, body, shared, use_count, author_name, archived_at, created_at, updated_at "

json template_from_row(const Query& q) {
  return {{"id", q.text("id")},
          {"name", q.text("name")},
          {"category", q.json_text("category")},
          {"subject", q.json_text("subject")},
          {"body", q.text("body")},
          {"shared", q.i64("shared") != 0},
          {"useCount", q.i64("use_count")},
          {"authorName", q.text("author_name")},
          {"archivedAt", q.json_text("archived_at")},
          {"createdAt", q.text("created_at")},
          {"updatedAt", q.text("updated_at")}};
}

}  // namespace

json list(Connection& c, const std::string& org, const User& me, const std::vector<std::string>& words) {
  std::vector<std::string> args{org, me.id};
  std::string sql = "SELECT " TEMPLATE_COLS " FROM templates WHERE org_id = ? AND archived_at IS NULL AND "
                    "(shared = 1 OR author_user_id = ?)";
  // Each word adds an AND group: all the words must occur, but each may be in a different column.
  // Only the number of groups shapes the SQL; the words themselves are bound as values.
  for (auto& w : words) {
    sql += " AND (instr(lower(name), ?) OR instr(lower(coalesce(category, '')), ?) OR "
           "instr(lower(coalesce(subject, '')), ?) OR instr(lower(body), ?) OR instr(lower(author_name), ?))";
    // One copy for each of the five placeholders above; two words give 2 + 10 = 12 values in all.
    args.insert(args.end(), {w, w, w, w, w});
  }
  // The id settles ties, so templates of the same name keep a fixed order.
  sql += " ORDER BY name COLLATE NOCASE, id";
  auto q = c.prepare(sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) q.bind(static_cast<int>(i + 1), args[i]);
  json out = json::array();
  while (q.step()) out.push_back(template_from_row(q));
  return {{"templates", out}};
}

std::optional<json> get(Connection& c, const std::string& org, const User& me, const std::string& id) {
  auto q = c.query("SELECT " TEMPLATE_COLS " FROM templates WHERE id = ? AND org_id = ? AND "
                   "(shared = 1 OR author_user_id = ?)", id, org, me.id);
  if (!q.step()) return std::nullopt;
  return template_from_row(q);
}

std::string insert(Connection& c, const std::string& org, const User& me, const TemplateFields& f) {
  auto id = new_id();
  auto now = now_iso();
  // The use count is the literal 0 between the bound values, so the arguments skip it.
  c.query("INSERT INTO templates (id, org_id, name, category, subject, body, shared, use_count, author_user_id, "
          "author_name, created_at, updated_at) VALUES (?,?,?,?,?,?,?,0,?,?,?,?)",
          id, org, f.name, f.category, f.subject, f.body, f.shared, me.id, me.name, now, now)
      .run();
  return id;
}

void update(Connection& c, const std::string& org, const std::string& id, const TemplateFields& f) {
  c.query("UPDATE templates SET name = ?, category = ?, subject = ?, body = ?, shared = ?, updated_at = ? "
          "WHERE id = ? AND org_id = ?",
          f.name, f.category, f.subject, f.body, f.shared, now_iso(), id, org)
      .run();
}

void archive(Connection& c, const std::string& org, const std::string& id) {
  // A second archiving finds a time already set and leaves it.
  c.query("UPDATE templates SET archived_at = coalesce(archived_at, ?) WHERE id = ? AND org_id = ?", now_iso(), id, org)
      .run();
}

}  // namespace pellam::template_store
