// A streaming JSON writer for the large answers (case lists of a whole
// office), which would otherwise be built as a tree of nlohmann::json values
// only to be dumped at once. It writes the same text the tree would dump:
// strings escaped the same way, invalid UTF-8 replaced by U+FFFD.
//
//   JsonWriter w;
//   w.begin_array();
//   w.begin_object(); w.key("id"); w.string("a1"); w.end_object();
//   w.end_array();
//   std::string body = std::move(w).take();
//
// The text grows in pieces of about 256 KB rather than in one string, so a
// large answer is never copied while it grows; `take_pieces` hands them over
// for sending as they are. Commas are placed by the writer; keys and values
// must alternate inside an object. Misuse is a programming error and is not
// checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellam {

class JsonWriter {
 public:
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void key(std::string_view k);
  void string(std::string_view s);
  void number(int64_t v);
  void number(double v);
  void boolean(bool v);
  void null();

  // The whole text in one string.
  std::string take() &&;
  // The text as consecutive pieces, none empty.
  std::vector<std::string> take_pieces() &&;

 private:
  static constexpr size_t kPiece = 256 * 1024;
  void open(char c);
  void close(char c);
  void before_value();
  void escaped(std::string_view s);

  std::vector<std::string> full_;  // finished pieces
  std::string out_;                // the piece being written
  // One entry per open container: whether it already holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace pellam
