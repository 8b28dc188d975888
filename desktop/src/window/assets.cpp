/*
 * Finds and unpacks files of the embedded bundle. Each lookup in `resolve_asset` goes through
 * `find_asset`, whose binary search gives right answers only on a table sorted by path, the order
 * `validate_bundle` checks. A resolved entry points into the bundle's own table, and its bytes
 * stay compressed until `decompress_asset` is called.
 */
#include "window/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace pellam::shell {
namespace {

// Extensions that name static files; a missing one of these is not a route.
bool names_static_file(std::string_view path) {
  // Only the last dot of the last segment counts: "/assets/app.min.js" gives ".js", and
  // "/v1.2/cases" has no extension. A leading dot, as in "/.json", is not an extension, and the
  // comparison is case-sensitive.
  size_t slash = path.rfind('/');
  std::string_view last = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = last.substr(dot);
  static constexpr std::string_view kStatic[] = {".js",   ".mjs",  ".css",   ".map", ".json",
                                                 ".png",  ".jpg",  ".jpeg",  ".svg", ".ico",
                                                 ".webp", ".woff", ".woff2", ".txt"};
  return std::find(std::begin(kStatic), std::end(kStatic), ext) != std::end(kStatic);
}

// Compares whole segments, so "/a/../b" is caught but "/a..b" is not. After the last segment,
// start becomes size + 1, which ends the loop.
bool has_dot_segment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    if (seg == "." || seg == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

const BundleFile* find_asset(const Bundle& bundle, std::string_view path) {
  auto it = std::lower_bound(bundle.files.begin(), bundle.files.end(), path,
                             [](const BundleFile& f, std::string_view p) { return f.path < p; });
  // lower_bound gives the first path not less than the wanted one, so equality must still be
  // checked.
  if (it == bundle.files.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<ResolvedAsset> resolve_asset(const Bundle& bundle, std::string_view path) {
  if (path.empty() || path.front() != '/' || has_dot_segment(path)) return std::nullopt;
  if (const BundleFile* f = find_asset(bundle, path)) return ResolvedAsset{f, false};

  // Trailing slashes are dropped for the fallbacks: "/cases/" tries "/cases.html", then
  // "/cases/index.html". The root keeps its slash here and is emptied below, giving "/index.html"
  // rather than "//index.html".
  std::string base(path);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") {
    if (const BundleFile* f = find_asset(bundle, base + ".html")) return ResolvedAsset{f, true};
  }
  if (const BundleFile* f = find_asset(bundle, (base == "/" ? "" : base) + "/index.html")) {
    return ResolvedAsset{f, true};
  }
  if (names_static_file(path)) return std::nullopt;
  if (const BundleFile* f = find_asset(bundle, "/index.html")) return ResolvedAsset{f, true};
  return std::nullopt;
}

std::optional<std::string> decompress_asset(const BundleFile& file) {
  std::string out(file.raw_size, '\0');
  // Goes in as the room available and comes back as the number of bytes written.
  size_t decoded = out.size();
  // One extra byte of room would hide a stream longer than recorded; the exact
  // size plus the result code catches both too long and too short.
  BrotliDecoderResult r = BrotliDecoderDecompress(file.size, file.data, &decoded,
                                                  reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.raw_size) return std::nullopt;
  return out;
}

std::string validate_bundle(const Bundle& bundle) {
  for (size_t i = 1; i < bundle.files.size(); ++i) {
    // Strict order also rejects duplicates, as two equal paths are not less than each other. It
    // runs before the `find_asset` call below, which needs a sorted table.
    if (!(bundle.files[i - 1].path < bundle.files[i].path)) {
      return "asset table is not sorted at " + std::string(bundle.files[i].path);
    }
  }
  if (!find_asset(bundle, "/index.html")) return "asset table has no /index.html";
  for (const auto& f : bundle.files) {
    if (f.mime != "text/html") continue;
    bool listed = std::any_of(bundle.html.begin(), bundle.html.end(),
                              [&](const HtmlScriptHashes& h) { return h.path == f.path; });
    if (!listed) return "no script hashes for " + std::string(f.path);
  }
  return {};
}

}  // namespace pellam::shell
