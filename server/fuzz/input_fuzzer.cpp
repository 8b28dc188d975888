// libFuzzer target over the server's reading of request input.
//
// The first byte says what the rest is:
//   0: a JSON request body, read as every handler reads one;
//   1: a search text, checked and split as searches and similar-case lookups
//      do, with its highlight ranges over the same text;
//   2: a whole HTTP request, served by the HTTP library through the same
//      upload, JSON-body and search-text handling as the server's routes,
//      once in reads as large as the library asks for and once with the
//      body's later reads of a size the second byte picks.
//
// Invariants: an accepted body is an object no deeper than the limit, and the
// depth counted on the text is the depth of what it parses to; accepted
// search words are distinct, lower-cased, made only of word bytes and within
// the caps, and cannot break out of their quotes in a full-text query;
// highlight ranges are ordered, disjoint and inside the text; an upload never
// takes more than its limit, everything it takes is written, and how a
// request is split on the wire changes nothing in what it is answered.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>

#include "request_input.h"
#include "text.h"

namespace {

using namespace pellam;

[[noreturn]] void violated(const char* what, std::string_view detail) {
  std::fprintf(stderr, "invariant violated: %s: %.*s\n", what,
               static_cast<int>(std::min<size_t>(detail.size(), 400)), detail.data());
  std::abort();
}

int real_depth(const json& j) {
  if (!j.is_structured()) return 0;
  int deepest = 0;
  for (const auto& item : j) deepest = std::max(deepest, real_depth(item));
  return deepest + 1;
}

void json_body(std::string_view text) {
  auto body = parse_json_body(text);
  if (!body) {
    const auto& code = body.error().code;
    if (code != "too_large" && code != "too_deep" && code != "bad_json")
      violated("unknown refusal", code);
    if (code == "too_deep" && json_depth(text) <= kMaxJsonDepth)
      violated("refused as too deep", text);
    return;
  }
  if (!body->is_object()) violated("accepted a body that is not an object", text);
  int depth = real_depth(*body);
  if (depth > kMaxJsonDepth) violated("accepted a body past the depth limit", text);
  if (!trim(text).empty() && depth != json_depth(text)) violated("depth counted wrong", text);
  body->dump(-1, ' ', false, json::error_handler_t::replace);
}

void check_ranges(std::string_view text, const json& ranges) {
  size_t prev_end = 0;
  bool first = true;
  for (const auto& r : ranges) {
    size_t start = r.at("start"), end = r.at("end");
    if (start >= end) violated("empty or reversed range", text);
    if (!first && start <= prev_end) violated("ranges overlap or are out of order", text);
    if (end > text.size()) violated("range past the text", text);
    prev_end = end;
    first = false;
  }
}

void search_text(std::string_view text) {
  auto words_all = content_words(text);
  if (words_all.size() > kMaxSimilarityWords) violated("too many similarity words", text);
  std::unordered_set<std::string> seen_content;
  for (const auto& w : words_all)
    if (w.size() < 3 || !seen_content.insert(w).second)
      violated("short or repeated similarity word", w);

  if (!check_search_text(text)) return;
  auto words = search_words(text);
  if (words.size() > kMaxQueryWords) violated("accepted too many words", text);
  std::unordered_set<std::string> seen;
  for (const auto& w : words) {
    if (w.empty() || !seen.insert(w).second) violated("empty or repeated search word", text);
    for (unsigned char c : w)
      if (!(std::isdigit(c) || std::islower(c) || c >= 0x80))
        violated("search word holds a non-word byte", w);
  }
  for (const auto& query : {fts_all_words(words), fts_any_word(words)}) {
    size_t quotes = 0;
    for (char c : query) quotes += c == '"';
    if (quotes != 2 * words.size()) violated("a word broke out of its quotes", query);
  }
  check_ranges(text, highlight_ranges(text, words));
}

// A connection whose bytes are the input, read at most `chunk` at a time.
class MemoryStream : public httplib::Stream {
 public:
  MemoryStream(std::string_view in, size_t chunk) : in_(in), chunk_(chunk) {}
  bool is_readable() const override { return pos_ < in_.size(); }
  bool is_writable() const override { return true; }
  // The library reads a head one byte at a time and a body in larger reads;
  // the first body read is filled as the server's own stream fills it.
  ssize_t read(char* ptr, size_t size) override {
    bool fill = size > 1 && !body_started_;
    body_started_ |= size > 1;
    size_t n = std::min({size, fill ? SIZE_MAX : chunk_, in_.size() - pos_});
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 8787;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  std::string out;

 private:
  std::string_view in_;
  size_t chunk_;
  size_t pos_ = 0;
  bool body_started_ = false;
};

struct Outcome {
  std::string status_line;
  bool has_file = false, too_large = false, complete = false;
  uint64_t size = 0;
  std::string filename, content_type, data;
  bool operator==(const Outcome&) const = default;
};

constexpr uint64_t kUploadLimit = 256;

// The server's routes as far as reading their input goes.
class InputServer : public httplib::Server {
 public:
  InputServer() {
    set_payload_max_length(kUploadLimit + 512);
    Post("/upload", [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& read) {
      UploadReceiver upload(kUploadLimit, [this](const char* p, size_t n) {
        outcome_.data.append(p, n);
        return true;
      });
      bool complete = !req.is_multipart_form_data() ||
                      read(
                          [&](const httplib::MultipartFormData& part) {
                            return upload.on_part(part.name, part.filename, part.content_type);
                          },
                          [&](const char* p, size_t n) { return upload.on_data(p, n); });
      outcome_.has_file = upload.has_file();
      outcome_.too_large = upload.too_large();
      outcome_.complete = complete;
      outcome_.size = upload.size();
      outcome_.filename = upload.filename();
      outcome_.content_type = upload.content_type();
      if (upload.size() > kUploadLimit) violated("upload past its limit", outcome_.data);
      if (upload.size() != outcome_.data.size()) violated("upload bytes lost", outcome_.data);
      res.status = upload.too_large() ? 413 : complete && upload.has_file() ? 201 : 400;
    });
    Post("/json", [](const httplib::Request& req, httplib::Response& res) {
      json_body(req.body);
      auto body = parse_json_body(req.body);
      res.status = body ? 200 : body.error().kind == Err::TooLarge ? 413 : 400;
    });
    Get("/search", [](const httplib::Request& req, httplib::Response& res) {
      for (const auto& [name, value] : req.params) search_text(value);
      res.status = 200;
    });
  }

