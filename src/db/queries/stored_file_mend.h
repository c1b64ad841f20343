#pragma once
// A stored file damaged on disk no longer holds the bytes its document's
// hash names. An import of exactly those bytes is then no
// duplicate to refuse: its copy takes the damaged file's place.
#include <filesystem>
#include <string>

#include "db/queries/document_records.h"
#include "utils/hashed_copy.h"

namespace kestrova::db {

// Whether the document's stored file under the root is there but unreadable
// or not the bytes of the document's hash (a file that is not there is not
// damaged). Reads the whole file. Throws LeavesStorageRoot for a stored path
// that leaves the root.
bool stored_file_is_damaged(const Document& document, const std::string& storage_root);

// Replaces the document's stored file with `staged`, a whole copy of
// `source` in `staged_folder` whose hash is the document's: the copy is
// flushed, renamed over the stored file in one step and the name flushed, so
// a reader sees the damaged file or the whole mended one. A stored file in
// another folder gets a fresh copy of `source` beside it, refused with
// ImportRefused when its bytes are not the document's. Throws IoError.
void mend_stored_file(const Document& document, const std::string& storage_root,
                      const std::filesystem::path& source, StagedCopy& staged,
                      const std::filesystem::path& staged_folder);

}  // namespace kestrova::db
