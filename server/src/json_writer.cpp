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

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
size_t utf8_sequence(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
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
      size_t n = utf8_sequence(s.substr(i));
      if (n) {
        i += n;
        continue;
      }
      flush(i);
      out_ += "\xEF\xBF\xBD";
      plain = ++i;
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
