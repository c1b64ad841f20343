#include "services/lan_upload.h"

#include <openssl/crypto.h>

#include <optional>

#include "db/queries/document_import.h"
#include "services/lan_form_file.h"

namespace kestrova::services {
namespace {

void answer(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, std::string(kPlainTextType));
}

// For an answer given before the form was read whole: the server closes the
// connection after it, and the phone learns so from the answer.
void refuse(httplib::Response& response, int status, const std::string& text) {
  response.set_header("Connection", "close");
  answer(response, status, text);
}

bool same_token(std::string_view given, std::string_view expected) {
  // The length is public (every token has 32 characters); the bytes are not.
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// Holds one of the context's upload slots while it lives.
class UploadSlot {
 public:
  explicit UploadSlot(LanUploadContext& context) : context_(context) {
    taken_ = context_.slots.try_acquire();
  }
  ~UploadSlot() {
    if (taken_) context_.slots.release();
  }
  UploadSlot(const UploadSlot&) = delete;
  UploadSlot& operator=(const UploadSlot&) = delete;
  bool taken() const { return taken_; }

 private:
  LanUploadContext& context_;
  bool taken_ = false;
};

// Answers the form's failure, or nothing when it holds a file.
std::optional<std::pair<int, std::string>> form_failure(const FormFile& form) {
  using Outcome = FormFile::Outcome;
  switch (form.outcome) {
    case Outcome::kReceived:
      return std::nullopt;
    case Outcome::kNoFile:
      return std::pair{400, std::string("No file field found")};
    case Outcome::kTooLarge:
      return std::pair{413, "File is too large. Limit is " +
                                std::to_string(kMaxUploadBytes / (1024 * 1024)) + " MB."};
    case Outcome::kUnreadable:
      return std::pair{400, std::string("Error parsing `multipart/form-data` request")};
    case Outcome::kFailed:
      break;
  }
  return std::pair{500, form.error};
}

struct ImportResult {
  std::optional<db::Document> document{};
  std::string error{};
  int error_status = 500;
  bool link_closed = false;
};

ImportResult import_upload(LanUploadContext& context, const FormFile& form) {
  db::ImportRequest request;
  request.archive_id = context.archive_id;
  request.source_path = form.file->path().string();
  request.filename = form.name;
  try {
    return context.db.with([&](db::Db& db) -> ImportResult {
      // Asked holding the connection: an upload that waited here for another
      // command while the link closed is dropped, not imported after it.
      if (!context.gate.is_open()) return {.link_closed = true};
      return {.document = db::import_file_into_archive(db, request, context.storage_root)};
    });
  } catch (const db::ArchiveInTrash& e) {
    // The phone shows the sentence: the archive is gone for now, as a closed link is.
    return {.error = e.what(), .error_status = 410};
  } catch (const PoisonedLock&) {
    return {.error = "db lock poisoned"};
  } catch (const std::exception& e) {
    return {.error = e.what()};
  }
}

void announce(const LanUploadContext& context, const db::Document& document) {
  try {
    context.on_received(document);
  } catch (...) {
    // The file is in the archive whether or not the page heard of it.
  }
}

}  // namespace

void LinkGate::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

bool LinkGate::is_open() {
  std::lock_guard lock(mutex_);
  return open_;
}

bool has_form_boundary(std::string_view content_type) {
  constexpr std::string_view kForm = "multipart/form-data";
  constexpr std::string_view kBoundary = "boundary=";
  if (!content_type.starts_with(kForm)) return false;
  const auto at = content_type.find(kBoundary);
  if (at == std::string_view::npos) return false;
  std::string_view boundary = content_type.substr(at + kBoundary.size());
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  return !boundary.empty();
}

void handle_lan_upload(LanUploadContext& context, std::string_view path_token,
                       const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& reader) {
  if (!has_form_boundary(request.get_header_value("Content-Type")))
    return refuse(response, 400, "Invalid `boundary` for `multipart/form-data` request");
  if (!same_token(path_token, context.token)) return refuse(response, 403, "Invalid upload link");
  const Clock::time_point now = context.clock();
  if (now > context.expires_at)
    return refuse(response, 410, "Upload link expired. Reopen the QR code in Kestrova.");
  const UploadSlot slot(context);
  if (!slot.taken()) return refuse(response, 503, "Too many uploads at once. Try again.");

  FormFile form = receive_form_file(reader, context.upload_folder, now);
  if (const auto failure = form_failure(form))
    return refuse(response, failure->first, failure->second);
  ImportResult result = import_upload(context, form);
  form.file.reset();  // the temporary file goes whatever the import did
  if (result.link_closed)
    return answer(response, 410, "Upload link closed. Reopen the QR code in Kestrova.");
  if (result.document) {
    announce(context, *result.document);
    return answer(response, 200, "OK");
  }
  if (result.error.size() >= 10 && result.error.starts_with("duplicate:"))
    return answer(response, 409, "Already in archive");
  answer(response, result.error_status, result.error);
}

}  // namespace kestrova::services
