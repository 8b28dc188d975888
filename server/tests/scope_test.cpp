// Office scope on every route family, admin-only writes, and the shapes the
// client reads from each endpoint.
#include <gtest/gtest.h>

#include "test_server.h"

namespace pellam::testing {
namespace {

// Two users make the scope visible: `demo` belongs to both offices and is the admin here, while
// `staff` is a plain member of riverside only. Server, clients and office ids are shared by all
// the tests of the suite, so records made by one test stay there for the next, and no test should
// rely on exact totals.
class ScopeTest : public ::testing::Test {
 protected:
  // Runs once for the suite. The order matters: the server must exist before a client can take its
  // port, and `demo` must be signed in before its offices can be looked up.
  static void SetUpTestSuite() {
    server = new TestServer();
    demo = new Client(server->port());
    staff = new Client(server->port());
    demo->sign_in("demo@pellam.test");
    staff->sign_in("staff@pellam.test");
    riverside = demo->org("riverside");
    lakeshore = demo->org("lakeshore");
  }
  // The clients go first, because they hold connections to the server.
  static void TearDownTestSuite() {
    delete demo;
    delete staff;
    delete server;
  }
  // The id of the first element of a list answer (bare or under `key`).
  static std::string first_id(const std::string& path, const std::string& org, const char* key = nullptr) {
    // Always reads as `demo`, the one user who can see both offices, so the caller can fetch ids
    // from either of them.
    auto r = demo->get(scoped(path, org));
    auto& list = key ? r.body[key] : r.body;
    // An empty list fails the test but does not stop it, because a gtest ASSERT cannot be used in
    // a function that returns a value. The caller then goes on with an empty id.
    EXPECT_FALSE(list.empty()) << path;
    return list.empty() ? "" : list[0]["id"].get<std::string>();
  }
  static TestServer* server;
  static Client *demo, *staff;
  static std::string riverside, lakeshore;
};
// Static members are only declared inside the class and need one definition here. The objects
// themselves are made in `SetUpTestSuite`.
TestServer* ScopeTest::server = nullptr;
Client* ScopeTest::demo = nullptr;
Client* ScopeTest::staff = nullptr;
std::string ScopeTest::riverside, ScopeTest::lakeshore;

TEST_F(ScopeTest, EveryRouteFamilyNeedsMembershipOfTheNamedOffice) {
  // At least one path from each group of read routes. A new route family should be added here,
  // since nothing else in this test would notice that it lacks the membership check.
  const char* reads[] = {"/api/crm/bootstrap",          "/api/crm/cases?status=all",
                         "/api/crm/inbox/views",        "/api/crm/members",
                         "/api/crm/labels",             "/api/crm/constituents",
                         "/api/crm/constituents/list?page=1", "/api/crm/contacts",
                         "/api/crm/templates",          "/api/crm/search/cases?q=passport&view=all_open",
                         "/api/crm/dashboard/channels?bucket=week&range=8w", "/api/crm/dashboard/keywords?range=8w",
                         "/api/crm/dashboard/open-by-age", "/api/crm/dashboard/open-by-issue",
                         "/api/crm/dashboard/open-by-staffer"};
  // Never signed in, so it has no cookie and must get 401 even for an office that exists.
  Client anonymous(server->port());
  for (auto path : reads) {
    SCOPED_TRACE(path);
    // Four answers per path: 403 for an office the user is not in, 403 when no office is named,
    // 401 without a session, and 200 for the user's own office. The last one shows that the
    // refusals are not caused by a broken path.
    EXPECT_EQ(staff->get(scoped(path, lakeshore)).status, 403);
    EXPECT_EQ(staff->get(path).status, 403);  // no office named
    EXPECT_EQ(anonymous.get(scoped(path, riverside)).status, 401);
    EXPECT_EQ(staff->get(scoped(path, riverside)).status, 200);
  }
  const std::pair<const char*, const char*> writes[] = {
      {"POST", "/api/crm/cases"},           {"POST", "/api/crm/labels"},
      {"POST", "/api/crm/contacts"},        {"POST", "/api/crm/templates"},
      {"POST", "/api/crm/dashboard/keywords"}, {"POST", "/api/crm/cases/suggestions"}};
  for (auto& [method, path] : writes) {
    SCOPED_TRACE(path);
    // One body serves all six routes by carrying a name, a title and a term. Every route must
    // refuse it for the office, whatever it would make of the fields.
    EXPECT_EQ(staff->send(method, scoped(path, lakeshore), {{"name", "x"}, {"title", "x"}, {"term", "x"}}).status, 403);
  }
}

TEST_F(ScopeTest, RecordsOfAnotherOfficeAreNotFoundThroughOwnOffice) {
  // demo belongs to both offices, so every refusal below comes from the record scope.
  auto case_id = first_id("/api/crm/cases?status=all", lakeshore);
  auto person = first_id("/api/crm/constituents", lakeshore);
  auto contact = first_id("/api/crm/contacts", lakeshore);
  // This answer is an object with the list under `labels`, so the key has to be given.
  auto label = first_id("/api/crm/labels", lakeshore, "labels");
  // The demo data must hold at least one template for lakeshore, since the first element is read
  // without a check.
  auto tmpl = demo->get(scoped("/api/crm/templates", lakeshore)).body["templates"][0]["id"].get<std::string>();
  // The one record from the user's own side, for the case where a riverside case is given a
  // lakeshore label. There the case in the path is allowed and only the label in the body is
  // foreign.
  auto own_case = first_id("/api/crm/cases?status=all", riverside);

  std::string doc;
  auto lakeshore_cases = demo->get(scoped("/api/crm/cases?status=all", lakeshore));
  // The case list does not carry documents, so each case is opened in turn until one with a
  // document turns up.
  for (auto& c : lakeshore_cases.body) {
    auto d = demo->get(scoped("/api/crm/cases/" + c["id"].get<std::string>(), lakeshore)).body["documents"];
    if (!d.empty()) {
      doc = d[0]["id"];
      break;
    }
  }
  // Stops the test here, because an empty id would give a path that is not found for the wrong
  // reason and the scope check would pass without testing anything.
  ASSERT_FALSE(doc.empty());
  // The same document can be downloaded through its own office, so the refusal expected below
  // comes from the office and not from a missing file.
  ASSERT_EQ(demo->get(scoped("/api/crm/documents/" + doc + "/download", lakeshore)).status, 200);

  struct Case {
    std::string method, path;
    json body;
  };
  // Each row names a lakeshore record and is sent as a riverside request. Most carry the foreign
  // id in the path; the suggestions row and the row for `own_case` carry it in the body. Requests
  // that need no body have nullptr there.
  const Case cases[] = {
      {"GET", "/api/crm/cases/" + case_id, nullptr},
      {"PATCH", "/api/crm/cases/" + case_id, {{"status", "closed"}}},
      {"POST", "/api/crm/cases/" + case_id + "/notes", {{"body", "hello"}}},
      {"POST", "/api/crm/cases/" + case_id + "/interactions", {{"type", "phone_call"}, {"body", "hi"}}},
      {"GET", "/api/crm/cases/" + case_id + "/audit", nullptr},
      {"POST", "/api/crm/cases/" + case_id + "/labels", {{"name", "Cross"}}},
      {"POST", "/api/crm/cases/suggestions", {{"caseId", case_id}}},
      {"POST", "/api/crm/cases/" + own_case + "/labels", {{"labelId", label}}},
      {"DELETE", "/api/crm/cases/" + case_id + "/labels/" + label, nullptr},
      {"GET", "/api/crm/documents/" + doc + "/download", nullptr},
      {"PATCH", "/api/crm/labels/" + label, {{"name", "Renamed"}}},
      {"DELETE", "/api/crm/labels/" + label, nullptr},
      {"GET", "/api/crm/constituents/" + person, nullptr},
      {"GET", "/api/crm/constituents/" + person + "/profile", nullptr},
      {"GET", "/api/crm/constituents/" + person + "/activity", nullptr},
      {"GET", "/api/crm/constituents/" + person + "/documents", nullptr},
      {"GET", "/api/crm/constituents/" + person + "/appointments", nullptr},
      {"GET", "/api/crm/constituents/" + person + "/audit", nullptr},
      {"GET", "/api/crm/contacts/" + contact, nullptr},
      {"PATCH", "/api/crm/contacts/" + contact, {{"name", "Taken over"}, {"kind", "other"}}},
      {"PATCH", "/api/crm/templates/" + tmpl, {{"name", "Taken"}, {"body", "x"}}},
      {"POST", "/api/crm/templates/" + tmpl + "/archive", nullptr},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.method + " " + tc.path);
    auto r = tc.method == "GET" ? demo->get(scoped(tc.path, riverside)) : demo->send(tc.method, scoped(tc.path, riverside), tc.body);
    // Either status counts as a refusal, since a foreign id in the body may be reported as bad
    // input and not as a missing record. A 403 would not do: `demo` is a member of both offices,
    // so it would point to the wrong check.
    EXPECT_TRUE(r.status == 404 || r.status == 400) << r.status << " " << r.raw;
  }
  // A new case cannot name another office's constituent either.
  auto create = demo->send("POST", scoped("/api/crm/cases", riverside),
                           {{"title", "Borrowed person"}, {"contactMethod", "phone"}, {"constituentId", person}});
  EXPECT_EQ(create.status, 400);
  // The request has a valid contact method. An error text that mentions it would mean that the 400
  // came from that field and not from the borrowed constituent.
  EXPECT_EQ(create.raw.find("contact"), std::string::npos);
  // Nothing above changed the other office's records.
  auto after = demo->get(scoped("/api/crm/cases/" + case_id, lakeshore));
  // Checked first because the loop below would pass without comparing anything if the notes were
  // missing. It also shows that the case can still be read in its own office.
  EXPECT_TRUE(after.body["notes"].is_array());
  for (auto& n : after.body["notes"]) EXPECT_NE(n["body"], "hello");
  EXPECT_EQ(demo->get(scoped("/api/crm/contacts/" + contact, lakeshore)).body["contact"]["name"].get<std::string>().find("Taken"),
            std::string::npos);
}

TEST_F(ScopeTest, AdminOnlyWritesAreRefusedToMembers) {
  // The label and the template are made by the admin, so that the refusals below concern records
  // that exist in the member's own office.
  auto label = demo->send("POST", scoped("/api/crm/labels", riverside), {{"name", "Admin test"}, {"color", nullptr}});
  ASSERT_EQ(label.status, 201);
  std::string label_id = label.body["id"];
  auto tmpl = demo->send("POST", scoped("/api/crm/templates", riverside),
                         {{"name", "Admin template"}, {"body", "Hello {first_name}"}, {"shared", true}});
  ASSERT_EQ(tmpl.status, 201);
  std::string tmpl_id = tmpl.body["id"];

  struct Case {
    std::string method, path;
    json body;
  };
  // Changing and deleting labels, and every write to a template, including making one. The refused
  // DELETE and archive rows must have no effect, since the admin repeats both on the same records
  // afterwards.
  const Case cases[] = {
      {"PATCH", "/api/crm/labels/" + label_id, {{"name", "Admin test 2"}}},
      {"DELETE", "/api/crm/labels/" + label_id, nullptr},
      {"POST", "/api/crm/templates", {{"name", "Nope"}, {"body", "x"}}},
      {"PATCH", "/api/crm/templates/" + tmpl_id, {{"name", "Nope"}, {"body", "x"}}},
      {"POST", "/api/crm/templates/" + tmpl_id + "/archive", nullptr},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.method + " " + tc.path);
    EXPECT_EQ(staff->send(tc.method, scoped(tc.path, riverside), tc.body).status, 403);
  }
  // Everyone may make labels.
  EXPECT_EQ(staff->send("POST", scoped("/api/crm/labels", riverside), {{"name", "Staff made"}}).status, 201);
  // The admin may do all of the above.
  EXPECT_EQ(demo->send("PATCH", scoped("/api/crm/templates/" + tmpl_id, riverside),
                       {{"name", "Admin template"}, {"body", "Hi"}, {"category", ""}, {"subject", ""}})
                .body["category"],
            nullptr);
  // Comes after the admin's edit of the same template, and the list read next must no longer
  // contain it.
  EXPECT_EQ(demo->send("POST", scoped("/api/crm/templates/" + tmpl_id + "/archive", riverside), nullptr).status, 204);
  auto listed = demo->get(scoped("/api/crm/templates", riverside));
  for (auto& t : listed.body["templates"]) EXPECT_NE(t["id"], tmpl_id);
  // Removes the label made at the start. This also proves that the member's DELETE above did not
  // go through, as the label is still there to be deleted.
  EXPECT_EQ(demo->send("DELETE", scoped("/api/crm/labels/" + label_id, riverside), nullptr).status, 204);
}

