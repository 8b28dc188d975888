// Constituents of an office: search, paged list, record, profile, activity,
// documents, appointments and audit.
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "http.h"

namespace pellam::constituent_store {

inline constexpr int kPageSize = 25;

json search(Connection& c, const std::string& org, const std::optional<std::string>& q);
json page(Connection& c, const std::string& org, int page, const std::optional<std::string>& q);
json record(Connection& c, const std::string& org, const std::string& id);
json profile(Connection& c, const std::string& org, const std::string& id);
json activity(Connection& c, const std::string& org, const std::string& id);
json documents(Connection& c, const std::string& org, const std::string& id);
json appointments(Connection& c, const std::string& org, const std::string& id);
json audit(Connection& c, const std::string& org, const std::string& id);

}  // namespace pellam::constituent_store
