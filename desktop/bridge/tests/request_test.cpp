/*
 * Checks, without any network, how a page's request is turned into the request the bridge sends,
 * and how the raw answer's headers are filtered. The small rules for methods, paths, origins, MIME
 * types and multipart bodies are tested on their own, and build_request() is tested as the place
 * where they meet. Most tests are tables in which nullptr or false stands for a refusal, and
 * SCOPED_TRACE names the failing row. Each test builds its own input; the one thing shared is the
 * constant base URL.
 */
#include <gtest/gtest.h>

#include "request.h"

namespace pellam::bridge {
namespace {

const Url& base() {
  static const Url b = *parse_base_url("https://api.example.org");
  return b;
}

// Compares names exactly, so looking up "accept" also proves that the built request holds the name
// in lower case.
std::string header(const HttpRequest& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<absent>";
}

// Nothing is trimmed or guessed: "GET " with its trailing space is refused, and so is a word with
// a non-ASCII letter. HEAD and OPTIONS are refused although they are ordinary HTTP methods.
TEST(AllowedMethod, UpperCasesAsciiAndAcceptsOnlyFive) {
  const std::pair<const char*, const char*> cases[] = {
      {"get", "GET"},     {"Post", "POST"}, {"put", "PUT"}, {"pAtCh", "PATCH"},
      {"DELETE", "DELETE"}, {"HEAD", nullptr}, {"OPTIONS", nullptr}, {"", nullptr},
      {"GET ", nullptr},  {"g\xC3\xA9t", nullptr}, {"TRACE", nullptr}, {"CONNECT", nullptr},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    auto m = allowed_method(in);
    if (out) {
      EXPECT_EQ(m, std::string(out));
    } else {
      EXPECT_FALSE(m);
    }
  }
}

TEST(CacheRules, KeyAndCacheability) {
  // The query goes into the key as written: b=1&a=2 is not sorted, so the same parameters in
  // another order make another key.
  EXPECT_EQ(cache_key("GET", "/api/me?b=1&a=2"), "GET /api/me?b=1&a=2");
  EXPECT_TRUE(is_cacheable("GET", "/api/me"));
  EXPECT_FALSE(is_cacheable("GET", "/api/docs/1/download"));
  // The "/download" ending is looked for in the whole target, query included, so this one is not
  // cached although its path is plain "/api/docs".
  EXPECT_FALSE(is_cacheable("GET", "/api/docs?next=/download"));
  EXPECT_FALSE(is_cacheable("POST", "/api/me"));
}

// The check is on the raw text, before any URL parsing. A colon is refused in the path but
// accepted in the query, so "/api/me?next=a:b" passes and "/a:b?c" does not. A double dot or a
// double slash is refused in the query too.
TEST(PathAllowed, RefusesEveryListedShape) {
  const std::pair<const char*, bool> cases[] = {
      {"/api/me", true},
      {"/api/me?next=a:b", true},
      {"/", true},
      {"/api/a.b/c", true},
      {"", false},
      {"api/me", false},
      {"//evil.example/x", false},
      {"/api//me", false},
      {"/api/..", false},
      {"/api/x?to=..", false},
      {"/x?u=https://evil.example", false},
      {"/a@b", false},
      {"/a\\b", false},
      {"/a:b", false},
      {"/a:b?c", false},
      {" /a", false},
  };
  for (const auto& [path, ok] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path_allowed(path), ok);
  }
}

// The expected URLs follow the URL standard's parsing: tabs and newlines vanish, trailing spaces
// and control bytes are trimmed, non-ASCII bytes are percent-encoded and the fragment is dropped.
// An encoded dot counts as a dot, so in "/api/%2e/x/%2E%2e/y" the first is skipped and the pair
// removes "x", which leaves "/api/y".
TEST(BuildRequest, JoinsOntoTheOriginOrRefuses) {
  // Once its tab is gone, "/\t/evil.example/x" reads "//evil.example/x", which names another host.
  // The newline row comes out the same way with the base's own host and is still refused, so
  // comparing origins alone would not satisfy this table.
  const std::pair<const char*, const char*> cases[] = {
      {"/api/me", "https://api.example.org/api/me"},
      {"/api/./me/.", "https://api.example.org/api/me/"},
      {"/api/%2e/x/%2E%2e/y", "https://api.example.org/api/y"},
      {"/a b?q=a b'#frag", "https://api.example.org/a%20b?q=a%20b%27"},
      {"/\xC3\xA9t\xC3\xA9", "https://api.example.org/%C3%A9t%C3%A9"},
      {"/a\tb\nc", "https://api.example.org/abc"},
      {"/api/me \x01", "https://api.example.org/api/me"},
      {"/\t/evil.example/x", nullptr},
      {"/\n/api.example.org/x", nullptr},
      {"/api/.\t./secret", "https://api.example.org/secret"},
  };
  for (const auto& [path, url] : cases) {
    SCOPED_TRACE(path);
    auto r = build_request(base(), ApiRequest{"GET", path, {}, {}});
    if (url) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->url.request_url(), url);
    } else {
      EXPECT_FALSE(r);
    }
  }
}