// Member name -> JSON type the client needs ("s" string, "n" number, "a" array,
// "o" object, "s?" string or null, "b" boolean).
using Shape = std::vector<std::pair<std::string, std::string>>;

// The codes are stricter than the JSON types alone. "s" refuses an empty string, which "s?"
// accepts, and "n" refuses a negative number but allows a fraction.
bool has_type(const json& v, const std::string& t) {
  if (t == "s") return v.is_string() && !v.get<std::string>().empty();
  if (t == "s?") return v.is_null() || v.is_string();
  if (t == "n") return v.is_number() && v.get<double>() >= 0;
  // An integer of either sign, used for `delta`, which falls below zero when a term is mentioned
  // less than before.
  if (t == "i") return v.is_number_integer();
  if (t == "a") return v.is_array();
  if (t == "o") return v.is_object();
  if (t == "b") return v.is_boolean();
  // An unknown code matches nothing, so a typing mistake in a table fails the test instead of
  // passing unnoticed.
  return false;
}

void expect_shape(const json& obj, const Shape& shape, const std::string& where) {
  // Leaves only this function when it fails; the caller goes on with its next element. The output
  // is cut to 200 characters to keep the log readable.
  ASSERT_TRUE(obj.is_object()) << where << ": " << obj.dump().substr(0, 200);
  for (auto& [name, type] : shape) {
    // `contains` has to come first: `obj` is const, and reading a missing member of a const json
    // object is undefined. Members that the shape does not name are ignored, so the server may add
    // new ones without breaking this test.
    EXPECT_TRUE(obj.contains(name) && has_type(obj[name], type))
        << where << "." << name << " should be " << type << " in " << obj.dump().substr(0, 300);
  }
}

