// People, contacts, templates and keywords over HTTP, and fault modes switched
// at run time.
#include <gtest/gtest.h>

#include "test_server.h"

namespace pellam::testing {
namespace {

// The fault test posts to `/__test/faults`, so this suite makes its server with test control
// switched on. The tests share that server, and a test that sets faults has to clear them before
// it ends.
class RecordsTest : public DemoOfficeTest<RecordsTest> {
 public:
  static TestServer* start() { return new TestServer(/*test_control=*/true); }
};

TEST_F(RecordsTest, ConstituentPagesHoldTwentyFiveRows) {
  auto first = demo->get(scoped("/api/crm/constituents/list?page=1", org)).body;
  int64_t total = first["total"];
  // More than 50 people are needed: pages one and two must both be full for the overlap check, and
  // the short list without a search must reach its 50 rows.
  ASSERT_GT(total, 50);
  // Division rounded up: 51 people give 75 / 25 = 3 pages, and 75 people give 99 / 25 = 3 pages,
  // with no empty page at the end.
  EXPECT_EQ(first["pageCount"], (total + 24) / 25);
  EXPECT_EQ(first["data"].size(), 25u);
  auto last = demo->get(scoped("/api/crm/constituents/list?page=" + std::to_string(first["pageCount"].get<int>()), org)).body;
  // What the full pages before it leave over: with 51 people the third page holds 51 - 50 = 1, and
  // with 75 it holds 25.
  EXPECT_EQ(last["data"].size(), static_cast<size_t>(total - (first["pageCount"].get<int64_t>() - 1) * 25));
  // A page past the end is an empty answer with the true total, not an error, while page 0 is
  // refused because pages count from one.
  auto beyond = demo->get(scoped("/api/crm/constituents/list?page=999", org)).body;
  EXPECT_TRUE(beyond["data"].empty());
  EXPECT_EQ(beyond["total"], total);
  EXPECT_EQ(demo->get(scoped("/api/crm/constituents/list?page=0", org)).status, 400);

  // Pages do not overlap.
  auto second = demo->get(scoped("/api/crm/constituents/list?page=2", org)).body;
  for (auto& a : first["data"])
    for (auto& b : second["data"]) EXPECT_NE(a["id"], b["id"]);

  // Search narrows by every word; form-encoded spaces arrive as '+'.
  std::string last_name = first["data"][0]["lastName"];
  // The names go into the URL unescaped, so the first row's names must not contain characters with
  // a meaning in a query string.
  std::string first_name = first["data"][0]["firstName"];
  auto found = demo->get(scoped("/api/crm/constituents/list?page=1&search=" + first_name + "+" + last_name, org)).body;
  ASSERT_GE(found["total"].get<int>(), 1);
  for (auto& row : found["data"]) EXPECT_EQ(row["lastName"], last_name);
  // This route answers with a plain array and no page count; it is cut at 50 rows, as the request
  // without a search text shows.
  auto quick = demo->get(scoped("/api/crm/constituents?search=" + last_name, org)).body;
  EXPECT_FALSE(quick.empty());
  EXPECT_LE(quick.size(), 50u);
  EXPECT_EQ(demo->get(scoped("/api/crm/constituents", org)).body.size(), 50u);
}

TEST_F(RecordsTest, ContactsAreSavedTrimmedAndValidated) {
  // A complete form as a client would send it, with blanks as empty strings. The empty email is
  // expected back as null, and the spaces around name and title are expected to go.
  json form = {{"kind", "ministry"}, {"name", "  Ministry of Ferries  "}, {"organizationName", ""}, {"title", " Liaison "},
               {"email", ""}, {"phone", "555-0100"}, {"website", ""}, {"addressLine1", ""}, {"city", ""},
               {"province", ""}, {"postalCode", ""}, {"notes", ""}};
  auto created = demo->send("POST", scoped("/api/crm/contacts", org), form);
  ASSERT_EQ(created.status, 201);
  EXPECT_EQ(created.body["name"], "Ministry of Ferries");
  EXPECT_EQ(created.body["title"], "Liaison");
  EXPECT_TRUE(created.body["email"].is_null());
  std::string id = created.body["id"];
  form["notes"] = "Calls back within a day";
  auto updated = demo->send("PATCH", scoped("/api/crm/contacts/" + id, org), form);
  EXPECT_EQ(updated.body["notes"], "Calls back within a day");
  // Spaces only: trimming leaves an empty name, so this is refused like a missing one.
  form["name"] = "   ";
  EXPECT_EQ(demo->send("PATCH", scoped("/api/crm/contacts/" + id, org), form).status, 400);
  // The name is made valid again so that the unknown kind is the only thing wrong with the next
  // request.
  form["name"] = "Ok";
  form["kind"] = "spaceship";
  EXPECT_EQ(demo->send("POST", scoped("/api/crm/contacts", org), form).status, 400);
  // The refused change must leave the stored name as it was.
  EXPECT_EQ(demo->get(scoped("/api/crm/contacts/" + id, org)).body["contact"]["name"], "Ministry of Ferries");
  auto found = demo->get(scoped("/api/crm/contacts?search=ferries", org)).body;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["caseCount"], 0);
}

TEST_F(RecordsTest, TemplatesHonourLimitsAndPrivacy) {
  auto r = demo->send("POST", scoped("/api/crm/templates", org),
                      {{"name", std::string(161, 'n')}, {"body", "x"}});
  EXPECT_EQ(r.status, 400);
  // The body comes back with its outer spaces, unlike a contact's name: spacing is part of a
  // template's text.
  auto priv = demo->send("POST", scoped("/api/crm/templates", org),
                         {{"name", "Private note"}, {"body", "  keep spacing  "}, {"shared", false}, {"category", nullptr}});
  ASSERT_EQ(priv.status, 201);
  EXPECT_EQ(priv.body["body"], "  keep spacing  ");
  EXPECT_EQ(priv.body["useCount"], 0);
  // A second member of the same office, so the template is hidden because it is not shared and not
  // because of office scope.
  Client staff(server->port());
  staff.sign_in("staff@pellam.test");
  auto seen = staff.get(scoped("/api/crm/templates", org));
  for (auto& t : seen.body["templates"]) EXPECT_NE(t["id"], priv.body["id"]);
  // One word occurs only in the name and the other only in the body, so the match has to combine
  // both fields and ignore case.
  auto q = demo->get(scoped("/api/crm/templates?q=PRIVATE+spacing", org)).body["templates"];
  ASSERT_EQ(q.size(), 1u);
}

TEST_F(RecordsTest, TrackedKeywordsRefuseDuplicates) {
  auto path = scoped("/api/crm/dashboard/keywords", org);
  EXPECT_EQ(demo->send("POST", path, {{"term", "Ferry"}}).status, 201);
  // Trimmed and compared without regard to case, this is the term already saved, so it is a
  // conflict and not a second row.
  EXPECT_EQ(demo->send("POST", path, {{"term", " ferry "}}).status, 409);
  EXPECT_EQ(demo->send("POST", path, {{"term", ""}}).status, 400);
  EXPECT_EQ(demo->send("POST", path, {{"term", std::string(81, 'k')}}).status, 400);
  auto terms = demo->get(scoped("/api/crm/dashboard/keywords?range=7d", org)).body["terms"];
  // The term just added comes last, and a range of seven days gives one point per day even for a
  // word that may have no matches.
  EXPECT_EQ(terms.back()["term"], "Ferry");
  EXPECT_EQ(terms.back()["series"].size(), 7u);
}

TEST_F(RecordsTest, FaultsSwitchAtRunTime) {
  // A client without a session cookie, kept apart from `demo` so that the faults cannot get in the
  // way of switching them off.
  httplib::Client control("127.0.0.1", server->port());
  // Each call replaces the whole list of faults, which is why an empty array clears them. The
  // result is dereferenced directly, so the server must be reachable.
  auto set = [&](const json& faults) {
    return control.Post("/__test/faults", json{{"faults", faults}}.dump(), "application/json")->status;
  };
  auto views = scoped("/api/crm/inbox/views", org);
  ASSERT_EQ(demo->get(views).status, 200);
  // The number is the status to answer with. The first rule names a path only; the second also
  // names a method, and its `*` covers any case id, so reading the same case still works below.
  ASSERT_EQ(set({"404:/api/crm/inbox/views", "500:PATCH /api/crm/cases/*"}), 200);
  EXPECT_EQ(demo->get(views).status, 404);
  auto some_case = demo->get(scoped("/api/crm/cases?status=all", org)).body[0]["id"].get<std::string>();
  EXPECT_EQ(demo->send("PATCH", scoped("/api/crm/cases/" + some_case, org), {{"status", "hold"}}).status, 500);
  EXPECT_EQ(demo->get(scoped("/api/crm/cases/" + some_case, org)).status, 200);
  ASSERT_EQ(set({"drop:/api/crm/members"}), 200);
  // -1 is the status the test client reports when no HTTP reply arrives, here because the
  // connection is dropped.
  EXPECT_EQ(demo->get(scoped("/api/crm/members", org)).status, -1);
  EXPECT_EQ(set({"nonsense"}), 400);
  // Clears the faults for the other tests, which use the same server.
  ASSERT_EQ(set(json::array()), 200);
  EXPECT_EQ(demo->get(views).status, 200);
}

}  // namespace
}  // namespace pellam::testing
