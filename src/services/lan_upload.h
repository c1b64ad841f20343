#pragma once
// One upload from the phone: the checks of the link, the form read into a
// private temporary file, the import into the server's archive and the
// plain-text answer.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/queries/document_records.h"
#include "utils/time.h"

namespace kestrova::services {

inline constexpr int kMaxConcurrentUploads = 4;
inline constexpr std::string_view kPlainTextType = "text/plain; charset=utf-8";

using UploadReceived = std::function<void(const db::Document&)>;
using WallClock = std::function<Clock::time_point()>;

// Open while the link is: an upload is imported only when its form was whole
// before the link closed. Closing never waits for an upload.
class LinkGate {
 public:
  void close();
  // True while the link is open. An upload that is told so may be imported
  // even when the link closes right after.
  bool is_open();

 private:
  std::mutex mutex_;
  bool open_ = true;
};

// What every request of one server shares, read-only but for the slots and the gate.
struct LanUploadContext {
  db::DbConnection& db;
  UploadReceived on_received;  // after each import; what it throws is ignored
  std::string archive_id;
  std::string storage_root;
  std::string token;
  Clock::time_point expires_at;  // an upload at this very instant is still taken
  WallClock clock;
  std::filesystem::path upload_folder;  // private to the server
  std::counting_semaphore<kMaxConcurrentUploads> slots{kMaxConcurrentUploads};
  LinkGate gate{};
};

// True for a multipart form whose Content-Type names a non-empty boundary.
bool has_form_boundary(std::string_view content_type);

// POST /upload/<token>. In order: 400 without a form boundary, 403 for
// another token (compared in constant time, before any part is read), 410
// after the expiry, 503 while kMaxConcurrentUploads others run, then the
// form (400, 413, 500) and the import under the connection lock: 200 "OK",
// 409 "Already in archive" for a duplicate, 410 with the refusal's sentence
// for an archive in the trash, 500 with the error text; 410 without an
// import when the link closed before the form was whole. An answer before the
// import says "Connection: close": what is left of the body is never read.
void handle_lan_upload(LanUploadContext& context, std::string_view path_token,
                       const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& reader);

}  // namespace kestrova::services
