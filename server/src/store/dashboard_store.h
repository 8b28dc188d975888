// Overview aggregates of an office. Calendar periods are in UTC, weeks start
// on Monday; every answer carries every member the cards need.
#pragma once

#include <string>

#include "db.h"
#include "http.h"

namespace pellam::dashboard_store {

// BadRequest for a bucket other than day/week/month or a range other than 7d/8w/6m.
json channels(Connection& c, const std::string& org, const std::string& bucket, const std::string& range);
json keywords(Connection& c, const std::string& org, const std::string& range);
json add_keyword(Connection& c, const std::string& org, const json& body);
json open_by_age(Connection& c, const std::string& org);
json open_by_issue(Connection& c, const std::string& org);
json open_by_staffer(Connection& c, const std::string& org);

}  // namespace pellam::dashboard_store
