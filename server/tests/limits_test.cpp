// Text a request may carry: search texts, saved case texts and similar-case
// lookups are capped or linear in their input, and the statement cache stays
// bounded whatever shapes of query arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_server.h"
#include "text.h"

namespace pellam::testing {
namespace {

// The tests share one office, and some of them save cases in it. A check on the number of cases
// must therefore compare with a count taken inside the same test, not with a fixed number.
class LimitsTest : public DemoOfficeTest<LimitsTest> {};

// `n` distinct words joined by '+' (a space in a query string).
std::string query_words(size_t n) {
  std::string out;
  // `query_words(3)` gives `w0+w1+w2`. The numbers keep the words distinct, so removing duplicates
  // cannot bring a text back under the word limit.
  for (size_t i = 0; i < n; ++i) out += (i ? "+w" : "w") + std::to_string(i);
  return out;
}

TEST_F(LimitsTest, OverLongInputsAreRefusedWithTheErrorShape) {
  struct Case {
    const char* what;
    std::string method, path;
    json body;
    std::string code;
  };
  // A single word one character over the length limit, so the length rule is the one that has to
  // refuse it; `many` does the same for the word limit with short words.
  const std::string long_query(kMaxQueryChars + 1, 'a');
  const std::string many = query_words(kMaxQueryWords + 1);
  // Seventeen words of punctuation only: nothing to search, still too many clauses.
  std::string dashes;
  // `<=` makes one more round than the limit. Each round adds a dash and a '+', which the server
  // reads as a space.
  for (size_t i = 0; i <= kMaxQueryWords; ++i) dashes += "-+";
  // The smallest constituent the save cases need, so that the over-long field is what each of them
  // is refused for.
  const json person = {{"firstName", "A"}};
  // Each row goes over its limit by exactly one. The vector is not const because the note and
  // interaction rows need the id of an existing case and are added further down.
  std::vector<Case> cases{
      {"case search text", "GET", "/api/crm/search/cases?q=" + long_query, json(), "query_too_long"},
      {"case search words", "GET", "/api/crm/search/cases?q=" + many, json(), "too_many_words"},
      {"case list search", "GET", "/api/crm/cases?search=" + many, json(), "too_many_words"},
      {"constituent search", "GET", "/api/crm/constituents?search=" + dashes, json(), "too_many_words"},
      {"constituent list", "GET", "/api/crm/constituents/list?search=" + long_query, json(), "query_too_long"},
      {"contact search", "GET", "/api/crm/contacts?search=" + many, json(), "too_many_words"},
      {"template search", "GET", "/api/crm/templates?q=" + long_query, json(), "query_too_long"},
      {"case title", "POST", "/api/crm/cases",
       json{{"title", std::string(kMaxTitleChars + 1, 't')}, {"contactMethod", "phone"}, {"constituent", person}},
       "too_long"},
      {"case description", "POST", "/api/crm/cases",
       json{{"title", "t"}, {"summary", std::string(kMaxLongTextChars + 1, 's')}, {"constituent", person}}, "too_long"},
      {"case category", "POST", "/api/crm/cases",
       json{{"title", "t"}, {"category", std::string(kMaxCategoryChars + 1, 'c')}, {"constituent", person}}, "too_long"},
  };
  // Supplies a case to write to and, by its size, the count that the last check compares with.
  auto list = demo->get(scoped("/api/crm/cases?status=all", org)).body;
  ASSERT_FALSE(list.empty());
  std::string case_path = "/api/crm/cases/" + list[0]["id"].get<std::string>();
  cases.push_back({"note", "POST", case_path + "/notes", json{{"body", std::string(kMaxLongTextChars + 1, 'n')}}, "too_long"});
  cases.push_back({"interaction", "POST", case_path + "/interactions",
                   json{{"type", "email"}, {"body", std::string(kMaxLongTextChars + 1, 'i')}}, "too_long"});
  for (auto& c : cases) {
    auto r = c.method == "GET" ? demo->get(scoped(c.path, org)) : demo->send(c.method, scoped(c.path, org), c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.raw;
    // The code tells the limits apart: all these refusals have status 400, so a text refused by
    // the wrong rule would pass on status alone.
    EXPECT_EQ(r.body["error"]["code"], c.code) << c.what;
    EXPECT_TRUE(r.body["error"]["message"].is_string()) << c.what;
  }
  // Nothing of the refused saves was kept.
  EXPECT_EQ(demo->get(scoped("/api/crm/cases?status=all", org)).body.size(), list.size());
}

TEST_F(LimitsTest, InputsAtTheLimitAreServed) {
  // The other side of the same bounds: a text of exactly the limit is accepted, so the comparison
  // in the server has to be "greater than".
  EXPECT_EQ(demo->get(scoped("/api/crm/search/cases?q=" + query_words(kMaxQueryWords), org)).status, 200);
  EXPECT_EQ(demo->get(scoped("/api/crm/contacts?search=" + std::string(kMaxQueryChars, 'a'), org)).status, 200);
  // Title and summary are both at their limits in one save, which shows that each field is
  // measured by itself and not against a shared total.
  auto made = demo->send("POST", scoped("/api/crm/cases", org),
                         {{"title", std::string(kMaxTitleChars, 't')},
                          {"summary", std::string(kMaxLongTextChars, 's')},
                          {"contactMethod", "phone"},
                          {"constituent", {{"firstName", "Limit"}}}});
  EXPECT_EQ(made.status, 201) << made.raw;
}

TEST_F(LimitsTest, ASimilarLookupWithAHugeTitleIsAnswered) {
  // 150,000 distinct words: de-duplicating them pairwise would take minutes.
  std::string title;
  // The title comes to about 1.2 MB. It still has to fit the JSON body limit, or the request would
  // be refused with 413 and never reach the lookup.
  for (int i = 0; i < 150000; ++i) title += "pk" + std::to_string(i) + " ";
  auto r = demo->send("POST", scoped("/api/crm/cases/suggestions", org), {{"title", title}});
  ASSERT_EQ(r.status, 200) << r.raw.substr(0, 200);
  EXPECT_TRUE(r.body["similarCases"].is_array());
}

TEST(SearchWords, AreDistinctInFirstUseOrder) {
  // The text is lower-cased and split at punctuation as well as spaces, giving bus, bus, stop,
  // bus, stop, 42. Later repeats are dropped and the first positions kept.
  EXPECT_EQ(search_words("Bus bus, STOP-bus stop 42"), (std::vector<std::string>{"bus", "stop", "42"}));
  std::string text;
  // 500 distinct words, each used twice, with "the" between them. The last word kept is number
  // `kMaxSimilarityWords - 1`, which holds only if neither "the" nor a repeat takes up a place.
  // The cap must not exceed 500 for this to work.
  for (int i = 0; i < 1000; ++i) text += "word" + std::to_string(i % 500) + " the ";
  auto words = content_words(text);
  ASSERT_EQ(words.size(), kMaxSimilarityWords);
  EXPECT_EQ(words.front(), "word0");
  EXPECT_EQ(words.back(), "word" + std::to_string(kMaxSimilarityWords - 1));
}

TEST(SearchWords, CountBothWaysOfSplitting) {
  struct Case {
    const char* text;
    size_t words;
  } cases[] = {{"", 0}, {"  ", 0}, {"a b  c", 3}, {"a-b-c", 3}, {"- - -", 3}, {"sam@example.org x", 4}};
  for (auto& c : cases) EXPECT_EQ(query_word_count(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace pellam::testing
