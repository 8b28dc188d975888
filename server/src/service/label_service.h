// The rules of labels: valid names ("Group / Tag") and palette colours, names
// unique in an office ignoring case, one label per group on a record, and
// editing and deleting for office admins only.
#pragma once

#include <string>

#include "db.h"
#include "model.h"
#include "result.h"

namespace pellam::label_service {

json list(Connection& c, const OfficeScope& s);
// Conflict when the name is taken; BadRequest for an invalid name or colour.
Result<json> create(Connection& c, const OfficeScope& s, const json& body);
// As create, Forbidden for members, and GroupConflict when a record carrying
// this label already carries another label of the new group.
Result<json> update(Connection& c, const OfficeScope& s, const std::string& id, const json& body);
Result<void> remove(Connection& c, const OfficeScope& s, const std::string& id);

struct Attached {
  json label;
  bool newly = false;  // false when the case already carried it
};
// Attaches {"labelId"} or {"name"} (found ignoring case, or made) to a case,
// taking off any other label of the same group.
Result<Attached> attach_to_case(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body);
Result<void> detach_from_case(Connection& c, const OfficeScope& s, const std::string& case_id,
                              const std::string& label_id);

}  // namespace pellam::label_service
