// Case work over HTTP: creating and changing cases with their bookkeeping,
// labels with the group rule, document uploads at the size limit, search with
// highlight ranges, list filters and similar cases.
#include <gtest/gtest.h>

#include <set>

#include "test_server.h"
#include "text.h"

namespace pellam::testing {
namespace {

// Tests work through the signed-in `demo` client, the office id `org` and the server that the base
// template provides, mostly by creating a case and reading it back over HTTP. They do not assume
// an otherwise empty office: searches use rare words, and list sizes are compared with the
// server's own counts.
class CasesTest : public DemoOfficeTest<CasesTest> {
 protected:
  // Posts a complete, valid case with the fields of `extra` laid over it and returns the created
  // case. A failed create is reported but does not stop the caller, because gtest's ASSERT macros
  // work only in functions returning void.
  static json create_case(const json& extra) {
    json body = {{"title", "Test case"}, {"priority", "normal"}, {"status", "need_more_info"}, {"contactMethod", "phone"},
                 {"constituent", {{"firstName", "Wilhelmina"}, {"lastName", "Quist"}, {"city", "Riverside"}}}};
    // Replaces whole top-level fields: {"title": ...} changes the title alone, while a
    // "constituent" would replace the entire default person. An empty argument changes nothing.
    for (auto& [k, v] : extra.items()) body[k] = v;
    auto r = demo->send("POST", scoped("/api/crm/cases", org), body);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body;
  }
};

TEST_F(CasesTest, CreateValidatesAndOnlyBlamesTheContactMethodWhenItIsAtFault) {
  auto created = create_case({{"title", "  Passport stuck  "}});
  EXPECT_EQ(created["title"], "Passport stuck");
  // The reference is "P-" and the last six letters or digits of the id in capitals: an id ending
  // in "ab-12cd34" gives "P-12CD34". The id needs at least six such characters, otherwise size() -
  // 6 wraps around and substr throws.
  EXPECT_EQ(created["reference"], "P-" + [&] {
    std::string alnum;
    for (char ch : created["id"].get<std::string>())
      if (std::isalnum(static_cast<unsigned char>(ch))) alnum += static_cast<char>(std::toupper(ch));
    return alnum.substr(alnum.size() - 6);
  }());
  // Creating the case also created its constituent, whose history starts with a single "record"
  // entry rather than one entry for each field.
  auto person = demo->get(scoped("/api/crm/constituents/" + created["constituentId"].get<std::string>() + "/audit", org));
  ASSERT_EQ(person.body["entries"].size(), 1u);
  EXPECT_EQ(person.body["entries"][0]["field"], "record");

  struct Case {
    json body;
    bool mentions_contact;
  };
  // One fault in each row: unknown contact method, empty title, person without a name, unknown
  // priority, no person at all. The first is the one whose message may mention the contact.
  const Case cases[] = {
      {{{"title", "x"}, {"contactMethod", "fax"}, {"constituent", {{"firstName", "A"}}}}, true},
      {{{"title", ""}, {"contactMethod", "phone"}, {"constituent", {{"firstName", "A"}}}}, false},
      {{{"title", "x"}, {"contactMethod", "phone"}, {"constituent", {{"email", "a@b.c"}}}}, false},
      {{{"title", "x"}, {"contactMethod", "phone"}, {"priority", "sky-high"}, {"constituent", {{"firstName", "A"}}}}, false},
      {{{"title", "x"}, {"contactMethod", "phone"}}, false},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.body.dump());
    auto r = demo->send("POST", scoped("/api/crm/cases", org), tc.body);
    EXPECT_EQ(r.status, 400);
    // Lower-cased so that "Contact", "contactMethod" and similar spellings are all found by one
    // search for "contact".
    auto lower = r.raw;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lower.find("contact") != std::string::npos, tc.mentions_contact) << r.raw;
  }
}

