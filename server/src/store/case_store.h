// The SQL of cases and of what hangs off them: notes, interactions, status
// events, audit entries, documents, links to contacts, the search index and
// the view counts. Reads answer with JSON rows or nullopt when the office has
// no such record; the rules live in case_service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "model.h"

namespace pellam::case_store {

// Open, waiting, urgent and resolved-this-month counts of an office.
json summary(Connection& c, const std::string& org);
// Counts of the eight inbox views for one user.
json view_counts(Connection& c, const std::string& org, const User& me);

struct ListFilter {
  std::optional<std::string> status;  // a current status word; none for every status
  std::vector<std::string> words;     // search words, each a token prefix
  std::optional<std::string> queue;   // "mine", "unassigned" or "open"
  std::optional<std::string> contact_method;
};
// Every matching case as one JSON array, newest first, already serialised
// (in consecutive pieces): an office's list can hold tens of thousands of cases.
std::vector<std::string> list(Connection& c, const std::string& org, const User& me, const ListFilter& f);

struct SearchFilter {
  std::vector<std::string> words;  // at least one
  enum class View { Any, Open, MyQueue, Unassigned } view = View::Any;
  std::string assignee;                       // for MyQueue
  std::optional<std::string> contact_method;  // a valid method
};
// Cases holding every word, newest first, at most 200, as case objects.
std::vector<json> search(Connection& c, const std::string& org, const SearchFilter& f);

bool exists(Connection& c, const std::string& org, const std::string& case_id);
std::optional<json> case_object(Connection& c, const std::string& org, const std::string& case_id);
// The case with notes, interactions, status events, documents, contacts,
// labels and related cases.
std::optional<json> detail(Connection& c, const std::string& org, const std::string& case_id);

struct CaseState {
  std::string status;
  std::optional<std::string> contact_method, assignee;
};
std::optional<CaseState> state(Connection& c, const std::string& org, const std::string& case_id);

struct NewCase {
  std::string title;
  std::optional<std::string> summary, category;
  std::string priority, status;
  std::optional<std::string> contact_method, assignee;
  std::string constituent_id;
};
bool reference_taken(Connection& c, const std::string& org, const std::string& reference);
void insert(Connection& c, const std::string& org, const std::string& id, const std::string& reference,
            const NewCase& n, const std::string& now);

// Writes the status event and the new status (with the resolved time when it closes).
void change_status(Connection& c, const std::string& case_id, const std::string& from, const std::string& to,
                   const std::string& actor, const std::string& now);
void set_contact_method(Connection& c, const std::string& case_id, const std::optional<std::string>& method);
void set_assignee(Connection& c, const std::string& case_id, const std::optional<std::string>& user_id);

// Adds an audit entry and returns it as the client reads it.
json add_audit(Connection& c, const std::string& case_id, const std::string& field,
               const std::optional<std::string>& old_value, const std::optional<std::string>& new_value,
               const std::string& actor, const std::string& now);
json audit(Connection& c, const std::string& case_id);

void insert_note(Connection& c, const std::string& id, const std::string& case_id, const std::string& body,
                 bool is_private, const User& author, const std::string& now);
struct NewInteraction {
  std::string type, body;
  std::optional<std::string> contact_id, contact_name;
};
void insert_interaction(Connection& c, const std::string& id, const std::string& case_id, const NewInteraction& n,
                        const User& staff, const std::string& now);
// Links a contact to the case (once).
void link_contact(Connection& c, const std::string& case_id, const std::string& contact_id, const std::string& now);

struct StoredDocument {
  std::string id, filename, mime_type;
  int64_t size = 0;
};
json insert_document(Connection& c, const std::string& case_id, const StoredDocument& d, const std::string& by,
                     const std::string& now);
std::optional<StoredDocument> find_document(Connection& c, const std::string& org, const std::string& doc_id);

// Cases that share any of the words in title, summary or category, best
// match first, at most 200: the candidates of a similarity check.
struct SimilarCandidate {
  std::string id, title, status, opened_at;
  json resolved_at;
  std::string text;            // title, summary and category
  json external_contact_name;  // first linked contact, else first named in an interaction
};
std::vector<SimilarCandidate> similar_candidates(Connection& c, const std::string& org,
                                                 const std::vector<std::string>& words);
// Title, summary and category of a case, for finding cases like it.
std::optional<std::string> similarity_text(Connection& c, const std::string& org, const std::string& case_id);

// The search index's text about a case's constituent: names, e-mail, and the
// phone number as written and as digits alone.
std::string person_text(const PersonNames& p);
// Adds the case to the search index with the given person text.
void index_case(Connection& c, const std::string& case_id, const std::string& person);

}  // namespace pellam::case_store