TEST(SameOrigin, ComparesSchemeHostPortAndCredentials) {
  Url b = *parse_base_url("http://127.0.0.1:8787");
  Url u = b;
  EXPECT_TRUE(same_origin(b, u));
  // Each copy differs from the base in exactly one part, so a comparison that skips that part
  // fails on its own row.
  Url other_port = b;
  other_port.port = 8788;
  Url other_host = b;
  other_host.host = "127.0.0.2";
  Url other_scheme = b;
  other_scheme.scheme = "https";
  Url with_user = b;
  with_user.username = "u";
  Url with_password = b;
  with_password.password = "p";
  for (const Url* bad : {&other_port, &other_host, &other_scheme, &with_user, &with_password}) {
    EXPECT_FALSE(same_origin(b, *bad)) << bad->href();
  }
  // The scheme's default port is the same origin as no port at all.
  EXPECT_EQ(parse_base_url("https://a.example:443")->origin(), "https://a.example");
  // The brackets of an IPv6 host stay in the origin, while the lone trailing slash of the base URL
  // does not.
  EXPECT_EQ(parse_base_url("http://[::1]:9/")->origin(), "http://[::1]:9");
  // A base URL is a bare http or https origin: another scheme, a missing host, a path, a port
  // above 65535, a space, a user name or a colon without a port is refused.
  for (const char* bad : {"ftp://a", "https://", "https://a/b", "https://a:99999", "https://a b",
                          "https://u@a", "https://a:"}) {
    EXPECT_FALSE(parse_base_url(bad)) << bad;
  }
}

TEST(BuildRequest, PassesOnlyAcceptAndContentTypeAndFixesTheRest) {
  // The names come in mixed case to show that they are matched without regard to it.
  ApiRequest req{"get",
                 "/api/me",
                 {{"Accept", "application/json"},
                  {"Cookie", "session=stolen"},
                  {"User-Agent", "page"},
                  {"origin", "https://evil.example"},
                  {"authorization", "Bearer x"},
                  {"CONTENT-TYPE", "text/plain"}},
                 {}};
  auto r = build_request(base(), req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->method, "GET");
  EXPECT_EQ(header(*r, "accept"), "application/json");
  EXPECT_EQ(header(*r, "content-type"), "text/plain");
  // The page's own origin and user-agent are replaced by fixed values, not merely dropped.
  EXPECT_EQ(header(*r, "origin"), "app://.");
  EXPECT_EQ(header(*r, "user-agent"), kFixedUserAgent);
  EXPECT_EQ(header(*r, "cookie"), "<absent>");
  EXPECT_EQ(header(*r, "authorization"), "<absent>");
  // Accept, content-type, origin and user-agent make four; the count catches any further header
  // that the lookups above do not ask for.
  EXPECT_EQ(r->headers.size(), 4u);
  EXPECT_FALSE(r->has_body);
}

TEST(BuildRequest, DropsInvalidHeaderValues) {
  // A bad value costs the request that one header; the request itself is still built. A line break
  // inside a value would otherwise start a new header line.
  for (const char* value : {"a\r\nx-injected: 1", "a\nb", "a\x7f", "a\x01"}) {
    SCOPED_TRACE(value);
    auto r = build_request(base(), ApiRequest{"GET", "/a", {{"accept", value}}, {}});
    ASSERT_TRUE(r);
    EXPECT_EQ(header(*r, "accept"), "<absent>");
  }
  // Tab is the control character that a header value may hold.
  auto tab = build_request(base(), ApiRequest{"GET", "/a", {{"accept", "a\tb"}}, {}});
  EXPECT_EQ(header(*tab, "accept"), "a\tb");
}

TEST(BuildRequest, JsonBodyDefaultsItsContentType) {
  auto plain = build_request(base(), ApiRequest{"POST", "/a", {}, JsonBody{"{\"x\":1}"}});
  EXPECT_EQ(header(*plain, "content-type"), "application/json");
  EXPECT_EQ(plain->body, "{\"x\":1}");
  // The default applies when the page names no type; a type it does name is kept.
  auto typed = build_request(
      base(), ApiRequest{"POST", "/a", {{"Content-Type", "text/plain"}}, JsonBody{"hi"}});
  EXPECT_EQ(header(*typed, "content-type"), "text/plain");
}

TEST(BuildRequest, FormBodyIgnoresPageContentTypeAndRefusesBadParts) {
  auto form = build_request(base(), ApiRequest{"POST", "/a", {{"content-type", "text/plain"}},
                                               FormBody{{FormField{"a", "b"}}}});
  ASSERT_TRUE(form);
  // The page's text/plain is overridden here, unlike for a JSON body, because the receiver needs
  // the boundary in this header to split the parts.
  EXPECT_TRUE(header(*form, "content-type").starts_with("multipart/form-data; boundary="));
  // Each file has one thing wrong: the data, a type without a subtype, or a type with a line break
  // that would add a header to the part. One bad part refuses the whole request.
  for (const FormFile& bad : {FormFile{"f", "x", "", "not base64"},
                              FormFile{"f", "x", "text", "aGk="},
                              FormFile{"f", "x", "text/plain\r\nX-Evil: 1", "aGk="}}) {
    SCOPED_TRACE(bad.type + "|" + bad.data);
    EXPECT_FALSE(build_request(base(), ApiRequest{"POST", "/a", {}, FormBody{{bad}}}));
  }
}

