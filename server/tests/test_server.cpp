/*
 * Runs a whole App inside the test process, on its own thread, and talks to it over loopback. The
 * constructor seeds the database, binds and starts serving, then waits a bounded time for the
 * server to come up. Client requests pass through finish, which turns the library's result into a
 * Reply and remembers the session cookie, so one sign_in carries over to later calls.
 */
#include "test_server.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "seed.h"

namespace pellam::testing {

TestServer::TestServer(bool test_control, bool with_storage, const std::function<void(Config&)>& tune) {
  if (sodium_init() < 0) throw std::runtime_error("sodium");
  char tmpl[] = "/tmp/pellam-server-test-XXXXXX";
  dir_ = mkdtemp(tmpl);
  Config cfg;
  // Port 0 lets the system pick a free port; bind() reports which one.
  cfg.port = 0;
  cfg.db_path = dir_ + "/pellam.db";
  cfg.data_dir = with_storage ? dir_ + "/files" : "";
  cfg.demo_password = kPassword;
  cfg.test_control = test_control;
  // Runs after the defaults, so it can override them, and before App and the seeding read cfg.
  if (tune) tune(cfg);
  app_ = std::make_unique<App>(cfg, std::vector<FaultRule>{});
  seed_database(app_->db(), SeedSpec{SeedSpec::Demo, 0}, kPassword, cfg.data_dir);
  port_ = app_->bind();
  thread_ = std::thread([this] { app_->run(); });
  // Wait until the server answers (over TLS: until it accepts), with a bound.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The plain HTTP probe below cannot talk to a TLS server, so this branch watches the running
  // flag instead.
  if (cfg.tls()) {
    while (!app_->running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return;
  }
  httplib::Client probe("127.0.0.1", port_);
  // Any HTTP status ends the wait, since the result is false only when no response arrived. Past
  // the deadline the constructor still returns normally.
  while (!probe.Get("/api/auth/get-session") && std::chrono::steady_clock::now() < deadline) {
  }
}

// The order matters: stop lets run() return, join waits for the thread that uses app_, and only
// then are the App and its files removed.
TestServer::~TestServer() {
  app_->stop();
  thread_.join();
  app_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

Reply Client::finish(httplib::Result r) {
  Reply out;
  // No response at all becomes -1, which no HTTP status can equal.
  if (!r) {
    out.status = -1;
    return out;
  }
  out.status = r->status;
  out.headers = r->headers;
  out.raw = r->body;
  // With exceptions off, a body that isn't JSON yields a discarded value; its text stays in raw.
  out.body = json::parse(r->body, nullptr, false);
  for (auto& [k, v] : r->headers) {
    if (k == "Set-Cookie") {
      // "sid=abc; Path=/" is kept as "sid=abc", while "sid=; Max-Age=0" clears the cookie. Only
      // one pair is held, so a later Set-Cookie replaces it.
      auto semi = v.find(';');
      auto pair = v.substr(0, semi);
      auto eq = pair.find('=');
      cookie = pair.substr(eq + 1).empty() ? "" : pair;
    }
  }
  return out;
}

Reply Client::get(const std::string& path) {
  httplib::Headers h;
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  return finish(cli_.Get(path.c_str(), h));
}

Reply Client::send(const std::string& method, const std::string& path, const json& body, const std::string& origin) {
  httplib::Headers h;
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  if (!origin.empty()) h.emplace("Origin", origin);
  // A null body is sent as empty text rather than as the word "null".
  auto text = body.is_null() ? std::string() : body.dump();
  if (method == "POST") return finish(cli_.Post(path.c_str(), h, text, "application/json"));
  if (method == "PATCH") return finish(cli_.Patch(path.c_str(), h, text, "application/json"));
  if (method == "PUT") return finish(cli_.Put(path.c_str(), h, text, "application/json"));
  if (method == "DELETE") return finish(cli_.Delete(path.c_str(), h, text, "application/json"));
  ADD_FAILURE() << "unknown method " << method;
  return {};
}

Reply Client::upload(const std::string& path, const std::string& filename, const std::string& content) {
  httplib::Headers h{{"Origin", "app://."}};
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  httplib::MultipartFormDataItems items{{"file", content, filename, "application/pdf"}};
  return finish(cli_.Post(path.c_str(), h, items));
}

void Client::sign_in(const std::string& email, const std::string& password) {
  auto r = send("POST", "/api/auth/sign-in/email", {{"email", email}, {"password", password}});
  // A failed ASSERT leaves only this function; the caller carries on.
  ASSERT_EQ(r.status, 200) << r.raw;
  ASSERT_FALSE(cookie.empty());
}

std::string Client::org(const std::string& slug) {
  auto me = get("/api/me");
  for (auto& o : me.body["organizations"])
    if (o["slug"] == slug) return o["id"];
  ADD_FAILURE() << "no office " << slug;
  return "";
}

// "/a" gains "?organizationId=" and "/a?b=1" gains "&organizationId=". The id is appended
// unescaped.
std::string scoped(const std::string& path, const std::string& org) {
  return path + (path.find('?') == std::string::npos ? "?" : "&") + "organizationId=" + org;
}

}  // namespace pellam::testing
