#pragma once
// The service's one SQLite file. Every write, and most reads, run on one connection under one
// mutex: requests are short, and a single writer keeps transactions simple. Slow work
// (transcription, answers) happens outside the lock. The large reads (a whole session for its
// poll, an account's documents) go to a few read-only connections of their own instead, which
// SQLite's write-ahead log lets read beside the writer, so a large session read by one user does
// not keep every other user's requests waiting.
//
// SQLite failures inside a query are thrown as StoreError and turned into a 500 reply by the
// HTTP layer; they never leave the request's thread.
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "assistant/sign_in_limits.h"
#include "common/result.h"

namespace velmo::assistant {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A prepared statement borrowed from the connection's cache; reset when it goes out of scope.
class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Stmt(Stmt&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, std::nullopt_t);
  template <class T>
  Stmt& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
  }
  Stmt& bind_blob(int index, std::string_view bytes);

  // True while there is a row to read; false once the statement is done.
  bool step();

  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class Db {
 public:
  static Result<std::unique_ptr<Db>> open(const std::string& path, bool read_only = false);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(const char* sql);
  Stmt prepare(const char* sql);
  template <class... Args>
  Stmt query(const char* sql, const Args&... args) {
    Stmt stmt = prepare(sql);
    int index = 1;
    (stmt.bind(index++, args), ...);
    return stmt;
  }
  // Runs a statement that returns no rows.
  template <class... Args>
  void run(const char* sql, const Args&... args) {
    Stmt stmt = query(sql, args...);
    stmt.step();
  }
  std::int64_t last_insert_id() const;
  int changes() const;

  // All or nothing: a throw inside `body` rolls back every write it made.
  void transaction(const std::function<void()>& body);

 private:
  explicit Db(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_;
  std::map<const char*, sqlite3_stmt*> cache_;  // keyed by the SQL literal's address
};

std::int64_t now_ms();

class Store {
 public:
  // Opens (and on first start creates) the database file and its tables.
  static Result<std::unique_ptr<Store>> open(const std::string& path);

  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(*db_);
  }

  // Runs `f` on a read-only connection: it sees every write committed before, and must not write.
  template <class F>
  auto read(F&& f) {
    for (auto& reader : readers_) {
      std::unique_lock lock(reader.mutex, std::try_to_lock);
      if (lock) return f(*reader.db);
    }
    auto& reader = readers_[next_reader_++ % readers_.size()];
    std::lock_guard lock(reader.mutex);
    return f(*reader.db);
  }

  // The failed sign-ins against these accounts since the service started (kept in memory: a
  // restart forgives them).
  SignInLimits& sign_in_limits() { return sign_in_limits_; }

 private:
  struct Reader {
    std::mutex mutex;
    std::unique_ptr<Db> db;
  };

  explicit Store(std::unique_ptr<Db> db) : db_(std::move(db)) {}
  std::mutex mutex_;
  std::unique_ptr<Db> db_;
  std::array<Reader, 4> readers_;
  std::atomic<unsigned> next_reader_{0};
  SignInLimits sign_in_limits_{now_ms};
};

// Milliseconds since the epoch, and the same as ISO 8601 text in UTC with milliseconds.
std::int64_t now_ms();
std::string iso_time(std::int64_t ms);

}  // namespace velmo::assistant
