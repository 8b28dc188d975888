// The page bundle compiled into the executable by pellam-embed: every file of
// the page build, brotli-compressed, in a table sorted by request path, plus
// the CSP hashes of every script asset and of each HTML file's inline scripts.
//
//   const pellam::shell::Bundle& bundle = pellam::shell::embedded_bundle();
//   auto found = pellam::shell::resolve_asset(bundle, "/dashboard/cases");
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace pellam::shell {

struct BundleFile {
  std::string_view path;      // "/index.html", "/assets/index-AbCd1234.js"
  std::string_view mime;      // by extension, decided at build time
  const unsigned char* data;  // brotli stream
  std::size_t size;           // compressed size
  std::size_t raw_size;       // size after decompression
};

struct HtmlScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;  // 'sha256-...' of each inline script
};

struct Bundle {
  std::span<const BundleFile> files;                // sorted by path
  std::span<const std::string_view> script_hashes;  // one per script asset
  std::span<const HtmlScriptHashes> html;           // one per HTML file
};

// The bundle of this build (generated source).
const Bundle& embedded_bundle();

}  // namespace pellam::shell
