// The rules of the office's address book and texts: constituents (search,
// pages and the record page's reads), outside contacts (the form's fields),
// reply templates (length limits, privacy, admin-only changes) and the
// overview dashboard (its buckets, ranges and tracked terms).
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "model.h"
#include "result.h"

namespace pellam::constituent_service {

json search(Connection& c, const OfficeScope& s, const std::string& text);
// Page `page` (from 1) of 25.
json page(Connection& c, const OfficeScope& s, int page, const std::string& text);

enum class Section { Record, Profile, Activity, Documents, Appointments, Audit };
// One section of a constituent's record page; NotFound when the office has no such person.
Result<json> read(Connection& c, const OfficeScope& s, const std::string& id, Section section);

}  // namespace pellam::constituent_service

namespace pellam::contact_service {

json list(Connection& c, const OfficeScope& s, const std::string& text);
Result<json> detail(Connection& c, const OfficeScope& s, const std::string& id);
// Saves the twelve form fields (trimmed, blanks as null); BadRequest without
// a name or with an unknown kind.
Result<json> create(Connection& c, const OfficeScope& s, const json& body);
Result<json> update(Connection& c, const OfficeScope& s, const std::string& id, const json& body);

}  // namespace pellam::contact_service

namespace pellam::template_service {

json list(Connection& c, const OfficeScope& s, const std::string& text);
// Office admins only (Forbidden); BadRequest past a length limit or without a name or body.
Result<json> create(Connection& c, const OfficeScope& s, const json& body);
Result<json> update(Connection& c, const OfficeScope& s, const std::string& id, const json& body);
Result<void> archive(Connection& c, const OfficeScope& s, const std::string& id);

}  // namespace pellam::template_service

namespace pellam::dashboard_service {

// BadRequest for a bucket other than day/week/month or a range other than 7d/8w/6m.
Result<json> channels(Connection& c, const OfficeScope& s, const std::string& bucket, const std::string& range);
Result<json> keywords(Connection& c, const OfficeScope& s, const std::string& range);
// {"term"}: Conflict when the office already tracks it (ignoring case).
Result<json> add_keyword(Connection& c, const OfficeScope& s, const json& body);
json open_by_age(Connection& c, const OfficeScope& s);
json open_by_issue(Connection& c, const OfficeScope& s);
json open_by_staffer(Connection& c, const OfficeScope& s);

}  // namespace pellam::dashboard_service
