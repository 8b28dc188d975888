/*
 * Turns requests about constituents, contacts, reply templates and the dashboard into store calls
 * for one office. Reads mostly pass straight through, with a missing row turned into NotFound.
 * Writes first turn the JSON body into checked fields, so the store is not reached with a body
 * that was refused, and the saved contact or template is read back for the answer. Template
 * changes also need an admin, and dashboard ranges are parsed from fixed words into units and
 * counts.
 */
#include "service/record_services.h"

#include <algorithm>

#include "service/auth_service.h"
#include "store/constituent_store.h"
#include "store/contact_store.h"
#include "store/dashboard_store.h"
#include "store/template_store.h"
#include "text.h"

namespace pellam {

namespace constituent_service {

json search(Connection& c, const OfficeScope& s, const std::string& text) {
  return constituent_store::search(c, s.org_id, lower_words(text));
}

json page(Connection& c, const OfficeScope& s, int page, const std::string& text) {
  return constituent_store::page(c, s.org_id, page, lower_words(text));
}

Result<json> read(Connection& c, const OfficeScope& s, const std::string& id, Section section) {
  // Indexed by the number of the Section, so the entries must stand in the order of that enum:
  // Section::Documents is 3 and picks constituent_store::documents. A new section needs an entry
  // at the matching place, or the index picks the wrong read or runs past the end.
  constituent_store::Read reads[] = {constituent_store::record,    constituent_store::profile,
                                     constituent_store::activity,  constituent_store::documents,
                                     constituent_store::appointments, constituent_store::audit};
  auto out = reads[static_cast<size_t>(section)](c, s.org_id, id);
  if (!out) return not_found("This constituent isn't available.");
  return std::move(*out);
}

}  // namespace constituent_service

namespace contact_service {

namespace {

Error contact_missing() { return not_found("This contact isn't available."); }

using Fields = contact_store::ContactFields;
// The form's optional texts and where each is kept (trimmed, blanks as null).
const std::pair<const char*, std::optional<std::string> Fields::*> kTextFields[] = {
    {"organizationName", &Fields::organization_name},
    {"title", &Fields::title},
    {"email", &Fields::email},
    {"phone", &Fields::phone},
    {"website", &Fields::website},
    {"addressLine1", &Fields::address_line1},
    {"city", &Fields::city},
    {"province", &Fields::province},
    {"postalCode", &Fields::postal_code},
    {"notes", &Fields::notes},
};

// Shared by create and update, so both take the complete form. Only the name has to be there.
Result<contact_store::ContactFields> read_input(const json& body) {
  contact_store::ContactFields f;
  auto name = json_text(body, "name");
  if (!name) return bad_request("missing_name", "A name is required.");
  f.name = *name;
  // A kind left out becomes "other" before the check, so the default goes through the same list as
  // a kind that was sent.
  f.kind = json_text(body, "kind").value_or("other");
  if (std::find(kContactKinds.begin(), kContactKinds.end(), f.kind) == kContactKinds.end())
    return bad_request("bad_kind", "Unknown kind.");
  // Every listed key is assigned, whether sent or not. A body with only a name and an email
  // therefore carries no phone, and update hands that to the store as none, not as "unchanged".
  for (auto& [key, field] : kTextFields) f.*field = json_text(body, key);
  return f;
}

}  // namespace

json list(Connection& c, const OfficeScope& s, const std::string& text) {
  return contact_store::list(c, s.org_id, lower_words(text));
}

Result<json> detail(Connection& c, const OfficeScope& s, const std::string& id) {
  auto d = contact_store::detail(c, s.org_id, id);
  if (!d) return contact_missing();
  return std::move(*d);
}

Result<json> create(Connection& c, const OfficeScope& s, const json& body) {
  auto in = read_input(body);
  if (!in) return std::move(in).error();
  auto id = contact_store::insert(c, s.org_id, *in, now_iso());
  // The store's detail holds the contact under a key of its own; create and update answer with
  // that part alone. The row was just written under this office, so the look-up is dereferenced
  // without a test.
  return (*contact_store::detail(c, s.org_id, id))["contact"];
}

Result<json> update(Connection& c, const OfficeScope& s, const std::string& id, const json& body) {
  auto in = read_input(body);
  if (!in) return std::move(in).error();
  // The store's answer tells whether the office has the contact, so no separate look-up comes
  // first.
  if (!contact_store::update(c, s.org_id, id, *in, now_iso())) return contact_missing();
  return (*contact_store::detail(c, s.org_id, id))["contact"];
}

}  // namespace contact_service

namespace template_service {

namespace {

Error template_missing() { return not_found("No such template."); }

// A member as trimmed text ("" and null both mean none), at most `max` characters.
Result<std::optional<std::string>> limited(const json& body, const char* key, size_t max, const char* label) {
  // The result has two layers: the outer one holds an error for text that is too long, the inner
  // one is empty when there is no text. Callers must test them separately.
  auto v = json_text(body, key);
  if (v && code_points(*v) > max)
    return bad_request("too_long", std::string(label) + " has at most " + std::to_string(max) + " characters.");
  return v;
}

// Checks run in a fixed order and the first failure is the one answered: name, body, category,
// subject.
Result<template_store::TemplateFields> read_input(const json& body) {
  template_store::TemplateFields in;
  auto name = limited(body, "name", 160, "A name");
  if (!name) return std::move(name).error();
  // The test before asked whether the name was too long; this one asks whether there was a name at
  // all.
  if (!*name) return bad_request("missing_name", "A template needs a name.");
  in.name = **name;
  // Trimming here only serves the test, so a body of nothing but spaces is refused.
  if (!body.contains("body") || !body["body"].is_string() || trim(body["body"].get<std::string>()).empty())
    return bad_request("missing_body", "A template needs a body.");
  in.body = body["body"].get<std::string>();  // kept exactly as written
  // The limit is measured without the outer blanks, while the stored text keeps them: 8000
  // characters and a final newline pass, and 8001 are stored.
  if (code_points(trim(in.body)) > 8000) return bad_request("too_long", "A body has at most 8000 characters.");
  auto category = limited(body, "category", 80, "A category");
  if (!category) return std::move(category).error();
  in.category = *category;
  auto subject = limited(body, "subject", 200, "A subject");
  if (!subject) return std::move(subject).error();
  in.subject = *subject;
  // A value that is not a boolean is passed over without an error, and the default of
  // TemplateFields stands.
  if (body.contains("shared") && body["shared"].is_boolean()) in.shared = body["shared"].get<bool>();
  return in;
}

}  // namespace

json list(Connection& c, const OfficeScope& s, const std::string& text) {
  return template_store::list(c, s.org_id, s.user, lower_words(text));
}

Result<json> create(Connection& c, const OfficeScope& s, const json& body) {
  // The role is checked before the body, so a member gets Forbidden even for a body that would be
  // refused anyway.
  if (auto allowed = auth_service::require_admin(s, "change templates"); !allowed) return std::move(allowed).error();
  auto in = read_input(body);
  if (!in) return std::move(in).error();
  auto id = template_store::insert(c, s.org_id, s.user, *in);
  return *template_store::get(c, s.org_id, s.user, id);
}

Result<json> update(Connection& c, const OfficeScope& s, const std::string& id, const json& body) {
  if (auto allowed = auth_service::require_admin(s, "change templates"); !allowed) return std::move(allowed).error();
  auto in = read_input(body);
  if (!in) return std::move(in).error();
  // The archived test and the write share one transaction, so the test speaks for the row that is
  // then changed.
  Transaction tx(c);
  auto current = template_store::get(c, s.org_id, s.user, id);
  if (!current) return template_missing();
  // The store still returns archived templates, so they have to be turned away here.
  if (!(*current)["archivedAt"].is_null()) return not_found("This template is archived.");
  template_store::update(c, s.org_id, id, *in);
  tx.commit();
  return *template_store::get(c, s.org_id, s.user, id);
}

Result<void> archive(Connection& c, const OfficeScope& s, const std::string& id) {
  if (auto allowed = auth_service::require_admin(s, "archive templates"); !allowed) return std::move(allowed).error();
  // Only existence is tested: archiving a template that is already archived goes to the store
  // again and answers success.
  if (!template_store::get(c, s.org_id, s.user, id)) return template_missing();
  template_store::archive(c, s.org_id, id);
  return {};
}

}  // namespace template_service

namespace dashboard_service {

namespace {

using dashboard_store::Range;
using dashboard_store::Unit;

Result<Unit> parse_bucket(const std::string& b) {
  if (b == "day") return Unit::Day;
  if (b == "week") return Unit::Week;
  if (b == "month") return Unit::Month;
  return bad_request("bad_bucket", "bucket is day, week or month.");
}

// Each word becomes a unit, a count of those units and the caption for the comparison: "8w" is 8
// weeks, set against the 8 before.
Result<Range> parse_range(const std::string& r) {
  if (r == "7d") return Range{Unit::Day, 7, "vs prev 7 d"};
  if (r == "8w") return Range{Unit::Week, 8, "vs prev 8 wk"};
  if (r == "6m") return Range{Unit::Month, 6, "vs prev 6 mo"};
  return bad_request("bad_range", "range is 7d, 8w or 6m.");
}

}  // namespace

// Bucket and range are parsed independently, so "day" goes with "6m" as well as with "7d". When
// both are wrong, the bucket is the one reported.
Result<json> channels(Connection& c, const OfficeScope& s, const std::string& bucket, const std::string& range) {
  auto unit = parse_bucket(bucket);
  if (!unit) return std::move(unit).error();
  auto r = parse_range(range);
  if (!r) return std::move(r).error();
  return dashboard_store::channels(c, s.org_id, *unit, *r);
}

Result<json> keywords(Connection& c, const OfficeScope& s, const std::string& range) {
  auto r = parse_range(range);
  if (!r) return std::move(r).error();
  return dashboard_store::keywords(c, s.org_id, *r);
}

Result<json> add_keyword(Connection& c, const OfficeScope& s, const json& body) {
  auto term = json_text(body, "term");
  if (!term) return bad_request("missing_term", "Enter a term.");
  if (code_points(*term) > 80) return bad_request("too_long", "A term has at most 80 characters.");
  // The look-up and the insert belong to one transaction, so a term found free is added under the
  // same view of the table.
  Transaction tx(c);
  if (dashboard_store::term_tracked(c, s.org_id, *term))
    return Error{Err::Conflict, "already_tracked", "That term is already tracked."};
  auto id = dashboard_store::insert_keyword(c, s.org_id, *term);
  tx.commit();
  // Answered from the values at hand, without reading the row back.
  return json{{"id", id}, {"term", *term}};
}

json open_by_age(Connection& c, const OfficeScope& s) { return dashboard_store::open_by_age(c, s.org_id); }
json open_by_issue(Connection& c, const OfficeScope& s) { return dashboard_store::open_by_issue(c, s.org_id); }
json open_by_staffer(Connection& c, const OfficeScope& s) { return dashboard_store::open_by_staffer(c, s.org_id); }

}  // namespace dashboard_service

}  // namespace pellam
