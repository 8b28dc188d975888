// HTTPS: the server answers over TLS with a certificate made for the test,
// marks the session cookie Secure there, keeps every guard on TLS connections
// (a stalled handshake, head or kept-alive connection is cut off while others
// are answered; heads are capped on their decrypted bytes), and serves plain
// HTTP off loopback only when told to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_pki.h"
#include "test_server.h"

namespace pellam::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A directory of test certificates for the length of a test.
struct Certificates {
  // mkdtemp writes the final name into the local array and returns a pointer to that array, so the
  // name is copied into dir before the array goes out of scope.
  Certificates() {
    char tmpl[] = "/tmp/pellam-tls-test-XXXXXX";
    dir = mkdtemp(tmpl);
    pki = test_pki::make_test_pki(dir, {"IP:127.0.0.1", "DNS:office.test"});
  }
  ~Certificates() {
    // The error_code form of remove_all reports a failure instead of throwing, which matters
    // because an exception leaving a destructor would end the test process.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  test_pki::Pki pki;
};

// Builds a server that speaks TLS with the given certificate and key. Callers declare their
// Certificates before the server, so the server is destroyed first and the files outlive it; keep
// that order, since the callback below also holds certs by reference.
std::unique_ptr<TestServer> tls_server(const Certificates& certs, bool short_deadlines = false) {
  // A client that goes away mid-write must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<TestServer>(false, true, [&certs, short_deadlines](Config& cfg) {
    cfg.tls_cert = certs.pki.server_cert;
    cfg.tls_key = certs.pki.server_key;
    if (!short_deadlines) return;
    // The 300 ms deadlines lie far below the 20 s read bound in connect_loopback. A connection the
    // server cuts off therefore ends as a close long before the client's own time-out could end
    // it.
    cfg.guard.head_timeout_ms = 300;
    cfg.guard.idle_timeout_ms = 300;
    cfg.guard.grace_ms = 300;
  });
}

// The client accepts a server only if its certificate leads back to the authority in ca. Passing a
// different authority is how a test gets a refused handshake.
std::unique_ptr<httplib::SSLClient> verified_client(int port, const std::string& ca) {
  auto cli = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
  cli->set_ca_cert_path(ca.c_str());
  cli->enable_server_certificate_verification(true);
  cli->set_read_timeout(60, 0);
  return cli;
}

// Returns a connected socket that the caller must close. A failed connect is recorded with
// ADD_FAILURE, because the ASSERT macros return without a value and cannot be used in a function
// that returns an int.
int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    ADD_FAILURE() << "cannot connect";
  // Reads give up well after every server deadline, so a test never hangs.
  timeval bound{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  return fd;
}

