/*
 * Holds request input to its limits before more work is spent on it. A JSON body is checked for
 * size, then nesting, then parsed, and the first failure ends the run; search texts are measured
 * in characters and words. An upload passes through on_part and on_data, which share state_:
 * on_part decides whether the data that follows is kept.
 */
#include "request_input.h"

#include <algorithm>

#include "text.h"

namespace pellam {

int json_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    // Brackets inside strings do not count: {"a":"[["} has depth 1. An escaped quote must not end
    // the string, or the text after it would be counted as structure.
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

Result<json> parse_json_body(std::string_view text) {
  if (trim(text).empty()) return json::object();
  if (text.size() > kMaxJsonBodyBytes)
    return Error{Err::TooLarge, "too_large", "The request body is too large."};
  if (json_depth(text) > kMaxJsonDepth)
    return bad_request("too_deep", "The request body nests deeper than " +
                                       std::to_string(kMaxJsonDepth) + " levels.");
  // The JSON reader takes a NUL byte for the end of the text and would ignore
  // whatever follows it. JSON holds no raw NUL anywhere, so such a body is
  // refused rather than read cut short.
  json j = text.find('\0') == std::string_view::npos ? json::parse(text, nullptr, false)
                                                       : json(json::value_t::discarded);
  if (j.is_discarded() || !j.is_object())
    return bad_request("bad_json", "The request body must be a JSON object.");
  return j;
}

Result<void> check_search_text(std::string_view text) {
  if (code_points(text) > kMaxQueryChars)
    return bad_request("query_too_long",
                       "A search has at most " + std::to_string(kMaxQueryChars) + " characters.");
  if (query_word_count(text) > kMaxQueryWords)
    return bad_request("too_many_words",
                       "A search has at most " + std::to_string(kMaxQueryWords) + " words.");
  return {};
}

bool UploadReceiver::on_part(const std::string& name, const std::string& filename,
                             const std::string& content_type) {
  // A new part ends the file. Done never goes back to None, so a second part named "file" is
  // skipped.
  if (state_ == State::InFile) state_ = State::Done;
  if (state_ == State::None && name == "file") {
    state_ = State::InFile;
    filename_ = filename;
    content_type_ = content_type;
  }
  return true;
}

bool UploadReceiver::on_data(const char* data, size_t size) {
  if (state_ != State::InFile) return true;
  // size_ never passes limit_, so this subtraction cannot wrap, as size_ + size could. With a
  // limit of 10 and 8 taken, a piece of 2 fits; one of 3 is refused whole, with none of it
  // written.
  if (size > limit_ - size_) {
    too_large_ = true;
    return false;
  }
  size_ += size;
  if (size > 0 && !write_(data, size)) {
    write_failed_ = true;
    return false;
  }
  return true;
}

}  // namespace pellam
