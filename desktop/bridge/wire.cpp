/*
 * Converts the channel's records between JSON and C++ values and holds the base64 codec they use.
 * Each from_json checks types through the small helpers, reports problems through fail, and
 * assigns its target only after the whole record has passed, so a failed decode leaves the
 * caller's value as it was. Responses can also be written directly as text, which skips the JSON
 * tree and appends the encoded body in place. Both base64 directions work from tables built at
 * compile time out of one alphabet.
 */
#include "wire.h"

#include <array>

namespace pellam::bridge {
namespace {

using nlohmann::json;

// Supplies the ending of "got ..." in error messages. The integer, unsigned and floating-point
// types all fall to the default, as the page knows only one kind of number.
const char* type_word(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::discarded: return "nothing";
    default: return "a number";
  }
}

[[noreturn]] void fail(std::string_view record, std::string_view what) {
  throw DecodeError("invalid " + std::string(record) + ": " + std::string(what));
}

void expect_object(const json& j, std::string_view record) {
  if (!j.is_object()) fail(record, std::string("expected an object, got ") + type_word(j));
}

// The result refers into `j`, so it must not outlive it. A member that is present but null is
// returned, not reported missing; the caller's type check then says "got null". Callers run
// expect_object first so that a non-object gets its own message.
const json& member(const json& j, std::string_view record, const char* name) {
  auto it = j.find(name);
  if (it == j.end()) fail(record, std::string("missing member `") + name + "`");
  return *it;
}

std::string string_member(const json& j, std::string_view record, const char* name) {
  const json& v = member(j, record, name);
  if (!v.is_string()) {
    fail(record, std::string("member `") + name + "` must be a string, got " + type_word(v));
  }
  return v.get<std::string>();
}

void write_string(std::string& out, const std::string& s) { out += json_text(json(s)); }

}  // namespace

void to_json(json& j, const FormPart& part) {
  if (const auto* f = std::get_if<FormField>(&part)) {
    j = json{{"kind", "field"}, {"name", f->name}, {"value", f->value}};
  } else {
    const auto& file = std::get<FormFile>(part);
    j = json{{"kind", "file"},
             {"name", file.name},
             {"filename", file.filename},
             {"type", file.type},
             {"data", file.data}};
  }
}

// The file's `data` is only checked to be a string here; its base64 is not decoded.
void from_json(const json& j, FormPart& part) {
  constexpr std::string_view rec = "FormPart";
  expect_object(j, rec);
  std::string kind = string_member(j, rec, "kind");
  if (kind == "field") {
    part = FormField{string_member(j, rec, "name"), string_member(j, rec, "value")};
  } else if (kind == "file") {
    part = FormFile{string_member(j, rec, "name"), string_member(j, rec, "filename"),
                    string_member(j, rec, "type"), string_member(j, rec, "data")};
  } else {
    fail(rec, "unknown kind `" + kind + "`, expected `field` or `file`");
  }
}

void to_json(json& j, const ApiBody& body) {
  if (const auto* b = std::get_if<JsonBody>(&body)) {
    j = json{{"kind", "json"}, {"text", b->text}};
  } else {
    j = json{{"kind", "form"}, {"parts", std::get<FormBody>(body).parts}};
  }
}

// The JSON variant keeps its text exactly as given, without parsing it. An error inside a form
// part passes through unchanged, so its message names FormPart, not ApiBody.
void from_json(const json& j, ApiBody& body) {
  constexpr std::string_view rec = "ApiBody";
  expect_object(j, rec);
  std::string kind = string_member(j, rec, "kind");
  if (kind == "json") {
    body = JsonBody{string_member(j, rec, "text")};
  } else if (kind == "form") {
    const json& parts = member(j, rec, "parts");
    if (!parts.is_array()) {
      fail(rec, std::string("member `parts` must be an array, got ") + type_word(parts));
    }
    FormBody form;
    form.parts.reserve(parts.size());
    for (const json& p : parts) form.parts.push_back(p.get<FormPart>());
    body = std::move(form);
  } else {
    fail(rec, "unknown kind `" + kind + "`, expected `json` or `form`");
  }
}

