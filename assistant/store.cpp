/*
 * Keeps the service's data in SQLite and wraps the C interface in three layers. Store::open
 * prepares the writing connection and its tables, then opens the read-only ones; each Db owns its
 * handle and a cache of prepared statements, and a Stmt only borrows one of these while it is
 * bound, stepped and read. Failures to open come back as a Result, while failures in later
 * statements are thrown as StoreError.
 */
#include "assistant/store.h"

#include <chrono>
#include <ctime>

namespace velmo::assistant {
namespace {

// Every table of the service. Times are milliseconds since the epoch.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  pair TEXT NOT NULL,
  family TEXT NOT NULL DEFAULT '',
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_pair ON tokens(pair);
CREATE INDEX IF NOT EXISTS tokens_expiry ON tokens(expires_at);
CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id);
CREATE TABLE IF NOT EXISTS cvs (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  text TEXT NOT NULL,
  is_primary INTEGER NOT NULL DEFAULT 0,
  ats_score INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  mode TEXT NOT NULL,
  language TEXT NOT NULL,
  client TEXT NOT NULL,
  company TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL DEFAULT '',
  job_description TEXT NOT NULL DEFAULT '',
  instructions TEXT NOT NULL DEFAULT '',
  cv_id INTEGER,
  auto_answer INTEGER NOT NULL,
  max_minutes INTEGER NOT NULL,
  extensions INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  closed_at INTEGER,
  summary TEXT
);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id, created_at);
CREATE TABLE IF NOT EXISTS lines (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  speaker TEXT NOT NULL,
  message TEXT NOT NULL,
  is_question INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  client_id TEXT
);
CREATE INDEX IF NOT EXISTS lines_session ON lines(session_id);
CREATE TABLE IF NOT EXISTS answers (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  transcript_id INTEGER,
  question TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS answers_session ON answers(session_id);
CREATE TABLE IF NOT EXISTS documents (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  filename TEXT NOT NULL,
  size INTEGER NOT NULL,
  characters INTEGER NOT NULL,
  text TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS documents_user ON documents(user_id);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL,
  description TEXT NOT NULL,
  app_name TEXT NOT NULL,
  system TEXT NOT NULL,
  page TEXT NOT NULL,
  picture_name TEXT,
  picture BLOB,
  created_at INTEGER NOT NULL
);
)sql";

// SQLite keeps only the latest error of a connection, so this must run before any other call on
// the handle.
[[noreturn]] void fail(sqlite3* handle, const char* what) {
  throw StoreError(std::string(what) + ": " + sqlite3_errmsg(handle));
}

// Columns added since a table was first made; a database from an older build gains them.
void add_missing_columns(Db& db) {
  // CREATE TABLE IF NOT EXISTS leaves an existing table unchanged, so a column new to kSchema also
  // needs a step here. The loop reads to the last row, so the query has finished before ALTER
  // TABLE runs.
  bool has_family = false;
  auto columns = db.query("SELECT name FROM pragma_table_info('tokens')");
  while (columns.step()) has_family = has_family || columns.text(0) == "family";
  // SQLite accepts a new NOT NULL column only with a non-null default, which existing rows then
  // take.
  if (!has_family) db.exec("ALTER TABLE tokens ADD COLUMN family TEXT NOT NULL DEFAULT ''");
  // This index cannot stand in kSchema: that runs first, and on an older table the column would
  // not exist yet.
  db.exec("CREATE INDEX IF NOT EXISTS tokens_family ON tokens(family)");
  bool has_client_id = false;
  auto line_columns = db.query("SELECT name FROM pragma_table_info('lines')");
  while (line_columns.step()) has_client_id = has_client_id || line_columns.text(0) == "client_id";
  if (!has_client_id) db.exec("ALTER TABLE lines ADD COLUMN client_id TEXT");
  // Within one session a client_id can be stored once; lines without one stay out of the index and
  // may repeat.
  db.exec(
      "CREATE UNIQUE INDEX IF NOT EXISTS lines_client_id ON lines(session_id, client_id) "
      "WHERE client_id IS NOT NULL");
}

}  // namespace

// The statement is reset, not finalized, because the Db cache owns it. The reset ends a read left
// halfway; clearing is separate because a reset keeps the bound values. A moved-from Stmt holds
// null and does nothing.
Stmt::~Stmt() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Stmt& Stmt::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Stmt& Stmt::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not last until step(). A view
  // whose data pointer is null binds NULL, not an empty text.
  sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Stmt& Stmt::bind(int index, std::nullopt_t) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