  Outcome serve(std::string_view request, size_t chunk) {
    outcome_ = {};
    MemoryStream strm(request, chunk);
    bool closed = false;
    process_request(strm, true, closed, [](httplib::Request&) {});
    outcome_.status_line = strm.out.substr(0, strm.out.find("\r\n"));
    return outcome_;
  }

 private:
  Outcome outcome_;
};

void http_request(std::string_view rest) {
  if (rest.empty()) return;
  size_t chunk = static_cast<unsigned char>(rest.front()) % 64 + 1;
  rest.remove_prefix(1);
  static InputServer server;
  Outcome whole = server.serve(rest, SIZE_MAX);
  Outcome pieces = server.serve(rest, chunk);
  if (!(whole == pieces)) {
    std::fprintf(stderr, "whole: %s %d/%d/%d %zu | pieces (%zu): %s %d/%d/%d %zu\n",
                 whole.status_line.c_str(), whole.has_file, whole.too_large, whole.complete,
                 whole.data.size(), chunk, pieces.status_line.c_str(), pieces.has_file,
                 pieces.too_large, pieces.complete, pieces.data.size());
    violated("the answer depends on how the request was split", rest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      json_body(rest);
      break;
    case 1:
      search_text(rest);
      break;
    default:
      http_request(rest);
      break;
  }
  return 0;
}