TEST_F(CasesTest, StatusAndContactMethodChangesLeaveEventsAndAudit) {
  auto c = create_case({});
  std::string path = "/api/crm/cases/" + c["id"].get<std::string>();
  auto r = demo->send("PATCH", scoped(path, org), {{"status", "closed"}});
  ASSERT_EQ(r.status, 200);
  // Closing stamps resolvedAt; the note that reopens the case must clear it again, as checked
  // further down.
  EXPECT_TRUE(r.body["case"]["resolvedAt"].is_string());
  r = demo->send("PATCH", scoped(path, org), {{"contactMethod", "walk_in"}});
  ASSERT_EQ(r.status, 200);
  // The answer carries the entries of this change alone: the status entry of the previous request
  // is not repeated.
  ASSERT_EQ(r.body["audit"].size(), 1u);
  EXPECT_EQ(r.body["audit"][0]["field"], "contact_method");
  EXPECT_EQ(r.body["audit"][0]["oldValue"], "phone");
  EXPECT_EQ(r.body["audit"][0]["newValue"], "walk_in");
  // A note that also moves the status counts as a status change.
  EXPECT_EQ(demo->send("POST", scoped(path + "/notes", org), {{"body", "Reopened"}, {"status", "review"}, {"isPrivate", true}}).status,
            201);
  // Invalid values change nothing.
  EXPECT_EQ(demo->send("PATCH", scoped(path, org), {{"status", "done-ish"}}).status, 400);
  EXPECT_EQ(demo->send("PATCH", scoped(path, org), {{"assignedToUserId", "not-a-member"}}).status, 400);

  auto detail = demo->get(scoped(path, org)).body;
  EXPECT_EQ(detail["case"]["status"], "review");
  EXPECT_TRUE(detail["case"]["resolvedAt"].is_null());
  // Two events: the close and the reopening by the note. The contact method is not a status, and
  // the refused requests leave none. Events run oldest first, so index 1 is the reopening.
  ASSERT_EQ(detail["statusEvents"].size(), 2u);
  EXPECT_EQ(detail["statusEvents"][1]["fromStatus"], "closed");
  EXPECT_EQ(detail["statusEvents"][1]["toStatus"], "review");
  auto audit = demo->get(scoped(path + "/audit", org)).body["entries"];
  // Closed, contact method and review make three. Creating the case adds no entry here, nor do the
  // two requests answered 400.
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0]["field"], "status");  // newest first
  EXPECT_EQ(audit[0]["newValue"], "review");

  auto me = demo->get("/api/me").body["user"];
  EXPECT_EQ(demo->send("PATCH", scoped(path, org), {{"assignedToUserId", me["id"]}}).status, 200);
  EXPECT_EQ(demo->get(scoped(path, org)).body["case"]["assignedToName"], me["name"]);
  // An explicit null removes the assignee; a PATCH without the field, like the status change
  // above, is a different request.
  EXPECT_EQ(demo->send("PATCH", scoped(path, org), {{"assignedToUserId", nullptr}}).status, 200);
  EXPECT_TRUE(demo->get(scoped(path, org)).body["case"]["assignedToName"].is_null());
}

TEST_F(CasesTest, InteractionWithANewContactLinksItToTheCase) {
  auto c = create_case({});
  std::string path = "/api/crm/cases/" + c["id"].get<std::string>();
  // `newContact` creates the contact and links it to the case in the same request, so no contact
  // id has to be known beforehand.
  auto r = demo->send("POST", scoped(path + "/interactions", org),
                      {{"type", "email"}, {"body", "Subject\n\nBody"}, {"newContact", {{"name", "Ines Okafor"}, {"organizationName", "Legal Clinic"}}}});
  ASSERT_EQ(r.status, 201);
  EXPECT_EQ(r.body["externalContactName"], "Ines Okafor");
  auto detail = demo->get(scoped(path, org)).body;
  ASSERT_EQ(detail["contacts"].size(), 1u);
  // No kind was sent, so this is the default.
  EXPECT_EQ(detail["contacts"][0]["kind"], "other");
  auto contact = demo->get(scoped("/api/crm/contacts/" + detail["contacts"][0]["id"].get<std::string>(), org)).body;
  EXPECT_EQ(contact["caseCount"], 1);
  // The counts follow the linked case, which still has create_case's default status.
  EXPECT_EQ(contact["statusCounts"]["need_more_info"], 1);
  EXPECT_EQ(demo->send("POST", scoped(path + "/interactions", org), {{"type", "fax"}, {"body", "x"}}).status, 400);
}

