// The SQL of an office's labels and of their use on cases.
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "model.h"
#include "text.h"

namespace pellam::label_store {

// {"labels": [...]}, by name.
json list(Connection& c, const std::string& org);
// A label with its use counts; nullopt when the office has no such label.
std::optional<json> get(Connection& c, const std::string& org, const std::string& id);
// The id of the office's label of that name, ignoring case.
std::optional<std::string> find_by_name(Connection& c, const std::string& org, const std::string& name);
// Whether another label of the office (not `except_id`) has the name, ignoring case.
bool name_taken(Connection& c, const std::string& org, const std::string& name, const std::string& except_id);

struct LabelFields {
  std::string name;
  LabelParts parts;
  std::optional<std::string> color, description;
};
// Adds a label; returns its id.
std::string insert(Connection& c, const std::string& org, const LabelFields& f);
void update(Connection& c, const std::string& org, const std::string& id, const LabelFields& f);
// Takes the label off every case and constituent too.
void remove(Connection& c, const std::string& org, const std::string& id);
// Whether a record carrying the label also carries another label of `group` (ignoring case).
bool group_taken_on_records(Connection& c, const std::string& id, const std::string& group);

// Attaches the label to the case; false when it was already there. Any other
// label of the same group comes off the case.
bool attach_to_case(Connection& c, const std::string& case_id, const std::string& label_id);
void detach_from_case(Connection& c, const std::string& case_id, const std::string& label_id);

}  // namespace pellam::label_store
