/*
 * Applies the office's rules to cases: listing, searching, creating, changing, adding notes and
 * interactions, and finding similar ones. The writing functions check most of the JSON body first,
 * then open a transaction for the store calls, and commit before building their reply. Returning
 * an error before the commit leaves the work uncommitted. The office id from the scope goes into
 * the lookup of a case, and several later store calls take the case id alone, so that lookup has
 * to come first. Status changes made through patch, notes and interactions share one helper, which
 * keeps the history and audit entries alike.
 */
#include "service/case_service.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "store/auth_store.h"
#include "store/case_store.h"
#include "store/constituent_store.h"
#include "store/contact_store.h"
#include "text.h"

namespace pellam::case_service {

namespace {

Error case_missing() { return not_found("This case isn't available."); }

// A 400 when a text to be saved is longer than `max` code points.
std::optional<Error> too_long(const std::optional<std::string>& text, size_t max, const char* what) {
  // Absent text passes, and so does text of exactly `max`. Counting code points rather than bytes
  // means an accented letter held as two UTF-8 bytes uses up one character of the limit.
  if (!text || code_points(*text) <= max) return std::nullopt;
  return bad_request("too_long", std::string(what) + " has at most " + std::to_string(max) + " characters.");
}

Result<std::string> valid_status(const json& v) {
  std::optional<std::string> s;
  // Surrounding blanks are trimmed before the word is normalized, and callers store the normalized
  // form, not what was sent. A value that is not a string leaves `s` unset and fails like an
  // unknown word.
  if (v.is_string()) s = normalize_status(trim(v.get<std::string>()));
  if (!s) return bad_request("bad_status", "Unknown status.");
  return *s;
}

// The optional "status" member of a body: none when absent or null.
Result<std::optional<std::string>> optional_status(const json& body) {
  auto it = body.find("status");
  if (it == body.end() || it->is_null()) return std::optional<std::string>();
  auto s = valid_status(*it);
  // The inner Result carries a different value type, so its error is moved out and wrapped anew.
  if (!s) return std::move(s).error();
  return std::optional<std::string>(*s);
}

bool present(const json& body, const char* key) { return body.contains(key) && !body[key].is_null(); }

// Gives an empty optional for an absent or null member, which patch tells apart by testing whether
// the key is there. A value that is present but unusable is an error, so a malformed id can't pass
// for a request to clear the assignee.
Result<std::optional<std::string>> valid_assignee(Connection& c, const OfficeScope& s, const json& body) {
  if (!present(body, "assignedToUserId")) return std::optional<std::string>();
  auto id = json_text(body, "assignedToUserId");
  if (!id || !auth_store::member_role(c, s.org_id, *id))
    return bad_request("bad_assignee", "That person is not on staff here.");
  return id;
}

// Moves the case to `to` with its status event and audit entry; no entry
// when the case already has that status.
std::optional<json> change_status(Connection& c, const OfficeScope& s, const std::string& case_id,
                                  const std::string& from, const std::string& to) {
  if (from == to) return std::nullopt;
  // One timestamp serves both the status event and the audit entry, so the two can be matched.
  auto now = now_iso();
  case_store::change_status(c, case_id, from, to, s.user.name, now);
  return case_store::add_audit(c, case_id, "status", from, to, s.user.name, now);
}

// The constituent of a new case: one of the office's, or a new one from
// {"constituent": {...}}. Call inside the case's transaction.
Result<std::string> case_constituent(Connection& c, const OfficeScope& s, const json& body) {
  // An existing id wins: when it is given, a "constituent" object in the same body is ignored.
  if (auto id = json_text(body, "constituentId")) {
    if (!constituent_store::exists(c, s.org_id, *id))
      return bad_request("unknown_constituent", "That constituent is not in this office.");
    return *id;
  }
  if (!body.contains("constituent") || !body["constituent"].is_object())
    return bad_request("missing_constituent", "Choose a constituent or enter a new one.");
  auto& p = body["constituent"];
  constituent_store::NewConstituent n;
  n.person = {json_text(p, "preferredName"), json_text(p, "firstName"), json_text(p, "lastName"),
              json_text(p, "email"), json_text(p, "phone")};
  // A preferred name alone is not enough to create a constituent.
  if (!n.person.first_name && !n.person.last_name)
    return bad_request("missing_name", "A first or last name is required.");
  n.address_line1 = json_text(p, "addressLine1");
  n.city = json_text(p, "city");
  n.province = json_text(p, "province");
  n.postal_code = json_text(p, "postalCode");
  n.country = json_text(p, "country");
  return constituent_store::insert(c, s.org_id, n, s.user.name, now_iso());
}

// The outside contact an interaction was with: one of the office's
// ({"externalContactId"}), a new one ({"newContact"}), or only a name.
Result<case_store::NewInteraction> interaction_contact(Connection& c, const OfficeScope& s, const json& body,
                                                       case_store::NewInteraction n) {
  // This is the fallback for a contact known by name only. Both branches below replace it, so a
  // stored contact appears under its address-book name even when the body sent a different one.
  n.contact_name = json_text(body, "externalContactName");
  if (auto id = json_text(body, "externalContactId")) {
    auto name = contact_store::name_of(c, s.org_id, *id);
    if (!name) return bad_request("unknown_recipient", "That person is not in this office's address book.");
    n.contact_id = id;
    n.contact_name = name;
  } else if (body.contains("newContact") && body["newContact"].is_object()) {
    auto& in = body["newContact"];
    contact_store::ContactFields f;
    auto name = json_text(in, "name");
    if (!name) return bad_request("missing_name", "The new recipient needs a name.");
    f.name = *name;
    f.organization_name = json_text(in, "organizationName");
    // Giving an organization name is what makes the new contact "other"; without one it is filed
    // as "individual".
    f.kind = f.organization_name ? "other" : "individual";
    f.email = json_text(in, "email");
    f.phone = json_text(in, "phone");
    n.contact_id = contact_store::insert(c, s.org_id, f, now_iso());
    n.contact_name = name;
  }
  return n;
}

json with_highlights(json hit, const std::vector<std::string>& words) {
  // The title or summary may be null in a row, and reading null as a string would throw, so it
  // counts as empty text and gets no highlights.
  auto text_of = [&](const char* key) { return hit[key].is_string() ? hit[key].get<std::string>() : std::string(); };
  hit["highlights"] = {{"title", highlight_ranges(text_of("title"), words)},
                       {"description", highlight_ranges(text_of("summary"), words)}};
  return hit;
}

}  // namespace

json summary(Connection& c, const OfficeScope& s) { return case_store::summary(c, s.org_id); }

json view_counts(Connection& c, const OfficeScope& s) { return case_store::view_counts(c, s.org_id, s.user); }

std::vector<std::string> list(Connection& c, const OfficeScope& s, const ListQuery& in) {
  case_store::ListFilter f;
  // "all" leaves the status filter unset. An unknown status returns an empty JSON array at once,
  // whereas an unknown contact method below is dropped and the list stays unfiltered by it.
  if (in.status != "all") {
    f.status = normalize_status(in.status);
    if (!f.status) return {"[]"};  // unknown status words match nothing
  }
  f.queue = in.queue;
  if (in.contact_method && is_contact_method(*in.contact_method)) f.contact_method = in.contact_method;
  if (in.search) f.words = search_words(*in.search);
  return case_store::list(c, s.org_id, s.user, f);
}

json search(Connection& c, const OfficeScope& s, const SearchQuery& in) {
  json hits = json::array();
  case_store::SearchFilter f;
  f.words = search_words(in.text);
  // Text with no searchable words gives no hits instead of matching the whole office.
  if (f.words.empty()) return {{"hits", hits}};
  using View = case_store::SearchFilter::View;
  // One branch applies, so the view takes precedence: a contact method sent along with "my_queue",
  // "unassigned" or "all_open" is not used. A view may itself be a contact method, such as
  // "phone".
  if (in.view == "my_queue") {
    f.view = View::MyQueue;
    f.assignee = in.assignee.value_or("");
  } else if (in.view == "unassigned") {
    f.view = View::Unassigned;
  } else if (in.view == "all_open") {
    f.view = View::Open;
  } else if (is_contact_method(in.view)) {
    f.contact_method = in.view;
  } else if (in.contact_method && is_contact_method(*in.contact_method)) {
    f.contact_method = in.contact_method;
  }
  // Hits with a match in the title go ahead of the others, and within each group the store's order
  // is kept. If the store returns A, B, C and only B and C match in the title, the result is B, C,
  // A.
  std::vector<json> in_title, elsewhere;
  for (auto& row : case_store::search(c, s.org_id, f)) {
    auto hit = with_highlights(std::move(row), f.words);
    (hit["highlights"]["title"].empty() ? elsewhere : in_title).push_back(std::move(hit));
  }
  for (auto& h : in_title) hits.push_back(std::move(h));
  for (auto& h : elsewhere) hits.push_back(std::move(h));
  return {{"hits", hits}};
}

Result<void> require_case(Connection& c, const OfficeScope& s, const std::string& case_id) {
  if (!case_store::exists(c, s.org_id, case_id)) return case_missing();
  return {};
}

Result<json> detail(Connection& c, const OfficeScope& s, const std::string& case_id) {
  auto d = case_store::detail(c, s.org_id, case_id);
  if (!d) return case_missing();
  return std::move(*d);
}

Result<json> create(Connection& c, const OfficeScope& s, const json& body) {
  case_store::NewCase n;
  auto title = json_text(body, "title");
  if (!title) return bad_request("missing_title", "A title is required.");
  n.title = *title;
  n.summary = json_text(body, "summary");
  // "description" is accepted as another name for "summary" and is read only when "summary" gives
  // nothing.
  if (!n.summary) n.summary = json_text(body, "description");
  n.category = json_text(body, "category");
  // All three checks run, but the first error in this order is returned, so an overlong title is
  // reported before an overlong description.
  for (auto e : {too_long(n.title, kMaxTitleChars, "A title"), too_long(n.summary, kMaxLongTextChars, "A description"),
                 too_long(n.category, kMaxCategoryChars, "A category")})
    if (e) return *e;
  n.priority = json_text(body, "priority").value_or("normal");
  if (!is_priority(n.priority)) return bad_request("bad_priority", "Unknown priority.");
  auto status = optional_status(body);
  if (!status) return std::move(status).error();
  n.status = status->value_or("need_more_info");
  if (present(body, "contactMethod")) {
    n.contact_method = json_text(body, "contactMethod");
    if (!n.contact_method || !is_contact_method(*n.contact_method))
      return bad_request("bad_contact_method", "Choose a contact method: phone, email, mail, walk-in or other.");
  }
  if (auto a = json_text(body, "assignedToUserId")) {
    if (!auth_store::member_role(c, s.org_id, *a)) return bad_request("bad_assignee", "That person is not on staff here.");
    n.assignee = a;
  }

  // The transaction starts before the constituent is resolved, because that step may insert a new
  // one. The person and the case are then committed together, and a failure in between does not
  // leave a constituent without the case.
  Transaction tx(c);
  auto constituent = case_constituent(c, s, body);
  if (!constituent) return std::move(constituent).error();
  n.constituent_id = *constituent;

  std::string id, reference;
  // The reference is derived from the id, so a clash needs a fresh id as well. Attempts run from 0
  // to 21 at most, which bounds the loop to 22 draws.
  for (int attempt = 0;; ++attempt) {
    id = new_id();
    reference = fallback_reference(id);
    if (!case_store::reference_taken(c, s.org_id, reference) || attempt > 20) break;
  }
  case_store::insert(c, s.org_id, id, reference, n, now_iso());
  // Names are read back from the store, so an existing constituent and one just inserted are
  // indexed the same way. This belongs inside the transaction, so that the case and its search
  // entry appear together.
  auto person = constituent_store::names(c, n.constituent_id);
  case_store::index_case(c, id, person ? case_store::person_text(*person) : "");
  tx.commit();
  return *case_store::case_object(c, s.org_id, id);
}

Result<json> patch(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body) {
  std::optional<std::string> status;
  // Here the key's presence alone counts, so a null status is rejected as unknown; notes and
  // interactions treat null as no change.
  if (body.contains("status")) {
    auto v = valid_status(body["status"]);
    if (!v) return std::move(v).error();
    status = *v;
  }
  std::optional<std::string> method;
  // Presence of the key and its value are kept apart: absent leaves the contact method alone, null
  // clears it, and a valid word sets it. The assignee below follows the same three cases.
  bool set_method = body.contains("contactMethod");
  if (present(body, "contactMethod")) {
    method = json_text(body, "contactMethod");
    if (!method || !is_contact_method(*method)) return bad_request("bad_contact_method", "Unknown contact method.");
  }
  bool set_assignee = body.contains("assignedToUserId");
  auto assignee = valid_assignee(c, s, body);
  if (!assignee) return std::move(assignee).error();

  Transaction tx(c);
  // This read proves that the case belongs to the office and supplies the old values for the
  // comparisons below. The setters take only the case id, so they must not run before it.
  auto state = case_store::state(c, s.org_id, case_id);
  if (!state) return case_missing();
  json audit = json::array();
  if (status) {
    if (auto entry = change_status(c, s, case_id, state->status, *status)) audit.push_back(*entry);
  }
  // A value equal to the stored one causes neither a write nor an audit entry, so sending the same
  // patch twice adds nothing the second time.
  if (set_method && method != state->contact_method) {
    case_store::set_contact_method(c, case_id, method);
    audit.push_back(case_store::add_audit(c, case_id, "contact_method", state->contact_method, method, s.user.name,
                                          now_iso()));
  }
  // An assignee change adds nothing to the returned audit list, which covers status and contact
  // method.
  if (set_assignee && *assignee != state->assignee) case_store::set_assignee(c, case_id, *assignee);
  tx.commit();
  return json{{"case", *case_store::case_object(c, s.org_id, case_id)}, {"audit", audit}};
}

Result<json> add_note(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body) {
  auto text = json_text(body, "body");
  if (!text) return bad_request("missing_body", "A note needs some text.");
  if (auto e = too_long(text, kMaxLongTextChars, "A note")) return *e;
  auto status = optional_status(body);
  if (!status) return std::move(status).error();
  // A note is private unless the body holds the boolean false. A missing key, null or the text
  // "false" all keep it private.
  bool is_private = !body.contains("isPrivate") || !body["isPrivate"].is_boolean() || body["isPrivate"].get<bool>();
  Transaction tx(c);
  auto state = case_store::state(c, s.org_id, case_id);
  if (!state) return case_missing();
  auto id = new_id();
  auto now = now_iso();
  case_store::insert_note(c, id, case_id, *text, is_private, s.user, now);
  // The outer test asks whether the checked body named a status, and the double dereference
  // reaches the word itself. The status change shares the note's transaction, so neither is saved
  // without the other.
  if (*status) change_status(c, s, case_id, state->status, **status);
  tx.commit();
  return json{{"id", id}, {"body", *text}, {"createdByName", s.user.name}, {"createdAt", now}, {"isPrivate", is_private}};
}

Result<json> add_interaction(Connection& c, const OfficeScope& s, const std::string& case_id, const json& body) {
  case_store::NewInteraction n;
  n.type = json_text(body, "type").value_or("");
  if (n.type != "phone_call" && n.type != "email")
    return bad_request("bad_type", "An interaction is a phone_call or an email.");
  n.body = json_text(body, "body").value_or("");
  if (auto e = too_long(n.body, kMaxLongTextChars, "An interaction")) return *e;
  auto status = optional_status(body);
  if (!status) return std::move(status).error();
  Transaction tx(c);
  auto state = case_store::state(c, s.org_id, case_id);
  if (!state) return case_missing();
  // A new contact is inserted here, which is why this follows the case lookup and sits inside the
  // transaction: a missing case adds nobody to the address book.
  auto with_contact = interaction_contact(c, s, body, std::move(n));
  if (!with_contact) return std::move(with_contact).error();
  auto& in = *with_contact;
  auto now = now_iso();
  // Only a contact with an address-book id can be linked to the case; a bare name is kept on the
  // interaction alone.
  if (in.contact_id) case_store::link_contact(c, case_id, *in.contact_id, now);
  auto id = new_id();
  case_store::insert_interaction(c, id, case_id, in, s.user, now);
  if (*status) change_status(c, s, case_id, state->status, **status);
  tx.commit();
  return json{{"id", id},
              {"type", in.type},
              {"body", in.body},
              {"staffName", s.user.name},
              {"externalContactName", in.contact_name ? json(*in.contact_name) : json(nullptr)},
              {"externalContactId", in.contact_id ? json(*in.contact_id) : json(nullptr)},
              {"occurredAt", now}};
}

Result<json> audit(Connection& c, const OfficeScope& s, const std::string& case_id) {
  // The audit read takes no office id, so this check is what keeps the entries within the caller's
  // office.
  if (!case_store::exists(c, s.org_id, case_id)) return case_missing();
  return json{{"entries", case_store::audit(c, case_id)}};
}

// Shared distinct words divided by all distinct words, from 0 to 1. With {road, repair, delay} and
// {road, repair, permit}, common is 2 and all is 3 + 3 - 2 = 4, giving 0.5. Repeated words count
// once, and two empty lists give 0 rather than a division by zero.
double similarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::set<std::string> left(a.begin(), a.end()), right(b.begin(), b.end());
  size_t common = 0;
  for (auto& w : left) common += right.count(w);
  size_t all = left.size() + right.size() - common;
  return all ? static_cast<double>(common) / static_cast<double>(all) : 0.0;
}

