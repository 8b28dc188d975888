#include "store/label_store.h"

#include <algorithm>

#include "store/case_store.h"
#include "text.h"

namespace pellam::label_store {

namespace {

#define LABEL_SELECT                                                                                       \
  "SELECT l.id, l.name, l.group_name, l.tag, l.color, l.description, "                                     \
  "(SELECT count(*) FROM case_labels cl WHERE cl.label_id = l.id), "                                       \
  "(SELECT count(*) FROM constituent_labels pl WHERE pl.label_id = l.id) FROM labels l "

json label_from_row(const Query& q) {
  return {{"id", q.text(0)},          {"name", q.text(1)},         {"group", q.json_text(2)},
          {"tag", q.text(3)},         {"color", q.json_text(4)},   {"description", q.json_text(5)},
          {"caseCount", q.i64(6)},    {"constituentCount", q.i64(7)}};
}

struct LabelInput {
  std::string name;
  LabelParts parts;
  std::optional<std::string> color, description;
};

LabelInput read_input(const json& body) {
  if (!body.contains("name") || !body["name"].is_string()) fail(Err::BadRequest, "bad_name", "A label needs a name.");
  LabelInput in;
  in.name = normalize_label_name(body["name"].get<std::string>());
  if (!is_valid_label_name(in.name))
    fail(Err::BadRequest, "bad_name", "A label name has at most one \"/\", no empty parts and at most 80 characters.");
  in.parts = split_label_name(in.name);
  if (body.contains("color") && !body["color"].is_null()) {
    auto color = json_text(body, "color");
    if (!color || std::find_if(kLabelPalette.begin(), kLabelPalette.end(), [&](const std::string& p) {
                    return lower_ascii(p) == lower_ascii(*color);
                  }) == kLabelPalette.end())
      fail(Err::BadRequest, "bad_color", "Pick a colour from the palette.");
    for (auto& p : kLabelPalette)
      if (lower_ascii(p) == lower_ascii(*color)) in.color = p;
  }
  if (body.contains("description") && !body["description"].is_null()) {
    in.description = json_text(body, "description");
    if (in.description && code_points(*in.description) > 500)
      fail(Err::BadRequest, "bad_description", "A description has at most 500 characters.");
  }
  return in;
}

void check_name_free(Connection& c, const std::string& org, const std::string& name, const std::string& except_id) {
  auto q = c.query("SELECT 1 FROM labels WHERE org_id = ? AND name = ? COLLATE NOCASE AND id <> ?", org, name, except_id);
  if (q.step()) fail(Err::Conflict, "name_taken", "A label with that name already exists.");
}

// Removes from the case every other label whose group equals `group` (ignoring case).
void clear_group_on_case(Connection& c, const std::string& case_id, const std::string& label_id,
                         const std::optional<std::string>& group) {
  if (!group) return;
  c.query("DELETE FROM case_labels WHERE case_id = ? AND label_id <> ? AND label_id IN "
          "(SELECT id FROM labels WHERE group_name = ? COLLATE NOCASE)",
          case_id, label_id, *group)
      .run();
}

}  // namespace

json list(Connection& c, const std::string& org) {
  json out = json::array();
  auto q = c.query(LABEL_SELECT "WHERE l.org_id = ? ORDER BY l.name COLLATE NOCASE, l.id", org);
  while (q.step()) out.push_back(label_from_row(q));
  return {{"labels", out}};
}

json get(Connection& c, const std::string& org, const std::string& id) {
  auto q = c.query(LABEL_SELECT "WHERE l.id = ? AND l.org_id = ?", id, org);
  if (!q.step()) fail(Err::NotFound, "not_found", "No such label.");
  return label_from_row(q);
}

json create(Connection& c, const std::string& org, const json& body) {
  auto in = read_input(body);
  Transaction tx(c);
  check_name_free(c, org, in.name, "");
  auto id = new_id();
  c.query("INSERT INTO labels (id, org_id, name, group_name, tag, color, description, created_at) VALUES (?,?,?,?,?,?,?,?)",
          id, org, in.name, in.parts.group, in.parts.tag, in.color, in.description, now_iso())
      .run();
  tx.commit();
  return get(c, org, id);
}

json update(Connection& c, const std::string& org, const std::string& id, const json& body) {
  auto in = read_input(body);
  Transaction tx(c);
  get(c, org, id);
  check_name_free(c, org, in.name, id);
  if (in.parts.group) {
    auto q = c.query(
        "SELECT (SELECT count(*) FROM case_labels a JOIN case_labels b ON b.case_id = a.case_id AND b.label_id <> a.label_id "
        " JOIN labels o ON o.id = b.label_id WHERE a.label_id = ?1 AND o.group_name = ?2 COLLATE NOCASE) + "
        "(SELECT count(*) FROM constituent_labels a JOIN constituent_labels b ON b.constituent_id = a.constituent_id "
        " AND b.label_id <> a.label_id JOIN labels o ON o.id = b.label_id WHERE a.label_id = ?1 AND "
        " o.group_name = ?2 COLLATE NOCASE)",
        id, *in.parts.group);
    q.step();
    if (q.i64(0) > 0)
      fail(Err::GroupConflict, "group_conflict", "Some records already carry another label of that group.");
  }
  c.query("UPDATE labels SET name = ?, group_name = ?, tag = ?, color = ?, description = ? WHERE id = ? AND org_id = ?",
          in.name, in.parts.group, in.parts.tag, in.color, in.description, id, org)
      .run();
  tx.commit();
  return get(c, org, id);
}

void remove(Connection& c, const std::string& org, const std::string& id) {
  Transaction tx(c);
  get(c, org, id);
  c.query("DELETE FROM labels WHERE id = ? AND org_id = ?", id, org).run();  // cascades to cases and constituents
  tx.commit();
}

json attach_to_case(Connection& c, const std::string& org, const std::string& case_id, const json& body,
                    bool& attached) {
  Transaction tx(c);
  case_store::require_case(c, org, case_id);
  std::string label_id;
  if (auto lid = json_text(body, "labelId")) {
    label_id = *lid;
    get(c, org, label_id);
  } else if (body.contains("name") && body["name"].is_string()) {
    auto name = normalize_label_name(body["name"].get<std::string>());
    if (!is_valid_label_name(name))
      fail(Err::BadRequest, "bad_name", "A label name has at most one \"/\", no empty parts and at most 80 characters.");
    auto q = c.query("SELECT id FROM labels WHERE org_id = ? AND name = ? COLLATE NOCASE", org, name);
    if (q.step()) {
      label_id = q.text(0);
    } else {
      auto parts = split_label_name(name);
      label_id = new_id();
      c.query("INSERT INTO labels (id, org_id, name, group_name, tag, color, description, created_at) "
              "VALUES (?,?,?,?,?,?,NULL,?)",
              label_id, org, name, parts.group, parts.tag, kLabelPalette[0], now_iso())
          .run();
    }
  } else {
    fail(Err::BadRequest, "bad_request", "Send a labelId or a name.");
  }
  std::optional<std::string> group;
  {
    auto q = c.query("SELECT group_name FROM labels WHERE id = ?", label_id);
    q.step();
    group = q.opt_text(0);
  }
  c.query("INSERT OR IGNORE INTO case_labels (case_id, label_id) VALUES (?, ?)", case_id, label_id).run();
  attached = c.changes() > 0;
  if (attached) clear_group_on_case(c, case_id, label_id, group);
  tx.commit();
  return get(c, org, label_id);
}

void detach_from_case(Connection& c, const std::string& org, const std::string& case_id, const std::string& label_id) {
  case_store::require_case(c, org, case_id);
  c.query("DELETE FROM case_labels WHERE case_id = ? AND label_id = ?", case_id, label_id).run();
}

}  // namespace pellam::label_store
