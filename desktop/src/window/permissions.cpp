/*
 * Decides whether a page may run a command from the window label, the document's address and the
 * command name. The address is reduced to its lower-cased scheme and authority, which must equal a
 * listed origin exactly. The check then walks the capabilities, and a single one must match
 * window, origin and command together for the call to pass. An address that cannot be reduced
 * gives an empty origin, which is refused.
 */
#include "window/permissions.h"

#include <algorithm>
#include <cctype>

namespace pellam::shell {
namespace {

// A trailing '*' needs at least one more character: "window-*" matches "window-2" but not
// "window-". A '*' elsewhere is an ordinary character.
bool label_matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') {
    std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    return label.size() > prefix.size() && label.substr(0, prefix.size()) == prefix;
  }
  return pattern == label;
}

template <typename Range>
bool contains(const Range& r, std::string_view v) {
  return std::find(r.begin(), r.end(), v) != r.end();
}

}  // namespace

std::string origin_of(std::string_view uri) {
  size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    char c = uri[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 &&
               (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  if (uri.substr(colon, 3) != "://") return {};
  size_t start = colon + 3;
  size_t end = uri.find_first_of("/?#", start);
  std::string_view authority =
      uri.substr(start, end == std::string_view::npos ? uri.npos : end - start);
  // User info before an '@' is refused, not stripped, so what gets compared is the host and port
  // alone.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return {};
  std::string origin(uri.substr(0, colon));
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string host(authority);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin + "://" + host;
}

bool is_allowed_origin(std::string_view uri, const std::vector<std::string>& origins) {
  std::string origin = origin_of(uri);
  // The entries of `origins` are compared as they stand, so they must be lower case with no
  // trailing slash.
  return !origin.empty() && contains(origins, origin);
}

Permissions Permissions::for_bundle(std::vector<std::string> origins) {
  return Permissions({Capability{
      {"main", "window-*"},
      std::move(origins),
      {"api_request", "clear_api_cache", "event_listen", "event_unlisten"},
  }});
}

CallCheck Permissions::check(std::string_view window_label, std::string_view document_uri,
                             std::string_view command) const {
  bool any_capability = false;
  bool known = false;
  for (const auto& cap : capabilities_) {
    // Noted before the window and origin tests, so covered content asking for a command that only
    // another capability grants gets not_permitted, not unknown_command.
    if (contains(cap.commands, command)) known = true;
    bool window_ok = std::any_of(cap.windows.begin(), cap.windows.end(), [&](const std::string& p) {
      return label_matches(p, window_label);
    });
    if (!window_ok || !is_allowed_origin(document_uri, cap.origins)) continue;
    any_capability = true;
    if (contains(cap.commands, command)) return CallCheck::allowed;
  }
  // Content that no capability covers learns nothing about which names exist.
  if (!any_capability) return CallCheck::not_permitted;
  return known ? CallCheck::not_permitted : CallCheck::unknown_command;
}

std::string Permissions::unknown_command_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string Permissions::not_permitted_message(std::string_view command, std::string_view window) {
  return "Command " + std::string(command) + " not allowed on window \"" + std::string(window) +
         "\" for this content";
}

}  // namespace pellam::shell
