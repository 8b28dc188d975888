/*
 * Turns raw request text, times and random bytes into the forms the rest of the program stores,
 * compares and searches. Searching runs in two steps: text is cut into distinct lower-cased words,
 * and those words then become full-text queries or highlight ranges. Label names likewise pass
 * through normalising, then validation, then splitting, and each step relies on the one before.
 * The functions share no changing state; their tables are constant.
 */
#include "text.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <unordered_set>

namespace pellam {

const std::vector<std::string> kStatuses = {
    "need_more_info", "call", "waiting_on_client", "waiting_on_department", "submit_to_department",
    "send_update",    "review", "hold",            "closed"};
const std::vector<std::string> kPriorities = {"low", "normal", "high", "urgent"};
const std::vector<std::string> kContactMethods = {"email", "phone", "walk_in", "mail", "other"};
const std::vector<std::string> kContactKinds = {"government_office", "ministry", "municipality", "nonprofit",
                                                "business",          "individual", "other"};
const std::vector<std::string> kLabelPalette = {"#7B3FC4", "#9D6FE0", "#E0609A", "#B0367A", "#F07A5A",
                                                "#E9A21B", "#5E9E67", "#3FA89A", "#4A9AD1", "#8A6A55"};

namespace {
bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
// Bytes from 0x80 up are parts of multi-byte UTF-8 characters; counting them as letters keeps such
// a character from being cut in two.
bool is_word_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }
}  // namespace

bool is_status(std::string_view s) { return contains(kStatuses, s); }
bool is_priority(std::string_view s) { return contains(kPriorities, s); }
bool is_contact_method(std::string_view s) { return contains(kContactMethods, s); }

// Current words pass unchanged; the table is read only for the others, and several old words may
// share one target, as "resolved" and "complete" both give "closed".
std::optional<std::string> normalize_status(std::string_view s) {
  if (is_status(s)) return std::string(s);
  static const std::pair<const char*, const char*> legacy[] = {
      {"open", "need_more_info"},
      {"backlog", "need_more_info"},
      {"in_progress", "call"},
      {"blocked", "hold"},
      {"waiting_on_constituent", "waiting_on_client"},
      {"waiting_on_external", "waiting_on_department"},
      {"resolved", "closed"},
      {"complete", "closed"},
      {"archived", "closed"}};
  for (auto& [from, to] : legacy)
    if (s == from) return std::string(to);
  return std::nullopt;
}

// The casts matter: std::isspace is undefined for a negative char, which a UTF-8 byte can be. In
// blank text the first loop runs to the end and the result is empty.
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> lower_words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // Trailing white space leaves i equal to start, so no empty word is added.
    if (i > start) out.push_back(lower_ascii(s.substr(start, i - start)));
  }
  return out;
}

