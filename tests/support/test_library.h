#pragma once
// A real library for tests: a migrated database file in a private folder,
// a storage root beside it, and helpers that add archives, documents (with
// their files and full-text rows) and links the way an import leaves them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace kestrova::testing {

struct DocumentOptions {
  std::optional<std::string> trashed_at = std::nullopt;
  std::optional<std::string> previous_version_id = std::nullopt;
  std::optional<std::string> uploaded_at = std::nullopt;  // absent: now
  std::optional<std::string> file_date = std::nullopt;
  int version = 1;
  int64_t size_bytes = 0;
};

class TestLibrary {
 public:
  // Opens "kestrova.db" in a new folder, migrates it and sets the storage root.
  TestLibrary();

  db::Db& db() { return db_; }
  // Another connection to the library's database file, for code under test
  // that holds its own.
  db::Db open_connection() const;
  const std::filesystem::path& data_dir() const { return dir_.path(); }
  const std::filesystem::path& storage_root() const { return storage_root_; }

  // Adds the archive's row and its folder under the storage root.
  void add_archive(const std::string& id, const std::optional<std::string>& trashed_at = {});
  // Adds a document held by `archive_id`, its file "<archive_id>/<id>.pdf"
  // (with that file's hash) and its full-text row; answers the relative path.
  std::string add_document(const std::string& archive_id, const std::string& id,
                           const DocumentOptions& options = {});
  void link(const std::string& archive_id, const std::string& document_id);
  // Suggests a reminder of `type` for the document the way the page does,
  // through upsert_reminder, due "2030-01-01"; answers its id.
  std::string suggest_reminder(const std::string& archive_id, const std::string& document_id,
                               const std::string& type = "expiry");

  std::filesystem::path file_of(const std::string& relative_path) const {
    return storage_root_ / relative_path;
  }
  bool has_archive(const std::string& id) const;
  bool has_document(const std::string& id) const;
  bool has_fts_row(const std::string& document_id) const;
  bool is_linked(const std::string& archive_id, const std::string& document_id) const;
  // The first column of the first row of `sql`, as text.
  std::string scalar(std::string_view sql) const;

 private:
  TempDir dir_;
  std::filesystem::path storage_root_;
  db::Db db_;
};

// An instant `days` whole days before now, in the stored time form.
std::string days_ago(int days);

// Makes `folder` the working folder for its lifetime, then restores the old one.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace kestrova::testing
