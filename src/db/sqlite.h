#pragma once
// A thin RAII layer over the SQLite (SQLCipher) C interface. Every failure
// throws `DbError` whose `what()` is the engine's own message, which is the
// text the library commands answer unchanged.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/errors.h"

namespace kestrova::db {

struct DbError : Error {
  DbError(int extended_code, const std::string& message, int system_errno = 0)
      : Error(message), extended_code(extended_code), system_errno(system_errno) {}
  int primary_code() const { return extended_code & 0xff; }
  // The engine's own "database or disk is full", or a read or write of it
  // that the system refused for want of room.
  bool disk_full() const;
  int extended_code;
  int system_errno;  // the system's error behind the engine's last I/O failure, or 0
};

// Thrown by single-row reads that find nothing.
struct NoRows : DbError {
  NoRows() : DbError(SQLITE_DONE, "Query returned no rows") {}
};

// One open connection. Move-only; closing happens in the destructor.
class Db {
 public:
  explicit Db(sqlite3* handle = nullptr);
  Db(Db&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), serial_(std::exchange(other.serial_, 0)) {}
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Opens `path` read-write, creating it, with URI names, extended result
  // codes and no per-connection mutex (callers serialise use).
  static Db open(const std::string& path);

  sqlite3* handle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // A number no other connection of this process has had (0 for none): tells
  // a library opened again from the one before, even at the same address.
  uint64_t serial() const { return serial_; }

  // Runs one or more statements without parameters; stops at the first error.
  void exec(const std::string& sql) const;
  int64_t changes() const;
  // Rows changed through this connection since it was opened.
  int64_t total_changes() const;

  [[noreturn]] void throw_last_error() const;

 private:
  sqlite3* handle_;
  uint64_t serial_;
};

using Null = std::nullptr_t;

// One prepared statement. Parameters are bound by position, from 1.
class Statement {
 public:
  Statement(const Db& db, std::string_view sql);
  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, Null);
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) {
    return bind(index, std::string_view(value));
  }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  // Binds `size` bytes from `data` as a BLOB (copied).
  Statement& bind_blob(int index, const void* data, size_t size);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Binds every argument in order to ?1, ?2, ...
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances to the next row: true while a row is there, false when done.
  bool step();
  // Steps to completion (for statements that answer no rows).
  void run();
  void reset();

  int column_count() const;
  int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
  std::string column_name(int column) const;
  bool is_null(int column) const;
  std::string text(int column) const;  // NULL reads as ""
  // The column's text without a copy, valid until the next step or reset; NULL
  // reads as "".
  std::string_view text_view(int column) const;
  std::optional<std::string> optional_text(int column) const;
  int64_t int64(int column) const;
  std::optional<int64_t> optional_int64(int column) const;
  double real(int column) const;
  // The column's bytes as a BLOB, valid until the next step, reset or read of
  // the same column in another form; empty for NULL.
  std::string_view blob(int column) const;

 private:
  const Db& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Prepares `sql`, binds `args`, runs it and answers the number of changed rows.
template <class... Args>
int64_t execute(const Db& db, std::string_view sql, const Args&... args) {
  Statement st(db, sql);
  st.bind_all(args...);
  st.run();
  return db.changes();
}

// Reads every row of `sql` through `read_row(statement)`, whole or not at all.
template <class Row, class... Args>
auto query_all(const Db& db, std::string_view sql, Row&& read_row, const Args&... args) {
  Statement st(db, sql);
  st.bind_all(args...);
  std::vector<decltype(read_row(st))> rows;
  while (st.step()) rows.push_back(read_row(st));
  return rows;
}

// Reads the first row of `sql`; throws `NoRows` when there is none.
template <class Row, class... Args>
auto query_one(const Db& db, std::string_view sql, Row&& read_row, const Args&... args) {
  Statement st(db, sql);
  st.bind_all(args...);
  if (!st.step()) throw NoRows();
  return read_row(st);
}

// A named savepoint that rolls back unless released. Nests inside an
// enclosing transaction, and acts as one when there is none.
class Savepoint {
 public:
  Savepoint(const Db& db, std::string name);
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint();
  void release();

 private:
  const Db& db_;
  std::string name_;
  bool open_ = true;
};

// While alive, ends the statement that `db` is running once `stop` turns true:
// its step fails with SQLITE_INTERRUPT. The flag is looked at every few
// hundred engine steps, so a long read ends within moments of a stop. One per
// connection at a time; the caller holds the connection throughout.
class InterruptOnStop {
 public:
  InterruptOnStop(const Db& db, const std::atomic<bool>& stop);
  InterruptOnStop(const InterruptOnStop&) = delete;
  InterruptOnStop& operator=(const InterruptOnStop&) = delete;
  ~InterruptOnStop();

  // True once it has ended a statement.
  bool interrupted() const { return interrupted_; }

 private:
  const Db& db_;
  const std::atomic<bool>& stop_;
  bool interrupted_ = false;
};

}  // namespace kestrova::db
