// Sign-in, sessions, sign-out, office activation, the cross-site request
// check and the password reset page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_server.h"

namespace pellam::testing {
namespace {

// Runs one guarded server for the whole suite: gtest calls SetUpTestSuite before the first
// AuthTest case and TearDownTestSuite after the last. What one test writes is therefore still
// there for the next, so a test here must not change the demo accounts. Each test makes its own
// Client, which keeps cookies and thus sign-ins apart.
class AuthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new TestServer(); }
  static void TearDownTestSuite() { delete server; }
  static TestServer* server;
};
TestServer* AuthTest::server = nullptr;

TEST_F(AuthTest, SessionLifeCycle) {
  Client c(server->port());
  // Asking for the session without one is a normal question, answered 200 with a JSON null;
  // /api/me needs a user and answers 401.
  auto none = c.get("/api/auth/get-session");
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.body.is_null());
  EXPECT_EQ(c.get("/api/me").status, 401);

  auto wrong = c.send("POST", "/api/auth/sign-in/email", {{"email", "demo@pellam.test"}, {"password", "nope"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_TRUE(wrong.body["error"].is_object());
  EXPECT_TRUE(c.cookie.empty());
  // An unknown address gets the same 401 as a wrong password, so the status does not tell which
  // addresses have an account.
  auto unknown = c.send("POST", "/api/auth/sign-in/email", {{"email", "nobody@pellam.test"}, {"password", kPassword}});
  EXPECT_EQ(unknown.status, 401);

  auto ok = c.send("POST", "/api/auth/sign-in/email", {{"email", " DEMO@pellam.test "}, {"password", kPassword}});
  ASSERT_EQ(ok.status, 200);
  std::string set_cookie = ok.headers.find("Set-Cookie")->second;
  EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(set_cookie.find("SameSite=Lax"), std::string::npos);
  // The header may hold tabs and printable ASCII, nothing else. Through unsigned char, a byte from
  // 0x80 up compares as a large number and fails the upper bound, as does 0x7F.
  for (unsigned char ch : set_cookie) EXPECT_TRUE(ch == '\t' || (ch >= 0x20 && ch < 0x7F));

  auto session = c.get("/api/auth/get-session");
  EXPECT_EQ(session.body["user"]["email"], "demo@pellam.test");
  EXPECT_TRUE(session.body["session"]["expiresAt"].is_string());
  auto me = c.get("/api/me");
  ASSERT_EQ(me.status, 200);
  ASSERT_EQ(me.body["organizations"].size(), 2u);
  EXPECT_EQ(me.body["organizations"][0]["slug"], "riverside");
  EXPECT_EQ(me.body["organizations"][0]["role"], "admin");
  auto org = c.org("riverside");
  EXPECT_EQ(c.get(scoped("/api/crm/bootstrap", org)).status, 200);

  // Copied before signing out, because sign-out empties the client's cookie and the old token must
  // be sent once more below.
  auto old_cookie = c.cookie;
  EXPECT_EQ(c.send("POST", "/api/auth/sign-out", json::object()).status, 200);
  EXPECT_TRUE(c.cookie.empty());
  // The old token is dead on the server, not only forgotten by the client.
  c.cookie = old_cookie;
  EXPECT_TRUE(c.get("/api/auth/get-session").body.is_null());
  // The office id was fetched while signed in, so the path is still valid and the 401 can come
  // from the dead session alone.
  EXPECT_EQ(c.get(scoped("/api/crm/bootstrap", org)).status, 401);
}

TEST_F(AuthTest, AccountsOfTheDemoOffices) {
  struct Case {
    const char* email;
    std::vector<std::pair<std::string, std::string>> offices;  // slug, role
  };
  const Case cases[] = {
      {"demo@pellam.test", {{"riverside", "admin"}, {"lakeshore", "admin"}}},
      {"staff@pellam.test", {{"riverside", "member"}}},
      {"platform@pellam.test", {{"admin", "platform_admin"}}},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.email);
    Client c(server->port());
    c.sign_in(tc.email);
    auto orgs = c.get("/api/me").body["organizations"];
    // Stops the test on a different count, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(orgs.size(), tc.offices.size());
    for (size_t i = 0; i < orgs.size(); ++i) {
      // Compared position by position, so the order counts too: riverside must come before
      // lakeshore for the demo account.
      EXPECT_EQ(orgs[i]["slug"], tc.offices[i].first);
      EXPECT_EQ(orgs[i]["role"], tc.offices[i].second);
    }
  }
}

TEST_F(AuthTest, SetActiveOnlyForOwnOffices) {
  Client demo(server->port()), staff(server->port());
  demo.sign_in("demo@pellam.test");
  staff.sign_in("staff@pellam.test");
  // The id comes from demo because staff belongs to riverside alone and could not look it up.
  // Sending a real office id separates 403, signed in but not a member, from 401, not signed in at
  // all.
  auto lakeshore = demo.org("lakeshore");
  EXPECT_EQ(demo.send("POST", "/api/auth/organization/set-active", {{"organizationId", lakeshore}}).status, 200);
  EXPECT_EQ(staff.send("POST", "/api/auth/organization/set-active", {{"organizationId", lakeshore}}).status, 403);
  Client anonymous(server->port());
  EXPECT_EQ(anonymous.send("POST", "/api/auth/organization/set-active", {{"organizationId", lakeshore}}).status, 401);
}

TEST_F(AuthTest, StateChangingRequestsNeedTheAppOrOwnOrigin) {
  Client c(server->port());
  c.sign_in("demo@pellam.test");
  auto path = scoped("/api/crm/dashboard/keywords", c.org("riverside"));
  struct Case {
    std::string origin;
    int status;
  };
  const Case cases[] = {
      {"", 403},
      {"https://evil.example", 403},
      {"app://", 403},
      {"null", 403},
      {"http://127.0.0.1:" + std::to_string(server->port()), 201},
      {"app://.", 201},
  };
  int n = 0;
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.origin);
    // The counter gives each request its own term, from origin-check-0 to origin-check-5, so a
    // repeated keyword cannot influence the status and the origin is the one thing that matters.
    auto r = c.send("POST", path, {{"term", "origin-check-" + std::to_string(n++)}}, tc.origin);
    EXPECT_EQ(r.status, tc.status) << r.raw;
  }
  // Reads are not state-changing and need no origin.
  EXPECT_EQ(c.get(path).status, 200);
}

