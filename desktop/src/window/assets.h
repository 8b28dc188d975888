// Lookup and decoding of the embedded page bundle for the asset protocol.
//
//   auto hit = resolve_asset(bundle, "/dashboard/cases/42");  // -> /index.html
//   if (hit) { auto body = decompress_asset(*hit->file); }
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/bundle.h"

namespace pellam::shell {

// Exact lookup by request path (binary search over the sorted table).
const BundleFile* find_asset(const Bundle& bundle, std::string_view path);

struct ResolvedAsset {
  const BundleFile* file;
  bool fallback;  // answered with another path than the one asked for
};

// The file that answers `path` (without query or fragment): the path itself,
// else path + ".html", else path + "/index.html", else /index.html so that any
// client-side route reloads into the single page. A request for a missing
// static file (its last segment has a known file extension other than .html,
// e.g. "/assets/gone-1234.js") gets no fallback: serving the page in place of
// a script or a font only turns a clear not-found into a confusing one.
// Returns nullopt for not-found, and for paths with "." or ".." segments.
std::optional<ResolvedAsset> resolve_asset(const Bundle& bundle, std::string_view path);

// The file's original bytes. Returns nullopt when the stored stream is corrupt
// or does not decode to exactly raw_size bytes.
std::optional<std::string> decompress_asset(const BundleFile& file);

// Checks the bundle at start-up: sorted, unique paths, an /index.html, and
// hash lists for every HTML file. Returns an error text, or empty when sound.
std::string validate_bundle(const Bundle& bundle);

}  // namespace pellam::shell
