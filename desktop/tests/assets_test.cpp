/*
 * Tests finding, unpacking and validating files in an embedded bundle, and the security policy and
 * script injection for its pages. SmallBundle compresses four files in memory and offers them as
 * the tables the tested functions take; tests use these as they are or damage one and expect an
 * error. A Bundle refers to the fixture's storage, so the fixture has to outlive it. The nonce,
 * injection and IPC script tests need no bundle.
 */
#include "window/assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embed_core.h"
#include "window/csp.h"
#include "window/ipc_scripts.h"

namespace pellam::shell {
namespace {

// A small bundle built the way pellam-embed builds the real one.
class SmallBundle {
 public:
  SmallBundle() {
    // Paths go in sorted, because validate_bundle reports a table that is out of order.
    add("/about.html", "<html>about</html>", "text/html");
    add("/assets/app-1a2b3c4d.js", "console.log('app')", "text/javascript");
    add("/docs/index.html", "<html>docs</html>", "text/html");
    add("/index.html", "<html><script>boot()</script></html>", "text/html");
    // The table is built after the last add because it holds raw pointers into the packed strings.
    // Growing entries_ moves those strings, and a short one may keep its bytes inside the string
    // object, so a pointer taken earlier could dangle.
    for (const auto& e : entries_) {
      files_.push_back({e.path, e.mime, reinterpret_cast<const unsigned char*>(e.packed.data()),
                        e.packed.size(), e.raw.size()});
    }
    html_ = {{"/about.html", {}}, {"/docs/index.html", {}}, {"/index.html", index_hashes_}};
  }
  Bundle bundle() const { return {files_, script_hashes_, html_}; }
  std::vector<BundleFile>& files() { return files_; }

 private:
  struct Entry {
    std::string path, raw, packed, mime;
  };
  void add(std::string path, std::string raw, std::string mime) {
    // Packs the text while raw still holds it; the next statement moves it away.
    std::string packed = embed::brotli_compress(raw);
    entries_.push_back({std::move(path), std::move(raw), std::move(packed), std::move(mime)});
  }
  std::vector<Entry> entries_;
  std::vector<BundleFile> files_;
  std::vector<std::string_view> script_hashes_{"'sha256-script'"};
  std::vector<std::string_view> index_hashes_{"'sha256-inline'"};
  std::vector<HtmlScriptHashes> html_;
};

// /about finds /about.html, /docs finds /docs/index.html, and an unmatched route such as
// /dashboard/cases/42 gets /index.html. A missing path with a file extension gets nothing, so a
// lost script is not answered with HTML; /login. has no text after its dot and still counts as a
// route. Dot segments and a missing leading slash are refused.
TEST(ResolveAsset, ServesFilesAndFallsBackForRoutes) {
  SmallBundle fixture;
  Bundle bundle = fixture.bundle();
  struct Case {
    std::string_view request;
    std::string_view served;  // empty: not found
    // True when the served path differs from the request, as with /about and /about.html.
    bool fallback;
  } cases[] = {
      {"/index.html", "/index.html", false},
      {"/assets/app-1a2b3c4d.js", "/assets/app-1a2b3c4d.js", false},
      {"/", "/index.html", true},
      {"/about", "/about.html", true},
      {"/docs", "/docs/index.html", true},
      {"/docs/", "/docs/index.html", true},
      {"/dashboard/cases/42", "/index.html", true},
      {"/dashboard/cases/", "/index.html", true},
      {"/login.", "/index.html", true},
      {"/assets/gone-00000000.js", "", false},
      {"/fonts/missing.woff2", "", false},
      {"/assets/../index.html", "", false},
      {"/./index.html", "", false},
      {"index.html", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request));
    auto hit = resolve_asset(bundle, c.request);
    if (c.served.empty()) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->file->path, c.served);
    EXPECT_EQ(hit->fallback, c.fallback);
  }
}

TEST(DecompressAsset, RoundTripsAndRejectsDamage) {
  SmallBundle fixture;
  const BundleFile* js = find_asset(fixture.bundle(), "/assets/app-1a2b3c4d.js");
  ASSERT_NE(js, nullptr);
  EXPECT_EQ(decompress_asset(*js), "console.log('app')");

  // The stored size must match exactly: the text has 18 bytes, and this copy claims first 19, then
  // 17.
  BundleFile wrong_size = *js;
  wrong_size.raw_size += 1;
  EXPECT_FALSE(decompress_asset(wrong_size).has_value());
  wrong_size.raw_size -= 2;
  EXPECT_FALSE(decompress_asset(wrong_size).has_value());

  BundleFile truncated = *js;
  truncated.size /= 2;
  EXPECT_FALSE(decompress_asset(truncated).has_value());
}

