// The records that cross the command channel between the page and the bridge:
// `ApiRequest` (page to bridge, with its body variants `ApiBody` and
// `FormPart`) and `ApiResponse` (bridge to page), plus the base64 codec used
// for every binary payload.
//
//   ApiRequest request = decode_api_request(json::parse(R"({"method":"get","path":"/api/me"})"));
//   nlohmann::json out = response;  // {"status":..,"statusText":..,"headers":..,"body":..}
//
// Decoding is strict where the page could be wrong in a way that matters
// (types, required members, tags, `headers: null`) and lenient where it cannot
// (unknown members are ignored). Failures throw `DecodeError` whose message is
// the one the page receives.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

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
  std::string body;  // base64

  bool operator==(const ApiResponse&) const = default;
};

// JSON codecs in nlohmann's style. The from_json functions throw DecodeError.
void to_json(nlohmann::json& j, const FormPart& part);
void from_json(const nlohmann::json& j, FormPart& part);
void to_json(nlohmann::json& j, const ApiBody& body);
void from_json(const nlohmann::json& j, ApiBody& body);
void to_json(nlohmann::json& j, const ApiRequest& request);
void from_json(const nlohmann::json& j, ApiRequest& request);
void to_json(nlohmann::json& j, const ApiResponse& response);
void from_json(const nlohmann::json& j, ApiResponse& response);

// Decodes the argument object of `api_request`, i.e. `{"request": ApiRequest}`.
ApiRequest decode_api_request_args(const nlohmann::json& args);

// Writes an ApiResponse as JSON text with its members in wire order
// (status, statusText, headers, body); the library's own object type sorts
// members by name.
std::string response_json_text(const ApiResponse& response);

// Writes a command result value: an object shaped like an ApiResponse comes
// out in wire order, anything else as the library writes it.
std::string value_json_text(const nlohmann::json& value);

// Standard alphabet with padding (RFC 4648 section 4).
std::string base64_encode(std::string_view bytes);
// Accepts only canonical padded input: length a multiple of four, padding only
// at the end, and zero bits in the unused tail of the last symbol.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace pellam::bridge
