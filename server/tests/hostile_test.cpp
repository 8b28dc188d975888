// The HTTP layer under hostile clients: oversized, unsized, malformed and
// deeply nested requests are refused by their headers before the body is
// read, heads are capped, slow and idle clients are cut off, connections are
// capped, and a signed-in client keeps getting answers meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "raw_client.h"
#include "test_server.h"

namespace pellam::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// `extra` must hold whole header lines, each ended by CRLF, because the blank line that closes the
// head is appended straight after it. The Origin sent here is one the server accepts, so a case
// built from this head is refused for what `extra` or the body adds, not for where it came from.
std::string post_head(const std::string& path, const std::string& extra) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: app://.\r\nContent-Type: application/json\r\n" + extra +
         "\r\n";
}

// `expect_service` uses the suite's signed-in client on its own connection, so it can run while a
// test holds other connections open. A request that blocked the server would show up here as a
// failed read, not only in the reply to the blocked request.
class HostileTest : public DemoOfficeTest<HostileTest> {
 protected:
  // A signed-in client is answered.
  static void expect_service() {
    auto r = demo->get(scoped("/api/crm/inbox/views", org));
    EXPECT_EQ(r.status, 200) << r.raw;
  }
};

TEST_F(HostileTest, RequestsAreRefusedByTheirHeadersBeforeTheBodyIsRead) {
  const std::string sign_in = "/api/auth/sign-in/email";
  // 65,536 bytes, far fewer than the 20,000,000 and 40,000,000 that two of the cases declare. The
  // rest never arrives, so a 413 cannot depend on having read the whole body.
  const std::string brackets(64 * 1024, '[');
  // The last two rows send their bodies complete and ask for `Connection: close`, since the loop
  // expects the server to end every connection. The NUL row passes its length to std::string,
  // because a plain C string would stop at the NUL: 2 bytes before it, the NUL itself and 18 after
  // it make the declared 21. The nesting row declares 200 for its 100 opening and 100 closing
  // brackets.
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    const char* code;
  } cases[] = {
      {"20 MB of nested brackets declared", post_head(sign_in, "Content-Length: 20000000\r\n") + brackets, 413,
       "too_large"},
      {"just over the JSON limit", post_head(sign_in, "Content-Length: " + std::to_string(kMaxJsonBodyBytes + 1) + "\r\n"),
       413, "too_large"},
      {"a chunked body of unknown size", post_head(sign_in, "Transfer-Encoding: chunked\r\n") + "100000\r\n" + brackets,
       411, "length_required"},
      {"a length that is not a number", post_head(sign_in, "Content-Length: 12abc\r\n") + "{}", 400, "bad_length"},
      {"a negative length", post_head(sign_in, "Content-Length: -1\r\n"), 400, "bad_length"},
      {"two lengths", post_head(sign_in, "Content-Length: 2\r\nContent-Length: 300000000\r\n") + "{}", 400,
       "bad_length"},
      {"an upload past its limit", post_head("/api/crm/cases/x/documents", "Content-Length: 40000000\r\n") + brackets,
       413, "too_large"},
      {"a header past the head limit",
       "GET /api/me HTTP/1.1\r\nHost: x\r\nX-Fill: " + std::string(20 * 1024, 'a') + "\r\n\r\n", 431,
       "headers_too_large"},
      {"a request line that never ends", "GET /" + std::string(64 * 1024, 'a'), 431, "headers_too_large"},
      {"another site's request, its body left unread",
       "POST /api/auth/sign-in/email HTTP/1.1\r\nHost: x\r\nOrigin: https://elsewhere.example\r\n"
       "Content-Length: 2\r\n\r\n{}",
       403, "origin_refused"},
      {"a compressed body, which would inflate past every limit",
       post_head(sign_in, "Content-Encoding: gzip\r\nContent-Length: 20\r\n") + std::string(20, '\x1f'), 415,
       "unsupported_encoding"},
      {"text after a NUL byte, which the JSON reader would take for the end",
       post_head(sign_in, "Content-Length: 21\r\nConnection: close\r\n") + std::string("{}\0{\"email\":[[[1]]]}}", 21),
       400, "bad_json"},
      {"nesting past the depth limit",
       post_head(sign_in, "Content-Length: 200\r\nConnection: close\r\n") + std::string(100, '[') +
           std::string(100, ']'),
       400, "too_deep"},
  };
  for (auto& c : cases) {
    Raw attack(server->port());
    ASSERT_TRUE(attack.connected());
    // The result is ignored on purpose: the server may refuse and stop reading while bytes are
    // still being sent, and `Raw::send` then gives up early.
    attack.send(c.bytes);
    // The attack's connection is still open: others are served meanwhile.
    expect_service();
    // 20 s is only a ceiling. The loop in `read_until_closed` ends as soon as the server closes,
    // and `closed` stays false if the time runs out first.
    auto seen = attack.read_until_closed(20s);
    // `status_of` gives -1 for a reply that does not start with an HTTP/1.1 status line, so a
    // connection closed without an answer fails here too.
    EXPECT_EQ(status_of(seen.text), c.status) << c.what << ": " << seen.text.substr(0, 200);
    EXPECT_NE(seen.text.find(std::string("\"code\":\"") + c.code + "\""), std::string::npos) << c.what;
    EXPECT_TRUE(seen.closed) << c.what << ": the connection stays open";
  }
  expect_service();
}

