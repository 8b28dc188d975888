// Conformance of the bridge as the page sees it: pellam-bridge-cli driven
// line by line against a loopback server that records what it receives.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "loopback_server.h"
#include "wire.h"

namespace pellam::bridge {
namespace {

using nlohmann::json;
using testing::CliProcess;
using testing::http_answer;
using testing::LoopbackServer;
using testing::Recorded;

// Answers by request target, shared between the test and the server's
// threads; `routes["/x"] = fn` registers under the lock.
class Routes {
 public:
  using Fn = std::function<std::string(const Recorded&)>;
  // Stands for one key until something is assigned to it, so that the write to the map happens
  // under the lock. It refers to its Routes and must not outlive it.
  struct Slot {
    Routes& routes;
    std::string key;
    Slot& operator=(Fn fn) {
      std::lock_guard lock(routes.mutex_);
      routes.map_[key] = std::move(fn);
      return *this;
    }
    // The reference member deletes the default copy assignment, so this one copies the handler
    // registered under the other key. find() has released the lock before the assignment above
    // takes it again; the mutex is not recursive.
    Slot& operator=(const Slot& other) { return *this = routes.find(other.key); }
  };
  Slot operator[](std::string key) { return Slot{*this, std::move(key)}; }
  // The route for the exact target, else for its path; empty when none.
  Fn find(const std::string& target) {
    // The handler is returned as a copy, so it runs after the lock is released and a slow one does
    // not hold up registration or other requests.
    std::lock_guard lock(mutex_);
    auto it = map_.find(target);
    // For "/h?x=1" this tries "/h". Without a '?' the position is npos and substr() gives the
    // whole target, so the second lookup just misses again.
    if (it == map_.end()) it = map_.find(target.substr(0, target.find('?')));
    return it == map_.end() ? Fn() : it->second;
  }

 private:
  // Guards map_, which the test thread fills while server threads read it.
  std::mutex mutex_;
  std::map<std::string, Fn> map_;
};

// Gives each test its own server and its own CLI process. The order of the members matters: they
// are destroyed in reverse, so the process goes first, then the server, and last the routes that
// the server's handler reads.
class BridgeCli : public ::testing::Test {
 protected:
  // Unknown targets get 404.
  Routes routes;
  LoopbackServer server{[this](const Recorded& r) {
    auto fn = routes.find(r.target);
    return fn ? fn(r) : http_answer("HTTP/1.1 404 Not Found");
  }};
  std::unique_ptr<CliProcess> cli;
  int next_id = 1;

  void SetUp() override { start({}); }

  // An empty base means the fixture's own server. A further call starts the new process before the
  // previous one is destroyed.
  void start(const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
             std::string base = {}) {
    cli = std::make_unique<CliProcess>(PELLAM_BRIDGE_CLI,
                                       std::vector<std::string>{"--base-url",
                                                                base.empty() ? server.base_url() : base},
                                       env);
  }

  // Writes one line and waits for one line back, so the requests of a test run one after another
  // and a count taken afterwards includes them. A missing answer fails the test and yields a null
  // json.
  json send(const json& line) {
    cli->write_line(line.dump());
    auto out = cli->read_line();
    if (!out) {
      ADD_FAILURE() << "no answer to " << line.dump();
      return json();
    }
    return json::parse(*out);
  }

  // Runs api_request and returns the whole output line.
  json request(const json& api_request) {
    // Ids rise from 1, so an answer that belongs to an earlier request is noticed by the check
    // below.
    int id = next_id++;
    json out = send({{"id", id}, {"command", "api_request"}, {"args", {{"request", api_request}}}});
    EXPECT_EQ(out["id"], id);
    return out;
  }

  json get(const std::string& path) { return request({{"method", "GET"}, {"path", path}}); }

  // Bodies cross the bridge as base64. Undecodable text becomes a marker that shows up in the
  // failed comparison, while an answer without a body throws and fails the test.
  static std::string body_of(const json& out) {
    return base64_decode(out["ok"]["body"].get<std::string>()).value_or("<bad base64>");
  }

