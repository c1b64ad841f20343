#pragma once
// Encrypting the library file: a copy of the open library, encrypted under a
// salt of its own, takes the library's name in one rename.
#include <filesystem>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace kestrova::services {

// Replaces the library that `conn` holds open (plain, or encrypted with
// `current_key`) by a copy encrypted with `key` and opens that in `conn`. The
// library file stays the library until the copy, whole and proven to open with
// the key, takes its name in one rename; from then on no other copy is left.
// The log is emptied first, so closing the old file loses nothing. Throws the
// engine's DbError (nothing changed), or CommandError when the rename fails
// (`conn` then holds the old library again). The caller holds the lock.
void encrypt_library(db::Db& conn, const std::filesystem::path& data_dir, const std::string& key,
                     const std::optional<std::string>& current_key);

// Encrypts the library that `conn` holds open with `key` once more, under a
// fresh salt, when its file still has the zero salt that earlier versions gave
// every library. When that fails the library stays as it was, open in `conn`,
// and the reason goes to standard error: the next opening tries again.
void renew_zero_salt(db::Db& conn, const std::filesystem::path& data_dir, const std::string& key);

}  // namespace kestrova::services
