// The bridge over HTTPS: with the office's CA file an https base URL works;
// a server signed by another authority, or a certificate for another host
// name, is refused and the page sees the ordinary failed request.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "loopback_server.h"
#include "test_pki.h"

namespace pellam::bridge {
namespace {

using nlohmann::json;
using testing::CliProcess;

// An HTTPS server on 127.0.0.1 whose certificate names 127.0.0.1 and
// office.test, signed by a CA made for the test.
class HttpsServer {
 public:
  HttpsServer() {
    char tmpl[] = "/tmp/pellam-bridge-tls-XXXXXX";
    dir_ = mkdtemp(tmpl);
    pki = test_pki::make_test_pki(dir_, {"IP:127.0.0.1", "DNS:office.test"});
    server_ = std::make_unique<httplib::SSLServer>(pki.server_cert.c_str(), pki.server_key.c_str());
    server_->Get("/api/me", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello over tls", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }
  ~HttpsServer() {
    server_->stop();
    thread_.join();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string url(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_);
  }
  test_pki::Pki pki;

 private:
  std::string dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(BridgeTls, VerifiesThePeerAgainstTheNamedCaAndTheHostName) {
  HttpsServer server;
  struct Case {
    const char* what;
    std::string host;
    std::string ca_file;  // "" = the system's roots
    bool answered;
  } cases[] = {
      {"the office CA and the certificate's address", "127.0.0.1", server.pki.ca_cert, true},
      {"another CA of the same name", "127.0.0.1", server.pki.other_ca_cert, false},
      {"a host name the certificate does not name", "localhost", server.pki.ca_cert, false},
      {"the system's roots, which do not know the office CA", "127.0.0.1", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"--base-url", server.url(c.host)};
    if (!c.ca_file.empty()) args.insert(args.end(), {"--ca-file", c.ca_file});
    CliProcess cli(PELLAM_BRIDGE_CLI, args);
    cli.write_line(
        R"({"id":1,"command":"api_request","args":{"request":{"method":"GET","path":"/api/me"}}})");
    auto line = cli.read_line();
    ASSERT_TRUE(line);
    json out = json::parse(*line);
    if (c.answered) {
      ASSERT_TRUE(out.contains("ok")) << *line;
      EXPECT_EQ(out["ok"]["status"], 200);
      EXPECT_EQ(out["ok"]["body"], "aGVsbG8gb3ZlciB0bHM=");  // "hello over tls"
    } else {
      EXPECT_EQ(out, json({{"id", 1}, {"error", "Request failed."}}));
    }
    EXPECT_EQ(cli.finish(), 0);
  }
}

TEST(BridgeTls, ACaFileThatCannotBeReadStopsTheStart) {
  CliProcess cli(PELLAM_BRIDGE_CLI,
                 {"--base-url", "https://office.test", "--ca-file", "/nonexistent/office-ca.pem"});
  EXPECT_FALSE(cli.read_line(std::chrono::seconds(20)));
  EXPECT_EQ(cli.finish(), 1);
}

}  // namespace
}  // namespace pellam::bridge
