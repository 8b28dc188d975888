// The SQL of an office's overview aggregates and tracked keywords. Calendar periods are in UTC, weeks start
// on Monday; every answer carries every member the cards need.
#pragma once

#include <string>

#include "db.h"
#include "model.h"

namespace pellam::dashboard_store {

enum class Unit { Day, Week, Month };
// A range's own unit and length: 7 days, 8 weeks or 6 months ending with the current one.
struct Range {
  Unit unit;
  int count;
  std::string comparison;  // "vs prev 8 wk"
};

json channels(Connection& c, const std::string& org, Unit bucket, const Range& range);
json keywords(Connection& c, const std::string& org, const Range& range);
bool term_tracked(Connection& c, const std::string& org, const std::string& term);
// Adds a tracked term after the office's others; returns its id.
std::string insert_keyword(Connection& c, const std::string& org, const std::string& term);
json open_by_age(Connection& c, const std::string& org);
json open_by_issue(Connection& c, const std::string& org);
json open_by_staffer(Connection& c, const std::string& org);

}  // namespace pellam::dashboard_store
