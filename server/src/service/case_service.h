// The rules of case work: what a new case, a change, a note or an interaction
// must hold, the bookkeeping each leaves (status events, audit entries, the
// search index), list and search filters, and how alike two cases are.
// Every function acts in one office and answers errors as values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "model.h"
#include "result.h"

namespace pellam::case_service {

json summary(Connection& c, const OfficeScope& s);
json view_counts(Connection& c, const OfficeScope& s);

struct ListQuery {
  std::string status = "all";  // a status word (older words too) or "all"
  std::optional<std::string> search, queue, contact_method;
};
// The office's matching cases as JSON text in pieces; an unknown status word
// matches nothing, an unknown contact method filters nothing.
std::vector<std::string> list(Connection& c, const OfficeScope& s, const ListQuery& q);

struct SearchQuery {
  std::string text;
  std::string view = "all_open";  // an inbox view, or a contact method
  std::optional<std::string> contact_method, assignee;
};
// {"hits": [...]}: cases whose title matches first, each with its highlight ranges.
json search(Connection& c, const OfficeScope& s, const SearchQuery& q);

Result<json> detail(Connection& c, const OfficeScope& s, const std::string& case_id);
Result<json> create(Connection& c, const OfficeScope& s, const json& body);
Result<json> patch(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body);
Result<json> add_note(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body);
Result<json> add_interaction(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body);
Result<json> audit(Connection& c, const OfficeScope& s, const std::string& case_id);
// {"similarCases": [...]}: up to five cases alike by their words, for {"caseId"}
// or for a draft {"title", "summary", "category"}.
Result<json> similar(Connection& c, const OfficeScope& s, const json& body);

// NotFound when the office has no such case.
Result<void> require_case(Connection& c, const OfficeScope& s, const std::string& case_id);

// Jaccard similarity of two word sets, as the similar-cases list scores.
double similarity(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace pellam::case_service