void to_json(json& j, const ApiRequest& request) {
  j = json{{"method", request.method}, {"path", request.path}, {"headers", request.headers}};
  // An absent body is written as null, which from_json reads back as absent.
  j["body"] = request.body ? json(*request.body) : json(nullptr);
}

void from_json(const json& j, ApiRequest& request) {
  constexpr std::string_view rec = "ApiRequest";
  expect_object(j, rec);
  ApiRequest out;
  out.method = string_member(j, rec, "method");
  out.path = string_member(j, rec, "path");
  // Leaving `headers` out means no headers, while an explicit null is not an object and is
  // refused.
  if (auto it = j.find("headers"); it != j.end()) {
    if (!it->is_object()) {
      fail(rec, std::string("member `headers` must be an object, got ") + type_word(*it));
    }
    for (const auto& [name, value] : it->items()) {
      if (!value.is_string()) {
        fail(rec, "header `" + name + "` must be a string, got " + type_word(value));
      }
      // The map compares names by case, so "Accept" and "accept" remain two entries.
      out.headers.emplace(name, value.get<std::string>());
    }
  }
  if (auto it = j.find("body"); it != j.end() && !it->is_null()) out.body = it->get<ApiBody>();
  request = std::move(out);
}

void from_json(const json& j, ApiResponse& response) {
  constexpr std::string_view rec = "ApiResponse";
  expect_object(j, rec);
  ApiResponse out;
  const json& status = member(j, rec, "status");
  // The range is tested before the narrowing cast, which would turn 65536 into 0. An unsigned
  // value too large for int64_t comes out negative and is refused as well; 200.0 is refused for
  // not being an integer.
  if (!status.is_number_integer() || status.get<std::int64_t>() < 0 ||
      status.get<std::int64_t>() > 65535) {
    fail(rec, "member `status` must be an integer from 0 to 65535");
  }
  out.status = static_cast<std::uint16_t>(status.get<std::int64_t>());
  out.status_text = string_member(j, rec, "statusText");
  const json& headers = member(j, rec, "headers");
  if (!headers.is_array()) fail(rec, "member `headers` must be an array");
  for (const json& h : headers) {
    // The order matters: the size must be known to be 2 before h[0] and h[1] are read, because
    // indexing a const array does not check bounds.
    if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string()) {
      fail(rec, "every header must be an array of two strings");
    }
    out.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
  }
  // An empty string decodes to an empty body, which differs from the empty optional that signals
  // bad input.
  auto body = base64_decode(string_member(j, rec, "body"));
  if (!body) fail(rec, "member `body` must be canonical padded base64");
  out.body = std::move(*body);
  response = std::move(out);
}

// Faults in the outer object are reported under the command's arguments, faults in the request
// itself under ApiRequest.
ApiRequest decode_api_request_args(const json& args) {
  constexpr std::string_view rec = "arguments of api_request";
  expect_object(args, rec);
  return member(args, rec, "request").get<ApiRequest>();
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a symbol back to its 6-bit value. Every other byte, "=" included, is -1, so the decoder can
// find a bad symbol by sign.
constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kDecode = make_decode_table();
}  // namespace

// A reply must always be valid JSON, whatever a server sent.
std::string json_text(const json& value) {
  // An indent of -1 gives compact output on one line. The handler is passed explicitly because the
  // default one throws on invalid UTF-8.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// {"status":..,"statusText":..,"headers":[..] with the object left open.
void append_response_head(std::string& out, const ApiResponse& response) {
  out += "{\"status\":";
  out += std::to_string(response.status);
  out += ",\"statusText\":";
  write_string(out, response.status_text);
  out += ",\"headers\":[";
  bool first = true;
  // Headers go out as an array of pairs, not an object, so repeated names and their order survive.
  for (const auto& [name, value] : response.headers) {
    if (!first) out += ',';
    first = false;
    out += '[';
    write_string(out, name);
    out += ',';
    write_string(out, value);
    out += ']';
  }
  out += ']';
}

// Every pair of base64 symbols for 12 input bits: encodes three bytes with two
// lookups.
constexpr std::array<char, 2 * 4096> make_pair_table() {
  std::array<char, 2 * 4096> t{};
  for (int i = 0; i < 4096; ++i) {
    t[2 * i] = kAlphabet[i >> 6];
    t[2 * i + 1] = kAlphabet[i & 63];
  }
  return t;
}
// For "Man" the 24 bits are 0x4D616E: the upper half, 0x4D6, finds "TW" and the lower half, 0x16E,
// finds "Fu".
constexpr auto kPairs = make_pair_table();

}  // namespace

