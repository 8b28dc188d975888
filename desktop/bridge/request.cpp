/*
 * Checks and translates between the page's request and the HTTP client's, without doing any I/O.
 * `build_request` is the main path: it settles the method, tests the path as text, joins it to the
 * base and compares origins, then builds the headers and finally the body, returning nothing at
 * the first refusal. Form bodies go through `build_multipart`, which decodes every file before it
 * writes a byte. In the other direction, `filter_response_headers` and `reason_phrase` prepare the
 * server's answer for the page. The functions share no state except a random generator kept per
 * thread.
 */
#include "request.h"

#include <array>
#include <random>

namespace pellam::bridge {
namespace {

bool is_tchar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// An empty string is not a token, so a type such as "text/" fails for its missing subtype.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_tchar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Works on ASCII letters only, independent of the locale; other bytes stay as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Names in Content-Disposition follow the HTML form encoding: '"', CR and LF
// become %22, %0D and %0A.
std::string escape_disposition(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string random_boundary() {
  // One generator per thread needs no lock. The boundary need not be secret, only absent from the
  // content, which `build_multipart` checks.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string b = "----PellamFormBoundary";
  // The modulus 36 leaves out the terminating zero of `kChars`. With the 22-character prefix the
  // boundary has 46 characters, below the limit of 70 for multipart boundaries.
  for (int i = 0; i < 24; ++i) b += kChars[rng() % 36];
  return b;
}

}  // namespace

std::optional<std::string> allowed_method(std::string_view method) {
  std::string upper(method);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "GET" || upper == "POST" || upper == "PUT" || upper == "PATCH" ||
      upper == "DELETE") {
    return upper;
  }
  return std::nullopt;
}

// An allowed method holds no space, so the first space ends it and two different pairs cannot give
// the same key.
std::string cache_key(std::string_view upper_method, std::string_view path) {
  std::string key;
  key.reserve(upper_method.size() + 1 + path.size());
  key += upper_method;
  key += ' ';
  key += path;
  return key;
}

bool is_cacheable(std::string_view upper_method, std::string_view path) {
  // The text is searched for anywhere, query included, so "/api/downloads" and
  // "/api/x?next=/download" are not cacheable either.
  return upper_method == "GET" && path.find("/download") == std::string_view::npos;
}

bool path_allowed(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.find("//") != std::string_view::npos) return false;
  if (path.find("..") != std::string_view::npos) return false;
  if (path.find_first_of("@\\") != std::string_view::npos) return false;
  // Without a "?" the whole path is examined. "/api/at?t=10:30" passes, while "/api/a:b" is
  // refused; the checks above cover the query too, so "/api/x?q=a..b" is refused.
  std::string_view before_query = path.substr(0, path.find('?'));
  return before_query.find(':') == std::string_view::npos;
}

bool valid_header_name(std::string_view name) { return is_token(name); }

bool valid_header_value(std::string_view value) {
  for (char ch : value) {
    // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and fail
    // the test, though they are allowed.
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// Takes the type and subtype first, then walks the parameters with the index `i` into `rest`. For
// "text/plain; charset=utf-8", `i` starts at 5 on the semicolon, the name runs from 7 to 14, and
// the value ends at 20, the end of `rest`, so the type is valid.
bool valid_mime_type(std::string_view type) {
  auto slash = type.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view main = type.substr(0, slash);
  std::string_view rest = type.substr(slash + 1);
  std::size_t end = rest.find_first_of("; \t");
  std::string_view sub = rest.substr(0, end);
  if (!is_token(main) || !is_token(sub)) return false;
  std::size_t i = sub.size();
  auto skip_ows = [&] {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  };
  for (;;) {
    skip_ows();
    if (i == rest.size()) return true;
    if (rest[i] != ';') return false;
    ++i;
    skip_ows();
    std::size_t name_start = i;
    while (i < rest.size() && is_tchar(static_cast<unsigned char>(rest[i]))) ++i;
    // A semicolon must be followed by a parameter, so "text/plain;" is refused, and so are blanks
    // around the equals sign.
    if (i == name_start || i == rest.size() || rest[i] != '=') return false;
    ++i;
    if (i < rest.size() && rest[i] == '"') {
      ++i;
      bool closed = false;
      while (i < rest.size()) {
        auto c = static_cast<unsigned char>(rest[i]);
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
        // A backslash takes the next byte literally, so an escaped quote does not close the
        // string; a backslash at the very end is an error.
        if (c == '\\') {
          if (++i == rest.size()) return false;
          c = static_cast<unsigned char>(rest[i]);
        }
        // The type is later written unescaped into a part's Content-Type line, so a CR or LF here
        // would break that line.
        if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
        ++i;
      }
      if (!closed) return false;
    } else {
      std::size_t value_start = i;
      while (i < rest.size() && is_tchar(static_cast<unsigned char>(rest[i]))) ++i;
      if (i == value_start) return false;
    }
  }
}

std::optional<MultipartBody> build_multipart(const std::vector<FormPart>& parts,
                                             std::string boundary) {
  // Decode and check everything first so that the boundary can be chosen
  // against the real content.
  std::vector<std::string> decoded(parts.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (const auto* file = std::get_if<FormFile>(&parts[i])) {
      if (!file->type.empty() && !valid_mime_type(file->type)) return std::nullopt;
      auto bytes = base64_decode(file->data);
      if (!bytes) return std::nullopt;
      decoded[i] = std::move(*bytes);
      total += decoded[i].size() + file->name.size() + file->filename.size() + file->type.size();
    } else {
      const auto& field = std::get<FormField>(parts[i]);
      total += field.name.size() + field.value.size();
    }
  }
  // Searches file content in its decoded form, since those are the bytes that go out.
  auto clashes = [&](const std::string& b) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& content = std::holds_alternative<FormFile>(parts[i])
                                       ? decoded[i]
                                       : std::get<FormField>(parts[i]).value;
      if (content.find(b) != std::string::npos) return true;
    }
    return false;
  };
  // Draws again until no part contains the boundary. A boundary passed in by the caller is used
  // without this search.
  if (boundary.empty()) {
    do boundary = random_boundary();
    while (clashes(boundary));
  }

  MultipartBody out;
  out.content_type = "multipart/form-data; boundary=" + boundary;
  // Allows 128 bytes per part for the fixed text. It is only an estimate; escaped names may exceed
  // it, and the string then grows.
  out.bytes.reserve(total + parts.size() * (boundary.size() + 128) + boundary.size() + 8);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out.bytes += "--";
    out.bytes += boundary;
    out.bytes += "\r\nContent-Disposition: form-data; name=\"";
    if (const auto* file = std::get_if<FormFile>(&parts[i])) {
      out.bytes += escape_disposition(file->name);
      out.bytes += "\"; filename=\"";
      out.bytes += escape_disposition(file->filename);
      out.bytes += "\"\r\n";
      if (!file->type.empty()) {
        out.bytes += "Content-Type: ";
        out.bytes += file->type;
        out.bytes += "\r\n";
      }
      // The empty line ends the part's headers; without it the content would be read as headers.
      out.bytes += "\r\n";
      out.bytes += decoded[i];
    } else {
      const auto& field = std::get<FormField>(parts[i]);
      out.bytes += escape_disposition(field.name);
      out.bytes += "\"\r\n\r\n";
      out.bytes += field.value;
    }
    out.bytes += "\r\n";
  }
  // The trailing "--" marks the end of the body, and with no parts it is all that is written. A
  // field a=1 with boundary X gives the lines --X, the disposition with name="a", an empty line,
  // 1, and --X--.
  out.bytes += "--";
  out.bytes += boundary;
  out.bytes += "--\r\n";
  return out;
}

