#pragma once
// Exporting chosen documents of one archive as a ZIP file with an HTML
// manifest, the command behind "export_archive".
#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "utils/json_columns.h"
#include "utils/time.h"

namespace kestrova::commands {

struct ExportRequest {
  std::string archive_id;
  std::vector<std::string> document_ids;  // manifest and ZIP order; a repeated id repeats
  std::string output_path;
  std::string storage_root;
};

// What an export wrote: the number of documents packed, and the file names of
// the listed documents whose files could not be read, in list order.
struct ExportResult {
  uint64_t written = 0;
  std::vector<std::string> skipped;

  OrderedJson to_json() const;
};

// Reads the archive and the documents (by id alone, whatever their archive,
// trash or version state) under the connection lock and releases it before
// any file work. Then writes "manifest.html" and one "documents/<name>" per
// document whose file opens (a missing one, or one that a link leads out of
// the storage folder, is skipped with a line on standard error) into a new file beside
// `output_path`, and renames that over `output_path` once whole and flushed, flushing the folder
// before it answers: a failed export leaves no new file and an existing one untouched, and what a
// killed one left is removed by the next export into that folder. `now` dates the manifest and
// every entry. Answers how many documents went in and which were skipped. Throws StorageRootRefused
// (StorageRootMissing for a root that is not there), Error for a relative `output_path`, NoRows or
// DbError from the lookups (before any file is made), CommandError "Cannot create output file:
// ...", ZipWriterError or IoError.
ExportResult export_archive(db::DbConnection& connection, const ExportRequest& request,
                            Clock::time_point now);

}  // namespace kestrova::commands