TEST_F(CasesTest, OneLabelPerGroupOnACase) {
  auto c = create_case({});
  std::string path = "/api/crm/cases/" + c["id"].get<std::string>() + "/labels";
  // Reads the case again on every call, so the checks see what the server stored rather than what
  // a POST answered.
  auto labels_on = [&] {
    std::vector<std::string> names;
    auto detail = demo->get(scoped("/api/crm/cases/" + c["id"].get<std::string>(), org));
    for (auto& l : detail.body["labels"]) names.push_back(l["name"]);
    return names;
  };
  // The part before the slash is the group. Spaces around both parts are dropped, so this label
  // belongs to the same group as "tenancy/Hearing" below.
  ASSERT_EQ(demo->send("POST", scoped(path, org), {{"name", " Tenancy / Notice "}}).status, 201);
  ASSERT_EQ(demo->send("POST", scoped(path, org), {{"name", "Loose one"}}).status, 201);
  // Another label of the group (compared ignoring case) replaces the first.
  ASSERT_EQ(demo->send("POST", scoped(path, org), {{"name", "tenancy/Hearing"}}).status, 201);
  // The loose label has no group and stays. The new label keeps its own spelling, "tenancy",
  // although the group was first written with a capital. The vector comparison checks order as
  // well.
  EXPECT_EQ(labels_on(), (std::vector<std::string>{"Loose one", "tenancy/Hearing"}));
  // Same name ignoring case attaches the existing label; attaching twice is a no-op.
  EXPECT_EQ(demo->send("POST", scoped(path, org), {{"name", "LOOSE ONE"}}).status, 200);
  EXPECT_EQ(labels_on().size(), 2u);
  // One slash separates group and name; a second level is refused.
  EXPECT_EQ(demo->send("POST", scoped(path, org), {{"name", "a/b/c"}}).status, 400);

  // Renaming a loose label into the group would give the case two labels of it: 422.
  json all = demo->get(scoped("/api/crm/labels", org)).body["labels"];
  std::string loose_id;
  for (auto& l : all)
    if (l["name"] == "Loose one") loose_id = l["id"];
  // The case holds "Loose one" and "tenancy/Hearing". The new name is free, so the clash lies in
  // the group rule on that case, not in the name.
  auto conflict = demo->send("PATCH", scoped("/api/crm/labels/" + loose_id, org), {{"name", "Tenancy/Other"}});
  EXPECT_EQ(conflict.status, 422);
  // This name would break the group rule too, but it is already taken by "tenancy/Hearing"
  // ignoring case, and the duplicate is reported first: 409, not 422.
  EXPECT_EQ(demo->send("PATCH", scoped("/api/crm/labels/" + loose_id, org), {{"name", "tenancy/hearing"}}).status, 409);
  EXPECT_EQ(demo->send("POST", scoped("/api/crm/labels", org), {{"name", "loose ONE"}}).status, 409);
  EXPECT_EQ(demo->send("POST", scoped("/api/crm/labels", org), {{"name", "Colourful"}, {"color", "#123456"}}).status, 400);
  EXPECT_EQ(demo->send("POST", scoped("/api/crm/labels", org), {{"name", std::string(81, 'x')}}).status, 400);
  // Takes the label off the case; the other label must survive.
  EXPECT_EQ(demo->send("DELETE", scoped(path + "/" + loose_id, org), nullptr).status, 204);
  EXPECT_EQ(labels_on(), (std::vector<std::string>{"tenancy/Hearing"}));
}