// One shape for the full case list, the user's own queue and the search hits, so all three must
// give a case the same members.
const Shape kCase = {{"id", "s"}, {"reference", "s"}, {"title", "s"}, {"summary", "s?"}, {"status", "s"},
                     {"priority", "s"}, {"contactMethod", "s?"}, {"category", "s?"}, {"openedAt", "s"},
                     {"assignedToUserId", "s?"}, {"assignedToName", "s?"}, {"constituentFirstName", "s?"},
                     {"constituentLastName", "s?"}, {"city", "s?"}, {"province", "s?"}};

TEST_F(ScopeTest, ShapesOfEveryReadEndpoint) {
  auto case_id = first_id("/api/crm/cases?status=all", riverside);
  // The newest case of the day's demo data may not have moved yet; a closed
  // one always has, so its audit trail has entries.
  auto audited_case = first_id("/api/crm/cases?status=closed", riverside);
  // These ids become part of the paths in the table, so they have to be fetched before it is
  // built.
  auto person = first_id("/api/crm/constituents", riverside);
  auto contact = first_id("/api/crm/contacts", riverside);
  struct Case {
    std::string path;
    const char* list_key;  // nullptr: the body itself is the list; "": the body is an object
    Shape top, element;
  };
  // `top` describes the body around a list and `element` one entry in it. The constituent list
  // uses both: `total` and `pageCount` stand beside `data`. Documents and appointments leave
  // `element` empty, because the chosen person may have none and only the list itself can be
  // checked.
  const std::vector<Case> cases = {
      {"/api/crm/bootstrap", "", {{"summary", "o"}}, {}},
      {"/api/crm/cases?status=all", nullptr, {}, kCase},
      {"/api/crm/cases?status=all&queue=mine", nullptr, {}, kCase},
      {"/api/crm/cases/" + case_id, "", {{"case", "o"}, {"notes", "a"}, {"interactions", "a"}, {"statusEvents", "a"},
                                         {"documents", "a"}, {"contacts", "a"}, {"labels", "a"}, {"relatedCases", "a"}}, {}},
      {"/api/crm/cases/" + audited_case + "/audit", "entries", {}, {{"id", "s"}, {"at", "s"}, {"field", "s"}, {"actorName", "s"}}},
      {"/api/crm/search/cases?q=passport&view=all_open", "hits", {}, kCase},
      {"/api/crm/inbox/views", "", {{"counts", "o"}}, {}},
      {"/api/crm/members", nullptr, {}, {{"id", "s"}, {"name", "s"}}},
      {"/api/crm/labels", "labels", {}, {{"id", "s"}, {"name", "s"}, {"group", "s?"}, {"tag", "s"}, {"color", "s?"},
                                          {"description", "s?"}, {"caseCount", "n"}, {"constituentCount", "n"}}},
      {"/api/crm/constituents", nullptr, {}, {{"id", "s"}, {"firstName", "s?"}, {"lastName", "s?"}, {"email", "s?"},
                                              {"phone", "s?"}, {"city", "s?"}, {"province", "s?"}}},
      {"/api/crm/constituents/list?page=1", "data", {{"total", "n"}, {"pageCount", "n"}},
       {{"id", "s"}, {"openCaseCount", "n"}, {"closedCaseCount", "n"}}},
      {"/api/crm/constituents/" + person, "", {{"constituent", "o"}, {"cases", "a"}, {"openCaseCount", "n"},
                                               {"closedCaseCount", "n"}}, {}},
      {"/api/crm/constituents/" + person + "/profile", "", {{"profile", "o"}}, {}},
      {"/api/crm/constituents/" + person + "/activity", "items", {}, {{"id", "s"}, {"kind", "s"}, {"at", "s"}, {"caseId", "s"}}},
      {"/api/crm/constituents/" + person + "/documents", "documents", {}, {}},
      {"/api/crm/constituents/" + person + "/appointments", "appointments", {}, {}},
      {"/api/crm/constituents/" + person + "/audit", "entries", {}, {{"id", "s"}, {"at", "s"}, {"field", "s"}}},
      {"/api/crm/contacts", nullptr, {}, {{"id", "s"}, {"name", "s"}, {"kind", "s"}, {"caseCount", "n"}, {"openCaseCount", "n"}}},
      {"/api/crm/contacts/" + contact, "", {{"contact", "o"}, {"caseCount", "n"}, {"statusCounts", "o"}, {"cases", "a"}}, {}},
      {"/api/crm/templates", "templates", {}, {{"id", "s"}, {"name", "s"}, {"body", "s"}, {"shared", "b"},
                                                {"useCount", "n"}, {"authorName", "s"}}},
      {"/api/crm/dashboard/open-by-age", "buckets", {{"openTotal", "n"}}, {{"id", "s"}, {"label", "s"}, {"count", "n"}}},
      {"/api/crm/dashboard/open-by-issue", "issues", {}, {{"label", "s"}, {"count", "n"}}},
      {"/api/crm/dashboard/open-by-staffer", "staff", {}, {{"id", "s"}, {"name", "s"}, {"open", "n"},
                                                         {"olderThan30", "n"}, {"medianAgeDays", "n"}}},
      {"/api/crm/dashboard/keywords?range=6m", "terms", {}, {{"id", "s"}, {"term", "s"}, {"count", "n"},
                                                            {"delta", "i"}, {"series", "a"}}},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.path);
    auto r = demo->get(scoped(tc.path, riverside));
    ASSERT_EQ(r.status, 200) << r.raw.substr(0, 200);
    // Stays null when the answer is a plain object, which then has no entries to check.
    const json* list = nullptr;
    // The null test must come before the branch below, which reads the first character of the key.
    if (tc.list_key == nullptr) {
      ASSERT_TRUE(r.body.is_array());
      list = &r.body;
    } else {
      expect_shape(r.body, tc.top, tc.path);
      // An empty key has the terminating zero as its first character, so the answer is treated as
      // an object without a list.
      if (*tc.list_key) {
        // If the key is missing, this lookup adds a null to the parsed body, which is not an
        // array, so the check fails cleanly.
        ASSERT_TRUE(r.body[tc.list_key].is_array());
        list = &r.body[tc.list_key];
      }
    }
    if (list && !tc.element.empty()) {
      // The loop below proves nothing about an empty list, so the demo data must supply at least
      // one entry for every row that has an element shape.
      EXPECT_FALSE(list->empty());
      for (auto& e : *list) expect_shape(e, tc.element, tc.path);
    }
  }
  // Every view has to be present even when its count is zero. A missing one would read as null and
  // fail the integer check.
  auto counts = demo->get(scoped("/api/crm/inbox/views", riverside)).body["counts"];
  for (auto view : {"my_queue", "unassigned", "all_open", "email", "phone", "walk_in", "mail", "other"})
    EXPECT_TRUE(counts[view].is_number_integer()) << view;
  auto summary = demo->get(scoped("/api/crm/bootstrap", riverside)).body["summary"];
  for (auto key : {"openCaseCount", "waitingCaseCount", "urgentCaseCount", "resolvedThisMonthCount"})
    EXPECT_TRUE(summary[key].is_number_integer()) << key;
}

