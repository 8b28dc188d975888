#include "embed_core.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pellam::embed {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string base64(const unsigned char* data, size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Position just past the tag that starts at `open` ('<'), honouring quoted
// attribute values that may contain '>'.
size_t tag_end(const std::string& html, size_t open) {
  char quote = 0;
  for (size_t i = open + 1; i < html.size(); ++i) {
    char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string::npos;
}

// True when the lower-cased opening tag "<script ...>" names a src attribute
// (outside any quoted attribute value).
bool has_src_attribute(std::string_view tag) {
  size_t i = 7;  // past "<script"
  while (i < tag.size()) {
    char c = tag[i];
    if (c == '"' || c == '\'') {
      size_t close = tag.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) &&
        std::isspace(static_cast<unsigned char>(tag[i - 1]))) {
      size_t j = i;
      while (j < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[j])) || tag[j] == '-' ||
                                tag[j] == '_' || tag[j] == ':'))
        ++j;
      if (tag.substr(i, j - i) == "src") return true;
      i = j;
      continue;
    }
    ++i;
  }
  return false;
}

}  // namespace

std::string_view mime_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext = lower(name.substr(dot));
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

std::vector<std::string> inline_scripts(std::string_view html_view) {
  std::string html(html_view);
  std::string low = lower(html);
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    char after = pos + 7 < low.size() ? low[pos + 7] : '\0';
    if (after != '>' && after != '/' && !std::isspace(static_cast<unsigned char>(after))) {
      pos += 7;
      continue;
    }
    size_t open_end = tag_end(low, pos);
    if (open_end == std::string::npos) break;
    size_t close = low.find("</script", open_end);
    if (close == std::string::npos) break;
    if (!has_src_attribute(std::string_view(low).substr(pos, open_end - pos))) {
      out.push_back(html.substr(open_end, close - open_end));
    }
    pos = close + 8;
  }
  return out;
}

std::string csp_sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return "'sha256-" + base64(digest, len) + "'";
}

std::string brotli_compress(std::string_view data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::vector<BundleEntry> read_bundle_dir(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(root)) {
    throw std::runtime_error("bundle directory not found: " + root.string());
  }
  std::vector<BundleEntry> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string rel = fs::relative(item.path(), root).generic_string();
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + item.path().string());
    files.push_back({"/" + rel, buf.str()});
  }
  std::sort(files.begin(), files.end(),
            [](const BundleEntry& a, const BundleEntry& b) { return a.path < b.path; });
  bool has_index = std::any_of(files.begin(), files.end(),
                               [](const BundleEntry& f) { return f.path == "/index.html"; });
  if (!has_index) throw std::runtime_error("bundle has no /index.html: " + root.string());
  return files;
}

std::string render_bundle_source(const std::vector<BundleEntry>& input) {
  std::vector<BundleEntry> files = input;
  std::sort(files.begin(), files.end(),
            [](const BundleEntry& a, const BundleEntry& b) { return a.path < b.path; });
  auto quoted = [](std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };

  std::ostringstream src;
  src << "// Generated by pellam-embed from the page build. Do not edit.\n"
      << "#include \"window/bundle.h\"\n\nnamespace pellam::shell {\nnamespace {\n\n";
  for (size_t i = 0; i < files.size(); ++i) {
    std::string packed = brotli_compress(files[i].content);
    src << "alignas(16) const unsigned char kData" << i << "[] = {";
    for (size_t j = 0; j < packed.size(); ++j) {
      if (j % 24 == 0) src << "\n";
      src << static_cast<unsigned>(static_cast<unsigned char>(packed[j])) << ',';
    }
    src << "};\n";
  }
  src << "\nconst BundleFile kFiles[] = {\n";
  for (size_t i = 0; i < files.size(); ++i) {
    src << "    {" << quoted(files[i].path) << ", " << quoted(mime_for_path(files[i].path))
        << ", kData" << i << ", sizeof kData" << i << ", " << files[i].content.size() << "u},\n";
  }
  src << "};\n\n";

  std::vector<std::string> script_hashes;
  for (const auto& f : files) {
    if (mime_for_path(f.path) == "text/javascript") script_hashes.push_back(csp_sha256(f.content));
  }
  src << "const std::string_view kScriptHashes[] = {\n    \"\",  // keeps the array non-empty\n";
  for (const auto& h : script_hashes) src << "    " << quoted(h) << ",\n";
  src << "};\n\n";

  std::vector<std::pair<std::string, std::vector<std::string>>> html_hashes;
  for (const auto& f : files) {
    if (mime_for_path(f.path) != "text/html") continue;
    std::vector<std::string> hashes;
    for (const auto& script : inline_scripts(f.content)) hashes.push_back(csp_sha256(script));
    html_hashes.emplace_back(f.path, std::move(hashes));
  }
  for (size_t i = 0; i < html_hashes.size(); ++i) {
    src << "const std::string_view kInline" << i << "[] = {\n    \"\",\n";
    for (const auto& h : html_hashes[i].second) src << "    " << quoted(h) << ",\n";
    src << "};\n";
  }
  src << "\nconst HtmlScriptHashes kHtml[] = {\n";
  for (size_t i = 0; i < html_hashes.size(); ++i) {
    src << "    {" << quoted(html_hashes[i].first) << ", std::span(kInline" << i
        << ").subspan(1)},\n";
  }
  src << "};\n\n}  // namespace\n\n"
      << "const Bundle& embedded_bundle() {\n"
      << "  static const Bundle bundle{kFiles, std::span(kScriptHashes).subspan(1), kHtml};\n"
      << "  return bundle;\n}\n\n}  // namespace pellam::shell\n";
  return src.str();
}

}  // namespace pellam::embed
