/*
 * Exercises MIME lookup, inline script extraction and CSP hashing on literal inputs, then
 * directory reading and source rendering on a small bundle written to disk. The last test passes
 * the result of read_bundle_dir to render_bundle_source and searches the generated text for
 * fragments instead of compiling it. It takes its expected hashes from csp_sha256, which the
 * digest test pins to literal values.
 */
#include "embed_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pellam::embed {
namespace {

// Only the last dot after the last slash counts: "/dir.js/file" has no extension, and
// "/archive.tar.gz" looks up ".gz", which the table lacks.
TEST(MimeForPath, FollowsTheExtension) {
  struct Case {
    std::string_view path, mime;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-AbCd1234.js", "text/javascript"},
      {"/assets/index-AbCd1234.css", "text/css"},
      {"/favicon.png", "image/png"},
      {"/pellam-vertical.jpg", "image/jpeg"},
      {"/assets/geist-latin.woff2", "font/woff2"},
      {"/assets/caveat-latin.woff", "font/woff"},
      {"/UPPER.HTML", "text/html"},
      {"/assets/no-extension", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mime_for_path(c.path), c.mime);
  }
}

TEST(InlineScripts, TakesOnlyScriptsWithoutSrc) {
  std::string html = R"(<!doctype html><html><head>
<script type="module" crossorigin src="/assets/index-1.js"></script>
<script>window.a = 1;</script>
<SCRIPT type="importmap">{"imports":{}}</SCRIPT>
<script data-note="src=x > y">let b = "</scrip";</script>
<scripts>not a script</scripts>
<script
  src='/x.js'></script>
<noscript>n</noscript>
</head><body><script>
 multi
 line
</script></body></html>)";
  auto scripts = inline_scripts(html);
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0], "window.a = 1;");
  EXPECT_EQ(scripts[1], R"({"imports":{}})");
  // The quoted '>' and "src=" in data-note neither end the tag nor count as a src attribute, and
  // "</scrip" falls one letter short of the closing tag.
  EXPECT_EQ(scripts[2], R"(let b = "</scrip";)");
  EXPECT_EQ(scripts[3], "\n multi\n line\n");
}

TEST(CspSha256, MatchesKnownDigests) {
  // Digests checked against `printf %s TEXT | openssl dgst -sha256 -binary | base64`.
  EXPECT_EQ(csp_sha256(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_sha256("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
}

TEST(BundleSource, TableIsSortedAndCarriesHashes) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("pellam-embed-test-" + std::to_string(::getpid()));
  fs::create_directories(dir / "assets");
  auto write = [&](const fs::path& rel, std::string_view text) {
    std::ofstream(dir / rel, std::ios::binary) << text;
  };
  write("index.html", "<html><script>boot()</script><script src=/assets/a.js></script></html>");
  write("assets/b.js", "alert(1)");
  write("assets/a.css", "body{}");
  // The explicit length keeps the bytes from the NUL onward, which conversion from a plain C
  // string would drop.
  write("favicon.png", std::string("\x89PNG\0\1", 6));

  auto files = read_bundle_dir(dir);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].path, "/assets/a.css");
  EXPECT_EQ(files[3].path, "/index.html");
  EXPECT_EQ(files[2].content.size(), 6u);

  std::string src = render_bundle_source(files);
  // Sorting puts b.js second, hence kData1, while kInline numbers count HTML files only, so
  // index.html gets 0.
  EXPECT_NE(src.find("{\"/assets/b.js\", \"text/javascript\", kData1"), std::string::npos);
  EXPECT_NE(src.find(csp_sha256("alert(1)")), std::string::npos);
  EXPECT_NE(src.find(csp_sha256("boot()")), std::string::npos);
  EXPECT_NE(src.find("{\"/index.html\", std::span(kInline0).subspan(1)}"), std::string::npos);

  // Two separate failures follow: first a missing /index.html, then a missing directory.
  fs::remove(dir / "index.html");
  EXPECT_THROW(read_bundle_dir(dir), std::runtime_error);
  fs::remove_all(dir);
  EXPECT_THROW(read_bundle_dir(dir), std::runtime_error);
}

}  // namespace
}  // namespace pellam::embed
