#include "db/maintenance.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "db/network_drive_notice.h"
#include "db/queries/import_staging.h"
#include "db/queries/left_partial_copies.h"
#include "db/queries/notification_queries.h"
#include "db/queries/processing_job_queries.h"
#include "db/queries/purge_queries.h"
#include "db/queries/reminder_queries.h"
#include "db/queries/storage_root_presence.h"
#include "db/schema.h"
#include "utils/network_drive.h"
#include "utils/path_within.h"
#include "utils/storage_folder.h"
#include "utils/time.h"

namespace kestrova::db {
namespace fs = std::filesystem;
namespace {

constexpr std::chrono::seconds kTrashLifetime{2'592'000};  // 30 days

// The engine's code stays with the words put in front: the caller tells a full
// disk or a busy file apart by it.
[[noreturn]] void rethrow_as(const std::string& step) {
  try {
    throw;
  } catch (const DbError& e) {
    throw DbError(e.extended_code, step + e.what());
  } catch (const Error& e) {
    throw Error(step + e.what());
  }
}

void migrate(Db& db) {
  try {
    run_migrations(db);
  } catch (const Error&) {
    rethrow_as("migrations failed: ");
  }
}

std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

std::string trim(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1));
}

// A restore staged a storage root for this library; it becomes the setting once.
// Backups hold no vector index, so the restored library's is marked for a
// rebuild from the documents' text, which the page runs (kVectorRebuildSetting).
void adopt_pending_storage_root(const Db& db, const fs::path& data_dir) {
  const fs::path file = data_dir / kPendingRootFile;
  const auto text = read_text_file(file);
  if (!text) return;
  const std::string root = trim(*text);
  if (root.empty()) return;
  std::error_code ec;
  if (!is_adoptable_storage_root(root)) {
    fs::remove(file, ec);  // never adoptable: trying again at each start would not help
    return;
  }
  try {
    Savepoint adoption(db, "adopt_pending_storage_root");
    execute(db, R"(
      INSERT INTO settings (key, value) VALUES ('storage_root', ?1)
      ON CONFLICT(key) DO UPDATE SET value = ?1)",
            root);
    execute(db, R"(
      INSERT INTO settings (key, value) VALUES (?1, 'pending')
      ON CONFLICT(key) DO UPDATE SET value = 'pending')",
            std::string(kVectorRebuildSetting));
    adoption.release();
  } catch (const Error&) {
    return;  // the file stays, so the next start tries again
  }
  fs::remove(file, ec);
}

// No job survives the process that ran it: whatever was running or waiting is
// failed, with the documents it was to extract or was extracting, so that a
// document never shows a state its job contradicts. A document left waiting
// without any job (saved just before the kill) gets a failed job of its own:
// every document that nothing will process can be retried from its job.
void fail_interrupted_jobs(const Db& db) {
  static constexpr std::string_view kFailDocuments = R"(
    UPDATE documents SET ocr_status = 'failed'
    WHERE ocr_status IN ('pending', 'processing') AND id IN (
      SELECT document_id FROM processing_jobs WHERE status IN ('running', 'queued')))";
  static constexpr std::string_view kFailJobs = R"(
    UPDATE processing_jobs SET
      status = 'failed',
      stage = COALESCE(stage, 'interrupted'),
      progress = CASE WHEN progress >= 1 THEN progress ELSE 0 END,
      error = COALESCE(error, 'Interrupted by app shutdown or crash before completion'),
      finished_at = COALESCE(finished_at, ?1),
      updated_at = ?1
    WHERE status IN ('running', 'queued'))";
  try {
    Savepoint failing(db, "fail_interrupted_jobs");
    execute(db, kFailDocuments);
    execute(db, kFailJobs, now_rfc3339());
    fail_documents_left_without_job(db);
    failing.release();
  } catch (const Error&) {
    rethrow_as("job recovery failed: ");
  }
}