TEST_F(HostileTest, ABodyWithoutALengthIsEmpty) {
  // Without Content-Length nothing is read as body, so the request is
  // answered at once instead of waiting for the client to close.
  Raw c(server->port());
  // `Connection: close` lets the read below end with the reply; on a kept-alive connection it
  // would run on to its bound and `closed` could stay false.
  c.send("POST /api/auth/sign-in/email HTTP/1.1\r\nHost: x\r\nOrigin: app://.\r\nConnection: close\r\n\r\n");
  auto seen = c.read_until_closed(20s);
  EXPECT_EQ(status_of(seen.text), 401) << seen.text;
  EXPECT_TRUE(seen.closed);
}

TEST_F(HostileTest, RangesAreOneOrNone) {
  auto list = demo->get(scoped("/api/crm/cases?status=all", org)).body;
  ASSERT_FALSE(list.empty());
  // One hundred bytes make the expected sizes easy to read: the whole file is 100, and
  // `bytes=10-19` is 10 because both ends are included.
  std::string file(100, 'x');
  auto doc = demo->upload(scoped("/api/crm/cases/" + list[0]["id"].get<std::string>() + "/documents", org), "r.pdf", file);
  ASSERT_EQ(doc.status, 201) << doc.raw;
  auto path = scoped("/api/crm/documents/" + doc.body["id"].get<std::string>() + "/download", org);
  // `ranges(3)` gives `bytes=0-0,1-1,2-2`. The remainder by 100 keeps every range inside the file,
  // so none of them is unsatisfiable by itself. 1000 ranges make a value of 5,805 characters and
  // 2000 make 11,605, which puts the two rows on either side of the library's line limit.
  auto ranges = [](int n) {
    std::string out = "bytes=0-0";
    for (int i = 1; i < n; ++i) out += "," + std::to_string(i % 100) + "-" + std::to_string(i % 100);
    return out;
  };
  struct Case {
    const char* what;
    std::string range;
    int status;
    size_t size;  // of the body, when served
  } cases[] = {{"2000 ranges: a header past the library's line limit", ranges(2000), 400, 0},
               {"1000 ranges: the whole file", ranges(1000), 200, 100},
               {"two ranges: the whole file", "bytes=0-1,5-6", 200, 100},
               {"one range", "bytes=10-19", 206, 10},
               {"none", "", 200, 100}};
  for (auto& c : cases) {
    httplib::Headers h{{"Cookie", demo->cookie}};
    // An empty `range` means that no Range header is sent at all, which is not the same request as
    // one with an empty header.
    if (!c.range.empty()) h.emplace("Range", c.range);
    auto r = demo->raw().Get(path.c_str(), h);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    // Error replies have a body of their own, so the 0 in the first row is never compared.
    if (c.status < 400) {
      EXPECT_EQ(r->body.size(), c.size) << c.what;
    }
  }
  // The file's last byte is at offset 99, so a range that starts at 500 selects nothing and must
  // be answered with 416 instead of the whole file.
  httplib::Headers past{{"Cookie", demo->cookie}, {"Range", "bytes=500-600"}};
  auto r = demo->raw().Get(path.c_str(), past);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 416);
}

