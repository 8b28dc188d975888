// The storage layer under the services: the statement cache, columns read by
// name, the numbered schema migrations, and how the HTTP layer answers a
// failure inside the server's own code.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "db.h"
#include "http.h"
#include "text.h"

namespace pellam {
namespace {

namespace fs = std::filesystem;

// A temporary folder for one test's database files.
struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/pellam-store-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const char* name) const { return path + "/" + name; }
  std::string path;
};

int user_version(Connection& c) {
  auto q = c.query("PRAGMA user_version");
  q.step();
  return static_cast<int>(q.i64("user_version"));
}

TEST(StatementCache, TwoLiveQueriesOfOneTextEachKeepTheirOwnCursor) {
  TempDir dir;
  Connection c(dir.file("cache.db"));
  c.exec("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3);");
  const char* sql = "SELECT n FROM t WHERE n >= ? ORDER BY n";
  std::vector<int64_t> outer_seen;
  {
    auto outer = c.query(sql, int64_t{1});
    while (outer.step()) {
      outer_seen.push_back(outer.i64("n"));
      // The same text again while the outer query is live, as a read inside
      // the loop of a list does: it must not move or reset the outer cursor.
      auto inner = c.query(sql, int64_t{3});
      ASSERT_TRUE(inner.step());
      EXPECT_EQ(inner.i64("n"), 3);
      EXPECT_FALSE(inner.step());
    }
  }
  EXPECT_EQ(outer_seen, (std::vector<int64_t>{1, 2, 3}));
  // Once both are gone the cached statement serves again, bound afresh.
  auto again = c.query(sql, int64_t{2});
  ASSERT_TRUE(again.step());
  EXPECT_EQ(again.i64("n"), 2);
}

TEST(StatementCache, StaysBoundedAndNeverDropsAStatementInUse) {
  TempDir dir;
  Connection c(dir.file("bounded.db"));
  auto held = c.query("SELECT 1 AS one UNION ALL SELECT 2");
  ASSERT_TRUE(held.step());
  // Texts built from requests, one shape per word count: far more than the cache keeps.
  for (int n = 0; n < 3 * static_cast<int>(Connection::kMaxCachedStatements); ++n) {
    std::string sql = "SELECT " + std::to_string(n) + " AS n";
    auto q = c.query(sql.c_str());
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.i64("n"), n);
    EXPECT_LE(c.cached_statements(), Connection::kMaxCachedStatements);
  }
  // The oldest statement was live the whole time and still steps on.
  ASSERT_TRUE(held.step());
  EXPECT_EQ(held.i64("one"), 2);
}

TEST(Columns, AreReadByNameAndAnUnknownNameFails) {
  TempDir dir;
  Connection c(dir.file("columns.db"));
  auto q = c.query("SELECT 'a' AS first, NULL AS second, 7 AS third");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text("first"), "a");
  EXPECT_FALSE(q.opt_text("second"));
  EXPECT_TRUE(q.json_text("second").is_null());
  EXPECT_EQ(q.i64("third"), 7);
  EXPECT_THROW(q.text("fourth"), DbError);
}

