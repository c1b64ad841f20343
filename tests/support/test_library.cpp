/*
 * Sets up a migrated database in a temporary folder with its storage root pointed at a subfolder.
 * Tests get helpers that insert archives, documents with their files, full-text rows and links,
 * plus COUNT(*) checks that read them back. WorkingFolder switches the process's current folder
 * for its lifetime and switches back on destruction.
 */
#include "support/test_library.h"

#include <chrono>

#include "db/connection.h"
#include "db/queries/reminder_queries.h"
#include "db/schema.h"
#include "utils/file_hash.h"
#include "utils/time.h"

namespace kestrova::testing {

using db::execute;
using db::query_one;
using db::Statement;

namespace {

// True when the COUNT(*) in the first column is above zero.
bool any_row(const db::Db& db, std::string_view count_sql, const auto&... args) {
  return query_one(
             db, count_sql, [](const Statement& st) { return st.int64(0); }, args...) > 0;
}

}  // namespace

TestLibrary::TestLibrary()
    : storage_root_(dir_ / "storage"),
      db_(db::open_db((dir_ / "kestrova.db").string(), std::nullopt)) {
  db_.exec("PRAGMA synchronous = OFF");  // nothing here needs to survive a power cut
  db::run_migrations(db_);
  std::filesystem::create_directories(storage_root_);
  // The UPDATE changes only a storage_root row that the migrations created; if there is none, it
  // changes nothing.
  execute(db_, "UPDATE settings SET value = ?1 WHERE key = 'storage_root'", storage_root_.string());
}

void TestLibrary::add_archive(const std::string& id, const std::optional<std::string>& trashed_at) {
  const std::string now = now_rfc3339();
  // The id doubles as the name, and created_at and updated_at share one timestamp.
  execute(db_,
          "INSERT INTO archives (id, name, type, trashed_at, created_at, updated_at) "
          "VALUES (?1, ?1, 'person', ?2, ?3, ?3)",
          id, trashed_at, now);
  std::filesystem::create_directories(storage_root_ / id);
}

std::string TestLibrary::add_document(const std::string& archive_id, const std::string& id,
                                      const DocumentOptions& options) {
  // Example: archive "a1" and id "d1" give "a1/d1.pdf", holding "bytes of d1" and named "d1.pdf".
  const std::string relative_path = archive_id + "/" + id + ".pdf";
  write_file(file_of(relative_path), "bytes of " + id);
  // Placeholders are numbered by argument, not by column: file_hash takes ?9, the hash of the file
  // just written, and uploaded_at defaults to now.
  execute(db_,
          "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, "
          "previous_version_id, uploaded_at, trashed_at, file_date, version, size_bytes) "
          "VALUES (?1, ?1 || '.pdf', ?2, 'pdf', ?9, ?3, ?4, ?5, ?6, ?7, ?8)",
          id, relative_path, options.previous_version_id,
          options.uploaded_at.value_or(now_rfc3339()), options.trashed_at, options.file_date,
          options.version, options.size_bytes, hash_file_sha256(file_of(relative_path)));
  // With this row and the link below, has_fts_row and is_linked are true for the new document.
  execute(db_, "INSERT INTO documents_fts (document_id, filename) VALUES (?1, ?1 || '.pdf')", id);
  link(archive_id, id);
  return relative_path;
}

void TestLibrary::link(const std::string& archive_id, const std::string& document_id) {
  execute(db_,
          "INSERT INTO archive_documents (archive_id, document_id, added_at) VALUES (?1, ?2, ?3)",
          archive_id, document_id, now_rfc3339());
}

std::string TestLibrary::suggest_reminder(const std::string& archive_id,
                                          const std::string& document_id, const std::string& type) {
  // Always a suggested reminder with a fixed title and due date; answers whatever upsert_reminder
  // returns.
  return db::upsert_reminder(db_, {.archive_id = archive_id,
                                   .document_id = document_id,
                                   .type = type,
                                   .title = "Renew",
                                   .due_date = "2030-01-01",
                                   .notes = std::nullopt,
                                   .suggested = true});
}

bool TestLibrary::has_archive(const std::string& id) const {
  return any_row(db_, "SELECT COUNT(*) FROM archives WHERE id = ?1", id);
}

bool TestLibrary::has_document(const std::string& id) const {
  return any_row(db_, "SELECT COUNT(*) FROM documents WHERE id = ?1", id);
}

bool TestLibrary::has_fts_row(const std::string& document_id) const {
  return any_row(db_, "SELECT COUNT(*) FROM documents_fts WHERE document_id = ?1", document_id);
}

bool TestLibrary::is_linked(const std::string& archive_id, const std::string& document_id) const {
  return any_row(
      db_, "SELECT COUNT(*) FROM archive_documents WHERE archive_id = ?1 AND document_id = ?2",
      archive_id, document_id);
}

db::Db TestLibrary::open_connection() const {
  // A second connection to the database file, separate from db_.
  return db::open_db((data_dir() / "kestrova.db").string(), std::nullopt);
}

std::string TestLibrary::scalar(std::string_view sql) const {
  // The first column of the first row, as text.
  return query_one(db_, sql, [](const Statement& st) { return st.text(0); });
}

// Example: days_ago(2) is the current time minus 48 hours, in RFC 3339.
std::string days_ago(int days) { return format_rfc3339(Clock::now() - std::chrono::days(days)); }

WorkingFolder::WorkingFolder(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
  std::error_code ec;
  // The error code keeps the destructor from throwing if the old folder is gone.
  std::filesystem::current_path(previous_, ec);
}

}  // namespace kestrova::testing
