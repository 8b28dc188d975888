/*
 * Stores an office's labels and ties them to cases. A label may belong to a group, and attaching
 * it to a case removes the case's other labels of that group, so the newest one wins. Names and
 * groups are compared without regard to ASCII case. Inserting and updating do not look for
 * duplicate names; the lookups by name are there for callers to use first.
 */
#include "store/label_store.h"

namespace pellam::label_store {

namespace {

// A macro so that callers can append their WHERE as an adjacent literal; the trailing space keeps
// the two apart. The counts are subqueries because joining both link tables would multiply them: 2
// cases and 3 constituents would count as 6.
#define LABEL_SELECT                                                                                       \
  "SELECT l.id AS id, l.name AS name, l.group_name AS group_name, l.tag AS tag, l.color AS color, "        \
  "l.description AS description, "                                                                         \
  "(SELECT count(*) FROM case_labels cl WHERE cl.label_id = l.id) AS case_count, "                          \
  "(SELECT count(*) FROM constituent_labels pl WHERE pl.label_id = l.id) AS constituent_count FROM labels l "

// Reads by alias from the current row, so step() must have returned true.
json label_from_row(const Query& q) {
  return {{"id", q.text("id")},
          {"name", q.text("name")},
          {"group", q.json_text("group_name")},
          {"tag", q.text("tag")},
          {"color", q.json_text("color")},
          {"description", q.json_text("description")},
          {"caseCount", q.i64("case_count")},
          {"constituentCount", q.i64("constituent_count")}};
}

}  // namespace

json list(Connection& c, const std::string& org) {
  json out = json::array();
  auto q = c.query(LABEL_SELECT "WHERE l.org_id = ? ORDER BY l.name COLLATE NOCASE, l.id", org);
  while (q.step()) out.push_back(label_from_row(q));
  return {{"labels", out}};
}

std::optional<json> get(Connection& c, const std::string& org, const std::string& id) {
  auto q = c.query(LABEL_SELECT "WHERE l.id = ? AND l.org_id = ?", id, org);
  if (!q.step()) return std::nullopt;
  return label_from_row(q);
}

std::optional<std::string> find_by_name(Connection& c, const std::string& org, const std::string& name) {
  auto q = c.query("SELECT id FROM labels WHERE org_id = ? AND name = ? COLLATE NOCASE", org, name);
  if (!q.step()) return std::nullopt;
  return q.text("id");
}

// Leaves out except_id, so a label being renamed doesn't collide with itself when only its
// capitals change.
bool name_taken(Connection& c, const std::string& org, const std::string& name, const std::string& except_id) {
  return c.query("SELECT 1 FROM labels WHERE org_id = ? AND name = ? COLLATE NOCASE AND id <> ?", org, name, except_id)
      .step();
}

std::string insert(Connection& c, const std::string& org, const LabelFields& f) {
  auto id = new_id();
  c.query("INSERT INTO labels (id, org_id, name, group_name, tag, color, description, created_at) VALUES (?,?,?,?,?,?,?,?)",
          id, org, f.name, f.parts.group, f.parts.tag, f.color, f.description, now_iso())
      .run();
  return id;
}

// Overwrites all five columns, so pass the complete label. Links hold the id, so labelled records
// follow a rename. An unknown id changes nothing.
void update(Connection& c, const std::string& org, const std::string& id, const LabelFields& f) {
  c.query("UPDATE labels SET name = ?, group_name = ?, tag = ?, color = ?, description = ? WHERE id = ? AND org_id = ?",
          f.name, f.parts.group, f.parts.tag, f.color, f.description, id, org)
      .run();
}

void remove(Connection& c, const std::string& org, const std::string& id) {
  // SQLite cascades only while foreign keys are enforced on the connection.
  c.query("DELETE FROM labels WHERE id = ? AND org_id = ?", id, org).run();  // cascades to cases and constituents
}

// Tells whether some case or constituent with this label also carries another label of the given
// group. In each half, a is this label's link, b a different link on the same record and o that
// other label. One such case among three labelled ones is enough for true.
bool group_taken_on_records(Connection& c, const std::string& id, const std::string& group) {
  auto q = c.query(
      "SELECT (SELECT count(*) FROM case_labels a JOIN case_labels b ON b.case_id = a.case_id AND b.label_id <> a.label_id "
      " JOIN labels o ON o.id = b.label_id WHERE a.label_id = ?1 AND o.group_name = ?2 COLLATE NOCASE) + "
      "(SELECT count(*) FROM constituent_labels a JOIN constituent_labels b ON b.constituent_id = a.constituent_id "
      " AND b.label_id <> a.label_id JOIN labels o ON o.id = b.label_id WHERE a.label_id = ?1 AND "
      " o.group_name = ?2 COLLATE NOCASE) AS taken",
      id, group);
  q.step();
  return q.i64("taken") > 0;
}

// Returns true only when the link is new.
bool attach_to_case(Connection& c, const std::string& case_id, const std::string& label_id) {
  std::optional<std::string> group;
  {
    auto q = c.query("SELECT group_name FROM labels WHERE id = ?", label_id);
    if (q.step()) group = q.opt_text("group_name");
  }
  c.query("INSERT OR IGNORE INTO case_labels (case_id, label_id) VALUES (?, ?)", case_id, label_id).run();
  // An ignored insert means the link was already there, so nothing else is touched. This must come
  // before the delete, which would replace the count.
  if (c.changes() == 0) return false;
  // Runs after the insert, so the label just added is excluded by id. A label without a group
  // removes nothing and can sit beside others.
  if (group)
    c.query("DELETE FROM case_labels WHERE case_id = ? AND label_id <> ? AND label_id IN "
            "(SELECT id FROM labels WHERE group_name = ? COLLATE NOCASE)",
            case_id, label_id, *group)
        .run();
  return true;
}

// Does nothing when the label isn't on the case.
void detach_from_case(Connection& c, const std::string& case_id, const std::string& label_id) {
  c.query("DELETE FROM case_labels WHERE case_id = ? AND label_id = ?", case_id, label_id).run();
}

}  // namespace pellam::label_store
