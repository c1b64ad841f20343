#pragma once
// The file of an upload form: parts are read in order, chunk by chunk, into a
// private temporary file; the first part with content is the file, and
// reading stops once it is whole or too large. Nothing is held in memory whole.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/fd.h"
#include "utils/time.h"

namespace kestrova::services {

inline constexpr uint64_t kMaxUploadBytes = 52428800;  // 50 MB

inline constexpr std::string_view kUploadFilePrefix = "kv_lan_";

// "kv_lan_<uuid>_<name>" in `folder`, created exclusively with mode 0600 and
// removed when the object goes. Every operation throws IoError.
class UploadTempFile {
 public:
  UploadTempFile(const std::filesystem::path& folder, const std::string& name);
  ~UploadTempFile();
  UploadTempFile(const UploadTempFile&) = delete;
  UploadTempFile& operator=(const UploadTempFile&) = delete;

  void append(const char* data, std::size_t size);
  void close();  // the bytes are all in the file once this returns
  const std::filesystem::path& path() const { return path_; }
  uint64_t size() const { return size_; }

 private:
  std::filesystem::path path_;
  std::optional<UniqueFd> fd_;
  uint64_t size_ = 0;
};

struct FormFile {
  enum class Outcome {
    kReceived,    // `name` and `file` are set
    kNoFile,      // the form ended without a part with content
    kTooLarge,    // a part passed kMaxUploadBytes; its file is gone
    kUnreadable,  // the form could not be read
    kFailed,      // the temporary file could not be made or written: `error`
  };
  Outcome outcome = Outcome::kNoFile;
  std::string name;
  std::unique_ptr<UploadTempFile> file;
  std::string error;
};

// Reads the form through `reader` into a file in `folder`. A part without a
// file name is named for `now` (see photo_file_name). On every outcome but
// kReceived no temporary file is left.
FormFile receive_form_file(const httplib::ContentReader& reader,
                           const std::filesystem::path& folder, Clock::time_point now);

}  // namespace kestrova::services
