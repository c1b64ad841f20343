/*
 * Swaps the open library for an encrypted copy: the copy is exported and finished, the old file is
 * closed by pointing conn at an in-memory database, the copy is installed, and the library is
 * reopened under the new key. Kill points mark each stage.
 */
#include "services/library_encryption.h"

#include <cstdio>

#include "db/connection.h"
#include "db/database_file.h"
#include "db/encryption.h"
#include "services/encrypted_swap.h"
#include "utils/errors.h"
#include "utils/kill_point.h"

namespace kestrova::services {

namespace fs = std::filesystem;

void encrypt_library(db::Db& conn, const fs::path& data_dir, const std::string& key,
                     const std::optional<std::string>& current_key) {
  const auto files = encrypted_swap_files(data_dir);
  settle_encryption_files(data_dir);
  db::export_encrypted_copy(conn, files.copy, key);
  try {
    db::finish_encrypted_copy(files.copy, key);
  } catch (const db::DbError&) {
    settle_encryption_files(data_dir);
    throw;
  }
  kill_point("encryption:copy-finished");
  conn = db::Db::open(":memory:");  // closes the old library file
  kill_point("encryption:plain-closed");
  try {
    install_encrypted_copy(files);
  } catch (const CommandError&) {
    // A failed install leaves the old file in place, so it is reopened with its former key before
    // the error propagates.
    conn = db::open_db(files.live.string(), current_key);  // still the old library
    throw;
  }
  kill_point("encryption:copy-installed");
  settle_encryption_files(data_dir);
  conn = db::open_db(files.live.string(), key);
  kill_point("encryption:encrypted-opened");
}

void renew_zero_salt(db::Db& conn, const fs::path& data_dir, const std::string& key) {
  if (!db::has_zero_salt(data_dir / kLibraryFile)) return;
  try {
    // The same key is passed as both the current and the new key, so only the salt changes.
    encrypt_library(conn, data_dir, key, key);
  } catch (const Error& e) {
    std::fprintf(stderr, "[encryption] the library keeps its old salt for now: %s\n", e.what());
  }
}

}  // namespace kestrova::services
