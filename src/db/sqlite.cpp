/*
 * Wraps the SQLite C interface. Db owns one connection. Statement, Savepoint and InterruptOnStop
 * each hold a reference to a Db, so that Db must outlive them. Every failed call becomes a DbError
 * built from the connection's extended code, its message and the system errno, so engine state
 * becomes exceptions in a single place. The connection is opened without its own mutex, so only
 * one thread may use a Db and its statements at a time.
 */
#include "db/sqlite.h"

#include <cerrno>
#include <vector>

namespace kestrova::db {

// The process-wide counter gives the first real connection serial 1 and the next 2. A null handle
// keeps 0, as a moved-from Db does.
Db::Db(sqlite3* handle) : handle_(handle), serial_(0) {
  static std::atomic<uint64_t> opened{0};
  if (handle_) serial_ = ++opened;
}

// The handle this object owns is closed before it takes the other's. sqlite3_close_v2 delays the
// real close until that connection's statements are finalized.
Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    if (handle_) sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    serial_ = std::exchange(other.serial_, 0);
  }
  return *this;
}

Db::~Db() {
  if (handle_) sqlite3_close_v2(handle_);
}

Db Db::open(const std::string& path) {
  sqlite3* handle = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  // sqlite3_open_v2 usually returns a handle even when it fails, and that handle still has to be
  // closed. Wrapping it in db first lets the destructor close it when the error below is thrown.
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  Db db(handle);
  if (rc != SQLITE_OK) {
    if (!handle) throw DbError(rc, sqlite3_errstr(rc));
    db.throw_last_error();
  }
  // Extended codes keep the detail, for example SQLITE_IOERR_WRITE, which is 778. primary_code
  // masks it with 0xff, and 778 & 0xff = 10, which is SQLITE_IOERR.
  sqlite3_extended_result_codes(handle, 1);
  return db;
}

// A failed write with errno ENOSPC gives IOERR and counts as full. The same IOERR with any other
// errno does not count.
bool DbError::disk_full() const {
  const int primary = primary_code();
  // The system's number is kept from the last I/O failure, so it counts only with one.
  return primary == SQLITE_FULL ||
         ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && system_errno == ENOSPC);
}

void Db::throw_last_error() const {
  throw DbError(sqlite3_extended_errcode(handle_), sqlite3_errmsg(handle_),
                sqlite3_system_errno(handle_));
}

// sqlite3_exec runs the statements one by one. Those before a failing one keep their effect unless
// a surrounding savepoint rolls them back. The message it allocates must be freed with
// sqlite3_free.
void Db::exec(const std::string& sql) const {
  char* message = nullptr;
  const int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw DbError(sqlite3_extended_errcode(handle_), text, sqlite3_system_errno(handle_));
  }
}

// Counts rows of the last INSERT, UPDATE or DELETE only. Rows changed by triggers, such as the
// archives' full-text triggers, are not included.
int64_t Db::changes() const { return sqlite3_changes64(handle_); }

int64_t Db::total_changes() const { return sqlite3_total_changes64(handle_); }

// The length is passed, so the SQL need not be null-terminated. On failure the constructor throws
// and no destructor runs.
Statement::Statement(const Db& db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK)
    db.throw_last_error();
}

// Finalizing a null statement is a no-op, which covers a moved-from Statement.
Statement::~Statement() { sqlite3_finalize(stmt_); }

namespace {
void check_bind(const Db& db, int rc) {
  if (rc != SQLITE_OK) db.throw_last_error();
}
}  // namespace

Statement& Statement::bind(int index, Null) {
  check_bind(db_, sqlite3_bind_null(stmt_, index));
  return *this;
}
Statement& Statement::bind(int index, int64_t value) {
  check_bind(db_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Statement& Statement::bind(int index, double value) {
  check_bind(db_, sqlite3_bind_double(stmt_, index, value));
  return *this;
}
// SQLITE_TRANSIENT makes the engine copy the bytes before returning, so the caller's string may be
// freed right after binding.
Statement& Statement::bind(int index, std::string_view value) {
  check_bind(db_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_blob(int index, const void* data, size_t size) {
  check_bind(db_, sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
  return *this;
}

// throw_last_error never returns, so the function has no path that ends without a value.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.throw_last_error();
}

void Statement::run() {
  while (step()) {
  }
}

// Clearing the bindings means that a reused statement reads every parameter it is not given again
// as NULL, not as the previous value. The result of reset repeats the last step's error, which
// step has already thrown, so it is ignored.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name ? name : "";
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const { return std::string(text_view(column)); }

// The text is fetched before the byte count, so the count is measured on the UTF-8 form. A NULL
// column yields a null pointer and becomes an empty view.
std::string_view Statement::text_view(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  if (!data) return {};
  return {reinterpret_cast<const char*>(data),
          static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<int64_t> Statement::optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string_view Statement::blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  if (!data) return {};
  return {static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

// The name is placed into the SQL unquoted, so it must be a valid plain identifier.
Savepoint::Savepoint(const Db& db, std::string name) : db_(db), name_(std::move(name)) {
  db_.exec("SAVEPOINT " + name_);
}

// Errors are ignored because a destructor cannot throw.
Savepoint::~Savepoint() {
  if (!open_) return;
  // Roll back, then release, so the savepoint leaves no transaction behind.
  sqlite3_exec(db_.handle(), ("ROLLBACK TO " + name_ + "; RELEASE " + name_).c_str(), nullptr,
               nullptr, nullptr);
}

// If RELEASE throws, open_ stays true and the destructor later rolls the savepoint back.
void Savepoint::release() {
  db_.exec("RELEASE " + name_);
  open_ = false;
}

InterruptOnStop::InterruptOnStop(const Db& db, const std::atomic<bool>& stop)
    : db_(db), stop_(stop) {
  // A few hundred steps take microseconds; the look is one atomic load.
  constexpr int kStepsBetweenLooks = 256;
  // A connection has only one progress handler, so a second watcher replaces the first. Returning
  // 1 makes the running step fail with SQLITE_INTERRUPT.
  sqlite3_progress_handler(
      db.handle(), kStepsBetweenLooks,
      [](void* self) -> int {
        auto& watch = *static_cast<InterruptOnStop*>(self);
        if (!watch.stop_.load(std::memory_order_relaxed)) return 0;
        watch.interrupted_ = true;
        return 1;
      },
      this);
}

// Removes the handler outright, including one that a later watcher on the same connection
// installed.
InterruptOnStop::~InterruptOnStop() { sqlite3_progress_handler(db_.handle(), 0, nullptr, nullptr); }

}  // namespace kestrova::db
