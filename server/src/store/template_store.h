// Reply templates. Templates that are not shared are seen only by their author.
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "http.h"

namespace pellam::template_store {

json list(Connection& c, const std::string& org, const User& me, const std::optional<std::string>& q);
json create(Connection& c, const std::string& org, const User& me, const json& body);
json update(Connection& c, const std::string& org, const User& me, const std::string& id, const json& body);
void archive(Connection& c, const std::string& org, const User& me, const std::string& id);

}  // namespace pellam::template_store