std::optional<HttpRequest> build_request(const Url& base, const ApiRequest& request) {
  auto method = allowed_method(request.method);
  if (!method) return std::nullopt;
  if (!path_allowed(request.path)) return std::nullopt;
  auto url = join_path_absolute(base, request.path);
  // The text checks come before the join; this one judges the joined URL itself, so both must
  // agree that the request stays on the base's origin.
  if (!url || !same_origin(base, *url)) return std::nullopt;

  HttpRequest out;
  out.method = std::move(*method);
  out.url = std::move(*url);

  // Replaces the value if the name is present, so each name occurs once. Names are compared
  // exactly and must already be lower case.
  auto set_header = [&out](std::string name, std::string value) {
    for (auto& [n, v] : out.headers) {
      if (n == name) {
        v = std::move(value);
        return;
      }
    }
    out.headers.emplace_back(std::move(name), std::move(value));
  };
  auto remove_header = [&out](std::string_view name) {
    std::erase_if(out.headers, [&](const auto& h) { return h.first == name; });
  };
  auto has_header = [&out](std::string_view name) {
    for (const auto& h : out.headers) {
      if (h.first == name) return true;
    }
    return false;
  };

  // Only two page headers can pass, and one with an invalid value is dropped without refusing the
  // request. If a name comes twice in different case, the later one wins.
  for (const auto& [name, value] : request.headers) {
    std::string lname = ascii_lower(name);
    if ((lname == "accept" || lname == "content-type") && valid_header_name(name) &&
        valid_header_value(value)) {
      set_header(std::move(lname), value);
    }
  }
  set_header("origin", std::string(kFixedOrigin));
  set_header("user-agent", std::string(kFixedUserAgent));

  if (request.body) {
    if (const auto* json = std::get_if<JsonBody>(&*request.body)) {
      // A content type given by the page is kept for JSON text; the default only fills the gap.
      if (!has_header("content-type")) set_header("content-type", "application/json");
      out.has_body = true;
      out.body = json->text;
    } else {
      // The page's content type cannot name the boundary chosen here, and without the right
      // boundary the server could not split the body.
      remove_header("content-type");
      auto multipart = build_multipart(std::get<FormBody>(*request.body).parts);
      if (!multipart) return std::nullopt;
      set_header("content-type", std::move(multipart->content_type));
      out.has_body = true;
      out.body = std::move(multipart->bytes);
    }
  }
  return out;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    default: return "";
  }
}

std::vector<std::pair<std::string, std::string>> filter_response_headers(
    const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) {
    auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::string_view name = std::string_view(line).substr(0, colon);
    if (!valid_header_name(name)) continue;
    std::string_view value = trim_blanks(std::string_view(line).substr(colon + 1));
    bool clean = true;
    for (char ch : value) {
      auto c = static_cast<unsigned char>(ch);
      // Stricter than `valid_header_value`: a single byte above 0x7E drops the whole entry.
      if (c != '\t' && (c < 0x20 || c > 0x7E)) {
        clean = false;
        break;
      }
    }
    if (clean) out.emplace_back(ascii_lower(name), std::string(value));
  }
  return out;
}

}  // namespace pellam::bridge