std::optional<std::string> non_blank(std::string_view s) {
  auto t = trim(s);
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<std::string> json_text(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  // The type test must come before get_ref, which throws when the value is not a string.
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return non_blank(it->get_ref<const std::string&>());
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, and only C3
// counts, giving 1.
size_t code_points(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Both kinds of quote are replaced too, so the result also fits in a quoted attribute. Everything
// is done in one pass, so the "&" of an inserted entity is not escaped again.
std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string digits_only(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso_time(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // gmtime_r fills the caller's own struct, whereas gmtime uses a shared one that another thread
  // could overwrite.
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string now_iso() { return iso_time(now_seconds()); }

std::optional<int64_t> parse_iso(std::string_view s) {
  int y, mo, d, h = 0, mi = 0, sec = 0;
  std::string str(s);
  int n = std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec);
  // Three fields are a plain date, read as midnight; six are a full time. Four or five mean the
  // time broke off, and the text is refused.
  if (n != 3 && n != 6) return std::nullopt;
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  return static_cast<int64_t>(timegm(&tm));
}

std::string new_id() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // Sets the version digit to 4, and the next line sets the top two bits of byte 8 to 10, as a
  // random UUID requires. The other 122 bits stay random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes give the usual 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

std::string fallback_reference(std::string_view id) {
  std::string alnum;
  for (char c : id)
    if (std::isalnum(static_cast<unsigned char>(c))) alnum += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An id ending in "12ab34cd" gives "P-AB34CD"; one with six or fewer letters and digits is used
  // whole.
  if (alnum.size() > 6) alnum = alnum.substr(alnum.size() - 6);
  return "P-" + alnum;
}

std::string random_token() {
  unsigned char b[32];
  randombytes_buf(b, sizeof b);
  // The length macro counts the closing zero: 32 bytes make 43 characters, so the buffer holds 44.
  char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, b, sizeof b, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

std::string sha256_hex(std::string_view s) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(s.data()), s.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

// " Housing / Rent " becomes "Housing/Rent". Slashes are all kept, so "a//b" stays as it is and
// is_valid_label_name refuses it.
std::string normalize_label_name(std::string_view name) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    auto part = trim(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    out += part;
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// Expects a normalized name, since a part of spaces alone would otherwise pass as non-empty. "a/b"
// and "a" are valid; "/b", "a/" and "a/b/c" are not.
bool is_valid_label_name(std::string_view n) {
  if (n.empty() || code_points(n) > 80) return false;
  auto slash = n.find('/');
  if (slash == std::string_view::npos) return true;
  if (n.find('/', slash + 1) != std::string_view::npos) return false;
  return slash > 0 && slash + 1 < n.size();
}

// Cuts at the first slash, so the name should have been validated first. "Housing/Rent" gives
// group "Housing" and tag "Rent"; "Rent" has no group.
LabelParts split_label_name(std::string_view n) {
  auto slash = n.find('/');
  if (slash == std::string_view::npos) return {std::nullopt, std::string(n)};
  return {std::string(n.substr(0, slash)), std::string(n.substr(slash + 1))};
}

namespace {
// Calls `take(word)` for each distinct search word in order until it returns false.
template <class Take>
void each_distinct_word(std::string_view q, Take&& take) {
  std::unordered_set<std::string> seen;
  std::string cur;
  // Ends the current run and tells whether to go on. An empty run, as between two spaces, and a
  // repeated word both mean go on without calling take.
  auto flush = [&] {
    if (cur.empty()) return true;
    bool more = true;
    if (seen.insert(cur).second) more = take(cur);
    cur.clear();
    return more;
  };
  for (char c : q) {
    if (is_word_byte(static_cast<unsigned char>(c))) cur += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!flush()) return;
  }
  // A word at the very end has no separator after it to flush it.
  flush();
}
}  // namespace

std::vector<std::string> search_words(std::string_view q) {
  std::vector<std::string> words;
  each_distinct_word(q, [&](const std::string& w) {
    words.push_back(w);
    return true;
  });
  return words;
}

size_t query_word_count(std::string_view q) {
  size_t spaced = 0, runs = 0;
  bool in_spaced = false, in_run = false;
  for (char ch : q) {
    auto c = static_cast<unsigned char>(ch);
    bool space = std::isspace(c) != 0, word = is_word_byte(c);
    if (!space && !in_spaced) ++spaced;
    if (word && !in_run) ++runs;
    in_spaced = !space;
    in_run = word;
  }
  return std::max(spaced, runs);
}

// "rent" and "due" give "rent"* AND "due"*. The quotes make each word a string rather than query
// syntax, and the star makes it a prefix.
std::string fts_all_words(const std::vector<std::string>& words) {
  std::string out;
  for (auto& w : words) {
    if (!out.empty()) out += " AND ";
    out += "\"" + w + "\"*";  // words hold no quotes: only letters and digits
  }
  return out;
}

std::string fts_any_word(const std::vector<std::string>& words) {
  std::string out;
  for (auto& w : words) {
    if (!out.empty()) out += " OR ";
    out += "\"" + w + "\"";
  }
  return out;
}

namespace {
// Decodes UTF-8 into code points with the UTF-16 offset of each.
struct Cp {
  char32_t c;
  size_t u16;
};
std::vector<Cp> decode(std::string_view s, size_t& u16_len) {
  std::vector<Cp> out;
  size_t i = 0, u16 = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    size_t len;
    // The first byte tells the length of the sequence. One that cannot start a sequence becomes
    // the replacement character and takes one byte, so the loop moves on.
    if (b < 0x80) { c = b; len = 1; }
    else if ((b >> 5) == 6) { c = b & 0x1F; len = 2; }
    else if ((b >> 4) == 14) { c = b & 0x0F; len = 3; }
    else if ((b >> 3) == 30) { c = b & 0x07; len = 4; }
    else { c = 0xFFFD; len = 1; }
    // A sequence cut off by the end of the text also counts as one bad byte, which keeps the inner
    // loop from reading past the end.
    if (i + len > s.size()) { c = 0xFFFD; len = 1; }
    else for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({c, u16});
    // Code points from 0x10000 up take a surrogate pair: in "a😀b" the offsets are 0, 1 and 3, and
    // the total is 4.
    u16 += c >= 0x10000 ? 2 : 1;
    i += len;
  }
  u16_len = u16;
  return out;
}
// One code point folds to exactly one, so positions in text and word stay aligned. 0xD7 is the
// multiplication sign, which sits among the Latin-1 capitals but has no lower case.
char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F && (c % 2 == 0)) return c + 1;
  return c;
}
// The range test comes first, so isalnum sees only values it accepts.
bool is_word_cp(char32_t c) { return c >= 0x80 || std::isalnum(static_cast<int>(c)); }
}  // namespace

// Compares code points, not bytes, and reports the UTF-16 offsets kept by decode. The word "rent"
// marks {0, 4} in "rental" but nothing in "parent", where it starts inside a token.
nlohmann::json highlight_ranges(std::string_view text, const std::vector<std::string>& words, size_t cap) {
  size_t total = 0;
  auto cps = decode(text, total);
  std::vector<std::pair<size_t, size_t>> ranges;
  for (auto& w : words) {
    size_t wl = 0;
    auto wcps = decode(w, wl);
    if (wcps.empty()) continue;
    // Written as a sum because the sizes are unsigned: a subtraction would wrap round when the
    // word is longer than the text.
    for (size_t i = 0; i + wcps.size() <= cps.size(); ++i) {
      if (i > 0 && is_word_cp(cps[i - 1].c)) continue;  // only where a token starts
      bool match = true;
      for (size_t k = 0; k < wcps.size() && match; ++k) match = fold(cps[i + k].c) == fold(wcps[k].c);
      if (!match) continue;
      size_t end_idx = i + wcps.size();
      size_t end = end_idx < cps.size() ? cps[end_idx].u16 : total;
      ranges.emplace_back(cps[i].u16, end);
    }
  }
  // Ranges were found word by word, so they are out of text order; the merge looks only at the
  // last range and needs them sorted.
  std::sort(ranges.begin(), ranges.end());
  nlohmann::json out = nlohmann::json::array();
  std::vector<std::pair<size_t, size_t>> merged;
  for (auto& r : ranges) {
    // "rent" and "rental" both match in "rental": {0, 4} and {0, 6} become {0, 6}. Ranges that
    // only touch are joined too.
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  for (auto& r : merged) {
    // The cap is applied after merging, so it counts the ranges returned, not the raw matches.
    if (out.size() >= cap) break;
    out.push_back({{"start", r.first}, {"end", r.second}});
  }
  return out;
}

std::vector<std::string> content_words(std::string_view text) {
  static const std::set<std::string> stop = {
      "the",  "and",  "for",  "with", "from", "that", "this", "has",  "have", "was",  "are",  "not",
      "her",  "his",  "she",  "him",  "they", "their", "about", "after", "again", "still", "into", "our",
      "you",  "your", "but",  "all",  "any",  "can",  "who",  "out",  "off",  "been", "will", "would",
      "wants", "needs", "asks", "says", "said", "since", "before", "than", "then", "them", "its", "one"};
  std::vector<std::string> out;
  each_distinct_word(text, [&](const std::string& w) {
    if (w.size() >= 3 && !stop.count(w)) out.push_back(w);
    // Ends the scan once the limit is reached, so the rest of a long text is not read. Words left
    // out do not use up the limit.
    return out.size() < kMaxSimilarityWords;
  });
  return out;
}

// Remembers only the latest star and the text position it was tried from, so it needs no
// recursion. The whole text must match, not just a part of it.
bool glob_match(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (pi < p.size() && p[pi] == t[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching resumes after it. With
      // "*.org" and "a.b.org", the first "." fits but "b" is not "o", so the star grows until it
      // covers "a.b".
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Once the text is used up, only stars may be left in the pattern, as they can stand for
  // nothing.
  return pi == p.size();
}

}  // namespace pellam
