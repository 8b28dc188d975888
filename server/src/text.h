// Plain helpers shared by the store and the handlers: vocabularies, text
// normalising, time stamps, ids and tokens, search terms and highlight ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellam {

// ---- vocabularies
extern const std::vector<std::string> kStatuses;        // the nine, in board order
extern const std::vector<std::string> kPriorities;      // low normal high urgent
extern const std::vector<std::string> kContactMethods;  // email phone walk_in mail other
extern const std::vector<std::string> kContactKinds;
bool is_status(std::string_view s);
// Reads older status words as the current ones; nullopt for unknown words.
std::optional<std::string> normalize_status(std::string_view s);
bool is_priority(std::string_view s);
bool is_contact_method(std::string_view s);

// ---- text
std::string trim(std::string_view s);
std::string lower_ascii(std::string_view s);
// Trimmed text, or nullopt when blank.
std::optional<std::string> non_blank(std::string_view s);
// A JSON member as trimmed non-blank text; nullopt when absent, not a string or blank.
std::optional<std::string> json_text(const nlohmann::json& obj, const char* key);
size_t code_points(std::string_view utf8);
std::string html_escape(std::string_view s);
std::string digits_only(std::string_view s);
// The words of a text split at white space, ASCII lower-cased; punctuation
// stays, so "sam@example" is one word.
std::vector<std::string> lower_words(std::string_view s);

// ---- time (UTC, ISO 8601 with a Z)
int64_t now_seconds();
std::string iso_time(int64_t epoch_seconds);
std::string now_iso();
// Seconds since the epoch of an ISO time written by iso_time (or a date); nullopt when unreadable.
std::optional<int64_t> parse_iso(std::string_view s);

// ---- ids and secrets
std::string new_id();  // random UUID (lower-case hex and dashes)
// "P-" + the last six letters or digits of the id, upper-cased.
std::string fallback_reference(std::string_view id);
std::string random_token();  // 32 random bytes, base64url without padding
std::string sha256_hex(std::string_view s);

// ---- labels
// Splits at every "/", trims each part and joins again.
std::string normalize_label_name(std::string_view name);
// At most two parts, none empty, at most 80 characters in all.
bool is_valid_label_name(std::string_view normalized);
struct LabelParts {
  std::optional<std::string> group;
  std::string tag;
};
LabelParts split_label_name(std::string_view normalized);
extern const std::vector<std::string> kLabelPalette;

// ---- limits on the text a request may carry
// A search text (?q=, ?search=): at most this many code points and words
// (a word both as split at white space and as a run of letters and digits).
inline constexpr size_t kMaxQueryChars = 500;
inline constexpr size_t kMaxQueryWords = 16;
// Saved case texts, in code points after trimming.
inline constexpr size_t kMaxTitleChars = 500;
inline constexpr size_t kMaxCategoryChars = 200;
inline constexpr size_t kMaxLongTextChars = 20000;  // summaries, notes
// A similar-cases lookup compares at most this many distinct content words
// of each text, the first ones in reading order.
inline constexpr size_t kMaxSimilarityWords = 64;
// The larger of the two word counts above.
size_t query_word_count(std::string_view q);

// ---- search
// The distinct words of a query in order of first use: runs of letters and
// digits (any non-ASCII byte counts as a letter), lower-cased.
std::vector<std::string> search_words(std::string_view q);
// An FTS5 query that needs every word as a token prefix; "" when there are no words.
std::string fts_all_words(const std::vector<std::string>& words);
// An FTS5 query that matches any of the words.
std::string fts_any_word(const std::vector<std::string>& words);
// Ranges {start, end} in UTF-16 code units of `text` where a word starts a
// token (case-insensitive), in order, merged where they overlap, at most `cap`.
nlohmann::json highlight_ranges(std::string_view text, const std::vector<std::string>& words,
                                size_t cap = 50);
// The first kMaxSimilarityWords distinct lower-cased content words of a text
// for similarity (short and common words left out).
std::vector<std::string> content_words(std::string_view text);

// ---- patterns
// Glob match where '*' stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace pellam
