// Guessing passwords is slowed per account and per client address, reset
// messages are throttled and capped, and a used reset link ends the others.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_server.h"
#include "throttle.h"

namespace pellam::testing {
namespace {

// A clock the test moves by hand, shared with the server's throttles.
struct ManualClock {
  std::atomic<int64_t> ms{1'000'000};
  Clock clock() {
    return [this] { return ms.load(); };
  }
  void advance(int64_t by) { ms += by; }
};

std::string header(const Reply& r, const char* name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

Reply sign_in(Client& c, const std::string& email, const std::string& password) {
  return c.send("POST", "/api/auth/sign-in/email", {{"email", email}, {"password", password}});
}

TEST(Throttle, WaitsDoubleAfterTheFreeFailuresAndAreForgottenLater) {
  ManualClock t;
  Throttle th({2, 1000, 4000, 60000});
  th.set_clock(t.clock());
  struct Step {
    int64_t advance;
    bool fail;
    int64_t wait;  // expected afterwards
  } steps[] = {
      {0, true, 0},     {0, true, 0},          // two free failures
      {0, true, 1000},  {1000, true, 2000},    // then 1 s, 2 s
      {2000, true, 4000}, {4000, true, 4000},  // capped at 4 s
      {70000, true, 0},                        // a minute without failures: forgotten, free again
  };
  for (auto& s : steps) {
    t.advance(s.advance);
    if (s.fail) th.failed("a");
    EXPECT_EQ(th.wait_ms("a"), s.wait);
  }
  EXPECT_EQ(th.wait_ms("b"), 0);
  th.succeeded("a");
  EXPECT_EQ(th.wait_ms("a"), 0);
}

TEST(SignInThrottle, SlowsGuessingButNotOtherAccounts) {
  ManualClock t;
  TestServer server;
  server.app().limits().set_clock(t.clock());
  Client attacker(server.port());
  int unauthorized = 0, throttled = 0;
  std::string retry_after;
  for (int i = 0; i < 40; ++i) {
    auto r = sign_in(attacker, "staff@pellam.test", "wrong-" + std::to_string(i));
    if (r.status == 401) ++unauthorized;
    if (r.status == 429) {
      ++throttled;
      retry_after = header(r, "Retry-After");
      EXPECT_EQ(r.body["error"]["code"], "too_many_attempts");
    }
  }
  EXPECT_EQ(unauthorized, 6);  // five free failures, then one more that starts the wait
  EXPECT_EQ(throttled, 34);
  EXPECT_EQ(retry_after, "1");
  // During the wait even the right password is not looked at.
  EXPECT_EQ(sign_in(attacker, "STAFF@pellam.test", kPassword).status, 429);

  // Another account signs in at once from the same address.
  Client colleague(server.port());
  EXPECT_EQ(sign_in(colleague, "demo@pellam.test", kPassword).status, 200);

  // Once the wait is over the right password works and clears the account.
  t.advance(1000);
  EXPECT_EQ(sign_in(attacker, "staff@pellam.test", kPassword).status, 200);
  EXPECT_EQ(sign_in(attacker, "staff@pellam.test", "wrong").status, 401);
}

TEST(SignInThrottle, PerAddressAcrossAccounts) {
  ManualClock t;
  TestServer server;
  server.app().limits().set_clock(t.clock());
  Client c(server.port());
  // One guess on each of many accounts: no account reaches its own limit.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sign_in(c, "user" + std::to_string(i) + "@x.test", "guess").status, 401);
  auto r = sign_in(c, "user20@x.test", "guess");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(sign_in(c, "demo@pellam.test", kPassword).status, 429);
  t.advance(1000);
  EXPECT_EQ(sign_in(c, "demo@pellam.test", kPassword).status, 200);
}

std::vector<std::string> outbox(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir + "/files/outbox", ec)) {
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  return out;
}

Reply ask_reset(Client& c, const std::string& email) {
  return c.send("POST", "/api/auth/request-password-reset", {{"email", email}, {"client", "desktop"}});
}

TEST(ResetThrottle, PerAccountAndTheOutboxIsCapped) {
  ManualClock t;
  TestServer server(false, true, [](Config& cfg) { cfg.max_outbox_messages = 4; });
  server.app().limits().set_clock(t.clock());
  Client c(server.port());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ask_reset(c, "staff@pellam.test").status, 200);
  auto r = ask_reset(c, "Staff@pellam.test");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(header(r, "Retry-After"), "60");
  // Unknown addresses are throttled alike, so the answer tells nothing.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ask_reset(c, "ghost@pellam.test").status, 200);
  EXPECT_EQ(ask_reset(c, "ghost@pellam.test").status, 429);
  EXPECT_EQ(outbox(server.dir()).size(), 3u);
  // Other accounts fill the outbox up to its cap and no further; the answer stays the same.
  EXPECT_EQ(ask_reset(c, "demo@pellam.test").status, 200);
  EXPECT_EQ(ask_reset(c, "demo@pellam.test").status, 200);
  EXPECT_EQ(outbox(server.dir()).size(), 4u);
}

TEST(ResetLinks, UsingOneEndsTheOthers) {
  TestServer server;
  Client c(server.port());
  for (int i = 0; i < 2; ++i) ASSERT_EQ(ask_reset(c, "staff@pellam.test").status, 200);
  std::vector<std::string> tokens;
  for (auto& m : outbox(server.dir())) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(m, match, std::regex(R"(token=([A-Za-z0-9_-]+))")));
    tokens.push_back(match[1]);
  }
  ASSERT_EQ(tokens.size(), 2u);
  for (auto& token : tokens) EXPECT_EQ(c.get("/reset-password?token=" + token).status, 200);
  httplib::Headers h{{"Origin", "http://127.0.0.1:" + std::to_string(server.port())}};
  auto done = c.raw().Post("/reset-password", h, "token=" + tokens[0] + "&password=new-secret-1&confirm=new-secret-1",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_EQ(c.get("/reset-password?token=" + tokens[1]).status, 400);
  auto late = c.raw().Post("/reset-password", h, "token=" + tokens[1] + "&password=other-secret&confirm=other-secret",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 400);
  EXPECT_EQ(sign_in(c, "staff@pellam.test", "new-secret-1").status, 200);
}

}  // namespace
}  // namespace pellam::testing