  // Compares the whole target, query included, and counts only what reached the server, so an
  // answer from the cache leaves the number unchanged.
  std::size_t hits(const std::string& target) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.target == target;
    return n;
  }
};

std::string ok_text(std::string body, std::vector<std::string> headers = {}) {
  headers.push_back("Content-Type: text/plain");
  return http_answer("HTTP/1.1 200 OK", std::move(headers), body);
}

TEST_F(BridgeCli, AnswersInWireFormatAndIdsAreEchoed) {
  routes["/api/me"] = [](const Recorded&) { return ok_text("hello"); };
  // Written as raw text because the order of the keys and the exact bytes of the answer are
  // checked. The id is an object to show that it comes back unchanged whatever its type.
  cli->write_line(R"({"id":{"any":["thing"]},"command":"api_request","args":{"request":{"method":"get","path":"/api/me"}}})");
  auto line = cli->read_line();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->starts_with(R"({"id":{"any":["thing"]},"ok":{"status":200,"statusText":"OK","headers":[)"))
      << *line;
  // The base64 text is "hello".
  EXPECT_TRUE(line->ends_with(R"(],"body":"aGVsbG8="}})")) << *line;
  EXPECT_EQ(server.requests().at(0).method, "GET");
  // A command without args is accepted, and success without a value is an explicit null under
  // "ok".
  EXPECT_EQ(send({{"id", "c"}, {"command", "clear_api_cache"}}), json({{"id", "c"}, {"ok", nullptr}}));
  EXPECT_EQ(cli->finish(), 0);
}

TEST_F(BridgeCli, MethodsAreUpperCasedAndOnlyFiveAllowed) {
  // Echoes the method as the server saw it, so the body proves what was sent.
  routes["/api/x"] = [](const Recorded& r) { return ok_text(r.method); };
  for (const char* m : {"get", "post", "Put", "patch", "delete"}) {
    json out = request({{"method", m}, {"path", "/api/x"}});
    std::string upper(m);
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(body_of(out), upper) << m;
  }
  // The five allowed requests are already recorded, so refusals are measured against this count
  // rather than zero. "get " is among them because the method is not trimmed.
  std::size_t before = server.count();
  for (const char* m : {"HEAD", "OPTIONS", "TRACE", "get "}) {
    EXPECT_EQ(request({{"method", m}, {"path", "/api/x"}})["error"], "Request failed.") << m;
  }
  EXPECT_EQ(server.count(), before);
}

TEST_F(BridgeCli, DecodeFailuresCarryTheDecoderMessage) {
  // In turn: no method, headers that are null instead of left out, no request, and args that are
  // null.
  for (const char* args : {R"({"request":{"path":"/a"}})", R"({"request":{"method":"GET","path":"/a","headers":null}})",
                           R"({})", R"(null)"}) {
    json out = send({{"id", 1}, {"command", "api_request"}, {"args", json::parse(args)}});
    ASSERT_TRUE(out["error"].is_string()) << args;
    // A request that cannot be decoded gets a message of its own; one that decodes but is refused
    // gets the fixed text.
    EXPECT_NE(out["error"], "Request failed.") << args;
    EXPECT_NE(out["error"].get<std::string>().find("invalid"), std::string::npos);
  }
  EXPECT_EQ(server.count(), 0u);
}

TEST_F(BridgeCli, RefusedPathsNeverReachTheServer) {
  for (const char* path : {"", "api/me", "//evil.example/x", "/a/../b", "/x?u=https://evil.example",
                           "/a@b", "/a\\b", "/a:b", "/\t/127.0.0.1/x", "/\n/evil.example/"}) {
    EXPECT_EQ(get(path)["error"], "Request failed.") << json(path).dump();
  }
  EXPECT_EQ(server.count(), 0u);
  routes["/api/x"] = [](const Recorded&) { return ok_text("q"); };
  // A colon is refused in the path, as in "/a:b", but passes in the query, unlike the complete URL
  // in the query above.
  EXPECT_EQ(get("/api/x?at=10:30")["ok"]["status"], 200);
  EXPECT_EQ(server.requests().back().target, "/api/x?at=10:30");
}

