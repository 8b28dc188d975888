/*
 * Builds the URL a request is sent to from two inputs: a base, read by parse_base_url, and a
 * reference from the page, joined by join_path_absolute. The join copies scheme, credentials, host
 * and port from the base, then scans the reference once, moving one index through path, query and
 * fragment. Text goes through next_code_point and append_encoded, so those three components come
 * out as pure ASCII. The serialisers only concatenate, because each field already holds its final
 * form.
 */
#include "url.h"

#include <cstdint>
#include <vector>

namespace pellam::bridge {
namespace {

// Takes an unsigned char because a byte from 0x80 up would be negative as a signed char and so
// count as a control.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// Changes ASCII letters only and ignores the locale, so bytes of a UTF-8 sequence pass through
// untouched.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

enum class Set { kPath, kQuery, kFragment };

// "%" is in none of the sets, so an escape already in the input, such as "%20", is kept and not
// encoded a second time. DEL (0x7F) and everything beyond ASCII is encoded in every set.
bool in_set(std::uint32_t cp, Set set) {
  if (cp < 0x20 || cp > 0x7E) return true;  // C0 control percent-encode set
  switch (set) {
    case Set::kFragment:
      return cp == ' ' || cp == '"' || cp == '<' || cp == '>' || cp == '`';
    case Set::kQuery:  // special-query set
      return cp == ' ' || cp == '"' || cp == '#' || cp == '<' || cp == '>' || cp == '\'';
    case Set::kPath:
      // "^" stays as it is in paths, as the page's own URL parser leaves it.
      return cp == ' ' || cp == '"' || cp == '#' || cp == '<' || cp == '>' || cp == '?' ||
             cp == '`' || cp == '{' || cp == '}';
  }
  return false;
}

void append_pct(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// Decodes one UTF-8 sequence at `s[i]`; advances `i`. Malformed input yields
// U+FFFD and consumes one byte, like a lossy decoder.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  std::uint32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut short by the end consumes only its lead byte, so the bytes after it are
  // replaced one by one: a final E2 82 gives two U+FFFD.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 AF would decode to 0x2F, a "/", but lies below 0x80 and
  // becomes U+FFFD instead. Surrogates and values past U+10FFFF are replaced too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

// A code point outside the set is at most 0x7E, so the cast to char loses nothing. Others are
// written as UTF-8, one escape per byte: U+00E9 becomes C3 A9 and then "%C3%A9".
void append_encoded(std::string& out, std::uint32_t cp, Set set) {
  if (!in_set(cp, set)) {
    out += static_cast<char>(cp);
    return;
  }
  unsigned char buf[4];
  int n = 0;
  if (cp < 0x80) {
    buf[n++] = static_cast<unsigned char>(cp);
  } else if (cp < 0x800) {
    buf[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    buf[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    buf[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    buf[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else {
    buf[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    buf[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    buf[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  }
  for (int k = 0; k < n; ++k) append_pct(out, buf[k]);
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

bool is_single_dot(std::string_view seg) { return seg == "." || ieq(seg, "%2e"); }

// Path encoding leaves "%" alone, so an escaped dot reaches this test as the page wrote it, in
// either letter case.
bool is_double_dot(std::string_view seg) {
  return seg == ".." || ieq(seg, ".%2e") || ieq(seg, "%2e.") || ieq(seg, "%2e%2e");
}

// Expects a lower-cased host. Refusing "@" and "/" here is also what makes parse_base_url turn
// down credentials and paths in a base without a port.
bool valid_dns_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool valid_ipv6_literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  for (char c : host.substr(1, host.size() - 2)) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string Url::origin() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

// A query that is present but empty still writes its "?", so "/a?" and "/a" stay different
// requests.
std::string Url::request_url() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += '@';
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  return out;
}

std::string Url::href() const {
  std::string out = request_url();
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parse_base_url(std::string_view text) {
  Url url;
  auto colon = text.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  url.scheme = lower(text.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(colon + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  std::string_view host = rest, port;
  // The bracketed form comes first because the colons inside an IPv6 literal do not introduce a
  // port.
  if (rest.front() == '[') {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else if (auto p = rest.find(':'); p != std::string_view::npos) {
    host = rest.substr(0, p);
    port = rest.substr(p + 1);
    if (port.empty()) return std::nullopt;
  }
  url.host = lower(host);
  if (!valid_dns_host(url.host) && !valid_ipv6_literal(url.host)) return std::nullopt;
  if (!port.empty()) {
    // Five digits give at most 99999, so the int cannot overflow before the range check below.
    if (port.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
    if (value != default_port(url.scheme)) url.port = value;
  }
  url.path = "/";
  return url;
}

std::optional<Url> join_path_absolute(const Url& base, std::string_view input) {
  // Trim leading and trailing C0 controls and spaces, then drop every tab and
  // newline.
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.front()))) {
    input.remove_prefix(1);
  }
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.back()))) {
    input.remove_suffix(1);
  }
  std::string s;
  s.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  }
  // The API origin has a special scheme, so "\" counts as "/" in the path.
  auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  if (s.empty() || !is_slash(s[0])) return std::nullopt;
  if (s.size() > 1 && is_slash(s[1])) return std::nullopt;  // names an authority

  Url url;
  url.scheme = base.scheme;
  url.username = base.username;
  url.password = base.password;
  url.host = base.host;
  url.port = base.port;

  // Segments are kept as a stack so that ".." can remove the last one: "/a/b/../c" pushes a and b,
  // pops b, pushes c and gives "/a/c". At the root ".." has nothing to pop and is ignored.
  std::vector<std::string> segments;
  std::string buffer;
  std::size_t i = 1;
  const std::size_t n = s.size();
  for (;;) {
    bool at_end = i >= n;
    char c = at_end ? '\0' : s[i];
    if (at_end || is_slash(c) || c == '?' || c == '#') {
      bool slash = !at_end && is_slash(c);
      if (is_double_dot(buffer)) {
        if (!segments.empty()) segments.pop_back();
        // A dot segment that ends the path leaves an empty segment, which keeps the trailing
        // slash: "/a/b/.." becomes "/a/".
        if (!slash) segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (!slash) segments.emplace_back();
      } else {
        segments.push_back(std::move(buffer));
      }
      // The move above leaves the buffer in an unspecified state; clearing makes it usable for the
      // next segment.
      buffer.clear();
      if (at_end) break;
      ++i;
      if (c == '?' || c == '#') {
        // Steps back onto the "?" or "#", since the code after the loop looks at that character to
        // choose the next component.
        i -= 1;
        break;
      }
      continue;
    }
    append_encoded(buffer, next_code_point(s, i), Set::kPath);
  }
  url.path.clear();
  for (const auto& seg : segments) {
    url.path += '/';
    url.path += seg;
  }
  if (url.path.empty()) url.path = "/";

  // The query runs to the first "#", and a further "?" inside it is kept as text. A bare "?"
  // yields a present, empty query.
  if (i < n && s[i] == '?') {
    ++i;
    std::string query;
    while (i < n && s[i] != '#') append_encoded(query, next_code_point(s, i), Set::kQuery);
    url.query = std::move(query);
  }
  if (i < n && s[i] == '#') {
    ++i;
    std::string fragment;
    while (i < n) append_encoded(fragment, next_code_point(s, i), Set::kFragment);
    url.fragment = std::move(fragment);
  }
  return url;
}

// Credentials in the base are copied by the join, so a base that had any would make its own joined
// URLs fail here; parse_base_url never sets them.
bool same_origin(const Url& base, const Url& url) {
  return url.scheme == base.scheme && url.host == base.host && url.port == base.port &&
         url.username.empty() && url.password.empty();
}

}  // namespace pellam::bridge
