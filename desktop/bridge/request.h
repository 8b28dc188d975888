// The rules that turn a page's `ApiRequest` into one HTTP request against the
// API origin, and the server's answer back into an `ApiResponse`: allowed
// methods, path refusals, the join onto the origin, the page headers that may
// pass, the fixed headers, JSON and multipart bodies, response header
// filtering and reason phrases. Nothing here does I/O.
//
//   auto req = build_request(*parse_base_url("https://api.example.org"), api_request);
//   if (!req) return "Request failed.";
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url.h"
#include "wire.h"

namespace pellam::bridge {

inline constexpr std::string_view kRequestFailed = "Request failed.";
inline constexpr std::string_view kFixedOrigin = "app://.";
inline constexpr std::string_view kFixedUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/128.0.0.0 Safari/537.36";

// A request ready for the HTTP client. Header names are lower case; a
// header's value may be empty.
struct HttpRequest {
  std::string method;
  Url url;
  std::vector<std::pair<std::string, std::string>> headers;
  bool has_body = false;
  std::string body;
};

// The method upper-cased (ASCII only) when it is GET, POST, PUT, PATCH or
// DELETE; nothing otherwise.
std::optional<std::string> allowed_method(std::string_view method);

// "GET /api/me?x=1": the upper-cased method, a space, the path as received.
std::string cache_key(std::string_view upper_method, std::string_view path);

// GET and the path holds no "/download".
bool is_cacheable(std::string_view upper_method, std::string_view path);

// True when the path passes the textual checks: non-empty, starts with "/",
// and holds no "//", "..", "@" or "\", and no ":" before the first "?".
bool path_allowed(std::string_view path);

// RFC 9110 token.
bool valid_header_name(std::string_view name);
// No byte below 0x20 other than tab, no 0x7F.
bool valid_header_value(std::string_view value);
// type "/" subtype, both tokens, then any number of "; name=value" parameters
// whose values are tokens or quoted strings (ASCII only).
bool valid_mime_type(std::string_view type);

// Writes a multipart/form-data body from the parts in order. File data is
// decoded from base64; a part with an empty type gets no Content-Type. Names
// and file names have '"', CR and LF percent-encoded the way browsers do, so
// they cannot end the header early. Returns nothing on bad base64 or an
// invalid MIME type. `boundary` must not occur in any part's content.
struct MultipartBody {
  std::string content_type;  // multipart/form-data; boundary=...
  std::string bytes;
};
std::optional<MultipartBody> build_multipart(const std::vector<FormPart>& parts,
                                             std::string boundary = {});

// Everything of the request but the network: method, path, join and origin
// check, header set and body. Returns nothing when the request is refused.
std::optional<HttpRequest> build_request(const Url& base, const ApiRequest& request);

// Reason phrase for the statuses the page knows, "" otherwise.
std::string_view reason_phrase(int status);

// Turns raw response header lines ("Name: value", as the HTTP client delivers
// them, status line excluded) into the page's header list: names lower-cased,
// values trimmed of surrounding blanks, one entry per line, and entries whose
// value holds a byte other than tab or 0x20-0x7E dropped.
std::vector<std::pair<std::string, std::string>> filter_response_headers(
    const std::vector<std::string>& lines);

}  // namespace pellam::bridge
