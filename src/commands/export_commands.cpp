/*
 * Exports an archive's chosen documents in three phases. First the storage-root check and the
 * database reads run under the connection lock. Then, with the lock released, a ZIP is written to
 * an unfinished file beside the target, which replaces the target only when finished. Documents
 * whose stored path leaves the storage root, or whose file cannot be opened, are reported on
 * standard error and listed as skipped rather than failing the export.
 */
#include "commands/export_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "db/queries/document_records.h"
#include "db/queries/storage_root_presence.h"
#include "services/export_manifest.h"
#include "services/export_names.h"
#include "services/unfinished_export.h"
#include "services/zip_writer.h"
#include "utils/fd.h"
#include "utils/path_within.h"
#include "utils/paths.h"
#include "utils/regular_file.h"
#include "utils/storage_folder.h"
#include "utils/utf8.h"

namespace kestrova::commands {
namespace fs = std::filesystem;
namespace {

struct ExportContents {
  db::Archive archive;
  std::vector<db::Document> documents;
};

// Each lookup throws on an unknown id, so one bad id fails the whole export before any file is
// made.
ExportContents read_contents(db::DbConnection& connection, const ExportRequest& request) {
  return connection.with([&](db::Db& db) {
    ExportContents contents{db::archive_by_id(db, request.archive_id), {}};
    for (const auto& id : request.document_ids)
      contents.documents.push_back(db::get_document_by_id(db, id));
    return contents;
  });
}

// The hidden file the ZIP is written to, beside the target.
services::UnfinishedExport start_export_file(const fs::path& target) {
  try {
    return services::UnfinishedExport(target);
  } catch (const IoError& e) {
    // Only a failure to create the unfinished file is rewrapped here; later I/O failures pass on
    // as IoError.
    throw CommandError(std::string("Cannot create output file: ") + e.what());
  }
}

void report_skipped(const fs::path& source, const std::string& reason) {
  std::fprintf(stderr, "export: skipping %s: %s\n", source.c_str(), reason.c_str());
}

// The document's file under the root; none for a stored path that would
// leave it, by ".." or through a link, which is never opened.
std::optional<fs::path> source_in_root(const std::string& storage_root,
                                       const std::string& relative_path) {
  try {
    return path_in_storage_root(storage_root, relative_path);
  } catch (const LeavesStorageRoot&) {
    // The report shows the root and the stored path joined, without resolving them.
    report_skipped(join_storage_path(storage_root, relative_path),
                   "the stored path leaves the storage root");
    return std::nullopt;
  }
}

// The size of the file when it can be opened for reading.
std::optional<uint64_t> openable_size(const fs::path& source) {
  std::optional<UniqueFd> file;
  try {
    // Opening first and then sizing through fstat on that descriptor gives the size of the file
    // actually opened. Any Error from the open becomes a skip, while an fstat failure aborts the
    // export.
    file.emplace(open_regular_file(source));
  } catch (const Error& e) {
    report_skipped(source, e.what());
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) throw IoError::from_errno(errno);
  return static_cast<uint64_t>(st.st_size);
}

ExportResult write_zip(const fs::path& path, const ExportContents& contents,
                       const std::string& storage_root, Clock::time_point now) {
  services::ZipWriter zip(path, now);
  zip.add_text("manifest.html",
               services::export_manifest(contents.archive, contents.documents, now));
  services::ExportNames names;
  ExportResult result;
  for (const auto& document : contents.documents) {
    // Every document's filename passes through the one ExportNames in list order, a later-skipped
    // document included. utf8_lossy makes the entry name valid UTF-8.
    const std::string entry = "documents/" + utf8_lossy(names.next(document.filename));
    const auto source = source_in_root(storage_root, document.relative_path);
    // A document counts as written only when its path stays in the root and its file opens;
    // otherwise its lossy filename goes to skipped. Three documents with one missing file give
    // written 2 and one skipped name.
    if (const auto size = source ? openable_size(*source) : std::nullopt) {
      zip.add_file(entry, *source, *size);
      ++result.written;
    } else {
      result.skipped.push_back(utf8_lossy(document.filename));
    }
  }
  // Completes the ZIP itself; the target is still not replaced until the caller finishes the
  // unfinished file.
  zip.finish();
  return result;
}

}  // namespace

OrderedJson ExportResult::to_json() const { return {{"written", written}, {"skipped", skipped}}; }

ExportResult export_archive(db::DbConnection& connection, const ExportRequest& request,
                            Clock::time_point now) {
  // The root check runs in its own locked call before the path check and the reads, so a missing
  // root is refused first.
  connection.with(
      [&](db::Db& db) { db::require_present_storage_root(db, request.storage_root, "export"); });
  require_absolute_path(request.output_path, "The export file");
  const ExportContents contents = read_contents(connection, request);
  // The output file is started only after every read succeeded, so a lookup failure leaves nothing
  // on disk.
  services::UnfinishedExport unfinished = start_export_file(request.output_path);
  ExportResult result = write_zip(unfinished.path(), contents, request.storage_root, now);
  // Only now, with the ZIP complete, does the file take the output path; an exception thrown
  // earlier leaves the target untouched.
  unfinished.finish();
  return result;
}

}  // namespace kestrova::commands
