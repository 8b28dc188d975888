// Labels of an office and their use on cases, with the one-label-per-group rule.
#pragma once

#include <string>

#include "db.h"
#include "http.h"

namespace pellam::label_store {

json list(Connection& c, const std::string& org);
json get(Connection& c, const std::string& org, const std::string& id);
// Conflict when the name is taken (ignoring case); BadRequest for an invalid name or colour.
json create(Connection& c, const std::string& org, const json& body);
// As create, and GroupConflict when a record carrying this label already
// carries another label of the new group.
json update(Connection& c, const std::string& org, const std::string& id, const json& body);
void remove(Connection& c, const std::string& org, const std::string& id);
// Attaches {"labelId"} or {"name"} (found ignoring case, or made) to a case,
// taking off any other label of the same group. Returns the label and whether
// it was newly attached.
json attach_to_case(Connection& c, const std::string& org, const std::string& case_id, const json& body,
                    bool& attached);
void detach_from_case(Connection& c, const std::string& org, const std::string& case_id, const std::string& label_id);

}  // namespace pellam::label_store
