#include "db/queries/inbox_filing.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "db/queries/document_import.h"
#include "db/queries/fts_queries.h"
#include "db/queries/import_queries.h"
#include "db/queries/import_staging.h"
#include "db/queries/inbox_queries.h"
#include "db/queries/storage_root_presence.h"
#include "db/queries/stored_file_mend.h"
#include "utils/file_move.h"
#include "utils/file_types.h"
#include "utils/hashed_copy.h"
#include "utils/paths.h"
#include "utils/storage_folder.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace fs = std::filesystem;
namespace {

std::string inbox_path(std::string_view filename) {
  return std::string(kInboxFolder) + "/" + std::string(filename);
}

[[noreturn]] void refuse_existing(const fs::path& destination) {
  throw ImportRefused("Destination file already exists; refusing to overwrite: " +
                      destination.string());
}

// An inbox name as stored, with its path under the root judged once, so the
// file is guarded at the very path it was placed at.
struct InboxPlace {
  std::string relative_path;
  fs::path path;
};

InboxPlace inbox_place(const std::string& storage_root, std::string relative_path) {
  fs::path path = path_in_storage_root(storage_root, relative_path);
  return {std::move(relative_path), std::move(path)};
}

// Where an inbox copy went: the place taken and the path the drive kept.
struct InboxPlacement {
  const InboxPlace& place;
  fs::path kept;
};

// The plain inbox place when it is free, else the collision place, drawn once;
// the no-replace move is the existence check, so nothing is overwritten.
InboxPlacement place_in_inbox(StagedImport& staged, const InboxPlace& plain,
                              const InboxPlace& suffixed, std::string_view filename) {
  try {
    try {
      return {plain, staged.record.place(staged.copy, plain.path)};
    } catch (const DestinationExists&) {
    }
    try {
      return {suffixed, staged.record.place(staged.copy, suffixed.path)};
    } catch (const DestinationExists&) {
      refuse_existing(suffixed.path);
    }
  } catch (const NameRefused&) {
    throw name_not_held(filename);
  }
}

struct FilingTarget {
  std::string relative_path;
  int64_t version = 1;
  std::optional<std::string> previous_version_id;
};

// Every check that can refuse the filing, before any file moves.
FilingTarget check_filing(const Db& db, const Document& document, const std::string& archive_id,
                          const std::string& storage_root) {
  if (count_archive_links(db, document.id) > 0) {
    throw ImportRefused("Document is already filed into an archive");
  }
  require_live_archive(db, archive_id);
  if (const auto duplicate = find_duplicate_in_archive(db, archive_id, document.file_hash)) {
    throw ImportRefused("duplicate:" + *duplicate);
  }
  require_one_path_component(document.filename);
  if (!stays_inside_root(document.relative_path)) {
    throw ImportRefused("Invalid stored path: " + document.relative_path);
  }
  FilingTarget target;
  if (const auto latest = find_latest_version(db, archive_id, document.filename)) {
    target.version = int64_t{latest->version} + 1;
    target.previous_version_id = latest->id;
  }
  target.relative_path =
      free_relative_path(db, storage_root, archive_id, document.filename, target.version);
  return target;
}

}  // namespace

std::string inbox_collision_path(std::string_view filename, std::string_view suffix) {
  const auto [stem, extension] = split_name(filename);
  std::string tail = "_" + std::string(suffix);
  if (extension) tail.append(".").append(*extension);
  return inbox_path(entry_name_with_tail(stem, tail));
}

Document ingest_into_inbox(const Db& db, const std::string& source_path,
                           const std::string& storage_root, bool* mended) {
  require_present_storage_root(db, storage_root, "ingest");
  remove_copies_left_by_failed_imports(db);
  const std::string filename = last_component(source_path);
  if (filename.empty()) throw ImportRefused("Source path has no filename");
  require_one_path_component(filename);

  // One pass over the bytes: the hash that finds a duplicate is the hash of
  // the bytes stored, and a duplicate only ever reaches the hidden copy.
  const fs::path inbox = path_in_storage_root(storage_root, kInboxFolder);
  const InboxPlace plain = inbox_place(storage_root, inbox_path(filename));
  const InboxPlace suffixed =
      inbox_place(storage_root, inbox_collision_path(filename, new_uuid_v4().substr(0, 8)));
  StagedImport staged(db, source_path, inbox, plain.path, suffixed.path);
  if (const auto duplicate = find_inbox_duplicate(db, staged.copy.copied().sha256)) {
    const Document existing = get_document_by_id(db, *duplicate);
    if (!stored_file_is_damaged(existing, storage_root))
      throw ImportRefused("duplicate:" + *duplicate);
    mend_stored_file(existing, storage_root, source_path, staged.copy, inbox);
    if (mended) *mended = true;
    return existing;
  }
  const auto [placed, kept] = place_in_inbox(staged, plain, suffixed, filename);
  // The name is on the disk before a row names it.
  staged.copy.flush_entries(kept);
  NewInboxDocument row;
  row.relative_path = kept_relative_path(db, placed.relative_path, placed.path, kept);
  row.filename = filename;
  row.file_type = file_type_for_extension(filename);
  row.mime_type = mime_type_for_extension(filename);
  row.size_bytes = staged.copy.copied().size_bytes;
  row.file_hash = staged.copy.copied().sha256;

  Savepoint rows(db, "ingest_into_inbox");
  Document document = insert_inbox_document(db, row);
  staged.record.finish();
  rows.release();
  staged.record.keep_placed();
  return document;
}

Document file_inbox_document(const Db& db, const std::string& document_id,
                             const std::string& archive_id, const std::string& storage_root) {
  require_present_storage_root(db, storage_root, "file a document");
  const Document document = get_document_by_id(db, document_id);
  const FilingTarget target = check_filing(db, document, archive_id, storage_root);
  const fs::path source = path_in_storage_root(storage_root, document.relative_path);
  const fs::path destination = path_in_storage_root(storage_root, target.relative_path);

  // Outlives the move: a kill at any moment leaves the record for the next start.
  const FilingMove record(db, document_id, source, destination);
  std::optional<MovedFile> moved;
  try {
    moved.emplace(source, destination);
  } catch (const DestinationExists&) {
    refuse_existing(destination);
  } catch (const NameRefused&) {
    throw name_not_held(document.filename);
  }
  const std::string relative_path =
      kept_relative_path(db, target.relative_path, destination, moved->destination());
  // Both names are on the disk before the row follows the move.
  moved->flush_entries();
  // Declared after the move, so a failed write rolls back before the file goes back.
  Savepoint savepoint(db, "file_inbox_document");
  file_document_into_archive(db, document_id, archive_id, relative_path, target.version,
                             target.previous_version_id);
  refresh_document_fts(db, document_id);
  Document filed = get_document_by_id(db, document_id);
  savepoint.release();
  moved->commit();
  return filed;
}

}  // namespace kestrova::db
