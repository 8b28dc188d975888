#include "integration/deep_links.h"

#include <glib.h>

#include <algorithm>

namespace pellam::integration {
namespace {

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The URL parser's first steps: outer C0 controls and spaces go, and tabs
// and newlines anywhere are dropped.
std::string preprocess(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<DeepLink> parse_deep_link(std::string_view text) {
  std::string href = preprocess(text);
  // An absolute URL starts with a scheme: a letter, then letters, digits, + - .
  if (href.empty() || !g_ascii_isalpha(href[0])) return std::nullopt;
  // Hosts are compared as written: no percent-decoding, no DNS case folding.
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(
      href.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), &error);
  if (!uri) return std::nullopt;
  DeepLink link;
  link.href = std::move(href);
  link.scheme = g_uri_get_scheme(uri);  // GLib lower-cases the scheme
  if (g_uri_get_host(uri)) {
    // GLib decodes percent escapes in hosts even when asked not to; a host
    // of a non-special scheme is opaque and stays as written.
    std::string_view rest = std::string_view(link.href).substr(link.scheme.size() + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    if (auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
      authority = authority.substr(0, colon);
    }
    link.host = std::string(authority);
  }
  return link;
}

bool is_sign_in_link(const DeepLink& link) {
  return link.scheme == "pellam" && link.host == "sign-in";
}

DeepLinkService::DeepLinkService(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

void DeepLinkService::handle_arguments(const std::vector<std::string>& argv) {
  std::vector<DeepLink> found;
  for (const auto& arg : argv) {
    auto link = parse_deep_link(arg);
    if (link && std::find(schemes_.begin(), schemes_.end(), link->scheme) != schemes_.end()) {
      found.push_back(std::move(*link));
    }
  }
  if (found.empty()) return;
  current_ = std::move(found);
  if (listener_) listener_(current_);
}

void open_deep_links(const std::vector<DeepLink>& urls, const WindowActions& actions) {
  if (actions.focus_main) actions.focus_main();
  auto sign_in = std::find_if(urls.begin(), urls.end(), is_sign_in_link);
  if (sign_in != urls.end() && actions.emit) actions.emit(kMainWindow, kSignInEvent, nullptr);
}

}  // namespace pellam::integration
