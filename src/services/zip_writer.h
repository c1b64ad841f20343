#pragma once
// Writing a ZIP file with libzip. Every entry is compressed with Deflate at
// level 6, carries one modification time (UTC wall-clock time in the MS-DOS
// fields) and a UTF-8 name flagged as such, and never needs ZIP64. libzip
// reads the sources and writes the archive only in `finish`.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>

#include "utils/errors.h"
#include "utils/time.h"

namespace kestrova::services {

// A refusal or failure of the ZIP writer, with libzip's own text
// ("File already exists", "Read error: ...").
struct ZipWriterError : Error {
  using Error::Error;
};

// The largest entry whose Deflate output is still sure to fit the 32-bit
// size fields; libzip turns to ZIP64 above it.
inline constexpr uint64_t kLargestEntryWithoutZip64 = 4293656841u;

// The writer's error text, or "" when it reports none.
std::string zip_error_to_string(zip_t* archive);

class ZipWriter {
 public:
  // Starts an empty archive that replaces the file at `path` when finished;
  // `modified` is the time stamp of every entry. Throws ZipWriterError.
  ZipWriter(const std::filesystem::path& path, Clock::time_point modified);
  ~ZipWriter();  // an unfinished archive is discarded; `path` stays as it was
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Each throws ZipWriterError, for instance for a name already used.
  void add_text(const std::string& name, std::string text);
  // `size` is the file's size when the caller opened it; the bytes are read
  // in `finish`, through a small buffer. Larger than
  // `kLargestEntryWithoutZip64` is refused.
  void add_file(const std::string& name, const std::filesystem::path& source, uint64_t size);

  // Compresses every source into the archive and writes it out. Throws
  // ZipWriterError, for a source that cannot be read too.
  void finish();

  struct FileSource;  // defined where libzip reads it

 private:
  void add(const std::string& name, zip_source_t* source);

  zip_t* archive_ = nullptr;
  uint16_t dos_time_ = 0;
  uint16_t dos_date_ = 0;
  std::list<std::string> texts_;        // stay put until `finish`
  std::list<FileSource> file_sources_;  // likewise
};

}  // namespace kestrova::services