// A client connection that may stop anywhere: before the handshake, within
// it (raw bytes), or after it with part of a request sent.
class SlowTls {
 public:
  // The TCP connection is made at once, but no TLS byte is sent until handshake() is called.
  // Constructing the object is thus already the whole of the case that never starts a handshake.
  SlowTls(int port, const std::string& ca)
      : fd_(connect_loopback(port)), ctx_(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_load_verify_locations(ctx_, ca.c_str(), nullptr);
    // With SSL_VERIFY_PEER, SSL_connect fails unless the certificate chain leads to ca, so a
    // successful handshake() also shows that the server sent the test's certificate.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  }
  // SSL_set_fd leaves the socket's ownership with the caller, so SSL_free does not close it and
  // the descriptor is closed here separately. ssl_ is still null if the test never called
  // handshake().
  ~SlowTls() {
    if (ssl_) SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  // Writes below TLS, so it belongs before handshake(); later on, unencrypted bytes would break
  // the record stream. MSG_NOSIGNAL turns a write to a closed connection into an error instead of
  // a SIGPIPE.
  void send_raw(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Call this at most once per object, since the destructor frees only the last ssl_. The pointer
  // is set before the outcome is known, so from here on read_until_closed reads through TLS even
  // after a failed handshake.
  bool handshake() {
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    SSL_set_tlsext_host_name(ssl_, "office.test");
    return SSL_connect(ssl_) == 1;
  }
  // Needs an earlier handshake(), as ssl_ is null before that.
  void send(const std::string& text) {
    SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
  }
  struct Seen {
    std::string text;
    bool closed = false;
  };
  // What arrives until the server closes the connection (or the read bound).
  Seen read_until_closed() {
    Seen out;
    char buf[4096];
    // This bound is only looked at between reads. A read that starts just before it may still
    // block for the socket's own 20 s, so the whole call can take nearly 40 s.
    auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
      // Cleared so that the errno tested below can only come from this read and not from an
      // earlier call.
      errno = 0;
      ssize_t n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        out.text.append(buf, static_cast<size_t>(n));
        continue;
      }
      // A receive time-out is not a close.
      bool timed_out = ssl_ ? SSL_get_error(ssl_, static_cast<int>(n)) == SSL_ERROR_WANT_READ
                            : n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      // Everything except a time-out counts as closed: an orderly end of the stream, a reset and a
      // TLS error alike.
      out.closed = !timed_out;
      break;
    }
    return out;
  }

 private:
  int fd_;
  SSL_CTX* ctx_;
  SSL* ssl_ = nullptr;
};

// Searching for the separator together with the word matches the attribute and not a cookie whose
// name merely contains Secure. A reply without Set-Cookie gives false.
bool has_secure(const httplib::Headers& headers) {
  auto cookie = headers.find("Set-Cookie");
  return cookie != headers.end() && cookie->second.find("; Secure") != std::string::npos;
}

TEST(Tls, SignsInOverHttpsWithASecureCookieThatOpensTheSession) {
  Certificates certs;
  auto server = tls_server(certs);
  auto cli = verified_client(server->port(), certs.pki.ca_cert);
  httplib::Headers origin{{"Origin", "app://."}};
  auto in = cli->Post("/api/auth/sign-in/email", origin,
                      json{{"email", "demo@pellam.test"}, {"password", kPassword}}.dump(),
                      "application/json");
  // The result is empty when no reply came at all, for instance after a failed handshake, so it
  // must be tested before the status is read through it.
  ASSERT_TRUE(in) << httplib::to_string(in.error());
  ASSERT_EQ(in->status, 200) << in->body;
  EXPECT_TRUE(has_secure(in->headers)) << in->get_header_value("Set-Cookie");
  auto cookie = in->get_header_value("Set-Cookie");
  // Set-Cookie carries attributes after the first semicolon, while a Cookie header takes only the
  // name and value: "a=b; Path=/; Secure" is cut to "a=b".
  auto me = cli->Get("/api/me", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(json::parse(me->body)["user"]["email"], "demo@pellam.test");

  // The client keeps no cookies, so this request goes out without the session cookie. The reply
  // must still set a cookie, and that one must be Secure too.
  auto out = cli->Post("/api/auth/sign-out", origin, "", "application/json");
  ASSERT_TRUE(out);
  EXPECT_TRUE(has_secure(out->headers));

  // A plain HTTP request to the TLS port gets no answer.
  httplib::Client plain("127.0.0.1", server->port());
  plain.set_read_timeout(20, 0);
  auto r = plain.Get("/api/auth/get-session");
  EXPECT_FALSE(r && r->status == 200);

  // A client that trusts another authority refuses the server.
  auto wrong = verified_client(server->port(), certs.pki.other_ca_cert);
  // An HTTP error reply would still make the result true, so this passes only if the exchange
  // itself failed, as it does when the certificate is not accepted.
  EXPECT_FALSE(wrong->Get("/api/auth/get-session"));
}

TEST(Tls, PlainHttpCookieIsNotSecure) {
  TestServer server;
  Client c(server.port());
  auto r = c.send("POST", "/api/auth/sign-in/email",
                  {{"email", "demo@pellam.test"}, {"password", kPassword}});
  ASSERT_EQ(r.status, 200);
  EXPECT_FALSE(has_secure(r.headers));
}

TEST(Tls, StalledClientsAreCutOffWhileAnotherIsAnswered) {
  Certificates certs;
  auto server = tls_server(certs, /*short_deadlines=*/true);
  const auto& ca = certs.pki.ca_cert;
  struct Case {
    const char* what;
    std::function<void(SlowTls&)> stall;
  } cases[] = {
      {"no handshake at all", [](SlowTls&) {}},
      {"a handshake that stops inside its first record",
       [](SlowTls& s) {
         // The length is passed because the bytes contain zeros; built from the bare literal, the
         // string would end after four of them.
         s.send_raw(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
       }},
      {"a head that stalls after the handshake",
       [](SlowTls& s) {
         // An ASSERT inside the lambda only returns from the lambda, so the test goes on to the
         // remaining cases with the failure recorded.
         ASSERT_TRUE(s.handshake());
         // The blank line that ends a head is left out, so the server has to keep waiting for more
         // header lines.
         s.send("GET /api/me HTTP/1.1\r\nHost: x\r\n");
       }},
      {"a body that stalls",
       [](SlowTls& s) {
         ASSERT_TRUE(s.handshake());
         // The head promises 1000 bytes of body and only 9 follow, so the request is never
         // complete.
         s.send(
             "POST /api/auth/sign-in/email HTTP/1.1\r\nHost: x\r\nOrigin: app://.\r\nContent-Type: "
             "application/json\r\nContent-Length: 1000\r\n\r\n{\"email\":");
       }},
      {"an idle kept-alive connection",
       [](SlowTls& s) {
         ASSERT_TRUE(s.handshake());
         // This request is complete and gets its reply, which read_until_closed collects first.
         // The close expected after it can then only come from the connection sitting idle.
         s.send("GET /api/auth/get-session HTTP/1.1\r\nHost: x\r\n\r\n");
       }},
  };
  // SlowTls owns a descriptor and OpenSSL objects that a copy would release twice, so the vector
  // holds pointers and can grow without copying.
  std::vector<std::unique_ptr<SlowTls>> slow;
  for (auto& c : cases) {
    slow.push_back(std::make_unique<SlowTls>(server->port(), ca));
    c.stall(*slow.back());
  }
  // While they stall, a well-behaved client is answered.
  auto cli = verified_client(server->port(), ca);
  auto r = cli->Get("/api/auth/get-session");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  for (size_t i = 0; i < slow.size(); ++i) {
    // Bounded well above the deadlines; the server closes long before.
    EXPECT_TRUE(slow[i]->read_until_closed().closed) << cases[i].what;
  }
}

TEST(Tls, AnOversizedHeadIsRefusedOverTls) {
  Certificates certs;
  auto server = tls_server(certs);
  SlowTls c(server->port(), certs.pki.ca_cert);
  ASSERT_TRUE(c.handshake());
  // The head is complete, with its blank line, so the refusal must come from its size of over
  // 20,000 bytes and not from waiting for the rest.
  c.send("GET /api/me HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(20'000, 'a') + "\r\n\r\n");
  auto seen = c.read_until_closed();
  // rfind with position 0 can only match at the very start, so this tests that the reply begins
  // with the 431 status line.
  EXPECT_EQ(seen.text.rfind("HTTP/1.1 431 ", 0), 0u) << seen.text.substr(0, 200);
  EXPECT_TRUE(seen.closed);
}

TEST(Tls, KeysOthersCanReadAndHalfConfigurationsAreRefused) {
  Certificates certs;
  struct Case {
    const char* what;
    mode_t key_mode;
    bool with_key;
    bool refused;
  } cases[] = {
      {"owner only", 0600, true, false},
      {"group may read (as with an ssl-cert group)", 0640, true, false},
      {"everyone may read", 0644, true, true},
      {"everyone may write", 0602, true, true},
      {"a certificate without its key", 0600, false, true},
  };
  // The cases share one key file, so each sets its mode afresh. They show that the bits for
  // everyone decide: 0640 is accepted, while 0644 and even the write-only 0602 are refused.
  for (auto& c : cases) {
    ::chmod(certs.pki.server_key.c_str(), c.key_mode);
    char tmpl[] = "/tmp/pellam-tls-db-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    Config cfg;
    cfg.port = 0;
    cfg.db_path = dir + "/pellam.db";
    cfg.tls_cert = certs.pki.server_cert;
    cfg.tls_key = c.with_key ? certs.pki.server_key : "";
    bool refused = false;
    std::string message;
    try {
      // The App is only constructed, never bound, so a refusal has to come from the constructor,
      // before the server listens on a port.
      App app(cfg, {});
    } catch (const std::runtime_error& e) {
      refused = true;
      message = e.what();
    }
    EXPECT_EQ(refused, c.refused) << c.what << ": " << message;
    // The missing key is refused for another reason, so only the cases refused for their file mode
    // must speak of "every user" in the message.
    if (c.refused && c.with_key) {
      EXPECT_NE(message.find("every user"), std::string::npos) << message;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

TEST(PlainHttp, IsServedOffLoopbackOnlyWhenAllowed) {
  struct Case {
    const char* listen;
    bool loopback;
  } addresses[] = {
      {"127.0.0.1", true},
      {"127.3.2.1", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"localhost", true},
      {"0.0.0.0", false},
      {"::", false},
      {"192.168.1.20", false},
      {"10.127.0.1", false},
      {"::ffff:10.0.0.1", false},
      {"office.example", false},
  };
  for (auto& a : addresses) {
    Config cfg;
    cfg.listen = a.listen;
    EXPECT_EQ(is_loopback_address(a.listen), a.loopback) << a.listen;
    // An empty string means plain HTTP may be served; otherwise the text is the reason for
    // refusing.
    EXPECT_EQ(plain_http_refusal(cfg).empty(), a.loopback) << a.listen;
    cfg.allow_plain_http = true;
    EXPECT_TRUE(plain_http_refusal(cfg).empty()) << a.listen;
  }
}

// The server itself: off loopback without the flag it says why and exits
// before creating anything; with the flag it serves.
TEST(PlainHttp, TheServerRefusesToStartOffLoopbackWithoutTheFlag) {
  char tmpl[] = "/tmp/pellam-plain-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // The sub folder does not exist yet, so finding it missing afterwards shows that the server
  // stopped before preparing its database.
  std::string db = dir + "/sub/pellam.db";
  std::string cmd =
      std::string(PELLAM_SERVER_BINARY) + " --listen 0.0.0.0 --port 0 --db " + db + " 2>&1";
  // popen captures only standard output, hence the 2>&1 in the command. The read loop ends when
  // the program exits, so a server that wrongly started would keep the test waiting here.
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) output.append(buf, n);
  int status = ::pclose(p);
  // pclose gives a wait status, not an exit code, so it must be taken apart. The shell passes on
  // the exit code of the server, expected to be 2.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
  EXPECT_NE(output.find("refusing to serve plain HTTP on 0.0.0.0"), std::string::npos) << output;
  EXPECT_NE(output.find("--allow-plain-http"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/sub"));

  Config cfg;
  cfg.listen = "0.0.0.0";
  cfg.port = 0;
  cfg.db_path = dir + "/pellam.db";
  {
    // The constructor accepts the configuration and bind() is what refuses it. The inner block
    // ends this App before the next one opens the same database file.
    App refused(cfg, {});
    EXPECT_THROW(refused.bind(), std::runtime_error);
  }
  cfg.allow_plain_http = true;
  App allowed(cfg, {});
  EXPECT_GT(allowed.bind(), 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace pellam::testing
