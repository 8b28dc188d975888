// A seeded server on a free loopback port for the length of a test suite, and
// a small signed-in HTTP client for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app.h"

namespace pellam::testing {

using nlohmann::json;

inline constexpr const char* kPassword = "test-demo-pw";

class TestServer {
 public:
  // Seeds the demo office into a fresh temporary directory and starts serving.
  // Without storage the server runs as with --data-dir none.
  // `tune` may change the configuration before the server starts.
  explicit TestServer(bool test_control = false, bool with_storage = true,
                      const std::function<void(Config&)>& tune = nullptr);
  ~TestServer();
  int port() const { return port_; }
  const std::string& dir() const { return dir_; }
  App& app() { return *app_; }

 private:
  std::string dir_;
  std::unique_ptr<App> app_;
  std::thread thread_;
  int port_ = 0;
};

struct Reply {
  int status = 0;
  json body;
  httplib::Headers headers;
  std::string raw;
};

class Client {
 public:
  explicit Client(int port) : cli_("127.0.0.1", port) {
    cli_.set_read_timeout(60, 0);
    cli_.set_decompress(false);  // see answers exactly as sent
    cli_.set_url_encode(false);   // paths go out exactly as written, '+' included
  }
  // Signs in; fails the test when that does not succeed.
  void sign_in(const std::string& email, const std::string& password = kPassword);
  Reply get(const std::string& path);
  Reply send(const std::string& method, const std::string& path, const json& body = json::object(),
             const std::string& origin = "app://.");
  Reply upload(const std::string& path, const std::string& filename, const std::string& content);
  // The offices of the signed-in user, by slug.
  std::string org(const std::string& slug);
  std::string cookie;
  httplib::Client& raw() { return cli_; }

 private:
  Reply finish(httplib::Result r);
  httplib::Client cli_;
};

// Appends ?organizationId= (or &organizationId=) to a path.
std::string scoped(const std::string& path, const std::string& org);

// A suite of tests on one server of its own with the demo data, signed in as
// the demo user in the Riverside office. `Suite` is the suite itself, so that
// each suite has its own server; one that needs another server than the plain
// one declares a public `static TestServer* start()` of its own.
template <class Suite>
class DemoOfficeTest : public ::testing::Test {
 public:
  static TestServer* start() { return new TestServer(); }

 protected:
  static void SetUpTestSuite() {
    server = Suite::start();
    demo = new Client(server->port());
    demo->sign_in("demo@pellam.test");
    org = demo->org("riverside");
  }
  static void TearDownTestSuite() {
    delete demo;
    delete server;
    demo = nullptr;
    server = nullptr;
  }
  static inline TestServer* server = nullptr;
  static inline Client* demo = nullptr;
  static inline std::string org;
};

}  // namespace pellam::testing