Result<json> similar(Connection& c, const OfficeScope& s, const json& body) {
  std::string text;
  std::optional<std::string> self = json_text(body, "caseId");
  // With a caseId the text comes from the stored case and the body's title, summary and category
  // are ignored. Without one, those fields are compared directly, so a draft can be checked before
  // it is saved.
  if (self) {
    auto t = case_store::similarity_text(c, s.org_id, *self);
    if (!t) return case_missing();
    text = *t;
  } else {
    text = json_text(body, "title").value_or("") + " " + json_text(body, "summary").value_or("") + " " +
           json_text(body, "category").value_or("");
  }
  json out = json::array();
  auto words = content_words(text);
  if (words.empty()) return json{{"similarCases", out}};
  struct Hit {
    double sim;
    bool closed;
    std::string opened;
    json item;
  };
  std::vector<Hit> hits;
  for (auto& cand : case_store::similar_candidates(c, s.org_id, words)) {
    // A stored case shares all its words with itself and would otherwise take the first place.
    if (self && cand.id == *self) continue;
    double sim = similarity(words, content_words(cand.text));
    // One shared word out of seven is about 0.143 and is dropped; one out of six is about 0.167
    // and stays.
    if (sim < 0.15) continue;
    hits.push_back({sim, cand.status == "closed", cand.opened_at,
                    {{"caseId", cand.id},
                     {"title", cand.title},
                     {"status", cand.status},
                     {"similarity", std::round(sim * 1000) / 1000},
                     {"resolvedAt", cand.resolved_at},
                     {"externalContactName", cand.external_contact_name}}});
  }
  // Best match first. Equal scores put closed cases ahead of open ones, then the later opening
  // time, compared as text. Remaining ties keep the store's order because the sort is stable. The
  // cut to five must come after this.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.sim != b.sim) return a.sim > b.sim;
    if (a.closed != b.closed) return a.closed;
    return a.opened > b.opened;
  });
  for (size_t i = 0; i < hits.size() && i < 5; ++i) out.push_back(hits[i].item);
  return json{{"similarCases", out}};
}

}  // namespace pellam::case_service