Stmt& Stmt::bind_blob(int index, std::string_view bytes) {
  sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Covers every other result, including a lock still held when the busy timeout ends.
  fail(sqlite3_db_handle(stmt_), "query failed");
}

bool Stmt::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// NULL reads as 0 here; optional_integer tells the two apart.
std::int64_t Stmt::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// The size is passed along, so zero bytes inside the text survive. NULL and empty both give an
// empty string; the copy is needed because SQLite's pointer lasts only until the next step or
// reset.
std::string Stmt::text(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

std::optional<std::string> Stmt::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Stmt::optional_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

Result<std::unique_ptr<Db>> Db::open(const std::string& path, bool read_only) {
  sqlite3* handle = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &handle,
                      read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even on failure, to carry the message, which must be
    // copied before the close frees it.
    std::string why = handle ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    return Result<std::unique_ptr<Db>>::fail("Could not open the database " + path + " (" + why +
                                             "). Check that the data directory is writable.");
  }
  // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(handle, 5000);
  return Result<std::unique_ptr<Db>>::ok(std::unique_ptr<Db>(new Db(handle)));
}

Db::~Db() {
  // sqlite3_close refuses to close while statements remain, so the cache goes first. No Stmt may
  // outlive its Db.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(handle_);
}

// Runs every statement in the text up to the first failure, which kSchema relies on; nothing is
// cached.
void Db::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(handle_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string why = message ? message : "unknown error";
    sqlite3_free(message);
    throw StoreError("statement failed: " + why);
  }
}

Stmt Db::prepare(const char* sql) {
  // The lookup compares addresses, not text, so `sql` must be a literal: a reused buffer could
  // find another query's statement. Two live Stmts from one literal would share one statement and
  // disturb each other's rows.
  auto found = cache_.find(sql);
  if (found != cache_.end()) return Stmt(found->second);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(handle_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    fail(handle_, "prepare failed");
  }
  cache_.emplace(sql, stmt);
  return Stmt(stmt);
}

// Belongs to the connection, so read it in the same Store::with call as the insert, before another
// request can add a row.
std::int64_t Db::last_insert_id() const { return sqlite3_last_insert_rowid(handle_); }

int Db::changes() const { return sqlite3_changes(handle_); }

void Db::transaction(const std::function<void()>& body) {
  // IMMEDIATE takes the write lock at once, so any wait comes before `body` has done work.
  // Transactions do not nest: a second BEGIN fails.
  exec("BEGIN IMMEDIATE");
  try {
    body();
    exec("COMMIT");
  } catch (...) {
    // Calls SQLite directly because exec() could throw here and replace the error being passed on.
    // A failed COMMIT ends up here too.
    sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

Result<std::unique_ptr<Store>> Store::open(const std::string& path) {
  auto db = Db::open(path);
  if (!db) return Result<std::unique_ptr<Store>>::fail(db.error());
  try {
    // foreign_keys applies per connection and is off by default in SQLite; without it the ON
    // DELETE CASCADE rules in kSchema would do nothing.
    db.value()->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    db.value()->exec(kSchema);
    add_missing_columns(*db.value());
  } catch (const StoreError& e) {
    return Result<std::unique_ptr<Store>>::fail("Could not set up the database " + path + " (" + e.what() +
                                                "). Move the file away and start again.");
  }
  std::unique_ptr<Store> store(new Store(std::move(db).value()));
  // Readers come last because a read-only open cannot create the file. Each one must be filled, as
  // Store::read uses its db unchecked.
  for (auto& reader : store->readers_) {
    auto opened = Db::open(path, true);
    if (!opened) return Result<std::unique_ptr<Store>>::fail(opened.error());
    reader.db = std::move(opened).value();
  }
  return Result<std::unique_ptr<Store>>::ok(std::move(store));
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_time(std::int64_t ms) {
  // Written by hand: this runs for every line and answer of every session poll.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[] = "0000-00-00T00:00:00.000Z";
  // Writes digits from the right and pads with zeros: put(20, 45, 3) gives "045". The separators
  // stay from the template.
  auto put = [&](int at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, parts.tm_year + 1900, 4);
  put(5, parts.tm_mon + 1, 2);
  put(8, parts.tm_mday, 2);
  put(11, parts.tm_hour, 2);
  put(14, parts.tm_min, 2);
  put(17, parts.tm_sec, 2);
  put(20, static_cast<int>(ms % 1000), 3);
  return text;
}

}  // namespace velmo::assistant
