// Plain helpers: label names, search words, highlight ranges, fault rules,
// the streaming JSON writer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "app.h"
#include "faults.h"
#include "json_writer.h"
#include "seed.h"
#include "test_server.h"
#include "text.h"

namespace pellam {
namespace {

// Normalising and validating are separate steps: the first only trims spaces at the ends and
// around the slash, and leaves a bad name bad. "group/ " becomes "group/", which is then refused
// because nothing follows the slash.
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
  // 80 characters is the longest valid name, checked from both sides of the limit.
  EXPECT_FALSE(is_valid_label_name(std::string(81, 'x')));
  EXPECT_TRUE(is_valid_label_name(std::string(80, 'x')));
}

TEST(Highlights, RangesStartAtTokensAndMerge) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    const char* expected;
  };
  // Offsets count UTF-16 units, with end exclusive. The clef takes two units and the space one, so
  // "note" starts at 3. In the last case "evict" and "eviction" both match at 6, and their ranges
  // 6 to 11 and 6 to 14 merge into one.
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
  // 80 matches are offered and 50 ranges come back, which is the cap on ranges for one text.
  EXPECT_EQ(highlight_ranges(many, {"word"}).size(), 50u);
}

TEST(Search, WordsAndFtsQueries) {
  // Words are lower-cased and split at the apostrophe and the hyphen, and keep the order of their
  // first appearance. The closing "sam" is dropped as a repeat.
  EXPECT_EQ(search_words("  Sam O'Neil 555-0100 sam "), (std::vector<std::string>{"sam", "o", "neil", "555", "0100"}));
  // Each word is quoted, so the full-text query syntax takes it as plain text, and the star after
  // the quote makes it match as a prefix.
  EXPECT_EQ(fts_all_words({"a", "b"}), "\"a\"* AND \"b\"*");
  EXPECT_EQ(fts_all_words({}), "");
}

TEST(SeedSpecs, ParseKeyValueLists) {
  struct Case {
    const char* text;
    bool ok;
    int cases;
    // Empty means the key was not given, which must stay distinct from an explicit keywords=0.
    std::optional<int> keywords;
  };
  // The table fixes the rules: cases is required and runs from 1 to 5,000,000, keywords=1001 is
  // too many, and keys may come in either order but only once. Signs, trailing characters, empty
  // values, unknown keys and a closing comma are refused.
  const Case table[] = {
      {"demo", true, 0, std::nullopt},
      {"scale:cases=100000", true, 100000, std::nullopt},
      {"scale:cases=100000,keywords=50", true, 100000, 50},
      {"scale:keywords=0,cases=7", true, 7, 0},
      {"scale:cases=5000000", true, 5000000, std::nullopt},
      {"scale:cases=5000001", false, 0, std::nullopt},
      {"scale:cases=9,constituents=3,keywords=2", true, 9, 2},
      {"scale:cases=0", false, 0, std::nullopt},
      {"scale:cases=-5", false, 0, std::nullopt},
      {"scale:cases=+5", false, 0, std::nullopt},
      {"scale:cases=12x", false, 0, std::nullopt},
      {"scale:cases=", false, 0, std::nullopt},
      {"scale:cases", false, 0, std::nullopt},
      {"scale:keywords=5", false, 0, std::nullopt},
      {"scale:cases=5,keywords=1001", false, 0, std::nullopt},
      {"scale:cases=5,cases=6", false, 0, std::nullopt},
      {"scale:cases=5,keywords=1,keywords=2", false, 0, std::nullopt},
      {"scale:cases=5,", false, 0, std::nullopt},
      {"scale:cases=5,colour=blue", false, 0, std::nullopt},
      {"scale:cases=99999999999999999999", false, 0, std::nullopt},
      {"scale:", false, 0, std::nullopt},
      {"cases=5", false, 0, std::nullopt},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto spec = parse_seed(c.text, error);
    // This has to be an ASSERT, because spec is read through further down and must not be empty
    // there.
    ASSERT_EQ(spec.has_value(), c.ok) << error;
    if (!c.ok) {
      // The error has to quote the whole text that was given.
      EXPECT_NE(error.find(c.text), std::string::npos);
      continue;
    }
    EXPECT_EQ(spec->cases, c.cases);
    EXPECT_EQ(spec->keywords, c.keywords);
  }
}