TEST(MimeType, ParsesTypeSubtypeAndParameters) {
  // A quoted parameter value may hold escaped quotes. A semicolon must be followed by a complete
  // name=value, so "text/plain;" and "text/plain; a=" both fail.
  const std::pair<const char*, bool> cases[] = {
      {"text/plain", true},
      {"application/vnd.ms-excel", true},
      {"text/plain; charset=utf-8", true},
      {"text/plain;charset=\"a \\\"b\\\"\"", true},
      {"text/plain ; a=b;c=d", true},
      {"text", false},
      {"/plain", false},
      {"text/", false},
      {"te xt/plain", false},
      {"text/plain;", false},
      {"text/plain; a", false},
      {"text/plain; a=", false},
      {"text/plain; a=\"b", false},
      {"text/plain\r\nX: y", false},
      {"text/pl\xC3\xA9in", false},
  };
  for (const auto& [type, ok] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(valid_mime_type(type), ok);
  }
}

TEST(Multipart, WritesPartsInOrderWithEscapedNames) {
  // The file with an empty type gets no Content-Type line, and the one with empty data still gets
  // its part.
  auto body = build_multipart({FormField{"note", "hello"},
                               FormFile{"up\"load", "a\"b\r\nX-Evil: 1.txt", "", "AAE="},
                               FormFile{"doc", "d.pdf", "application/pdf", ""}},
                              "BOUNDARY");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->content_type, "multipart/form-data; boundary=BOUNDARY");
  // Quotes and line breaks in names become %22, %0D and %0A, so a file name cannot end its header
  // line early. "AAE=" decodes to the bytes 0 and 1; that string is built with an explicit length
  // because a plain literal would stop at the zero byte.
  EXPECT_EQ(body->bytes, std::string("--BOUNDARY\r\n"
                                     "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
                                     "hello\r\n"
                                     "--BOUNDARY\r\n"
                                     "Content-Disposition: form-data; name=\"up%22load\"; "
                                     "filename=\"a%22b%0D%0AX-Evil: 1.txt\"\r\n\r\n") +
                             std::string("\0\1", 2) +
                             "\r\n--BOUNDARY\r\n"
                             "Content-Disposition: form-data; name=\"doc\"; filename=\"d.pdf\"\r\n"
                             "Content-Type: application/pdf\r\n\r\n"
                             "\r\n--BOUNDARY--\r\n");
  // With no parts, just the closing delimiter is written.
  auto empty = build_multipart({}, "B");
  EXPECT_EQ(empty->bytes, "--B--\r\n");
}

TEST(Multipart, ChoosesABoundaryThatDoesNotOccurInTheContent) {
  auto body = build_multipart({FormField{"a", "x"}});
  ASSERT_TRUE(body);
  // The first equals sign in the content type is the one before the boundary.
  std::string boundary = body->content_type.substr(body->content_type.find('=') + 1);
  EXPECT_GE(boundary.size(), 30u);
  // Uses the boundary just chosen as content, so a second call that settled on the same one would
  // clash with it.
  auto again = build_multipart({FormField{"a", "--" + boundary}});
  EXPECT_NE(again->content_type, body->content_type);
}

TEST(ReasonPhrase, FixedTable) {
  // Codes outside the table give an empty text, even well-known ones such as 202 and 503.
  const std::pair<int, const char*> cases[] = {
      {200, "OK"}, {201, "Created"}, {204, "No Content"}, {301, "Moved Permanently"},
      {302, "Found"}, {304, "Not Modified"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {403, "Forbidden"}, {404, "Not Found"}, {409, "Conflict"}, {422, "Unprocessable Entity"},
      {500, "Internal Server Error"}, {202, ""}, {418, ""}, {503, ""}, {0, ""}};
  for (const auto& [status, text] : cases) EXPECT_EQ(reason_phrase(status), text) << status;
}

TEST(ResponseHeaders, LowerCasesSplitsAndFiltersByByte) {
  auto h = filter_response_headers({"Content-Type: application/json", "Set-Cookie: a=1",
                                    "set-cookie: b=2", "X-Bad: caf\xC3\xA9", "X-Ctl: a\x01",
                                    "X-Del: a\x7f", "X-Tab:  a\tb  ", "X-Empty:", "no colon",
                                    "bad name: x"});
  // Five of the ten lines survive. Non-ASCII bytes, control bytes, a missing colon and a space in
  // the name each drop their line, while an empty value and an inner tab are kept. Repeated
  // cookies stay separate and in order.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"content-type", "application/json"}, {"set-cookie", "a=1"}, {"set-cookie", "b=2"},
      {"x-tab", "a\tb"}, {"x-empty", ""}};
  EXPECT_EQ(h, want);
}

}  // namespace
}  // namespace pellam::bridge