// A database written by the first release (schema 1) with an office, a
// constituent and an indexed case keeps all of it when a newer server opens it.
TEST(Migrations, ADatabaseAtSchemaOneIsBroughtUpWithItsData) {
  ASSERT_GT(schema_version(), 1);
  TempDir dir;
  auto path = dir.file("old.db");
  {
    Connection c(path);
    migrate(c, 1);
    ASSERT_EQ(user_version(c), 1);
    c.exec(
        "INSERT INTO organizations VALUES ('o1', 'Riverside', 'riverside', '2025-01-01T00:00:00Z');"
        "INSERT INTO users VALUES ('u1', 'Ada Staff', 'ada@pellam.test', 'x', '2025-01-01T00:00:00Z');"
        "INSERT INTO memberships VALUES ('o1', 'u1', 'admin');"
        "INSERT INTO constituents (id, org_id, first_name, last_name, created_at) "
        "  VALUES ('p1', 'o1', 'Wilhelmina', 'Quist', '2025-01-02T00:00:00Z');"
        "INSERT INTO cases (id, org_id, reference, title, status, priority, contact_method, constituent_id, "
        "  assigned_to_user_id, opened_at, created_at) VALUES ('c1', 'o1', 'P-000001', 'Passport renewal', "
        "  'review', 'high', 'phone', 'p1', 'u1', '2025-01-03T00:00:00Z', '2025-01-03T00:00:00Z');"
        "INSERT INTO case_fts (rowid, title, summary, category, reference, person) "
        "  SELECT rowid, title, '', '', reference, 'Wilhelmina Quist' FROM cases WHERE id = 'c1';"
        "ANALYZE;");
  }
  Database db(path);  // migrates on open
  auto c = db.acquire();
  EXPECT_EQ(user_version(*c), schema_version());
  auto q = c->query(
      "SELECT c.title AS title, c.status AS status, p.last_name AS last_name, u.name AS assignee "
      "FROM cases c JOIN constituents p ON p.id = c.constituent_id JOIN users u ON u.id = c.assigned_to_user_id "
      "WHERE c.id = 'c1'");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text("title"), "Passport renewal");
  EXPECT_EQ(q.text("status"), "review");
  EXPECT_EQ(q.text("last_name"), "Quist");
  EXPECT_EQ(q.text("assignee"), "Ada Staff");
  EXPECT_TRUE(c->query("SELECT 1 FROM case_fts WHERE case_fts MATCH 'quist'").step());
  // The later steps' indexes are in place, the ones they replace are gone.
  EXPECT_TRUE(c->query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'cases_open_assignee'").step());
  EXPECT_FALSE(c->query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'cases_org_opened'").step());
  auto check = c->query("PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.text("integrity_check"), "ok");
}

// A database from a newer server is refused, and left as it was.
TEST(Migrations, ADatabaseNewerThanTheServerIsRefusedUntouched) {
  TempDir dir;
  auto path = dir.file("newer.db");
  const int newer = schema_version() + 1;
  {
    Connection c(path);
    migrate(c);
    c.exec("CREATE TABLE from_the_future (x); INSERT INTO from_the_future VALUES (42);");
    c.exec(("PRAGMA user_version = " + std::to_string(newer)).c_str());
  }
  try {
    Database db(path);
    FAIL() << "a newer database was opened";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
  Connection c(path);
  EXPECT_EQ(user_version(c), newer);
  auto q = c.query("SELECT x FROM from_the_future");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.i64("x"), 42);
}

// The client's bad JSON is a 400 (Call::body); a JSON error in the server's
// own code, like any other failure of ours, is a 500.
TEST(Failures, OnlyTheHttpLayersOwnRefusalsAreClientErrors) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    int status;
    const char* code;
  };
  auto thrown = [](auto&& f) {
    try {
      f();
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr();
  };
  const Case cases[] = {
      {"refusal", thrown([] { fail(Err::BadRequest, "bad_json", "The request body must be a JSON object."); }), 400,
       "bad_json"},
      {"no session", thrown([] { fail(Err::Unauthenticated, "unauthenticated", "Sign in first."); }), 401,
       "unauthenticated"},
      {"json type error", thrown([] { (void)nlohmann::json(1).get<std::string>(); }), 500, "internal"},
      {"json out of range", thrown([] { (void)nlohmann::json::object().at("missing"); }), 500, "internal"},
      {"database", thrown([] { throw DbError("disk I/O error"); }), 500, "internal"},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    ASSERT_TRUE(tc.error);
    httplib::Response res;
    res.set_header("Content-Disposition", "attachment");
    send_exception(res, tc.error);
    EXPECT_EQ(res.status, tc.status);
    EXPECT_EQ(nlohmann::json::parse(res.body)["error"]["code"], tc.code);
    EXPECT_FALSE(res.has_header("Content-Disposition"));
  }
}

}  // namespace
}  // namespace pellam
