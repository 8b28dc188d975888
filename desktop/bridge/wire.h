// The records that cross the command channel between the page and the bridge:
// `ApiRequest` (page to bridge, with its body variants `ApiBody` and
// `FormPart`) and `ApiResponse` (bridge to page), plus the base64 codec used
// for every binary payload. An `ApiResponse` holds its body as bytes; its JSON
// form carries them as base64.
//
//   ApiRequest request = decode_api_request(json::parse(R"({"method":"get","path":"/api/me"})"));
//   std::string out = response_json_text(response);  //
//   {"status":..,"statusText":..,"headers":..,"body":..}
//
// Decoding is strict where the page could be wrong in a way that matters
// (types, required members, tags, `headers: null`) and lenient where it cannot
// (unknown members are ignored). Failures throw `DecodeError` whose message is
// the one the page receives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pellam::bridge {

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A plain text form field.
struct FormField {
  std::string name;
  std::string value;
};

// A file upload; `data` is the file's bytes in canonical padded base64 and
// `type` is "" when the page does not know the MIME type.
struct FormFile {
  std::string name;
  std::string filename;
  std::string type;
  std::string data;
};

using FormPart = std::variant<FormField, FormFile>;

struct JsonBody {
  std::string text;
};

struct FormBody {
  std::vector<FormPart> parts;
};

using ApiBody = std::variant<JsonBody, FormBody>;

struct ApiRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // as offered by the page
  std::optional<ApiBody> body;
};

struct ApiResponse {
  std::uint16_t status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the bytes as received (base64 only in the JSON form)

  bool operator==(const ApiResponse&) const = default;
};

// A response as the cache keeps it and the commands hand it on: shared, never
// copied (a download's body is megabytes).
using SharedResponse = std::shared_ptr<const ApiResponse>;

// Standard alphabet with padding (RFC 4648 section 4).
std::string base64_encode(std::string_view bytes);
// The same, appended to `out`.
void base64_append(std::string& out, std::string_view bytes);
// Accepts only canonical padded input: length a multiple of four, padding only
// at the end, and zero bits in the unused tail of the last symbol.
std::optional<std::string> base64_decode(std::string_view text);

// JSON codecs in nlohmann's style. The from_json functions throw DecodeError.
void to_json(nlohmann::json& j, const FormPart& part);
void from_json(const nlohmann::json& j, FormPart& part);
void to_json(nlohmann::json& j, const ApiBody& body);
void from_json(const nlohmann::json& j, ApiBody& body);
void to_json(nlohmann::json& j, const ApiRequest& request);
void from_json(const nlohmann::json& j, ApiRequest& request);
void from_json(const nlohmann::json& j, ApiResponse& response);

// Members in wire order (status, statusText, headers, body): kept as such by
// `nlohmann::ordered_json`, sorted by name by `nlohmann::json`. The body is
// written as base64; from_json accepts only canonical padded base64 there.
template <typename BasicJson>
void to_json(BasicJson& j, const ApiResponse& response) {
  BasicJson headers = BasicJson::array();
  for (const auto& [name, value] : response.headers) headers.push_back(BasicJson::array({name, value}));
  j = BasicJson::object();
  j["status"] = response.status;
  j["statusText"] = response.status_text;
  j["headers"] = std::move(headers);
  j["body"] = base64_encode(response.body);
}

// Decodes the argument object of `api_request`, i.e. `{"request": ApiRequest}`.
ApiRequest decode_api_request_args(const nlohmann::json& args);

// Writes an ApiResponse as JSON text with its members in wire order. The body
// is base64-encoded straight into the text, which needs no escaping: a
// download's answer is megabytes.
std::string response_json_text(const ApiResponse& response);

// The same text without the body: {"status":..,"statusText":..,"headers":[..]}.
// The shell sends this head and the body's bytes to the page separately.
std::string response_head_json_text(const ApiResponse& response);

// Writes any JSON value as text; text that is not valid UTF-8 comes out with
// U+FFFD in place of the bad bytes, so the result is always valid JSON.
std::string json_text(const nlohmann::json& value);
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace pellam::bridge
