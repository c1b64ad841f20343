#pragma once
// Strict reads of one column of the current row, for the library's row
// readers: a field accepts only its own storage class (NULL too when it is
// optional; a real number also takes an INTEGER). Any other storage class, or
// an integer outside the field's range, throws DbError (SQLITE_MISMATCH)
// naming the column, which fails the row.
#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace kestrova::db {

std::string read_text(const Statement& st, int column);
std::optional<std::string> read_optional_text(const Statement& st, int column);
int64_t read_int64(const Statement& st, int column);
std::optional<int64_t> read_optional_int64(const Statement& st, int column);
int32_t read_int32(const Statement& st, int column);
double read_real(const Statement& st, int column);

// The text of a JSON column whose record field has a fallback: a NULL or any
// other storage class gives nothing (the caller's default), never an error.
std::optional<std::string> read_text_if_text(const Statement& st, int column);

}  // namespace kestrova::db
