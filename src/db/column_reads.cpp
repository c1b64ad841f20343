/*
 * Each reader checks the column's storage class through column_type before reading, so the engine
 * never converts a value silently. A mismatch goes to column_type_error, which builds one message
 * from the column's index, its name, its actual class and the class expected. The optional readers
 * test for NULL first and then defer to the strict ones. read_int32 narrows read_int64 with a
 * range check, and read_real widens an INTEGER.
 */
#include "db/column_reads.h"

#include <limits>

namespace kestrova::db {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    // Any other code, SQLITE_NULL included, reads as "NULL".
    default:
      return "NULL";
  }
}

[[noreturn]] void column_type_error(const Statement& st, int column, const char* expected) {
  // Example: a NULL in column 2 named size, read as an integer, gives "column 2 (size) holds NULL,
  // expected INTEGER".
  throw DbError(SQLITE_MISMATCH,
                "column " + std::to_string(column) + " (" + st.column_name(column) + ") holds " +
                    storage_class_name(st.column_type(column)) + ", expected " + expected);
}

void require_type(const Statement& st, int column, int type) {
  if (st.column_type(column) != type) column_type_error(st, column, storage_class_name(type));
}

}  // namespace

std::string read_text(const Statement& st, int column) {
  require_type(st, column, SQLITE_TEXT);
  return st.text(column);
}

std::optional<std::string> read_optional_text(const Statement& st, int column) {
  if (st.is_null(column)) return std::nullopt;
  return read_text(st, column);
}

int64_t read_int64(const Statement& st, int column) {
  require_type(st, column, SQLITE_INTEGER);
  return st.int64(column);
}

std::optional<int64_t> read_optional_int64(const Statement& st, int column) {
  if (st.is_null(column)) return std::nullopt;
  return read_int64(st, column);
}

int32_t read_int32(const Statement& st, int column) {
  const int64_t value = read_int64(st, column);
  // Example: 3000000000 is above 2147483647, so it throws here instead of wrapping to a negative
  // value in the cast below.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    throw DbError(SQLITE_MISMATCH, "column " + std::to_string(column) + " (" +
                                       st.column_name(column) + ") holds " + std::to_string(value) +
                                       ", out of range for a 32-bit integer");
  }
  return static_cast<int32_t>(value);
}

double read_real(const Statement& st, int column) {
  const int type = st.column_type(column);
  // The integer is converted to a double; a value above 2^53 may lose its lowest digits.
  if (type == SQLITE_INTEGER) return static_cast<double>(st.int64(column));
  if (type != SQLITE_FLOAT) column_type_error(st, column, "REAL");
  return st.real(column);
}

std::optional<std::string> read_text_if_text(const Statement& st, int column) {
  if (st.column_type(column) != SQLITE_TEXT) return std::nullopt;
  return st.text(column);
}

}  // namespace kestrova::db