TEST_F(ScopeTest, ChannelBucketsCarryEveryChannelForEveryGrouping) {
  struct Case {
    const char *bucket, *range;
    size_t min, max;
  };
  // Exact counts where the range divides evenly: 8 weeks are 8 × 7 = 56 days. The others depend on
  // today's date, so they are given as bounds. Seven days may lie in one calendar month or touch
  // two, and 56 days can touch three, such as one day of January, 28 of February and 27 of March.
  const Case cases[] = {{"day", "7d", 7, 7},     {"week", "8w", 8, 8},   {"month", "6m", 6, 6},
                        {"day", "8w", 56, 56},   {"week", "7d", 1, 2},   {"month", "7d", 1, 2},
                        {"day", "6m", 150, 190}, {"week", "6m", 22, 28}, {"month", "8w", 2, 3}};
  for (auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.bucket) + " " + tc.range);
    auto r = demo->get(scoped(std::string("/api/crm/dashboard/channels?bucket=") + tc.bucket + "&range=" + tc.range, riverside));
    ASSERT_EQ(r.status, 200);
    auto& buckets = r.body["buckets"];
    EXPECT_GE(buckets.size(), tc.min);
    EXPECT_LE(buckets.size(), tc.max);
    for (auto& b : buckets) {
      EXPECT_TRUE(b["label"].is_string());
      // Each bucket must list all five channels, including those with no cases, so the client can
      // draw them without filling gaps.
      for (auto ch : {"email", "phone", "walk_in", "mail", "other"}) EXPECT_TRUE(b["counts"][ch].is_number_integer()) << ch;
    }
  }
  // A grouping the server does not know is refused and not replaced by a default.
  EXPECT_EQ(demo->get(scoped("/api/crm/dashboard/channels?bucket=year&range=8w", riverside)).status, 400);
}

}  // namespace
}  // namespace pellam::testing
