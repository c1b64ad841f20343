#pragma once
// An encrypted library whose key-derivation salt is sixteen zero bytes, as
// earlier versions wrote every one: the plain connection mapped its file into
// memory, the attached copy inherited the mapping, and the engine filled the
// new file with zeros before it wrote the header.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::testing {

inline constexpr std::string_view kZeroSalt{"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16};

// Writes the library `path` (which must not exist) encrypted with `key`: the
// schema, marked encrypted, and the rows of `rows_sql`. Fails the calling test
// unless the file begins with the zero salt.
void make_zero_salt_library(const std::filesystem::path& path, const std::string& key,
                            std::string_view rows_sql = "");

// The file's first 16 bytes: the salt of an encrypted library.
std::string salt_of(const std::filesystem::path& path);

}  // namespace kestrova::testing
