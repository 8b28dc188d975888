// SQLite access for the server: a small pool of connections (WAL, foreign
// keys on), a per-connection cache of prepared statements, and statements that
// take their values only as bound parameters.
//
//   auto conn = db.acquire();
//   auto q = conn->query("SELECT name FROM users WHERE id = ?", user_id);
//   while (q.step()) names.push_back(q.text(0));
//
// Failures throw DbError carrying SQLite's message.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace pellam {

class JsonWriter;

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One bound statement in use; resets itself (and its bindings) when it goes.
class Query {
 public:
  Query(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Query(Query&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& operator=(Query&&) = delete;
  ~Query();

  void bind(int index, std::nullptr_t);
  void bind(int index, std::nullopt_t) { bind(index, nullptr); }
  void bind(int index, int64_t v);
  void bind(int index, int v) { bind(index, static_cast<int64_t>(v)); }
  void bind(int index, bool v) { bind(index, static_cast<int64_t>(v ? 1 : 0)); }
  void bind(int index, double v);
  void bind(int index, std::string_view v);
  void bind(int index, const std::string& v) { bind(index, std::string_view(v)); }
  void bind(int index, const char* v) { bind(index, std::string_view(v)); }
  void bind(int index, const std::optional<std::string>& v) {
    if (v) bind(index, std::string_view(*v)); else bind(index, nullptr);
  }
  void bind(int index, const std::optional<int64_t>& v) {
    if (v) bind(index, *v); else bind(index, nullptr);
  }

  // Advances to the next row; false when done. Throws on error.
  bool step();
  // Runs a statement that returns no rows.
  void run() { while (step()) {} }

  bool is_null(int col) const;
  std::string text(int col) const;  // "" for NULL
  // The column's text without a copy; valid until the next step. "" for NULL.
  std::string_view view(int col) const;
  std::optional<std::string> opt_text(int col) const;
  int64_t i64(int col) const;
  double dbl(int col) const;
  // The column as JSON: null, number or string.
  nlohmann::json json_text(int col) const;
  // The column written the same way, straight into a streaming writer.
  void write_json(JsonWriter& w, int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A prepared statement from this connection's cache with `args` bound to
  // ?1, ?2, ... in order.
  template <class... Args>
  Query query(const char* sql, const Args&... args) {
    Query q = prepare(sql);
    int i = 0;
    (q.bind(++i, args), ...);
    return q;
  }
  // Runs one or more statements without parameters (schema, pragmas).
  void exec(const char* sql);
  int64_t changes() const;
  sqlite3* raw() { return db_; }
  // A cached prepared statement with nothing bound (for statements built
  // from fixed fragments; values are still bound with Query::bind).
  Query prepare(const char* sql);

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless commit() was reached.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& c_;
  bool done_ = false;
};

class Database;

// A connection borrowed from the pool; returned when the lease ends.
class Lease {
 public:
  Lease(Database& db, std::unique_ptr<Connection> c) : db_(&db), c_(std::move(c)) {}
  Lease(Lease&&) = default;
  ~Lease();
  Connection* operator->() { return c_.get(); }
  Connection& operator*() { return *c_; }

 private:
  Database* db_;
  std::unique_ptr<Connection> c_;
};

class Database {
 public:
  // Opens (creating when absent) the database and brings its schema up to the
  // newest migration. Throws DbError when the file cannot be opened or read.
  explicit Database(std::string path);
  Lease acquire();
  const std::string& path() const { return path_; }

 private:
  friend class Lease;
  void release(std::unique_ptr<Connection> c);
  std::string path_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// Applies every numbered migration newer than the database's user_version.
void migrate(Connection& c);
int schema_version();

}  // namespace pellam