TEST(SeedSpecs, ScaleOfficeTracksTheAskedNumberOfDistinctKeywords) {
  // sodium_init returns 1 if the library was already set up, as another test in the process may
  // have done, so only a negative result is a failure.
  if (sodium_init() < 0) FAIL() << "sodium";
  char tmpl[] = "/tmp/pellam-seed-test-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  {
    // The inner block closes the database before its directory is removed.
    Database db(dir + "/pellam.db");
    SeedSpec spec;
    spec.kind = SeedSpec::Scale;
    spec.cases = 60;
    // More keywords than cases are asked for, so the seeder cannot get by with one new keyword per
    // case.
    spec.keywords = 70;
    ASSERT_TRUE(seed_database(db, spec, "pw", ""));
    auto c = db.acquire();
    // Both counts must be 70: the first shows that enough rows were made, the second that no two
    // differ only in case. The join restricts the count to one organisation.
    auto q = c->query(
        "SELECT count(*), count(DISTINCT lower(term)) FROM tracked_keywords k "
        "JOIN organizations o ON o.id = k.org_id WHERE o.slug = 'grand-valley'");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.i64(0), 70);
    EXPECT_EQ(q.i64(1), 70);
  }
  std::filesystem::remove_all(dir);
}

TEST(Faults, ParseRules) {
  struct Case {
    const char* spec;
    bool ok;
  };
  // The accepted forms are a status with a path, optionally with a method before it, a latency
  // with an optional path after the @, and a failure rate. 0.5 is a valid rate and 1.5 is not.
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
  // The star covers the rest of the path, and the method must match as well: the same path with
  // GET gives status 0, meaning no fault.
  EXPECT_EQ(f.decide("PATCH", "/api/crm/cases/abc").status, 500);
  EXPECT_EQ(f.decide("GET", "/api/crm/cases/abc").status, 0);
  EXPECT_EQ(f.decide("GET", "/api/me").latency_ms, 5);
  f.set({*parse_fault("fail:1", err)});
  auto a = f.decide("GET", "/anything");
  // A rate of 1 hits every request, but the failure may be a 500 or a dropped connection, so
  // either one passes.
  EXPECT_TRUE(a.status == 500 || a.drop);
}

TEST(SeedSpec, ParsesScaleKeys) {
  struct Case {
    const char* text;
    bool ok;
    int cases;
    // Unlike keywords, which is optional, constituents reads as 0 when the key is absent.
    int constituents;
  };
  const Case table[] = {
      {"demo", true, 0, 0},
      {"scale:cases=500", true, 500, 0},
      {"scale:cases=1000,constituents=100000", true, 1000, 100000},
      {"scale:constituents=7,cases=3", true, 3, 7},
      {"scale:constituents=7", false, 0, 0},
      {"scale:cases=5,cases=6", false, 0, 0},
      {"scale:cases=5,", false, 0, 0},
      {"scale:cases=5,colour=red", false, 0, 0},
      {"scale:cases=-5", false, 0, 0},
      {"scale:cases=+5", false, 0, 0},
      {"scale:cases=5000001", false, 0, 0},
      {"scale:cases=12abc", false, 0, 0},
      {"scale:", false, 0, 0},
      {"scales:cases=5", false, 0, 0},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto spec = parse_seed(c.text, error);
    ASSERT_EQ(spec.has_value(), c.ok);
    if (c.ok) {
      // The error text must stay untouched on success.
      EXPECT_TRUE(error.empty());
      EXPECT_EQ(spec->cases, c.cases);
      EXPECT_EQ(spec->constituents, c.constituents);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos);
    }
  }
}

TEST(References, FallbackUsesLastSixAlphanumerics) {
  // The dashes are dropped first, leaving 3f9a77c2d41e; its last six characters, c2d41e, are
  // upper-cased behind the prefix. An id with fewer than six is used whole.
  EXPECT_EQ(fallback_reference("3f9a-77c2-d41e"), "P-C2D41E");
  EXPECT_EQ(fallback_reference("ab"), "P-AB");
}

