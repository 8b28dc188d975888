// Which API base URLs a build may carry: an https:// origin, or http:// only
// on a loopback host (127.0.0.0/8, localhost, [::1]), with an optional port
// and at most a trailing "/". Checked at compile time against the configured
// value, so a wrong URL is a build failure rather than a run-time surprise.
//
//   static_assert(is_acceptable_api_base_url("https://api.example.org"));
#pragma once

#include <string_view>

namespace pellam::app {

namespace detail {
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "host[:port]" with a decimal port of 1..65535.
constexpr bool split_port(std::string_view authority, std::string_view& host) {
  host = authority;
  if (authority.empty()) return false;
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
    return true;
  }
  std::string_view port = authority.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  host = authority.substr(0, colon);
  return value >= 1 && value <= 65535;
}

constexpr bool is_ipv4_loopback(std::string_view host) {
  if (host.substr(0, 4) != "127.") return false;
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t start = i;
    unsigned value = 0;
    while (i < host.size() && is_digit(host[i]))
      value = value * 10 + static_cast<unsigned>(host[i++] - '0');
    if (i == start || i - start > 3 || value > 255) return false;
    ++parts;
    if (i == host.size()) break;
    if (host[i] != '.') return false;
    ++i;
  }
  return parts == 4;
}

constexpr bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '.';
}
}  // namespace detail

constexpr bool is_acceptable_api_base_url(std::string_view url) {
  bool https = url.substr(0, 8) == "https://";
  bool http = url.substr(0, 7) == "http://";
  if (!https && !http) return false;
  std::string_view rest = url.substr(https ? 8 : 7);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  for (char c : rest) {
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == ' ' || c == '\\') return false;
  }
  std::string_view host;
  if (!detail::split_port(rest, host) || host.empty()) return false;
  if (https) {
    if (host.front() == '[') return host.back() == ']' && host.size() > 2;
    for (char c : host) {
      if (!detail::is_host_char(c)) return false;
    }
    return true;
  }
  return host == "localhost" || host == "[::1]" || detail::is_ipv4_loopback(host);
}

}  // namespace pellam::app