// Picks the file whose name sorts last, as directory order is unspecified; this relies on names
// that sort by age. The outbox must exist, or directory_iterator throws. An empty outbox leaves
// the path empty, the stream fails to open and the result is an empty string.
std::string newest_outbox_message(const std::string& dir) {
  std::filesystem::path newest;
  for (auto& e : std::filesystem::directory_iterator(dir + "/files/outbox"))
    if (newest.empty() || e.path().filename() > newest.filename()) newest = e.path();
  std::ifstream in(newest);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PasswordReset, ThroughTheOutboxAndBrowserPage) {
  // Its own server: this test changes a demo password.
  auto server = std::make_unique<TestServer>();
  Client c(server->port());
  // Unknown addresses get the same answer and no message.
  auto unknown = c.send("POST", "/api/auth/request-password-reset", {{"email", "ghost@pellam.test"}, {"client", "desktop"}});
  EXPECT_EQ(unknown.status, 200);
  EXPECT_FALSE(std::filesystem::exists(server->dir() + "/files/outbox"));

  auto r = c.send("POST", "/api/auth/request-password-reset", {{"email", "staff@pellam.test"}, {"client", "desktop"}});
  ASSERT_EQ(r.status, 200);
  // Same status and same body as for the unknown address, so the answer does not reveal who is
  // registered.
  EXPECT_EQ(r.body, unknown.body);
  auto message = newest_outbox_message(server->dir());
  std::smatch m;
  // The match keeps iterators into `message`, which must therefore be a named string that outlives
  // `m`. The token's characters need no URL escaping, so it can be pasted into the query and the
  // form bodies below.
  ASSERT_TRUE(std::regex_search(message, m, std::regex(R"(/reset-password\?token=([A-Za-z0-9_-]+))")));
  std::string token = m[1];
  EXPECT_NE(message.find("To: staff@pellam.test"), std::string::npos);

  auto page = c.get("/reset-password?token=" + token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.raw.find("name=\"password\""), std::string::npos);

  auto origin = "http://127.0.0.1:" + std::to_string(server->port());
  httplib::Headers h{{"Origin", origin}};
  // A refused password must not use up the token: the next post sends the same one and succeeds.
  auto too_short = c.raw().Post("/reset-password", h, "token=" + token + "&password=short&confirm=short",
                                "application/x-www-form-urlencoded");
  EXPECT_EQ(too_short->status, 400);
  auto done = c.raw().Post("/reset-password", h, "token=" + token + "&password=new-secret-1&confirm=new-secret-1",
                           "application/x-www-form-urlencoded");
  ASSERT_EQ(done->status, 200);
  EXPECT_NE(done->body.find("pellam://sign-in"), std::string::npos);
  // Single use.
  auto again = c.raw().Post("/reset-password", h, "token=" + token + "&password=other-secret&confirm=other-secret",
                            "application/x-www-form-urlencoded");
  EXPECT_EQ(again->status, 400);

  Client staff(server->port());
  // The reset has to replace the old password, not add a second one: the old one gets 401 before
  // the new one signs in.
  EXPECT_EQ(staff.send("POST", "/api/auth/sign-in/email", {{"email", "staff@pellam.test"}, {"password", kPassword}}).status,
            401);
  staff.sign_in("staff@pellam.test", "new-secret-1");
}

TEST_F(AuthTest, AnswersAreNeverCompressed) {
  Client c(server->port());
  c.sign_in("demo@pellam.test");
  // Built by hand to offer the server three encodings it could choose from, with the session
  // cookie carried over from the signed-in client.
  httplib::Headers h{{"Cookie", c.cookie}, {"Accept-Encoding", "gzip, deflate, br"}};
  auto r = c.raw().Get(scoped("/api/crm/cases?status=all", c.org("riverside")).c_str(), h);
  // A failed connection gives an empty result, which must not be dereferenced below.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_FALSE(r->has_header("Content-Encoding"));
  EXPECT_TRUE(json::parse(r->body).is_array());
}

}  // namespace
}  // namespace pellam::testing
