// SQLite access for the server: a small pool of connections (WAL, foreign
// keys on), a per-connection cache of prepared statements, and statements that
// take their values only as bound parameters. Columns are read by name.
//
//   auto conn = db.acquire();
//   auto q = conn->query("SELECT name FROM users WHERE id = ?", user_id);
//   while (q.step()) names.push_back(q.text("name"));
//
// Failures throw DbError carrying SQLite's message.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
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

// One bound statement in use. A statement from the cache is reset (with its
// bindings) and handed back when the query goes; one prepared only for this
// query is finalized.
class Query {
 public:
  // `in_use` is the cache's flag for this statement; nullptr when the query owns it.
  Query(sqlite3* db, sqlite3_stmt* stmt, bool* in_use) : db_(db), stmt_(stmt), in_use_(in_use) {}
  Query(Query&& other) noexcept : db_(other.db_), stmt_(other.stmt_), in_use_(other.in_use_) {
    other.stmt_ = nullptr;
  }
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

  // The index of the result column named `name` (its AS name); throws DbError
  // when the statement has no such column.
  int column(std::string_view name) const;

  // Reads by position (an index from column()) or by name.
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

  bool is_null(std::string_view name) const { return is_null(column(name)); }
  std::string text(std::string_view name) const { return text(column(name)); }
  std::string_view view(std::string_view name) const { return view(column(name)); }
  std::optional<std::string> opt_text(std::string_view name) const { return opt_text(column(name)); }
  int64_t i64(std::string_view name) const { return i64(column(name)); }
  double dbl(std::string_view name) const { return dbl(column(name)); }
  nlohmann::json json_text(std::string_view name) const { return json_text(column(name)); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool* in_use_;
};

class Connection {
 public:
  // `writers` (optional) is shared by the connections of one pool: their
  // transactions take it in turn (see Transaction).
  explicit Connection(const std::string& path, std::mutex* writers = nullptr);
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
  std::mutex* writers() const { return writers_; }
  // A prepared statement with nothing bound (for statements built from fixed
  // fragments; values are still bound with Query::bind). It comes from the
  // cache unless the cached one is still in use by a live query, as when a
  // query runs inside the loop of another with the same text; then it is
  // prepared for this query alone.
  Query prepare(const char* sql);

  // At most this many statements stay prepared; past it the least recently
  // used one that no live query holds is finalized. Statements whose text is
  // built from the request (a clause per search word) cannot grow it forever.
  static constexpr size_t kMaxCachedStatements = 96;
  size_t cached_statements() const { return cache_.size(); }

 private:
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
    std::list<std::string>::iterator recent;  // its place in recent_
  };
  sqlite3_stmt* compile(const char* sql);
  void evict_one();
  sqlite3* db_ = nullptr;
  std::mutex* writers_ = nullptr;
  // Node-based: a Query keeps a pointer to its entry's flag across inserts.
  std::unordered_map<std::string, Cached> cache_;
  // Statement texts, most recently used first.
  std::list<std::string> recent_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless commit() was reached.
// Transactions of one pool's connections wait for each other on the pool's
// lock before they ask SQLite for its write lock: SQLite's own wait polls
// with sleeps that grow to 100 ms, so under many writers most of their time
// went to sleeping past the moment the lock was free.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& c_;
  std::unique_lock<std::mutex> turn_;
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
  // A connection of the pool, opened when none is idle and fewer than
  // kMaxConnections are open; otherwise waits until one is handed back.
  // A lease is held only while a request's answer is worked out, never
  // across the network, so the wait is short.
  Lease acquire();
  const std::string& path() const { return path_; }

  // Connections stay open once made: a new one parses the schema again,
  // prepares every statement again and maps the file again. More than a few
  // per core only queue inside SQLite and the scheduler.
  static constexpr size_t kMaxConnections = 16;

 private:
  friend class Lease;
  void release(std::unique_ptr<Connection> c);
  std::string path_;
  std::mutex mu_;
  std::mutex writers_;
  std::condition_variable handed_back_;
  size_t open_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// Applies every numbered migration newer than the database's user_version, up
// to `target` (the newest by default). Throws DbError when the database is
// newer than this server.
void migrate(Connection& c, int target);
void migrate(Connection& c);
int schema_version();

}  // namespace pellam
