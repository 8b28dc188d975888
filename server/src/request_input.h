// Reading what a request carries without trusting it: JSON bodies with their
// size and nesting limits, search texts with their caps, and uploads taken
// from a multipart body as it streams. Nothing here knows about sockets or
// the database, so the same code is what the fuzzer runs.
//
//   auto body = parse_json_body(req.body);        // Result<json>: an object or an error
//   if (auto bad = check_search_text(q); !bad) ...
//   UploadReceiver upload(limit, [&](const char* p, size_t n) { return out.write(p, n); });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model.h"
#include "result.h"

namespace pellam {

// A JSON request body: at most this many bytes (far below an upload) and
// this deep; refused before it is read or parsed.
inline constexpr size_t kMaxJsonBodyBytes = 2 * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 64;
// Room above the file limit for an upload's multipart framing; the file part
// itself is measured as it streams.
inline constexpr size_t kMultipartRoom = 1024 * 1024;

// The deepest nesting of arrays and objects in a JSON text, in one pass.
int json_depth(std::string_view text);

// A request body as a JSON object ({} when blank). TooLarge past
// kMaxJsonBodyBytes, BadRequest when nested deeper than kMaxJsonDepth or not
// a JSON object.
Result<json> parse_json_body(std::string_view text);

// A search text from a query string: BadRequest past kMaxQueryChars code
// points or kMaxQueryWords words.
Result<void> check_search_text(std::string_view text);

// Takes the part named "file" from a multipart body as the parser hands it
// over, part header first, then its data in pieces. The file's bytes go to
// `write` as they arrive; past `limit` bytes reading stops. Other parts and
// later parts named "file" are skipped unread into memory.
class UploadReceiver {
 public:
  using Write = std::function<bool(const char* data, size_t size)>;
  UploadReceiver(uint64_t limit, Write write) : limit_(limit), write_(std::move(write)) {}

  // The parser's callbacks: false stops reading the body.
  bool on_part(const std::string& name, const std::string& filename,
               const std::string& content_type);
  bool on_data(const char* data, size_t size);

  bool has_file() const { return state_ != State::None; }
  bool too_large() const { return too_large_; }
  bool write_failed() const { return write_failed_; }
  const std::string& filename() const { return filename_; }
  const std::string& content_type() const { return content_type_; }
  uint64_t size() const { return size_; }

 private:
  enum class State { None, InFile, Done };
  uint64_t limit_;
  Write write_;
  State state_ = State::None;
  bool too_large_ = false, write_failed_ = false;
  std::string filename_, content_type_;
  uint64_t size_ = 0;
};

}  // namespace pellam
