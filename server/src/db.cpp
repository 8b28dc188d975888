/*
 * Runs SQL for the server through SQLite over a bounded set of reusable connections. A caller
 * borrows a connection with acquire(), prepares a statement on it, binds values and steps through
 * the rows. Destructors undo each stage: the statement goes back to its connection's cache, an
 * uncommitted transaction rolls back, and the connection returns to the idle list. A query must
 * end before its lease does, since it points into that connection's cache. mu_ guards the idle
 * list and the open count, while writers_ admits one pooled transaction at a time.
 */
#include "db.h"

#include <sqlite3.h>

#include "files.h"
#include "json_writer.h"

namespace pellam {

namespace {
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw DbError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

// A moved-from query holds a null statement and does nothing here, so only the final owner hands
// the statement back.
Query::~Query() {
  if (!stmt_) return;
  if (!in_use_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // A statement left mid-row would keep its read transaction open, and values left bound would
  // carry over to the next query with this text.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *in_use_ = false;
}

// Compares exactly, case included, from the left, so of two columns with one name the first is
// returned.
int Query::column(std::string_view name) const {
  int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    const char* col = sqlite3_column_name(stmt_, i);
    if (col && name == col) return i;
  }
  throw DbError("no column '" + std::string(name) + "' in [" + sqlite3_sql(stmt_) + "]");
}

void Query::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
}
void Query::bind(int index, int64_t v) {
  if (sqlite3_bind_int64(stmt_, index, v) != SQLITE_OK) fail(db_, "bind");
}
void Query::bind(int index, double v) {
  if (sqlite3_bind_double(stmt_, index, v) != SQLITE_OK) fail(db_, "bind");
}
void Query::bind(int index, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's string may go
  // before the first step.
  if (sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    fail(db_, "bind");
}

bool Query::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

bool Query::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string Query::text(int col) const {
  auto p = sqlite3_column_text(stmt_, col);
  if (!p) return {};
  // The length is asked for after the text, because fetching the text may convert the value and
  // change its byte count.
  return std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col));
}

std::string_view Query::view(int col) const {
  auto p = sqlite3_column_text(stmt_, col);
  if (!p) return {};
  return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col))};
}

void Query::write_json(JsonWriter& w, int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL: w.null(); break;
    case SQLITE_INTEGER: w.number(static_cast<int64_t>(i64(col))); break;
    case SQLITE_FLOAT: w.number(dbl(col)); break;
    default: w.string(view(col));
  }
}

std::optional<std::string> Query::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

int64_t Query::i64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Query::dbl(int col) const { return sqlite3_column_double(stmt_, col); }

nlohmann::json Query::json_text(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL: return nullptr;
    case SQLITE_INTEGER: return i64(col);
    case SQLITE_FLOAT: return dbl(col);
    default: return text(col);
  }
}

Connection::Connection(const std::string& path, std::mutex* writers) : writers_(writers) {
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails. The message is copied before closing
    // frees it, and the close happens here because a throwing constructor never reaches its
    // destructor.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_extended_result_codes(db_, 1);
  exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;");
  // The lists of a large office read tens of megabytes: pages come straight
  // from the mapped file, and each connection keeps a larger cache of its own.
  exec("PRAGMA mmap_size = 268435456; PRAGMA cache_size = -16384;");
  // Reading the journal mode touches the file: a file that is not a database fails here.
  exec("PRAGMA journal_mode = WAL;");
}

Connection::~Connection() {
  // sqlite3_close refuses to close a connection that still has prepared statements.
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  // Refreshes the planner's statistics where this connection's queries found
  // them missing or stale; cheap when nothing changed.
  sqlite3_exec(db_, "PRAGMA optimize", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
}

void Connection::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw DbError(msg);
  }
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }

sqlite3_stmt* Connection::compile(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    fail(db_, std::string("prepare [") + sql + "]");
  return stmt;
}

// Searches from the least recently used end. When live queries hold every entry nothing is
// removed, and the cache grows past its cap: with 96 held, the next new text makes 97.
void Connection::evict_one() {
  for (auto r = recent_.end(); r != recent_.begin();) {
    --r;
    auto it = cache_.find(*r);
    if (it->second.in_use) continue;
    sqlite3_finalize(it->second.stmt);
    cache_.erase(it);
    recent_.erase(r);
    return;
  }
}

Query Connection::prepare(const char* sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    if (cache_.size() >= kMaxCachedStatements) evict_one();
    // Compiling comes before either container is touched, so SQL that fails to prepare leaves no
    // entry behind.
    auto* stmt = compile(sql);
    recent_.emplace_front(sql);
    it = cache_.emplace(sql, Cached{stmt, false, recent_.begin()}).first;
  } else if (it->second.recent != recent_.begin()) {
    // Splicing moves the node without invalidating the iterator kept in the cache entry.
    recent_.splice(recent_.begin(), recent_, it->second.recent);
  }
  if (it->second.in_use) return Query(db_, compile(sql), nullptr);
  it->second.in_use = true;
  return Query(db_, it->second.stmt, &it->second.in_use);
}

Transaction::Transaction(Connection& c) : c_(c) {
  // The mutex is not recursive: a thread that opens a second transaction on this pool before
  // ending its first would wait on itself. If BEGIN throws, turn_ releases the lock.
  if (c_.writers()) turn_ = std::unique_lock(*c_.writers());
  c_.exec("BEGIN IMMEDIATE");
}
Transaction::~Transaction() {
  if (!done_) {
    try {
      c_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}
void Transaction::commit() {
  // If this throws, done_ stays false and the destructor rolls back.
  c_.exec("COMMIT");
  done_ = true;
  if (turn_.owns_lock()) turn_.unlock();
}

Lease::~Lease() {
  if (c_) db_->release(std::move(c_));
}

Database::Database(std::string path) : path_(std::move(path)) {
  // SQLite gives the WAL and shared-memory files the mode of the database
  // file, so creating that one private first covers all three.
  if (path_ != ":memory:" && !path_.empty()) files::create_private(path_);
  auto c = std::make_unique<Connection>(path_, &writers_);
  migrate(*c);
  idle_.push_back(std::move(c));
  open_ = 1;
}

Lease Database::acquire() {
  std::unique_lock lock(mu_);
  handed_back_.wait(lock, [this] { return !idle_.empty() || open_ < kMaxConnections; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  // The slot is claimed under the lock and the slow opening done outside it. With 15 open, one
  // caller raises the count to 16 and a second one waits.
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, std::make_unique<Connection>(path_, &writers_));
  } catch (...) {
    lock.lock();
    --open_;
    // The slot given up may be what a waiting caller needs to open its own connection.
    handed_back_.notify_one();
    throw;
  }
}

void Database::release(std::unique_ptr<Connection> c) {
  {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(c));
  }
  handed_back_.notify_one();
}

}  // namespace pellam