TEST_F(HostileTest, ClientsThatSendAByteAndWaitTakeNoWorkerFromOthers) {
  // Held by pointer because `Raw` closes its socket in its destructor: a copy made while the
  // vector grows would close the connection. All 64 stay open until the test ends, so the service
  // checks below run against the full load.
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<Raw>(server->port()));
    ASSERT_TRUE(idle.back()->connected());
    idle.back()->send("G");
  }
  for (int i = 0; i < 3; ++i) expect_service();
}

// A server with small bounds, to see them act.
std::unique_ptr<TestServer> tight_server(bool short_deadlines) {
  // The cap of four connections applies in both modes. The deadlines shrink only on request,
  // because the cap test has to hold its connections idle and would lose them to a 300 ms timeout.
  return std::make_unique<TestServer>(false, true, [short_deadlines](Config& cfg) {
    cfg.guard.max_connections_per_address = 4;
    if (!short_deadlines) return;
    cfg.guard.head_timeout_ms = 300;
    cfg.guard.idle_timeout_ms = 300;
    cfg.guard.grace_ms = 300;
  });
}

TEST(SlowClients, AreCutOffAtTheirDeadlines) {
  auto server = tight_server(true);
  // Each row stops at a different stage: the first never sends the blank line that ends a head,
  // the second declares 1000 body bytes and sends 9, and the third finishes its request and then
  // says nothing more.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a head that stalls", "GET /api/me HTTP/1.1\r\nHost: x\r\n"},
      {"a body that stalls", post_head("/api/auth/sign-in/email", "Content-Length: 1000\r\n") + "{\"email\":"},
      {"an idle kept-alive connection", "GET /api/auth/get-session HTTP/1.1\r\nHost: x\r\n\r\n"},
  };
  // One connection at a time, closed at the end of each round, so the cap of four plays no part.
  // Only the closing is checked, since a stalled client may or may not be sent a reply first.
  for (auto& c : cases) {
    Raw slow(server->port());
    slow.send(c.bytes);
    // Bounded well above the deadlines; the server closes long before.
    EXPECT_TRUE(slow.read_until_closed(20s).closed) << c.what;
  }
}

TEST(ConnectionCaps, PerAddressRefuseThenRecover) {
  auto server = tight_server(false);
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<Raw>(server->port()));
    // Without a cookie the answer is 401, but the connection stays open because nothing asks for
    // it to close. That is enough to occupy one of the four places.
    held.back()->send("GET /api/me HTTP/1.1\r\nHost: x\r\n\r\n");
    // Each is answered, so each is admitted before the next arrives.
    EXPECT_EQ(status_of(held.back()->read_until_closed(20s, /*one_reply=*/true).text), 401);
  }
  // The fifth connection sends nothing, so its 503 can only come from the act of connecting.
  Raw over(server->port());
  auto seen = over.read_until_closed(20s);
  EXPECT_EQ(status_of(seen.text), 503) << seen.text;
  EXPECT_TRUE(seen.closed);
  // Once the held connections go, others are admitted again.
  held.clear();
  Client later(server->port());
  // The server needs a moment to notice that the held sockets are gone, so early tries may still
  // be refused. The loop retries until the first 200 or for 20 s at most.
  auto until = Clock::now() + 20s;
  int status = 0;
  while (status != 200 && Clock::now() < until) status = later.get("/api/auth/get-session").status;
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace pellam::testing
