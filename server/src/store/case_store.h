// Cases and everything hanging off them: notes, interactions, status events,
// audit entries, documents, search, similar cases and the view counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "http.h"

namespace pellam::case_store {

// Open, waiting, urgent and resolved-this-month counts of an office.
json summary(Connection& c, const std::string& org);
// Counts of the eight inbox views for one user.
json view_counts(Connection& c, const std::string& org, const User& me);

struct ListFilter {
  std::string status = "all";
  std::optional<std::string> search, queue, contact_method;
};
// Every matching case as one JSON array, newest first, already serialised
// (in consecutive pieces): an office's list can hold tens of thousands of cases.
std::vector<std::string> list(Connection& c, const std::string& org, const User& me, const ListFilter& f);
// The case with notes, interactions, status events, documents, contacts,
// labels and related cases. NotFound when the office has no such case.
json detail(Connection& c, const std::string& org, const std::string& case_id);
json case_object(Connection& c, const std::string& org, const std::string& case_id);
void require_case(Connection& c, const std::string& org, const std::string& case_id);

json create(Connection& c, const std::string& org, const User& me, const json& body);
json patch(Connection& c, const std::string& org, const User& me, const std::string& case_id, const json& body);
json add_note(Connection& c, const std::string& org, const User& me, const std::string& case_id, const json& body);
json add_interaction(Connection& c, const std::string& org, const User& me, const std::string& case_id,
                     const json& body);
json audit(Connection& c, const std::string& org, const std::string& case_id);

struct StoredDocument {
  std::string id, filename, mime_type;
  int64_t size = 0;
};
json add_document(Connection& c, const std::string& org, const User& me, const std::string& case_id,
                  const std::string& doc_id, const std::string& filename, const std::string& mime, int64_t size);
std::optional<StoredDocument> find_document(Connection& c, const std::string& org, const std::string& doc_id);
void remove_document_row(Connection& c, const std::string& doc_id);

json similar(Connection& c, const std::string& org, const json& body);
json search(Connection& c, const std::string& org, const std::string& q, const std::string& view,
            const std::optional<std::string>& contact_method, const std::optional<std::string>& assignee);

// Text the search index holds about a case's constituent.
std::string person_text(Connection& c, const std::optional<std::string>& constituent_id);
void index_case(Connection& c, const std::string& case_id, const std::string& person);

}  // namespace pellam::case_store
