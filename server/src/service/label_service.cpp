/*
 * Checks label requests and passes the accepted ones to label_store. create and update read the
 * whole body through read_input, while attach_to_case needs only valid_name, because it can make a
 * label from a bare name. In create, update, remove and attach_to_case the look-ups share one
 * transaction with the write that relies on them, and each refusal after it opens returns without
 * reaching commit.
 */
#include "service/label_service.h"

#include <algorithm>

#include "service/auth_service.h"
#include "store/case_store.h"
#include "store/label_store.h"
#include "text.h"

namespace pellam::label_service {

namespace {

Error label_missing() { return not_found("No such label."); }
Error bad_name() {
  return bad_request("bad_name", "A label name has at most one \"/\", no empty parts and at most 80 characters.");
}

// The name is normalized before it is judged, and the normalized form is what callers store and
// look up.
Result<std::string> valid_name(const json& body) {
  if (!body.contains("name") || !body["name"].is_string()) return bad_request("bad_name", "A label needs a name.");
  auto name = normalize_label_name(body["name"].get<std::string>());
  if (!is_valid_label_name(name)) return bad_name();
  return name;
}

Result<label_store::LabelFields> read_input(const json& body) {
  auto name = valid_name(body);
  if (!name) return std::move(name).error();
  label_store::LabelFields in;
  in.name = *name;
  in.parts = split_label_name(in.name);
  // An absent or null colour is no error; it leaves the default of LabelFields.
  if (body.contains("color") && !body["color"].is_null()) {
    auto color = json_text(body, "color");
    // Letter case is ignored in the comparison, but the palette's own spelling is stored. A colour
    // that json_text gives no value for matches nothing and is refused.
    auto match = std::find_if(kLabelPalette.begin(), kLabelPalette.end(), [&](const std::string& p) {
      return color && lower_ascii(p) == lower_ascii(*color);
    });
    if (match == kLabelPalette.end()) return bad_request("bad_color", "Pick a colour from the palette.");
    in.color = *match;
  }
  if (body.contains("description") && !body["description"].is_null()) {
    in.description = json_text(body, "description");
    // Counted in code points, not bytes: 500 accented letters pass although they may take 1000
    // bytes in UTF-8.
    if (in.description && code_points(*in.description) > 500)
      return bad_request("bad_description", "A description has at most 500 characters.");
  }
  return in;
}

Error name_taken() { return {Err::Conflict, "name_taken", "A label with that name already exists."}; }

}  // namespace

json list(Connection& c, const OfficeScope& s) { return label_store::list(c, s.org_id); }

// Unlike update and remove, this asks for no admin role.
Result<json> create(Connection& c, const OfficeScope& s, const json& body) {
  auto in = read_input(body);
  if (!in) return std::move(in).error();
  Transaction tx(c);
  if (label_store::name_taken(c, s.org_id, in->name, "")) return name_taken();
  auto id = label_store::insert(c, s.org_id, *in);
  tx.commit();
  return *label_store::get(c, s.org_id, id);
}

Result<json> update(Connection& c, const OfficeScope& s, const std::string& id, const json& body) {
  if (auto allowed = auth_service::require_admin(s, "edit labels"); !allowed) return std::move(allowed).error();
  auto in = read_input(body);
  if (!in) return std::move(in).error();
  Transaction tx(c);
  if (!label_store::get(c, s.org_id, id)) return label_missing();
  // The label's own id goes along so that its row can be told from another one holding the name.
  if (label_store::name_taken(c, s.org_id, in->name, id)) return name_taken();
  // Asked only when the new name has a group. Renaming "Urgent" to "Status / Urgent" is refused
  // while a record carries both it and "Status / Open".
  if (in->parts.group && label_store::group_taken_on_records(c, id, *in->parts.group))
    return Error{Err::GroupConflict, "group_conflict", "Some records already carry another label of that group."};
  label_store::update(c, s.org_id, id, *in);
  tx.commit();
  return *label_store::get(c, s.org_id, id);
}

Result<void> remove(Connection& c, const OfficeScope& s, const std::string& id) {
  if (auto allowed = auth_service::require_admin(s, "delete labels"); !allowed) return std::move(allowed).error();
  Transaction tx(c);
  if (!label_store::get(c, s.org_id, id)) return label_missing();
  label_store::remove(c, s.org_id, id);
  tx.commit();
  return {};
}

Result<Attached> attach_to_case(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body) {
  Transaction tx(c);
  if (!case_store::exists(c, s.org_id, case_id)) return not_found("This case isn't available.");
  std::string label_id;
  // A labelId wins over a name when both are sent, and the name is then not read.
  if (auto id = json_text(body, "labelId")) {
    if (!label_store::get(c, s.org_id, *id)) return label_missing();
    label_id = *id;
  } else if (body.contains("name") && body["name"].is_string()) {
    auto name = valid_name(body);
    if (!name) return std::move(name).error();
    // An existing label is reused, so the insert below runs only for a name the office lacks.
    if (auto found = label_store::find_by_name(c, s.org_id, *name)) {
      label_id = *found;
    } else {
      label_store::LabelFields made;
      made.name = *name;
      made.parts = split_label_name(*name);
      // The request has no say in the colour here; a label made on the way takes the first of the
      // palette.
      made.color = kLabelPalette[0];
      label_id = label_store::insert(c, s.org_id, made);
    }
  } else {
    return bad_request("bad_request", "Send a labelId or a name.");
  }
  bool newly = label_store::attach_to_case(c, case_id, label_id);
  // A label made above and its attachment are committed together, so a failed attach does not
  // leave a new, unused label.
  tx.commit();
  return Attached{*label_store::get(c, s.org_id, label_id), newly};
}

// The case is the only thing checked; the call answers success whatever the store found to take
// off.
Result<void> detach_from_case(Connection& c, const OfficeScope& s, const std::string& case_id,
                              const std::string& label_id) {
  if (!case_store::exists(c, s.org_id, case_id)) return not_found("This case isn't available.");
  label_store::detach_from_case(c, case_id, label_id);
  return {};
}

}  // namespace pellam::label_service
