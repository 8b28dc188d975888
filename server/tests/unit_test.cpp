// Plain helpers: label names, search words, highlight ranges, fault rules.
#include <gtest/gtest.h>

#include "faults.h"
#include "text.h"

namespace pellam {
namespace {

TEST(LabelNames, NormaliseAndValidate) {
  struct Case {
    const char* raw;
    const char* normalized;
    bool valid;
  };
  const Case cases[] = {{" Housing / Eviction ", "Housing/Eviction", true}, {"Loose", "Loose", true},
                        {"a/b/c", "a/b/c", false},                       {"/tag", "/tag", false},
                        {"group/ ", "group/", false},                    {"", "", false}};
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.raw);
    auto n = normalize_label_name(tc.raw);
    EXPECT_EQ(n, tc.normalized);
    EXPECT_EQ(is_valid_label_name(n), tc.valid);
  }
  EXPECT_FALSE(is_valid_label_name(std::string(81, 'x')));
  EXPECT_TRUE(is_valid_label_name(std::string(80, 'x')));
}

TEST(Highlights, RangesStartAtTokensAndMerge) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    const char* expected;
  };
  const Case cases[] = {
      {"Passport passport", {"pass"}, R"([{"end":4,"start":0},{"end":13,"start":9}])"},
      {"bypass", {"pass"}, "[]"},
      {"ÉLAN élan", {"é"}, R"([{"end":1,"start":0},{"end":6,"start":5}])"},
      {"𝄞 note", {"note"}, R"([{"end":7,"start":3}])"},
      {"evict eviction", {"evict", "eviction"}, R"([{"end":5,"start":0},{"end":14,"start":6}])"},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    EXPECT_EQ(highlight_ranges(tc.text, tc.words).dump(), tc.expected);
  }
  std::string many;
  for (int i = 0; i < 80; ++i) many += "word ";
  EXPECT_EQ(highlight_ranges(many, {"word"}).size(), 50u);
}

TEST(Search, WordsAndFtsQueries) {
  EXPECT_EQ(search_words("  Sam O'Neil 555-0100 sam "), (std::vector<std::string>{"sam", "o", "neil", "555", "0100"}));
  EXPECT_EQ(fts_all_words({"a", "b"}), "\"a\"* AND \"b\"*");
  EXPECT_EQ(fts_all_words({}), "");
}

TEST(Faults, ParseRules) {
  struct Case {
    const char* spec;
    bool ok;
  };
  const Case cases[] = {{"404:/api/crm/inbox/views", true}, {"500:PATCH /api/crm/cases/*", true},
                        {"latency:250", true},               {"latency:250@/api/crm/*", true},
                        {"fail:0.5", true},                  {"fail:1.5", false},
                        {"latency:abc", false},              {"teapot:/x", false},
                        {"404", false}};
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.spec);
    std::string err;
    EXPECT_EQ(parse_fault(tc.spec, err).has_value(), tc.ok) << err;
  }
  Faults f;
  std::string err;
  f.set({*parse_fault("500:PATCH /api/crm/cases/*", err), *parse_fault("latency:5@/api/me", err)});
  EXPECT_EQ(f.decide("PATCH", "/api/crm/cases/abc").status, 500);
  EXPECT_EQ(f.decide("GET", "/api/crm/cases/abc").status, 0);
  EXPECT_EQ(f.decide("GET", "/api/me").latency_ms, 5);
  f.set({*parse_fault("fail:1", err)});
  auto a = f.decide("GET", "/anything");
  EXPECT_TRUE(a.status == 500 || a.drop);
}

TEST(References, FallbackUsesLastSixAlphanumerics) {
  EXPECT_EQ(fallback_reference("3f9a-77c2-d41e"), "P-C2D41E");
  EXPECT_EQ(fallback_reference("ab"), "P-AB");
}

}  // namespace
}  // namespace pellam
