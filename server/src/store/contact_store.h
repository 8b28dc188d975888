// The SQL of an office's outside contacts (government offices, ministries, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "model.h"

namespace pellam::contact_store {

// Contacts holding every word (lower-cased) in name, organisation, title,
// e-mail or phone, by name, with their case counts.
json list(Connection& c, const std::string& org, const std::vector<std::string>& words);
// {"contact", "caseCount", "statusCounts", "cases"}; nullopt when the office has no such contact.
std::optional<json> detail(Connection& c, const std::string& org, const std::string& id);

// A contact as stored: the kind, the name and the optional texts.
struct ContactFields {
  std::string kind, name;
  std::optional<std::string> organization_name, title, email, phone, website, address_line1, city, province,
      postal_code, notes;
};
// Adds a contact; returns its id.
std::string insert(Connection& c, const std::string& org, const ContactFields& f, const std::string& now);
// false when the office has no such contact.
bool update(Connection& c, const std::string& org, const std::string& id, const ContactFields& f,
            const std::string& now);
// The name of a contact of the office.
std::optional<std::string> name_of(Connection& c, const std::string& org, const std::string& id);

}  // namespace pellam::contact_store
