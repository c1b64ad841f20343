/*
 * Decides whether the library expects stored files in a folder by comparing it with the
 * storage_root setting and checking for any document row. Each of the three wrappers computes that
 * answer and passes it to the kestrova:: check of the same name together with its own arguments.
 */
#include "db/queries/storage_root_presence.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "utils/storage_folder.h"

namespace kestrova::db {

namespace fs = std::filesystem;

bool stored_files_expected_in(const Db& db, std::string_view root) {
  try {
    const std::string stored =
        query_one(db, "SELECT value FROM settings WHERE key = 'storage_root'",
                  [](const Statement& st) { return st.text(0); });
    std::error_code ec;
    // An empty setting, or a path that equivalent cannot compare (ec set, result false), counts as
    // not expected. equivalent compares the folders themselves, so a different spelling of the
    // path or a link to the same folder matches.
    if (stored.empty() || !fs::equivalent(fs::path(stored), fs::path(root), ec)) return false;
    // With a matching root, any document row at all, trashed or not, means files are expected.
    return query_one(db, "SELECT EXISTS (SELECT 1 FROM documents)",
                     [](const Statement& st) { return st.int64(0) != 0; });
  } catch (const DbError&) {
    // Any DbError from either query, including a missing settings row if query_one reports it that
    // way, answers false.
    return false;
  }
}

bool storage_root_is_away(const Db& db, std::string_view storage_root) {
  return kestrova::storage_root_is_away(storage_root, stored_files_expected_in(db, storage_root));
}

void refuse_away_storage_root(const Db& db, std::string_view storage_root) {
  kestrova::refuse_away_storage_root(storage_root, stored_files_expected_in(db, storage_root));
}

void require_present_storage_root(const Db& db, std::string_view storage_root,
                                  std::string_view action) {
  kestrova::require_present_storage_root(storage_root, action,
                                         stored_files_expected_in(db, storage_root));
}

}  // namespace kestrova::db
