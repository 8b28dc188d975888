// libFuzzer target over the request decoder and build_request.
//
// Input starting with "{" is the argument object of api_request as JSON text;
// anything else is taken as a raw `path` (with an optional JSON body), which
// reaches the path rules and the join far more directly.
//
// Invariant: every request build_request accepts targets the API origin, as
// judged independently by libcurl's own URL parser, and carries the fixed
// origin and user-agent headers with no header value able to break a line.
#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "request.h"
#include "wire.h"

namespace {

using namespace pellam::bridge;

[[noreturn]] void violated(const char* what, const std::string& detail) {
  std::fprintf(stderr, "invariant violated: %s: %s\n", what, detail.c_str());
  std::abort();
}

std::string url_part(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, 0) != CURLUE_OK) return "<none>";
  std::string s(out);
  curl_free(out);
  return s;
}

void check(const Url& base, const ApiRequest& request) {
  auto built = build_request(base, request);
  if (!built) return;
  std::string url = built->url.request_url();
  CURLU* u = curl_url();
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    curl_url_cleanup(u);
    violated("URL does not parse", url);
  }
  std::string scheme = url_part(u, CURLUPART_SCHEME);
  std::string host = url_part(u, CURLUPART_HOST);
  std::string port = url_part(u, CURLUPART_PORT);
  std::string user = url_part(u, CURLUPART_USER);
  curl_url_cleanup(u);
  std::string base_port = base.port ? std::to_string(*base.port) : "<none>";
  if (scheme != base.scheme || host != base.host || port != base_port || user != "<none>") {
    violated("left the API origin", url);
  }
  if (url.find_first_of("#\r\n\t ") != std::string::npos) violated("raw byte in URL", url);
  bool origin = false, agent = false;
  for (const auto& [name, value] : built->headers) {
    if (!valid_header_value(value)) violated("header value breaks the line", name);
    origin |= name == "origin" && value == kFixedOrigin;
    agent |= name == "user-agent" && value == kFixedUserAgent;
  }
  if (!origin || !agent) violated("fixed headers missing", url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url base = *parse_base_url("https://api.example.org");
  static const Url loopback = *parse_base_url("http://127.0.0.1:8787");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text.front() == '{') {
    auto args = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) return 0;
    ApiRequest request;
    try {
      request = decode_api_request_args(args);
    } catch (const DecodeError&) {
      return 0;
    }
    check(base, request);
    check(loopback, request);
    return 0;
  }
  ApiRequest request{"get", std::string(text), {{"Accept", std::string(text)}}, JsonBody{"{}"}};
  check(base, request);
  check(loopback, request);
  return 0;
}