std::string response_json_text(const ApiResponse& response) {
  std::string out;
  // The first term is the exact base64 length; the rest is an estimate, and a low one costs only a
  // reallocation.
  out.reserve((response.body.size() + 2) / 3 * 4 + 64 + response.headers.size() * 48);
  append_response_head(out, response);
  out += ",\"body\":\"";
  base64_append(out, response.body);  // the alphabet needs no escaping
  out += "\"}";
  return out;
}

std::string response_head_json_text(const ApiResponse& response) {
  std::string out;
  out.reserve(64 + response.headers.size() * 48);
  append_response_head(out, response);
  out += '}';
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

// `bytes` must not point into `out`, since the resize can move that buffer. The same move is why
// `dst` is taken after it. Rounding up to whole groups gives 8 characters for 5 bytes.
void base64_append(std::string& out, std::string_view bytes) {
  std::size_t o = out.size();
  out.resize(o + (bytes.size() + 2) / 3 * 4);
  char* dst = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    const char* hi = &kPairs[2 * (v >> 12)];
    const char* lo = &kPairs[2 * (v & 4095)];
    dst[o] = hi[0];
    dst[o + 1] = hi[1];
    dst[o + 2] = lo[0];
    dst[o + 3] = lo[1];
    o += 4;
  }
  // The missing input bits count as zero, which is the tail base64_decode insists on: "M" (0x4D)
  // gives 19 and 16, so "TQ==".
  if (n - i == 1) {
    std::uint32_t v = in[i] << 16;
    dst[o++] = kAlphabet[(v >> 18) & 63];
    dst[o++] = kAlphabet[(v >> 12) & 63];
    dst[o++] = '=';
    dst[o++] = '=';
  } else if (n - i == 2) {
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    dst[o++] = kAlphabet[(v >> 18) & 63];
    dst[o++] = kAlphabet[(v >> 12) & 63];
    dst[o++] = kAlphabet[(v >> 6) & 63];
    dst[o++] = '=';
  }
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  // Reading the second-last character is in bounds, as a non-empty text has at least four by now.
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.resize(text.size() / 4 * 3 - pad);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t o = 0;
  // The padded group is left out of the main loop, so an "=" anywhere earlier meets -1 in the
  // table and is refused.
  const std::size_t full = text.size() - (pad ? 4 : 0);
  for (std::size_t i = 0; i < full; i += 4) {
    int a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
    // The OR of the four is negative exactly when at least one of them is -1, so one test covers
    // the group.
    if ((a | b | c | d) < 0) return std::nullopt;
    std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = static_cast<char>(v >> 16);
    out[o++] = static_cast<char>(v >> 8);
    out[o++] = static_cast<char>(v);
  }
  if (pad) {
    std::size_t i = full;
    int a = kDecode[in[i]], b = kDecode[in[i + 1]];
    if ((a | b) < 0) return std::nullopt;
    // Two symbols carry 12 bits for one byte, leaving 4 that must be zero. "TQ==" has b = 16 and
    // gives "M"; "TR==" has b = 17 and is refused, though it would yield the same byte.
    if (pad == 2) {
      if (b & 15) return std::nullopt;  // non-canonical tail bits
      out[o++] = static_cast<char>((a << 2) | (b >> 4));
    } else {
      int c = kDecode[in[i + 2]];
      // Three symbols carry 18 bits for two bytes, leaving 2 over: "TWE=" ends in 4 and passes,
      // "TWF=" ends in 5 and fails.
      if (c < 0 || (c & 3)) return std::nullopt;
      std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
      out[o++] = static_cast<char>(v >> 16);
      out[o++] = static_cast<char>(v >> 8);
    }
  }
  return out;
}

}  // namespace pellam::bridge
