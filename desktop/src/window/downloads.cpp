/*
 * Turns a suggested file name into a bare name, then picks a path for it that is not yet taken in
 * a folder. The two steps are separate: the second takes its name as given, so a page's suggestion
 * must pass through the first. Only the exists callback consults the disk, and no file is created
 * here.
 */
#include "window/downloads.h"

namespace pellam::shell {
namespace {

constexpr size_t kMaxName = 255;

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Cuts `s` to at most `max` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string s, size_t max) {
  if (s.size() <= max) return s;
  // s[end] is the first byte dropped; while it is a continuation byte, the cut moves back to the
  // start of that character.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  size_t sep = suggested.find_last_of("/\\");
  std::string_view base = sep == std::string_view::npos ? suggested : suggested.substr(sep + 1);
  std::string name;
  for (char c : base) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    name += c;
  }
  size_t first = 0;
  while (first < name.size() && (name[first] == '.' || is_space(name[first]))) ++first;
  name.erase(0, first);
  while (!name.empty() && (is_space(name.back()) || name.back() == '.')) name.pop_back();
  if (name.empty()) return "download";

  if (name.size() > kMaxName) {
    size_t dot = name.rfind('.');
    // The 16 bytes include the dot. A 300-byte name ending in ".pdf" keeps 251 bytes before it,
    // 255 in all.
    std::string ext = (dot != std::string::npos && name.size() - dot <= 16) ? name.substr(dot) : "";
    name = cut_utf8(name.substr(0, name.size() - ext.size()), kMaxName - ext.size()) + ext;
  }
  return name;
}

std::optional<std::filesystem::path> unique_download_path(
    const std::filesystem::path& dir, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  if (!exists(dir / name)) return dir / name;
  size_t dot = name.rfind('.');
  // Only the last dot counts: "a.tar.gz" becomes "a.tar (1).gz".
  std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot);
  for (int n = 1; n <= 9999; ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    std::string candidate = cut_utf8(stem, kMaxName - suffix.size() - ext.size()) + suffix + ext;
    if (!exists(dir / candidate)) return dir / candidate;
  }
  return std::nullopt;
}

}  // namespace pellam::shell
