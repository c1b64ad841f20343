/*
 * Builds a ZIP archive with libzip. Text entries come from strings the writer keeps, and file
 * entries from a callback source that opens its file only while libzip reads it. Each added entry
 * gets Deflate level 6 and the MS-DOS stamp computed once in the constructor. Every source must
 * stay in place until zip_close in finish, which is why both lists hold them; the destructor
 * discards an archive that finish did not close.
 */
#include "services/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "utils/kill_point.h"
#include "utils/regular_file.h"

namespace kestrova::services {

struct ZipWriter::FileSource {
  FileSource(std::filesystem::path p, uint64_t n) : path(std::move(p)), size(n) {
    // libzip fetches this error through ZIP_SOURCE_ERROR after a command returns -1.
    zip_error_init(&error);
  }
  ~FileSource() { zip_error_fini(&error); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  const std::filesystem::path path;
  const uint64_t size;
  // Open only between ZIP_SOURCE_OPEN and ZIP_SOURCE_CLOSE or FREE.
  int fd = -1;
  zip_error_t error;
};

namespace {

using FileSource = ZipWriter::FileSource;

void close_source(FileSource& s) {
  // Resetting to -1 makes a CLOSE followed by FREE close the descriptor once.
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

zip_int64_t read_source(FileSource& s, void* data, zip_uint64_t length) {
  for (;;) {
    const ssize_t n = ::read(s.fd, data, length);
    // 0 is end of file; a read interrupted by a signal is retried.
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    zip_error_set(&s.error, ZIP_ER_READ, errno);
    return -1;
  }
}

zip_int64_t stat_source(FileSource& s, void* data, zip_uint64_t length) {
  // Null when libzip's buffer is smaller than zip_stat_t; the macro then sets s.error.
  auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s.error);
  if (!st) return -1;
  zip_stat_init(st);
  // Only the size is reported, and it is the size the caller gave, not the file's size now.
  st->valid |= ZIP_STAT_SIZE;
  st->size = s.size;
  return sizeof(zip_stat_t);
}

// Opens the file only while libzip compresses it, so an export of many
// documents holds one descriptor at a time.
zip_int64_t file_source_callback(void* userdata, void* data, zip_uint64_t length,
                                 zip_source_cmd_t command) {
  auto& s = *static_cast<FileSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      kill_point("export:zip-writing");
      s.fd = open_regular_file_or_errno(s.path);
      if (s.fd >= 0) return 0;
      zip_error_set(&s.error, ZIP_ER_OPEN, errno);
      return -1;
    case ZIP_SOURCE_READ:
      return read_source(s, data, length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      close_source(s);
      return 0;
    case ZIP_SOURCE_STAT:
      return stat_source(s, data, length);
    case ZIP_SOURCE_ERROR:
      // Hands libzip the error set by the command that failed.
      return zip_error_to_data(&s.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

std::tm utc_fields(Clock::time_point t) {
  // to_time_t drops the fraction of a second.
  const std::time_t seconds = Clock::to_time_t(t);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return fields;
}

}  // namespace

std::string zip_error_to_string(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

ZipWriter::ZipWriter(const std::filesystem::path& path, Clock::time_point modified) {
  int code = 0;
  // ZIP_TRUNCATE drops the entries of an existing file at `path`.
  archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_) {
    zip_error_t error;
    // zip_open gives only a code, which is turned into text through a temporary zip_error_t.
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipWriterError(text);
  }
  // The MS-DOS fields hold no zone: they get the UTC wall-clock time.
  const std::tm f = utc_fields(modified);
  // Seconds are stored in 2-second steps: 14:30:59 gives (14<<11)|(30<<5)|29 = 29661.
  dos_time_ = static_cast<uint16_t>((f.tm_hour << 11) | (f.tm_min << 5) | (f.tm_sec / 2));
  // tm_year counts from 1900 and the DOS year from 1980, in the top 7 bits; tm_mon counts from 0,
  // so 1 is added.
  dos_date_ =
      static_cast<uint16_t>(((f.tm_year + 1900 - 1980) << 9) | ((f.tm_mon + 1) << 5) | f.tm_mday);
}

ZipWriter::~ZipWriter() {
  if (archive_) zip_discard(archive_);
}

void ZipWriter::add(const std::string& name, zip_source_t* source) {
  // A null source means making it failed; its error was set on the archive.
  if (!source) throw ZipWriterError(zip_error_to_string(archive_));
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add leaves a source it refused to the caller, so it is freed here; once added, the
    // archive owns it.
    zip_source_free(source);
    throw ZipWriterError(zip_error_to_string(archive_));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // Compression and stamp are set on the new entry by its index.
  if (zip_set_file_compression(archive_, at, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(archive_, at, dos_time_, dos_date_, 0) != 0)
    throw ZipWriterError(zip_error_to_string(archive_));
}

void ZipWriter::add_text(const std::string& name, std::string text) {
  // The buffer source points into the kept string without copying it, and a std::list keeps that
  // string's address as more are added.
  const std::string& kept = texts_.emplace_back(std::move(text));
  add(name, zip_source_buffer(archive_, kept.data(), kept.size(), 0));
}

void ZipWriter::add_file(const std::string& name, const std::filesystem::path& source,
                         uint64_t size) {
  if (size > kLargestEntryWithoutZip64)
    throw ZipWriterError("Entry too large for a ZIP file without ZIP64: " + name);
  // The callback gets &kept as its userdata, so the list must keep the element in place until
  // finish.
  FileSource& kept = file_sources_.emplace_back(source, size);
  add(name, zip_source_function(archive_, file_source_callback, &kept));
}

void ZipWriter::finish() {
  // zip_close reads every source and writes the file; when it fails archive_ stays set, so the
  // destructor discards it.
  if (zip_close(archive_) != 0) throw ZipWriterError(zip_error_to_string(archive_));
  archive_ = nullptr;
}

}  // namespace kestrova::services
