// Build-time pieces of the bundle embedder: what a file is (MIME type), which
// inline scripts an HTML file carries, their CSP hashes, brotli compression,
// and the C++ source that puts the whole page bundle into the shell.
//
//   auto files = pellam::embed::read_bundle_dir("ui-dist");
//   std::ofstream("bundle_data.cpp") << pellam::embed::render_bundle_source(files);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pellam::embed {

// MIME type for a request path, by its extension (case-insensitive).
// Unknown extensions get "application/octet-stream".
std::string_view mime_for_path(std::string_view path);

// The text of every inline script (a <script> element without a src
// attribute) of an HTML document, exactly as it appears between the tags.
std::vector<std::string> inline_scripts(std::string_view html);

// A CSP source expression for `data`: 'sha256-<base64 digest>' with quotes.
std::string csp_sha256(std::string_view data);

// Brotli at the highest quality. Throws std::runtime_error on failure.
std::string brotli_compress(std::string_view data);

struct BundleEntry {
  std::string path;     // request path, "/" + path relative to the bundle root
  std::string content;  // raw bytes
};

// Every regular file under `root`, sorted by request path. Throws
// std::runtime_error when the directory is missing or has no /index.html.
std::vector<BundleEntry> read_bundle_dir(const std::filesystem::path& root);

// The generated C++ source (see desktop/src/window/bundle.h for the types it
// fills in): compressed files in a table sorted by path, the hashes of every
// script asset, and the hashes of the inline scripts of each HTML file.
std::string render_bundle_source(const std::vector<BundleEntry>& files);

}  // namespace pellam::embed