TEST_F(BridgeCli, PathReachesTheServerJoinedAndEncoded) {
  // Registered in encoded form, since the lookup uses the target as received; the query is cut off
  // by the fallback to the path.
  routes["/api/a%20b/%C3%A9"] = [](const Recorded&) { return ok_text(""); };
  // The "." segment disappears, spaces become %20, the two UTF-8 bytes of é become %C3%A9, and the
  // fragment stays behind because it is not part of an HTTP request.
  EXPECT_EQ(get("/api/./a b/\xC3\xA9?q=x y#frag")["ok"]["status"], 200);
  EXPECT_EQ(server.requests().at(0).target, "/api/a%20b/%C3%A9?q=x%20y");
}

TEST_F(BridgeCli, OnlyAcceptAndContentTypePassAndOriginAndAgentAreFixed) {
  routes["/h"] = [](const Recorded&) { return ok_text(""); };
  request({{"method", "GET"},
           {"path", "/h"},
           {"headers",
            {{"ACCEPT", "application/json"},
             {"Cookie", "session=forged"},
             {"User-Agent", "page"},
             {"Origin", "https://evil.example"},
             {"Authorization", "Bearer x"},
             {"X-Other", "1"}}}});
  get("/h");
  auto reqs = server.requests();
  // It hit although it carried none of the first one's headers, so request headers do not take
  // part in the match.
  ASSERT_EQ(reqs.size(), 1u);  // the second GET came from the cache
  const Recorded& r = reqs[0];
  // Comparing with a list of one also shows that the header was not sent twice.
  EXPECT_EQ(r.all("accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(r.header("cookie"), "<absent>");
  EXPECT_EQ(r.header("authorization"), "<absent>");
  EXPECT_EQ(r.header("x-other"), "<absent>");
  EXPECT_EQ(r.all("origin"), std::vector<std::string>{"app://."});
  EXPECT_EQ(r.header("user-agent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/128.0.0.0 Safari/537.36");
  // The client does not offer to accept compression, which fits with bodies being handed on
  // undecoded.
  EXPECT_EQ(r.header("accept-encoding"), "<absent>");
  EXPECT_EQ(r.header("content-type"), "<absent>");

  // A DELETE goes to the server even though a GET for this path is cached. With no Accept from the
  // page, the client sends its default.
  request({{"method", "DELETE"}, {"path", "/h"}});
  EXPECT_EQ(server.requests().back().header("accept"), "*/*");
  EXPECT_EQ(server.requests().back().method, "DELETE");
}

TEST_F(BridgeCli, JsonBodiesAndTheirContentType) {
  routes["/j"] = [](const Recorded&) { return http_answer("HTTP/1.1 201 Created"); };
  // Without a content type from the page, a json body is labelled application/json.
  json out = request({{"method", "POST"}, {"path", "/j"}, {"body", {{"kind", "json"}, {"text", "{\"a\":\"é\"}"}}}});
  EXPECT_EQ(out["ok"]["statusText"], "Created");
  // The page's own content type replaces the default instead of joining it, and the text is sent
  // without being checked as JSON.
  request({{"method", "PUT"},
           {"path", "/j"},
           {"headers", {{"content-type", "text/plain"}}},
           {"body", {{"kind", "json"}, {"text", "plain"}}}});
  // A null body counts as no body, so no content type is added either.
  request({{"method", "POST"}, {"path", "/j"}, {"body", nullptr}});
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].body, "{\"a\":\"é\"}");
  EXPECT_EQ(reqs[0].all("content-type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(reqs[1].method, "PUT");
  EXPECT_EQ(reqs[1].all("content-type"), std::vector<std::string>{"text/plain"});
  // The body is sent without first asking for a 100 Continue.
  EXPECT_EQ(reqs[1].header("expect"), "<absent>");
  EXPECT_EQ(reqs[2].body, "");
  EXPECT_EQ(reqs[2].header("content-type"), "<absent>");
}

TEST_F(BridgeCli, MultipartBodiesAreExact) {
  routes["/up"] = [](const Recorded&) { return http_answer("HTTP/1.1 201 Created"); };
  std::string big(300000, 'x');
  // A NUL inside the data shows that the length decides where the part ends, not a terminator.
  big[1000] = '\0';
  // The page's text/plain has to give way here, because the receiver can split the parts only with
  // the boundary named in the generated header.
  json out = request(
      {{"method", "POST"},
       {"path", "/up"},
       {"headers", {{"Content-Type", "text/plain"}}},
       {"body",
        {{"kind", "form"},
         {"parts",
          {{{"kind", "field"}, {"name", "note"}, {"value", "a\r\nb"}},
           {{"kind", "file"}, {"name", "file"}, {"filename", "note.txt"}, {"type", ""}, {"data", base64_encode(big)}},
           {{"kind", "file"},
            {"name", "doc"},
            {"filename", "x\".pdf\r\nContent-Type: text/html"},
            {"type", "application/pdf"},
            {"data", "JVBERg=="}}}}}}});
  EXPECT_EQ(out["ok"]["status"], 201);
  const Recorded r = server.requests().at(0);
  std::string ct = r.header("content-type");
  ASSERT_TRUE(ct.starts_with("multipart/form-data; boundary=")) << ct;
  // The boundary is known only from the request, so the expected body is built around the one
  // received.
  std::string b = ct.substr(ct.find('=') + 1);
  // The line break in the field's value stays as it is, and the empty type leaves out the
  // Content-Type line. In the file name the quote becomes %22 and CR LF becomes %0D%0A, so the
  // name cannot end its header and begin another. The last file's data decodes to "%PDF".
  std::string want = "--" + b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\na\r\nb\r\n" +
                     "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"note.txt\"\r\n\r\n" +
                     big + "\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"x%22.pdf%0D%0AContent-Type: text/html\"\r\n"
                     "Content-Type: application/pdf\r\n\r\n%PDF\r\n--" +
                     b + "--\r\n";
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes instead of 300000 bytes.
  EXPECT_TRUE(r.body == want) << "multipart body differs (" << r.body.size() << " vs " << want.size() << " bytes)";
  EXPECT_EQ(r.header("content-length"), std::to_string(want.size()));

  std::size_t before = server.count();
  // The first has a type without a slash; the second has base64 with one '=' missing, as "Zg=="
  // would be complete. One bad part refuses the whole form before anything is sent.
  for (const json& bad : {json{{"kind", "file"}, {"name", "f"}, {"filename", "a"}, {"type", "nonsense"}, {"data", ""}},
                          json{{"kind", "file"}, {"name", "f"}, {"filename", "a"}, {"type", ""}, {"data", "Zg="}}}) {
    json fail = request({{"method", "POST"}, {"path", "/up"}, {"body", {{"kind", "form"}, {"parts", {bad}}}}});
    EXPECT_EQ(fail["error"], "Request failed.") << bad.dump();
  }
  EXPECT_EQ(server.count(), before);
}

TEST_F(BridgeCli, ResponseHeadersAreFilteredLowerCasedAndRepeated) {
  routes["/c"] = [](const Recorded&) {
    // Values with bytes outside ASCII or with a control character are left out, while a tab is
    // allowed. The body is given the length 12, 4 bytes and "rawbytes", because it contains a NUL.
    return http_answer("HTTP/1.1 200 OK",
                       {"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2; Path=/", "X-Bin: caf\xC3\xA9",
                        "X-Ctl: a\x01z", "X-Fine: tab\there", "Content-Encoding: gzip"},
                       std::string("\x1f\x8b\x08\x00rawbytes", 12));
  };
  json out = get("/c");
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& h : out["ok"]["headers"]) headers.emplace_back(h[0], h[1]);
  auto count = [&](std::string_view name) {
    return std::count_if(headers.begin(), headers.end(), [&](auto& h) { return h.first == name; });
  };
  // Repeated headers stay separate entries; cookies in particular cannot be joined with commas.
  EXPECT_EQ(count("set-cookie"), 2);
  EXPECT_EQ(count("x-bin"), 0);
  EXPECT_EQ(count("x-ctl"), 0);
  EXPECT_EQ(count("x-fine"), 1);
  for (const auto& [name, value] : headers) {
    // Lower-cases a copy of the name, which equals the original only if that had no capitals.
    EXPECT_EQ(name, [&] { std::string l = name; for (char& c : l) c = static_cast<char>(std::tolower(c)); return l; }());
  }
  // Bodies arrive exactly as sent: nothing is decompressed.
  EXPECT_EQ(body_of(out), std::string("\x1f\x8b\x08\x00rawbytes", 12));
}

TEST_F(BridgeCli, EmptyBodiesFor204And304AndEmpty200) {
  routes["/204"] = [](const Recorded&) {
    // 204 and 304 have no body by definition, so the stray bytes must not surface in the answer.
    // Closing the connection keeps them from being taken for the start of the next response.
    return http_answer("HTTP/1.1 204 No Content", {"Connection: close"}, "stray", false);
  };
  routes["/304"] = [](const Recorded&) {
    return http_answer("HTTP/1.1 304 Not Modified", {"Connection: close"}, "stray", false);
  };
  routes["/empty"] = [](const Recorded&) { return http_answer("HTTP/1.1 200 OK"); };
  const std::tuple<const char*, int, const char*> cases[] = {
      {"/204", 204, "No Content"}, {"/304", 304, "Not Modified"}, {"/empty", 200, "OK"}};
  for (const auto& [path, status, text] : cases) {
    json out = get(path);
    EXPECT_EQ(out["ok"]["status"], status) << path;
    EXPECT_EQ(out["ok"]["statusText"], text) << path;
    EXPECT_EQ(out["ok"]["body"], "") << path;
  }
}

TEST_F(BridgeCli, RedirectsAreReturnedNotFollowedNotCached) {
  routes["/old"] = [](const Recorded&) {
    return http_answer("HTTP/1.1 302 Found", {"Location: /new"});
  };
  routes["/new"] = [](const Recorded&) { return ok_text("new"); };
  // Asked twice, because a stored redirect would show as a single hit.
  for (int i = 0; i < 2; ++i) {
    json out = get("/old");
    EXPECT_EQ(out["ok"]["status"], 302);
    EXPECT_EQ(out["ok"]["statusText"], "Found");
    EXPECT_NE(std::find(out["ok"]["headers"].begin(), out["ok"]["headers"].end(), json({"location", "/new"})),
              out["ok"]["headers"].end());
  }
  EXPECT_EQ(hits("/old"), 2u);
  EXPECT_EQ(hits("/new"), 0u);
  // The comma operator registers the route before get() asks for it. The empty text shows that the
  // server's own reason phrase is not passed on.
  json odd = (routes["/418"] = [](const Recorded&) { return http_answer("HTTP/1.1 418 I'm a teapot"); },
              get("/418"));
  EXPECT_EQ(odd["ok"]["statusText"], "");
}

TEST_F(BridgeCli, CacheServesRepeatedGetsAndChangesEmptyIt) {
  int n = 0;
  // The number grows only when the server is reached, so a repeated version means a cached answer
  // and a new one means the cache was emptied in between.
  routes["/api/cases"] = [&n](const Recorded&) { return ok_text("v" + std::to_string(++n)); };
  // An exact route wins over the fallback to the path, so this target does not raise n.
  routes["/api/cases?b=2&a=1"] = [](const Recorded&) { return ok_text("other order"); };
  routes["/api/missing"] = [](const Recorded&) { return http_answer("HTTP/1.1 404 Not Found"); };
  routes["/api/docs/1/download"] = [](const Recorded&) { return ok_text("pdf"); };

  json first = get("/api/cases");
  json second = get("/api/cases");
  EXPECT_EQ(second["ok"], first["ok"]);  // a cached answer is indistinguishable
  EXPECT_EQ(hits("/api/cases"), 1u);
  EXPECT_EQ(body_of(get("/api/cases?b=2&a=1")), "other order");

  get("/api/missing");
  get("/api/missing");
  EXPECT_EQ(hits("/api/missing"), 2u);  // 404 is never stored

  send({{"id", 0}, {"command", "clear_api_cache"}});
  EXPECT_EQ(body_of(get("/api/cases")), "v2");

  get("/api/docs/1/download");  // non-cacheable GET: not stored, and empties
  get("/api/docs/1/download");
  EXPECT_EQ(hits("/api/docs/1/download"), 2u);
  EXPECT_EQ(body_of(get("/api/cases")), "v3");

  // A POST that the path check refuses has still emptied the cache.
  EXPECT_EQ(request({{"method", "POST"}, {"path", "/api/../x"}})["error"], "Request failed.");
  EXPECT_EQ(body_of(get("/api/cases")), "v4");
  // The same version again: the refused POST emptied the cache but did not stop later answers from
  // being stored.
  EXPECT_EQ(body_of(get("/api/cases")), "v4");
}

TEST_F(BridgeCli, SessionAnswersAreNeverStoredAnd401EmptiesTheCache) {
  // Both routes share the counter: the session calls give s1 and s2, the first /api/me gives me3,
  // and after the 401 has emptied the cache the next gives me4.
  int n = 0;
  routes["/api/auth/get-session"] = [&n](const Recorded&) { return ok_text("s" + std::to_string(++n)); };
  routes["/api/me"] = [&n](const Recorded&) { return ok_text("me" + std::to_string(++n)); };
  routes["/api/expired"] = [](const Recorded&) { return http_answer("HTTP/1.1 401 Unauthorized"); };
  get("/api/auth/get-session");
  get("/api/auth/get-session");
  EXPECT_EQ(hits("/api/auth/get-session"), 2u);

  std::string me = body_of(get("/api/me"));
  EXPECT_EQ(body_of(get("/api/me")), me);
  EXPECT_EQ(get("/api/expired")["ok"]["statusText"], "Unauthorized");
  EXPECT_NE(body_of(get("/api/me")), me);
  EXPECT_EQ(hits("/api/me"), 2u);
}

TEST_F(BridgeCli, CookieJarIsSharedAndEmptiedAfterSignOutWhateverItsAnswer) {
  routes["/api/auth/sign-in"] = [](const Recorded&) {
    return http_answer("HTTP/1.1 200 OK", {"Set-Cookie: session=abc; Path=/; HttpOnly"});
  };
  // Fails on purpose: the cookies must go even when the server reports an error.
  routes["/api/auth/sign-out"] = [](const Recorded&) {
    return http_answer("HTTP/1.1 500 Internal Server Error");
  };
  // Returns the Cookie header it received, which makes the jar's content visible to the test.
  routes["/api/whoami"] = [](const Recorded& r) { return ok_text(r.header("cookie")); };
  // A second target that has not been fetched before, so its answer cannot come from the cache and
  // must show the cookies sent now.
  routes["/api/whoami2"] = routes["/api/whoami"];

  request({{"method", "POST"}, {"path", "/api/auth/sign-in"}});
  EXPECT_EQ(body_of(get("/api/whoami")), "session=abc");
  json out = request({{"method", "POST"}, {"path", "/api/auth/sign-out"}});
  EXPECT_EQ(out["ok"]["status"], 500);
  EXPECT_EQ(server.requests().back().header("cookie"), "session=abc");  // sent with the sign-out
  EXPECT_EQ(body_of(get("/api/whoami2")), "<absent>");
}

TEST_F(BridgeCli, ConnectionsAreReused) {
  routes["/a"] = [](const Recorded&) { return ok_text("a"); };
  // POST, because repeated GETs could be answered from the cache and would not show whether the
  // connection was kept.
  for (int i = 0; i < 5; ++i) request({{"method", "POST"}, {"path", "/a"}});
  EXPECT_EQ(server.count(), 5u);
  EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST_F(BridgeCli, LargeBodiesRoundTrip) {
  std::string blob(3 << 20, '\0');
  // The product alone repeats every 256 bytes, which could hide a lost or swapped block; the
  // shifted index changes every 512 bytes and stretches the pattern to 128 KiB.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 131) ^ (i >> 9));
  // By value: the server's threads outlive this scope's locals.
  routes["/blob"] = [blob](const Recorded&) { return http_answer("HTTP/1.1 200 OK", {}, blob); };
  // As with the multipart body, a mismatch must not print 3 MiB.
  EXPECT_TRUE(body_of(get("/blob")) == blob);
}

TEST(BridgeCliTransport, UnreachableServerFailsPlainly) {
  // Taken from a server that is destroyed at the end of the block, so nothing should be listening
  // there when the CLI connects.
  int port;
  {
    LoopbackServer closed([](const Recorded&) { return std::string(); });
    port = closed.port();
  }
  CliProcess cli(PELLAM_BRIDGE_CLI, {"--base-url", "http://127.0.0.1:" + std::to_string(port)});
  cli.write_line(R"({"id":1,"command":"api_request","args":{"request":{"method":"GET","path":"/a"}}})");
  // The whole line is compared, so the failure carries no detail about its cause. It is an
  // ordinary answer, and the process still exits with 0.
  EXPECT_EQ(cli.read_line(), R"({"id":1,"error":"Request failed."})");
  EXPECT_EQ(cli.finish(), 0);
}

TEST(BridgeCliTransport, RefusesABaseUrlThatIsNotHttpsOrLoopback) {
  // In turn: plain http to a host that is not loopback, a scheme other than http or https even on
  // loopback, and a base with a path. The process exits with 1 without having been sent a request.
  for (const char* base : {"http://api.example.org", "ftp://127.0.0.1", "https://a/b"}) {
    CliProcess cli(PELLAM_BRIDGE_CLI, {"--base-url", base});
    EXPECT_EQ(cli.finish(), 1) << base;
  }
}

TEST(BridgeCliProxy, HonoursUpperCaseHttpProxyAndNoProxy) {
  // Both servers answer whatever they are asked, so the body alone tells which one the CLI
  // contacted.
  LoopbackServer api([](const Recorded&) { return http_answer("HTTP/1.1 200 OK", {}, "direct"); });
  LoopbackServer proxy([](const Recorded&) { return http_answer("HTTP/1.1 200 OK", {}, "proxied"); });
  std::string proxy_url = proxy.base_url();
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // The expected body in base64: "cHJveGllZA==" is "proxied" and "ZGlyZWN0" is "direct".
    const char* via;
  };
  // In turn: the upper-case variable alone, the lower-case one alone, the upper-case one with the
  // API's host exempted, and ALL_PROXY with no http variable set.
  const Case cases[] = {
      {{{"http_proxy", std::nullopt}, {"HTTP_PROXY", proxy_url}, {"no_proxy", std::nullopt},
        {"NO_PROXY", std::nullopt}},
       "cHJveGllZA=="},
      {{{"http_proxy", proxy_url}, {"HTTP_PROXY", std::nullopt}, {"no_proxy", std::nullopt},
        {"NO_PROXY", std::nullopt}},
       "cHJveGllZA=="},
      {{{"http_proxy", std::nullopt}, {"HTTP_PROXY", proxy_url}, {"no_proxy", std::nullopt},
        {"NO_PROXY", "127.0.0.1"}},
       "ZGlyZWN0"},
      {{{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}, {"no_proxy", std::nullopt},
        {"NO_PROXY", std::nullopt}, {"ALL_PROXY", proxy_url}},
       "cHJveGllZA=="},
  };
  for (const auto& c : cases) {
    auto env = c.env;
    // A value from the machine running the tests could change the route, so both spellings get an
    // entry unless the case has its own, as the last one does for ALL_PROXY.
    for (const char* other : {"all_proxy", "ALL_PROXY"}) {
      if (std::none_of(env.begin(), env.end(), [&](auto& e) { return e.first == other; })) {
        env.emplace_back(other, std::nullopt);
      }
    }
    CliProcess cli(PELLAM_BRIDGE_CLI, {"--base-url", api.base_url()}, env);
    cli.write_line(R"({"id":1,"command":"api_request","args":{"request":{"method":"GET","path":"/p"}}})");
    auto line = cli.read_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(json::parse(*line)["ok"]["body"], c.via) << *line;
  }
  auto seen = proxy.requests();
  ASSERT_FALSE(seen.empty());
  // The first case goes through the proxy, so its request is the first one recorded there.
  EXPECT_EQ(seen[0].target, api.base_url() + "/p");  // absolute form: it went through the proxy
}

}  // namespace
}  // namespace pellam::bridge