// The writer must produce exactly what dumping the same tree gives, for the
// texts that need escaping and for bytes that are not UTF-8.
TEST(JsonWriter, WritesWhatTheTreeDumps) {
  const std::string texts[] = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t",
      std::string("nul \0 and \x01 \x1f \x7f", 18),
      "Café 😀 日本",
      "\xff lone byte",
      "cut \xe2\x82",          // a sequence cut short
      "\xc0\xaf overlong",      // an overlong slash
      "\xed\xa0\x80 surrogate",
      "\xf4\x90\x80\x80 beyond",
      "\xe0\x80 overlong start",
      "\xf0\x9f\x98",          // four-byte sequence cut short
      "\x80\xbf continuation only",
      "end \xc3",
  };
  for (auto& t : texts) {
    // The trace is written as pure ASCII with bad bytes replaced, so a failure message stays
    // readable even for texts that are not UTF-8.
    SCOPED_TRACE(nlohmann::json(t).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    JsonWriter w;
    w.begin_object();
    // The same text serves as key and as value, so the escaping of both is checked.
    w.key(t);
    w.string(t);
    w.end_object();
    nlohmann::json tree = {{t, t}};
    // With the replace handler the library puts the replacement character in place of invalid
    // bytes instead of throwing, and the writer must do so at the same places. take() is called on
    // an rvalue, so w is used up here.
    EXPECT_EQ(std::move(w).take(), tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

TEST(JsonWriter, NestsValuesAndKeepsLargeTextsWholeAcrossPieces) {
  nlohmann::json tree = nlohmann::json::array();
  JsonWriter w, again;
  // Both writers get the same calls, because taking the output uses a writer up: one is taken
  // whole, the other in pieces.
  for (auto* out : {&w, &again}) {
    out->begin_array();
    for (int i = 0; i < 5000; ++i) {
      out->begin_object();
      out->key("i");
      out->number(static_cast<int64_t>(i));
      out->key("half");
      out->number(i / 2.0);
      out->key("odd");
      out->boolean(i % 2 == 1);
      out->key("none");
      out->null();
      out->key("text");
      // The lengths run from 0 to 96 and start again, which shifts where the output is cut into
      // pieces. The closing quote adds an escape that a cut must not damage.
      out->string(std::string(static_cast<size_t>(i % 97), 'x') + "\"");
      out->key("empty");
      out->begin_array();
      out->end_array();
      out->end_object();
    }
    out->end_array();
  }
  for (int i = 0; i < 5000; ++i)
    tree.push_back({{"i", i}, {"half", i / 2.0}, {"odd", i % 2 == 1}, {"none", nullptr},
                    {"text", std::string(static_cast<size_t>(i % 97), 'x') + "\""}, {"empty", nlohmann::json::array()}});
  auto whole = std::move(w).take();
  // The parsed trees are compared, not the bytes, because the writer keeps keys in the order of
  // the calls while the library's objects sort them.
  ASSERT_EQ(nlohmann::json::parse(whole), tree);
  auto pieces = std::move(again).take_pieces();
  // Without more than one piece the joining below would prove nothing about the cuts.
  EXPECT_GT(pieces.size(), 1u);
  std::string joined;
  for (auto& p : pieces) {
    EXPECT_FALSE(p.empty());
    joined += p;
  }
  EXPECT_EQ(joined, whole);
}

}  // namespace
}  // namespace pellam

// The listening socket: taken ports are refused, and connections that a
// previous server on the port closed (TIME_WAIT) do not block a restart.
TEST(Listening, RefusesATakenPortAndRebindsOverClosedConnections) {
  pellam::testing::TestServer first;
  const int port = first.port();
  {
    pellam::Config cfg;
    cfg.port = port;
    char tmpl[] = "/tmp/pellam-listen-test-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // The second server gets a database of its own, so the port is the only thing the two can
    // clash over.
    cfg.db_path = dir + "/second.db";
    pellam::App second(cfg, {});
    EXPECT_THROW(second.bind(), std::runtime_error);
    std::filesystem::remove_all(dir);
  }

  // A listener of another kind (as test servers and proxies use) whose
  // accepted connection it closes first leaves TIME_WAIT on the port.
  int other = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(other, 0);
  int yes = 1;
  setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  // Port 0 let the system choose, so the real port is read back into addr; the client's connect
  // and the third server's configuration both use it.
  getsockname(other, reinterpret_cast<sockaddr*>(&addr), &len);
  ASSERT_EQ(listen(other, 1), 0);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  // The kernel completes the connection from the listen queue, so connect returns before accept is
  // called and one thread can play both sides.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  int accepted = accept(other, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  close(accepted);  // the listener's side closes first: TIME_WAIT on its port
  char byte;
  // A read of 0 bytes shows that the listener's close has arrived. Only then does the client
  // close, which makes sure the listener's side was first.
  EXPECT_EQ(read(client, &byte, 1), 0);
  close(client);
  close(other);

  pellam::Config cfg;
  cfg.port = ntohs(addr.sin_port);
  char tmpl[] = "/tmp/pellam-listen-test-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  cfg.db_path = dir + "/third.db";
  pellam::App third(cfg, {});
  // bind() returns the port it got, and it must be exactly the one asked for.
  EXPECT_EQ(third.bind(), cfg.port);
  std::filesystem::remove_all(dir);
}
