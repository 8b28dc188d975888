// The API origin and the one URL operation the bridge needs: joining a
// path-absolute reference ("/api/cases?x=1") onto that origin the way the
// WHATWG URL Standard resolves relative references, so that what the server
// receives is exactly what a browser would have sent for the same path.
//
//   auto base = parse_base_url("https://api.example.org");
//   auto url = join_path_absolute(*base, "/api/./me?q=a b");  // https://api.example.org/api/me?q=a%20b
//
// Only path-absolute input is supported. Input that the URL rules read as
// naming an authority of its own ("//host", "/\host", also after tab and
// newline removal) is refused rather than parsed, since it can never be a path
// on the API origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellam::bridge {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::string host;      // lower case; "" when absent
  std::optional<int> port;  // absent when not given or the scheme's default
  std::string path;      // serialised path, begins with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // scheme://host[:port]
  std::string origin() const;
  // The full serialisation (href).
  std::string href() const;
  // What goes on the wire: everything but the fragment.
  std::string request_url() const;
};

// Parses an API base URL: http or https, a host (a DNS name, an IPv4 address
// or a bracketed IPv6 literal), an optional port and an optional "/" path.
// Returns nothing for anything else.
std::optional<Url> parse_base_url(std::string_view text);

// Resolves `input` against `base` as a path-absolute relative reference:
// leading and trailing C0 controls and spaces trimmed, tabs and newlines
// removed, dot segments (also "%2e" forms) resolved, and the characters
// outside the path, query and fragment sets percent-encoded as UTF-8 (bytes
// that are not UTF-8 count as U+FFFD). Returns nothing when the input does not
// begin with "/" or names an authority.
std::optional<Url> join_path_absolute(const Url& base, std::string_view input);

// True when `url` is on the same origin as `base` (scheme, host and explicit
// port equal) and carries no user name or password.
bool same_origin(const Url& base, const Url& url);

}  // namespace pellam::bridge
