#pragma once
// Reading a path that someone else named (an import's source, a backup's
// files, a document to export): only a regular file is ever read. A FIFO
// would block the reader until something writes to it, and a device such as
// /dev/zero never ends.
#include <filesystem>

#include "utils/errors.h"
#include "utils/fd.h"

namespace kestrova {

// The path names a folder, FIFO, device or socket.
struct NotARegularFile : Error {
  explicit NotARegularFile(const std::filesystem::path& path);
};

// Opens `path` for reading when it is a regular file (a link to one is
// followed). The open never waits: a FIFO without a writer is opened at once
// and then refused. Throws NotARegularFile, or IoError when it cannot be opened.
UniqueFd open_regular_file(const std::filesystem::path& path);

// For a path that another process is to read (the sidecar): throws
// NotARegularFile when it names an existing entry that is not a regular file,
// so it never reaches a reader that would wait. A missing or unreadable path
// is left for that reader to report.
void refuse_special_file(const std::filesystem::path& path);

// The same for callers that cannot take an exception (a C library's
// callback): the descriptor, which the caller closes, or -1 with errno set
// (EINVAL for an entry that is not a regular file).
int open_regular_file_or_errno(const std::filesystem::path& path);

}  // namespace kestrova