TEST(ValidateBundle, FindsBrokenTables) {
  SmallBundle fixture;
  EXPECT_EQ(validate_bundle(fixture.bundle()), "");

  Bundle no_hashes = fixture.bundle();
  no_hashes.html = no_hashes.html.subspan(1);  // /about.html loses its list
  EXPECT_NE(validate_bundle(no_hashes).find("/about.html"), std::string::npos);

  std::swap(fixture.files()[0], fixture.files()[1]);
  EXPECT_NE(validate_bundle(fixture.bundle()).find("not sorted"), std::string::npos);

  // A fresh fixture, since the first one's table is now out of order.
  SmallBundle other;
  other.files().pop_back();  // drop /index.html
  EXPECT_NE(validate_bundle(other.bundle()).find("/index.html"), std::string::npos);
}

TEST(ContentSecurityPolicy, AllowsOnlyTheBundleAndTheNonce) {
  SmallBundle fixture;
  std::string csp = build_csp(fixture.bundle(), "/index.html", "N0nce");
  EXPECT_NE(csp.find("script-src 'self' 'sha256-script' 'sha256-inline' 'nonce-N0nce';"),
            std::string::npos);
  for (std::string_view directive :
       {"default-src 'self'", "style-src 'self' 'nonce-N0nce'",
        "img-src 'self' data:", "font-src 'self' data:", "connect-src 'none'", "frame-src 'self'",
        "child-src 'self'", "object-src 'none'", "base-uri 'self'"}) {
    SCOPED_TRACE(std::string(directive));
    EXPECT_NE(csp.find(directive), std::string::npos);
  }
  // Bare substrings cover whole families: unsafe-inline and unsafe-eval, and http: as well as
  // https: sources.
  EXPECT_EQ(csp.find("unsafe"), std::string::npos);
  EXPECT_EQ(csp.find("http"), std::string::npos);

  // Another page gets the global script hashes but not index.html's inline ones.
  std::string about = build_csp(fixture.bundle(), "/about.html", "x");
  EXPECT_NE(about.find("'sha256-script'"), std::string::npos);
  EXPECT_EQ(about.find("'sha256-inline'"), std::string::npos);
}

TEST(ContentSecurityPolicy, NoncesAreFreshAndBase64) {
  std::string a = make_nonce(), b = make_nonce();
  EXPECT_NE(a, b);
  // Base64 turns 3 bytes into 4 characters, so 16 bytes make 6 groups, the last padded with two
  // equals signs.
  EXPECT_EQ(a.size(), 24u);  // 16 bytes
  EXPECT_EQ(
      a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
}

// The script goes right after the opening head tag, which may be upper case and carry attributes.
// Without a head it follows the html tag, and without either it goes first; header must not be
// mistaken for head.
TEST(InjectScript, RunsBeforeAnyPageScript) {
  struct Case {
    std::string_view html, expected;
  } cases[] = {
      {"<!doctype html><html><head><script src=/a.js></script></head></html>",
       "<!doctype html><html><head><script nonce=\"n\">X</script><script "
       "src=/a.js></script></head></html>"},
      {"<HTML lang=en><HEAD data-x=\"1\"><title>t</title></HEAD>",
       "<HTML lang=en><HEAD data-x=\"1\"><script nonce=\"n\">X</script><title>t</title></HEAD>"},
      {"<html><header></header><script>p()</script>",
       "<html><script nonce=\"n\">X</script><header></header><script>p()</script>"},
      {"<p>bare</p>", "<script nonce=\"n\">X</script><p>bare</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.html));
    EXPECT_EQ(inject_script(c.html, "X", "n"), c.expected);
  }
}

TEST(IpcScripts, SurviveInjectionAndNameTheHandler) {
  for (std::string_view script : {ipc_primitives_script(), ipc_relay_script()}) {
    // An HTML parser ends an inline script at this text even inside a string literal, which would
    // cut the script short.
    EXPECT_EQ(script.find("</script"), std::string_view::npos);
  }
  EXPECT_NE(ipc_relay_script().find(std::string("messageHandlers.") + kIpcHandler),
            std::string_view::npos);
}

}  // namespace
}  // namespace pellam::shell
