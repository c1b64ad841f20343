#pragma once
// A ZIP package opened for reading (docx, xlsx): its entries by name, each
// read whole up to a size limit, and all of them together up to another, so a
// small file cannot unpack into gigabytes. Parts too large to hold whole (the
// sheets of a workbook) are read in pieces instead, under a budget of their
// own. (libzip checks that an entry's data matches the size it declares.)
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace kestrova::sidecar {

class ZipPackage;

// An entry read from the start in pieces, with the bytes it may still hand out.
class ZipEntryReader {
 public:
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  // Fills up to `size` bytes of `buffer`; 0 at the end of the entry or where
  // the package's budget for pieces runs out (then `cut` is true), -1 when
  // the entry is damaged.
  int64_t read(char* buffer, size_t size);
  bool cut() const { return cut_; }

 private:
  friend class ZipPackage;
  ZipEntryReader(zip_file_t* entry, uint64_t& budget_left) : entry_(entry), left_(budget_left) {}

  zip_file_t* entry_;
  uint64_t& left_;
  bool cut_ = false;
};

class ZipPackage {
 public:
  // RequestError 422 "the <kind> file cannot be read" when it is not a ZIP file.
  ZipPackage(const std::filesystem::path& file, std::string_view kind);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // The entry's bytes, or nothing when there is no such entry. RequestError 422
  // when it is damaged, larger than the limit or past the package's budget.
  std::optional<std::string> read(const std::string& name) const;
  // Like `read`, but a missing entry is a RequestError 422 too.
  std::string read_required(const std::string& name) const;

  // The entry to be read in pieces, or null when there is no such entry; the
  // pieces of all entries together stop at 512 MB. RequestError 422 when a
  // large entry unpacks to more than 200 times its packed size, as only a
  // crafted file does.
  std::unique_ptr<ZipEntryReader> open(const std::string& name) const;

  const std::string& kind() const { return kind_; }

 private:
  [[noreturn]] void fail() const;
  [[noreturn]] void refuse(const std::string& why) const;

  zip_t* archive_ = nullptr;
  std::string kind_;
  mutable uint64_t unpacked_ = 0;     // bytes handed out whole so far
  mutable uint64_t pieces_left_ = 0;  // bytes `open` readers may still hand out
};

}  // namespace kestrova::sidecar