TEST_F(CasesTest, UploadsUpToTheLimitAndDownloadsTheSameBytes) {
  auto c = create_case({});
  std::string path = "/api/crm/cases/" + c["id"].get<std::string>() + "/documents";
  // 26214400 is 25 * 1024 * 1024, the largest size accepted. One byte more is answered with 413
  // below.
  std::string at_limit(26214400, 'a');
  // A first byte unlike the rest makes a shifted download visible, which equal bytes would hide.
  at_limit[0] = '%';
  auto ok = demo->upload(scoped(path, org), "../../évaluation \"final\".pdf", at_limit);
  ASSERT_EQ(ok.status, 201) << ok.raw.substr(0, 200);
  EXPECT_EQ(ok.body["sizeBytes"], 26214400);
  // The directories in front are dropped, while the accent and the quotes are stored as sent.
  EXPECT_EQ(ok.body["filename"], "évaluation \"final\".pdf");
  auto over = demo->upload(scoped(path, org), "big.pdf", std::string(26214401, 'b'));
  EXPECT_EQ(over.status, 413);

  auto dl = demo->get(scoped("/api/crm/documents/" + ok.body["id"].get<std::string>() + "/download", org));
  ASSERT_EQ(dl.status, 200);
  EXPECT_EQ(dl.raw.size(), at_limit.size());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 25 MiB strings on a mismatch.
  EXPECT_TRUE(dl.raw == at_limit);
  // The test client decodes percent escapes in header values, so only the
  // plain part before filename* shows the bytes as sent.
  auto disposition = dl.headers.find("Content-Disposition")->second;
  // The plain name is ASCII for clients that ignore filename*. "é" is two bytes in UTF-8 and gives
  // two underscores, hence "__valuation"; each quote gives one, hence "_final_".
  EXPECT_EQ(disposition.substr(0, disposition.find("; filename*=")), "attachment; filename=\"__valuation _final_.pdf\"");
  auto docs = demo->get(scoped("/api/crm/cases/" + c["id"].get<std::string>(), org)).body["documents"];
  // The refused upload left no document behind.
  EXPECT_EQ(docs.size(), 1u);
}

TEST(UploadsWithoutStorage, AnswerUnavailableAndRecordNothing) {
  // Runs its own server because storage is chosen at construction; the fixture's server accepts
  // uploads.
  TestServer server(/*test_control=*/false, /*with_storage=*/false);
  Client demo(server.port());
  demo.sign_in("demo@pellam.test");
  auto org = demo.org("riverside");
  auto list = demo.get(scoped("/api/crm/cases?status=all", org)).body;
  // The case comes from the demo data, so the list must not be empty before its first row is used.
  ASSERT_FALSE(list.empty());
  std::string case_path = "/api/crm/cases/" + list[0]["id"].get<std::string>();
  auto before = demo.get(scoped(case_path, org)).body["documents"];

  auto r = demo.upload(scoped(case_path + "/documents", org), "letter.pdf", "%PDF-1.4 small");
  EXPECT_EQ(r.status, 503) << r.raw;
  EXPECT_TRUE(r.body["error"]["code"].is_string());
  // Compared with the earlier list, not with an empty one, as a demo case may already have
  // documents.
  EXPECT_EQ(demo.get(scoped(case_path, org)).body["documents"], before);
  // Scope still comes first: another office's case, or none, is not found.
  EXPECT_EQ(demo.upload(scoped("/api/crm/cases/no-such-case/documents", org), "a.pdf", "x").status, 404);
}

