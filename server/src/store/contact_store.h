// Outside contacts of an office (government offices, ministries, ...).
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "http.h"

namespace pellam::contact_store {

json list(Connection& c, const std::string& org, const std::optional<std::string>& q);
json detail(Connection& c, const std::string& org, const std::string& id);
// Saves the twelve form fields (trimmed, blanks as null); BadRequest without a name or with an unknown kind.
json create(Connection& c, const std::string& org, const json& body);
json update(Connection& c, const std::string& org, const std::string& id, const json& body);

}  // namespace pellam::contact_store
