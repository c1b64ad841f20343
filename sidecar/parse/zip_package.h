#pragma once
// A ZIP package opened for reading (docx, xlsx): its entries by name, each
// read whole up to a size limit, and all of them together up to another, so a
// small file cannot unpack into gigabytes. (libzip checks that an entry's data
// matches the size it declares.)
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

typedef struct zip zip_t;

namespace kestrova::sidecar {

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

  const std::string& kind() const { return kind_; }

 private:
  [[noreturn]] void fail() const;
  [[noreturn]] void refuse(const std::string& why) const;

  zip_t* archive_ = nullptr;
  std::string kind_;
  mutable uint64_t unpacked_ = 0;  // bytes handed out so far
};

}  // namespace kestrova::sidecar