std::string stored_storage_root(const Db& db) {
  try {
    return query_one(db, "SELECT value FROM settings WHERE key = 'storage_root'",
                     [](const Statement& st) { return st.text(0); });
  } catch (const Error&) {
    return {};  // the purge then removes rows and touches no file
  }
}

// An import cut by a kill leaves either nothing to do or its own files without
// rows, a purge a file whose rows are gone; a failure here must not keep the
// library from opening, and what it could not remove is tried again at the
// next start. Partial copies whose records were lost go too. With the root's
// drive away, every file would look gone: the records wait for a start that
// finds it.
void finish_interrupted_file_work(const Db& db) {
  const std::string root = stored_storage_root(db);
  if (storage_root_is_away(db, root)) return;
  try {
    recover_interrupted_imports(db);
    recover_interrupted_filings(db);
    finish_interrupted_purges(db);
  } catch (const DbError&) {
  }
  sweep_left_partial_copies(db, root);
}

template <class Purge>
bool succeeded(Purge&& purge) {
  try {
    purge();
    return true;
  } catch (const Error&) {
    return false;  // left in the trash; the next start tries again
  }
}

// Throws when the list cannot be read; single purges that fail are not counted.
int64_t purge_expired_archives(Db& db, const std::string& root, const std::string& cutoff) {
  const auto ids =
      query_all(db, "SELECT id FROM archives WHERE trashed_at IS NOT NULL AND trashed_at < ?1",
                row_to_id, cutoff);
  int64_t purged = 0;
  for (const auto& id : ids) {
    bool gone = false;
    if (succeeded([&] { gone = purge_trashed_archive(db, root, id); })) purged += gone;
  }
  return purged;
}

int64_t purge_expired_documents(Db& db, const std::string& root, const std::string& cutoff) {
  const auto documents =
      newer_versions_first(db, query_all(db,
                                         "SELECT id, relative_path FROM documents "
                                         "WHERE trashed_at IS NOT NULL AND trashed_at < ?1",
                                         row_to_id_and_path, cutoff));
  int64_t purged = 0;
  for (const auto& d : documents) {
    purged += succeeded([&] { purge_document_file_and_row(db, root, d.id, d.relative_path); });
  }
  return purged;
}

// The day is in the dedupe key, so a second purge on the same UTC day adds nothing.
void notify_purged(const Db& db, int64_t purged) {
  NewNotification n;
  n.kind = "trash_purged";
  n.title = "trash_purged";
  n.body = std::to_string(purged);
  n.dedupe_key = "trash_purged:" + format_utc_date(Clock::now());
  try {
    insert_notification(db, n);
  } catch (const Error&) {
  }
}

void purge_expired_trash(Db& db) {
  const std::string root = stored_storage_root(db);
  if (storage_root_is_away(db, root)) return;  // every purge would wait for the folder
  const std::string cutoff = format_rfc3339(Clock::now() - kTrashLifetime);
  int64_t purged = 0;
  try {
    // Archives first: their documents go with them and are not counted again.
    purged += purge_expired_archives(db, root, cutoff);
    purged += purge_expired_documents(db, root, cutoff);
  } catch (const Error&) {
    return;  // an unreadable list ends the purge quietly, without a notification
  }
  if (purged > 0) notify_purged(db, purged);
}

// Suggestions left open on versions replaced before that dismissed them; a
// failure leaves them for the next start and opens the library all the same.
void dismiss_stale_suggestions(const Db& db) {
  try {
    dismiss_suggestions_of_every_replaced(db);
  } catch (const Error& e) {
    std::fprintf(stderr, "[maintenance] suggestions of replaced versions left open: %s\n",
                 e.what());
  }
}

}  // namespace

void run_startup_maintenance(Db& db, const std::optional<std::filesystem::path>& data_dir) {
  migrate(db);
  dismiss_stale_suggestions(db);
  if (data_dir) {
    adopt_pending_storage_root(db, *data_dir);
    tell_once_of_network_drive(db, on_network_drive(*data_dir));
  }
  fail_interrupted_jobs(db);
  finish_interrupted_file_work(db);
  purge_expired_trash(db);
}

}  // namespace kestrova::db