// My queue also holds cases assigned to someone whose name is mine, ignoring
// case and surrounding spaces; the list and the sidebar count agree on it.
TEST_F(CasesTest, MyQueueMatchesAssigneesByName) {
  auto me = demo->get("/api/me").body["user"];
  auto shouted = me["name"].get<std::string>();
  for (auto& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto namesake_id = new_id();
  {
    auto db = server->app().db().acquire();
    // Written directly to the table to get a name in capitals with surrounding spaces. Id and
    // address differ from the signed-in user's, so the name is all the queue can match on.
    db->query("INSERT INTO users (id, name, email, password_hash, created_at) VALUES (?,?,?,?,?)", namesake_id,
              "  " + shouted + " ", "namesake@pellam.test", "x", now_iso())
        .run();
    // An assignee must be a member of the office: without this row, creating the case below would
    // be refused.
    db->query("INSERT INTO memberships (org_id, user_id, role) VALUES (?,?,'member')", org, namesake_id).run();
  }
  auto c = create_case({{"assignedToUserId", namesake_id}});
  auto id = c["id"].get<std::string>();
  // Tells whether the new case is in the list for `query`. Looking for its id keeps the answer
  // independent of the other cases in the office.
  auto in = [&](const std::string& query) {
    auto list = demo->get(scoped("/api/crm/cases?" + query, org)).body;
    for (auto& row : list)
      if (row["id"] == id) return true;
    return false;
  };
  auto count = [&](const char* view) {
    return demo->get(scoped("/api/crm/inbox/views", org)).body["counts"][view].get<size_t>();
  };
  EXPECT_TRUE(in("status=all&queue=mine"));
  EXPECT_FALSE(in("status=all&queue=unassigned"));
  // The list is measured against the sidebar's own number, so a name rule applied in just one of
  // the two places makes them differ.
  EXPECT_EQ(demo->get(scoped("/api/crm/cases?status=all&queue=mine", org)).body.size(), count("my_queue"));

  // Without an assignee the case has to leave one queue and enter the other, in the list and in
  // the count alike.
  ASSERT_EQ(demo->send("PATCH", scoped("/api/crm/cases/" + id, org), {{"assignedToUserId", nullptr}}).status, 200);
  EXPECT_FALSE(in("status=all&queue=mine"));
  EXPECT_TRUE(in("status=all&queue=unassigned"));
  EXPECT_EQ(demo->get(scoped("/api/crm/cases?status=all&queue=unassigned", org)).body.size(), count("unassigned"));

  // Under a status tab the queue keeps its assignment rule and drops the open one.
  ASSERT_EQ(demo->send("PATCH", scoped("/api/crm/cases/" + id, org), {{"assignedToUserId", namesake_id}}).status, 200);
  ASSERT_EQ(demo->send("PATCH", scoped("/api/crm/cases/" + id, org), {{"status", "closed"}}).status, 200);
  // With status=all the queue means open cases, so closing hides this one; status=closed asks for
  // it explicitly and still applies the name rule.
  EXPECT_FALSE(in("status=all&queue=mine"));
  EXPECT_TRUE(in("status=closed&queue=mine"));
}

// The UTF-16 length of a UTF-8 text, as JavaScript counts it.
size_t utf16_length(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // otherwise four. The text must be valid UTF-8, as a stray continuation byte would be taken
    // for a four-byte lead.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    // Four-byte sequences lie above U+FFFF and take a surrogate pair in UTF-16. So "é" (0xC3 0xA9)
    // counts 1 and "😀" (0xF0 ...) counts 2.
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

TEST_F(CasesTest, SearchHighlightsAreUtf16RangesIntoTheTrimmedTexts) {
  // The two spaces in front of the title are trimmed before ranges are computed; counted from the
  // raw text, the match would start at 10 instead of 8.
  auto c = create_case({{"title", "  😀 Café zebrafish renewal  "}, {"summary", "Élodie needs the zebrafish permit; zebra crossing too."}});
  auto r = demo->get(scoped("/api/crm/search/cases?q=ZEBRA&view=all_open", org));
  ASSERT_EQ(r.status, 200);
  json hit;
  for (auto& h : r.body["hits"])
    if (h["id"] == c["id"]) hit = h;
  // `hit` stays null when the case is not among the hits, and reading its fields would then make
  // no sense.
  ASSERT_TRUE(hit.is_object());
  std::string title = hit["title"];
  EXPECT_EQ(title, "😀 Café zebrafish renewal");
  // "😀 Café " is 2 + 1 + 4 + 1 = 8 UTF-16 units.
  EXPECT_EQ(hit["highlights"]["title"], json::parse(R"([{"start":8,"end":13}])"));
  auto desc = hit["highlights"]["description"];
  // Both words starting with "zebra" are marked, "zebrafish" at 17 and "zebra" at 35.
  ASSERT_EQ(desc.size(), 2u);
  size_t len = utf16_length(hit["summary"]);
  for (auto& range : desc) {
    EXPECT_LT(range["start"].get<size_t>(), range["end"].get<size_t>());
    EXPECT_LE(range["end"].get<size_t>(), len);
  }
  // "É" is one UTF-16 unit but two bytes, so a byte offset would show up here as 18.
  EXPECT_EQ(desc[0]["start"], 17);  // "Élodie needs the " = 17 units
  // Every word must match; a blank query finds nothing.
  EXPECT_TRUE(demo->get(scoped("/api/crm/search/cases?q=zebra+unicorn&view=all_open", org)).body["hits"].empty());
  // The plus sign decodes to a space, so the query is blank rather than missing.
  EXPECT_TRUE(demo->get(scoped("/api/crm/search/cases?q=+&view=all_open", org)).body["hits"].empty());
  // A method view keeps closed cases, an open view does not.
  demo->send("PATCH", scoped("/api/crm/cases/" + c["id"].get<std::string>(), org), {{"status", "closed"}});
  EXPECT_TRUE(demo->get(scoped("/api/crm/search/cases?q=zebrafish&view=all_open", org)).body["hits"].empty());
  // Exactly one hit, so no other case reached through the phone view may contain "zebrafish".
  EXPECT_EQ(demo->get(scoped("/api/crm/search/cases?q=zebrafish&view=phone&contactMethod=phone", org)).body["hits"].size(), 1u);
}

// The queue views of search: "my_queue" holds the open cases of the assignee
// the client names, "unassigned" the open cases without one.
TEST_F(CasesTest, SearchQueueViewsHoldOnlyTheirOpenCases) {
  auto me = demo->get("/api/me").body["user"]["id"].get<std::string>();
  std::string other;
  // Any member besides the signed-in user will do; the last one found is kept.
  for (auto& m : demo->get(scoped("/api/crm/members", org)).body)
    if (m["id"] != me) other = m["id"];
  ASSERT_FALSE(other.empty());
  // Puts the same rare word in every title, so the query matches all four cases and the view alone
  // decides which come back. A null assignee leaves the case unassigned.
  auto make = [&](const char* name, const json& assignee, const char* status) {
    auto c = create_case({{"title", std::string("Quokkawatch ") + name}, {"assignedToUserId", assignee},
                          {"status", status}});
    return c["id"].get<std::string>();
  };
  auto mine = make("mine", me, "review");
  auto unassigned = make("unassigned", nullptr, "need_more_info");
  auto mine_closed = make("mine closed", me, "closed");
  auto theirs = make("theirs", other, "review");
  (void)mine_closed;

  struct Case {
    std::string query;
    std::set<std::string> ids;
  };
  // The closed case is expected in no row. The third row shows that the server does not fall back
  // to the signed-in user when no assignee is named.
  const Case cases[] = {
      {"view=my_queue&assignee=" + me, {mine}},
      {"view=my_queue&assignee=" + other, {theirs}},
      {"view=my_queue", {}},
      {"view=unassigned", {unassigned}},
      {"view=all_open", {mine, unassigned, theirs}},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.query);
    auto r = demo->get(scoped("/api/crm/search/cases?q=quokkawatch&" + tc.query, org));
    ASSERT_EQ(r.status, 200);
    // A set, because the order of the hits is not part of this check; a missing or an extra case
    // still makes it fail.
    std::set<std::string> found;
    for (auto& h : r.body["hits"]) found.insert(h["id"].get<std::string>());
    EXPECT_EQ(found, tc.ids);
  }
}

TEST_F(CasesTest, ListFiltersAgreeWithTheViewCounts) {
  auto me = demo->get("/api/me").body["user"];
  auto counts = demo->get(scoped("/api/crm/inbox/views", org)).body["counts"];
  auto all = demo->get(scoped("/api/crm/cases?status=all", org)).body;
  struct Case {
    std::string query;
    const char* view;
  };
  // Pairs a list query with the name of the count that must equal its length, so filter and
  // counter are checked against each other without fixed numbers.
  const Case cases[] = {{"status=all&queue=mine", "my_queue"},
                        {"status=all&queue=unassigned", "unassigned"},
                        {"status=all&queue=open", "all_open"},
                        {"status=all&contactMethod=walk_in", "walk_in"},
                        {"status=all&contactMethod=email", "email"}};
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.query);
    auto list = demo->get(scoped("/api/crm/cases?" + tc.query, org)).body;
    EXPECT_EQ(list.size(), counts[tc.view].get<size_t>());
    // Newest first; cases opened at the same moment may stand in either order. Starting at 1 gives
    // each row a predecessor and skips empty lists.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1]["openedAt"], list[i]["openedAt"]);
  }
  auto mine_closed = demo->get(scoped("/api/crm/cases?status=closed&queue=mine", org)).body;
  EXPECT_FALSE(mine_closed.empty());
  for (auto& c : mine_closed) {
    EXPECT_EQ(c["status"], "closed");
    // The queue also matches by name, so this id check needs an office without a namesake's closed
    // cases.
    EXPECT_EQ(c["assignedToUserId"], me["id"]);
  }
  // An unknown status in a filter gives an empty list, whereas a PATCH with one is answered 400.
  EXPECT_TRUE(demo->get(scoped("/api/crm/cases?status=bogus", org)).body.empty());
  // Legacy words read as the current status.
  EXPECT_EQ(demo->get(scoped("/api/crm/cases?status=resolved", org)).body.size(),
            demo->get(scoped("/api/crm/cases?status=closed", org)).body.size());
  // The words arrive as "passport urgently". Fewer rows than `all`, but not none, proves that the
  // search narrows the list instead of being ignored.
  auto search = demo->get(scoped("/api/crm/cases?status=all&search=passport+urgently", org)).body;
  EXPECT_FALSE(search.empty());
  EXPECT_LT(search.size(), all.size());
}

