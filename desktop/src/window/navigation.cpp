/*
 * Decides whether an address loads in the shell, goes to the desktop or is refused. Both deciders
 * test the application's own origins first, then external links, and refuse whatever is left. They
 * only return a verdict; acting on it is up to the caller.
 */
#include "window/navigation.h"

#include <algorithm>
#include <cctype>

#include "window/permissions.h"

namespace pellam::shell {
namespace {

std::string scheme_of(std::string_view uri) {
  size_t colon = uri.find(':');
  // Without a colon the scheme is empty and matches none of the cases.
  if (colon == std::string_view::npos) return {};
  std::string s(uri.substr(0, colon));
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool is_external(std::string_view uri) {
  std::string scheme = scheme_of(uri);
  // "mailto:" is 7 characters, so a bare one with no address is refused.
  if (scheme == "mailto") return uri.size() > 7;
  return (scheme == "http" || scheme == "https") && !origin_of(uri).empty();
}

}  // namespace

NavigationVerdict decide_navigation(std::string_view uri, const std::vector<std::string>& origins,
                                    bool user_gesture) {
  if (is_allowed_origin(uri, origins)) return NavigationVerdict::load;
  // Objects the page made itself (in-memory files it offers for download).
  if (scheme_of(uri) == "blob" && is_allowed_origin(uri.substr(5), origins)) {
    // Dropping the 5 characters of "blob:" leaves the address of the origin that made the object.
    return NavigationVerdict::load;
  }
  // Empty documents hold nothing foreign and load nothing.
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::load;
  if (is_external(uri)) {
    return user_gesture ? NavigationVerdict::open_externally : NavigationVerdict::refuse;
  }
  return NavigationVerdict::refuse;
}

NavigationVerdict decide_new_window(std::string_view uri, const std::vector<std::string>& origins,
                                    bool user_gesture) {
  // Unlike decide_navigation, this has no separate case for blob: or about: addresses.
  if (is_allowed_origin(uri, origins)) return NavigationVerdict::load;
  if (is_external(uri) && user_gesture) return NavigationVerdict::open_externally;
  return NavigationVerdict::refuse;
}

}  // namespace pellam::shell
