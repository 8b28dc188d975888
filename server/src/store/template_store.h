// The SQL of reply templates. A template that is not shared is seen only by its author.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "model.h"

namespace pellam::template_store {

// {"templates": [...]}: live templates the user may see holding every word
// (lower-cased) in name, category, subject, body or author, by name.
json list(Connection& c, const std::string& org, const User& me, const std::vector<std::string>& words);
// A template the user may see, archived or not; nullopt otherwise.
std::optional<json> get(Connection& c, const std::string& org, const User& me, const std::string& id);

struct TemplateFields {
  std::string name, body;
  std::optional<std::string> category, subject;
  bool shared = true;
};
// Adds a template by `me`; returns its id.
std::string insert(Connection& c, const std::string& org, const User& me, const TemplateFields& f);
void update(Connection& c, const std::string& org, const std::string& id, const TemplateFields& f);
// Archives the template (keeping the first archive time).
void archive(Connection& c, const std::string& org, const std::string& id);

}  // namespace pellam::template_store