TEST_F(CasesTest, SimilarCasesAreScoredAndExcludeTheCaseItself) {
  auto c = create_case({{"title", "Passport renewal delayed"}, {"summary", "Applied eight weeks ago; tracking page has not changed."}});
  auto r = demo->send("POST", scoped("/api/crm/cases/suggestions", org), {{"caseId", c["id"]}});
  ASSERT_EQ(r.status, 200);
  // A reference into `r.body`, so `r` must not be reassigned while the list is in use; the later
  // requests go into other variables.
  auto& list = r.body["similarCases"];
  ASSERT_FALSE(list.empty());
  EXPECT_LE(list.size(), 5u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_NE(list[i]["caseId"], c["id"]);
    // Scores lie between 0.15 and 1.0: weaker matches are left out, even if that makes the list
    // shorter than five.
    EXPECT_GE(list[i]["similarity"].get<double>(), 0.15);
    EXPECT_LE(list[i]["similarity"].get<double>(), 1.0);
    // The first row has no predecessor, and with an unsigned `i` the index i - 1 would wrap
    // around. The rest must not rise, so the best match comes first.
    if (i) {
      EXPECT_GE(list[i - 1]["similarity"].get<double>(), list[i]["similarity"].get<double>());
    }
  }
  // A draft is sent as text, without a case id, since it has not been saved. Words that match
  // nothing give an empty list, while an unknown case id is an error, 404.
  auto draft = demo->send("POST", scoped("/api/crm/cases/suggestions", org), {{"title", "Xylophone quartet"}});
  EXPECT_TRUE(draft.body["similarCases"].empty());
  EXPECT_EQ(demo->send("POST", scoped("/api/crm/cases/suggestions", org), {{"caseId", "no-such-case"}}).status, 404);
}

}  // namespace
}  // namespace pellam::testing
