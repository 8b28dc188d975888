// The SQL of an office's constituents: search, paged list, record, profile,
// activity, documents, appointments and audit. Reads of one constituent
// answer nullopt when the office has no such person.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "model.h"

namespace pellam::constituent_store {

inline constexpr int kPageSize = 25;

// `words`: every one must appear in a name, the e-mail or (search only, as
// digits) the phone.
json search(Connection& c, const std::string& org, const std::vector<std::string>& words);
json page(Connection& c, const std::string& org, int page, const std::vector<std::string>& words);

using Read = std::optional<json> (*)(Connection& c, const std::string& org, const std::string& id);
std::optional<json> record(Connection& c, const std::string& org, const std::string& id);
std::optional<json> profile(Connection& c, const std::string& org, const std::string& id);
std::optional<json> activity(Connection& c, const std::string& org, const std::string& id);
std::optional<json> documents(Connection& c, const std::string& org, const std::string& id);
std::optional<json> appointments(Connection& c, const std::string& org, const std::string& id);
std::optional<json> audit(Connection& c, const std::string& org, const std::string& id);

bool exists(Connection& c, const std::string& org, const std::string& id);
std::optional<PersonNames> names(Connection& c, const std::string& id);

struct NewConstituent {
  PersonNames person;
  std::optional<std::string> address_line1, city, province, postal_code, country;
};
// Adds the constituent with its "created" audit entry; returns the new id.
std::string insert(Connection& c, const std::string& org, const NewConstituent& n, const std::string& actor,
                   const std::string& now);

}  // namespace pellam::constituent_store
