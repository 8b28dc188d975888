#include "json_writer.h"

#include <nlohmann/json.hpp>

namespace pellam {

std::string JsonWriter::take() && {
  if (full_.empty()) return std::move(out_);
  size_t n = out_.size();
  for (auto& p : full_) n += p.size();
  std::string all;
  all.reserve(n);
  for (auto& p : full_) all += p;
  all += out_;
  return all;
}

std::vector<std::string> JsonWriter::take_pieces() && {
  if (!out_.empty()) full_.push_back(std::move(out_));
  return std::move(full_);
}

void JsonWriter::before_value() {
  if (out_.size() >= kPiece) {
    full_.push_back(std::move(out_));
    out_ = std::string();
    out_.reserve(kPiece + kPiece / 4);
  }
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_ += ',';
    has_element_.back() = true;
  }
}

void JsonWriter::open(char c) {
  before_value();
  out_ += c;
  has_element_.push_back(false);
}

void JsonWriter::close(char c) {
  out_ += c;
  has_element_.pop_back();
}

void JsonWriter::key(std::string_view k) {
  before_value();
  escaped(k);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view s) {
  before_value();
  escaped(s);
}

void JsonWriter::number(int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void JsonWriter::number(double v) {
  before_value();
  // Numbers are rare in these answers; the library formats them exactly as a
  // dumped tree would (shortest round trip, null for NaN and infinities).
  out_ += nlohmann::json(v).dump();
}

void JsonWriter::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

namespace {

// The UTF-8 sequence at the start of `s`: its length and whether it is well
// formed. A broken one spans its longest valid beginning (at least one byte),
// which is replaced as one character, as the library does.
struct Sequence {
  size_t length;
  bool valid;
};

Sequence utf8_sequence(std::string_view s) {
  auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return {1, true};
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;  // no overlong forms
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) return {i, false};
    auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {i, false};
  }
  return {need + 1, true};
}

}  // namespace

void JsonWriter::escaped(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out_ += '"';
  size_t plain = 0;  // start of the run of bytes copied as they are
  auto flush = [&](size_t i) { out_.append(s.data() + plain, i - plain); };
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      auto seq = utf8_sequence(s.substr(i));
      if (!seq.valid) {
        flush(i);
        out_ += "\xEF\xBF\xBD";
        plain = i + seq.length;
      }
      i += seq.length;
      continue;
    }
    flush(i);
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        out_ += "\\u00";
        out_ += hex[c >> 4];
        out_ += hex[c & 15];
    }
    plain = ++i;
  }
  flush(s.size());
  out_ += '"';
}

}  // namespace pellam
