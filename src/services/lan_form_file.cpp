/*
 * Streams the file of an upload form into a private temporary file. receive_form_file passes each
 * part and chunk from httplib's reader to a FormReceiver. The receiver makes one UploadTempFile
 * per part, appends chunks to it and settles an Outcome. A dropped temporary file is removed by
 * its destructor.
 */
#include "services/lan_form_file.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "services/lan_upload_name.h"
#include "utils/errors.h"
#include "utils/uuid.h"

namespace kestrova::services {
namespace fs = std::filesystem;

UploadTempFile::UploadTempFile(const fs::path& folder, const std::string& name)
    : path_(folder / (std::string(kUploadFilePrefix) + new_uuid_v4() + "_" + name)) {
  // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a link
  // at that path.
  fd_.emplace(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

UploadTempFile::~UploadTempFile() {
  fd_.reset();
  std::error_code ignored;
  fs::remove(path_, ignored);
}

void UploadTempFile::append(const char* data, std::size_t size) {
  write_all(fd_->get(), data, size);
  size_ += size;
}

void UploadTempFile::close() { fd_->close(); }

namespace {

using Outcome = FormFile::Outcome;

// Follows the parts as the multipart reader announces them. A part ends
// only when the next one begins or the form ends.
class FormReceiver {
 public:
  FormReceiver(const fs::path& folder, Clock::time_point now) : folder_(folder), now_(now) {}

  // Each answers whether to read on.
  bool on_part(const httplib::MultipartFormData& part) {
    // A new part after one with content completes the earlier part and stops reading, so only the
    // first part with bytes is kept.
    if (part_ && part_->size() > 0) {
      complete_part();  // the file is whole: later parts are not read
      return false;
    }
    // The temporary file of an empty earlier part is removed here, and the new part takes its
    // place.
    part_.reset();  // an empty part leaves nothing behind
    try {
      name_ = part.filename.empty() ? photo_file_name(now_) : upload_file_name(part.filename, now_);
      part_ = std::make_unique<UploadTempFile>(folder_, name_);
      return true;
    } catch (const IoError& e) {
      return fail(e.what());
    }
  }

  bool on_chunk(const char* data, std::size_t size) {
    // The check runs before the append, so the file never grows past kMaxUploadBytes. With
    // 52428700 bytes held, a 200-byte chunk ends the form with kTooLarge.
    if (part_->size() + size > kMaxUploadBytes) {
      part_.reset();
      outcome_ = Outcome::kTooLarge;
      return false;
    }
    try {
      part_->append(data, size);
      return true;
    } catch (const IoError& e) {
      return fail(e.what());
    }
  }

  FormFile finish(bool read_whole) {
    if (!settled()) {
      // The outcome is still unsettled here only when the reader gave up by itself, since every
      // false answer from on_part or on_chunk first settles it.
      if (!read_whole) {
        part_.reset();
        outcome_ = Outcome::kUnreadable;
      } else if (part_ && part_->size() > 0) {
        complete_part();
      } else {
        part_.reset();
      }
    }
    FormFile result;
    result.outcome = outcome_;
    result.error = error_;
    if (outcome_ == Outcome::kReceived) {
      result.name = name_;
      result.file = std::move(part_);
    }
    return result;
  }

 private:
  // The answer no longer depends on what follows.
  bool settled() const { return outcome_ != Outcome::kNoFile; }

  void complete_part() {
    try {
      part_->close();
      outcome_ = Outcome::kReceived;
    } catch (const IoError& e) {
      fail(e.what());
    }
  }

  bool fail(const std::string& error) {
    part_.reset();
    error_ = error;
    outcome_ = Outcome::kFailed;
    return false;
  }

  const fs::path& folder_;
  const Clock::time_point now_;
  std::unique_ptr<UploadTempFile> part_;
  std::string name_;
  Outcome outcome_ = Outcome::kNoFile;
  std::string error_;
};

}  // namespace

FormFile receive_form_file(const httplib::ContentReader& reader, const fs::path& folder,
                           Clock::time_point now) {
  FormReceiver receiver(folder, now);
  const bool read_whole =
      reader([&](const httplib::MultipartFormData& part) { return receiver.on_part(part); },
             [&](const char* data, std::size_t size) { return receiver.on_chunk(data, size); });
  return receiver.finish(read_whole);
}

}  // namespace kestrova::services
