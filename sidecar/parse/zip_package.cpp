#include "sidecar/parse/zip_package.h"

#include <zip.h>

#include <algorithm>
#include <memory>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr zip_uint64_t kMaxEntryBytes = 64 << 20;
// What all the parts read from one package may unpack to together.
constexpr zip_uint64_t kMaxPackageBytes = 256 << 20;
// What the parts read in pieces may unpack to together: a sheet of a million
// rows of eight cells holds about 300 MB of XML and is read in seconds.
constexpr zip_uint64_t kMaxPiecesBytes = zip_uint64_t{512} << 20;
// Deflate packs real sheets ten to fifty times; a part past the entry limit
// packed far tighter is one written to blow up.
constexpr zip_uint64_t kMaxLargePartRatio = 200;

std::string megabytes(zip_uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

}  // namespace

ZipEntryReader::~ZipEntryReader() { zip_fclose(entry_); }

int64_t ZipEntryReader::read(char* buffer, size_t size) {
  if (left_ == 0) {
    cut_ = true;
    return 0;
  }
  const auto wanted = static_cast<zip_uint64_t>(std::min<uint64_t>(size, left_));
  const zip_int64_t got = zip_fread(entry_, buffer, wanted);
  if (got < 0) return -1;
  left_ -= static_cast<uint64_t>(got);
  return got;
}

ZipPackage::ZipPackage(const std::filesystem::path& file, std::string_view kind)
    : kind_(kind), pieces_left_(kMaxPiecesBytes) {
  int error = 0;
  archive_ = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (!archive_) fail();
}

ZipPackage::~ZipPackage() { zip_discard(archive_); }

void ZipPackage::fail() const { refuse("cannot be read"); }

void ZipPackage::refuse(const std::string& why) const {
  throw RequestError(422, "the " + kind_ + " file " + why);
}

std::optional<std::string> ZipPackage::read(const std::string& name) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_, name.c_str(), 0, &stat) != 0) return std::nullopt;
  if (!(stat.valid & ZIP_STAT_SIZE)) fail();
  if (stat.size > kMaxEntryBytes)
    refuse("has a part that unpacks to more than " + megabytes(kMaxEntryBytes));
  if (stat.size > kMaxPackageBytes - unpacked_)
    refuse("unpacks to more than " + megabytes(kMaxPackageBytes));
  unpacked_ += stat.size;
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive_, name.c_str(), 0));
  if (!entry) fail();
  std::string bytes(stat.size, '\0');
  if (zip_fread(entry.get(), bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
    fail();
  return bytes;
}

std::string ZipPackage::read_required(const std::string& name) const {
  auto bytes = read(name);
  if (!bytes) fail();
  return std::move(*bytes);
}

std::unique_ptr<ZipEntryReader> ZipPackage::open(const std::string& name) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_, name.c_str(), 0, &stat) != 0) return nullptr;
  const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
  if ((stat.valid & needed) != needed) fail();
  if (stat.size > kMaxEntryBytes &&
      stat.size / std::max<zip_uint64_t>(stat.comp_size, 1) > kMaxLargePartRatio)
    refuse("has a part that unpacks to more than " + std::to_string(kMaxLargePartRatio) +
           " times its packed size");
  zip_file_t* entry = zip_fopen(archive_, name.c_str(), 0);
  if (!entry) fail();
  return std::unique_ptr<ZipEntryReader>(new ZipEntryReader(entry, pieces_left_));
}

}  // namespace kestrova::sidecar
