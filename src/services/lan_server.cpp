#include "services/lan_server.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>

#include "services/lan_form_file.h"
#include "services/lan_upload_page.h"
#include "utils/errors.h"
#include "utils/hex.h"
#include "utils/thread_per_task.h"

namespace kestrova::services {
namespace fs = std::filesystem;
namespace {

// The private folder of one server; mkdtemp fills in the rest of the name.
constexpr std::string_view kPrivateFolderPrefix = "kestrova-lan-";

// A phone on Wi-Fi may pause longer than the library's default.
constexpr time_t kReadTimeoutSeconds = 30;
// A phone sends a request's head in one go; one that trickles in holds a
// connection for nothing.
constexpr auto kHeadTimeout = std::chrono::seconds(10);
// A phone needs a few connections: the page, kMaxConcurrentUploads uploads.
// Past these, a new caller takes the place of an idle or slow one.
constexpr ConnectionLimits kConnectionLimits{.per_address = 8, .total = 64};

std::string new_token() {
  std::array<unsigned char, 16> bytes;
  if (::getentropy(bytes.data(), bytes.size()) != 0) throw IoError::from_errno(errno);
  return to_lower_hex(bytes);
}

void serve_page(const httplib::Request&, httplib::Response& response) {
  response.set_header("Content-Security-Policy", std::string(kLanUploadPagePolicy));
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_content(std::string(lan_upload_page()), std::string(kLanUploadPageType));
}

void method_not_allowed(const httplib::Request&, httplib::Response& response) {
  response.status = 405;
}

}  // namespace

size_t remove_uploads_cut_short(const fs::path& parent) {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator folders(parent, ec), end; !ec && folders != end;
       folders.increment(ec)) {
    const std::string folder_name = folders->path().filename().string();
    if (!folder_name.starts_with(kPrivateFolderPrefix) || !folders->is_directory(ec) ||
        folders->is_symlink(ec))
      continue;
    std::error_code inner;
    for (fs::directory_iterator files(folders->path(), inner); !inner && files != end;
         files.increment(inner)) {
      if (files->path().filename().string().starts_with(kUploadFilePrefix) &&
          files->is_regular_file(inner) && !files->is_symlink(inner) &&
          ::unlink(files->path().c_str()) == 0)
        ++removed;
    }
    ::rmdir(folders->path().c_str());  // fails, as it should, when anything else is inside
  }
  return removed;
}

LanServer::PrivateFolder::PrivateFolder(const fs::path& parent) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) throw IoError(ec);
  std::string pattern = (parent / (std::string(kPrivateFolderPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw IoError::from_errno(errno);
  path = pattern;
}

LanServer::PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

LanServer::LanServer(db::DbConnection& db, UploadReceived on_received, std::string archive_id,
                     std::string storage_root, const LanServerOptions& options)
    : folder_(options.temp_parent),
      context_{.db = db,
               .on_received = std::move(on_received),
               .archive_id = std::move(archive_id),
               .storage_root = std::move(storage_root),
               .token = new_token(),
               .expires_at = options.clock() + options.lifetime,
               .clock = options.clock,
               .upload_folder = folder_.path} {
  add_routes();
  // A thread per connection: slow callers cannot take every worker.
  http_.new_task_queue = [] { return new ThreadPerTask(); };
  http_.set_read_timeout(kReadTimeoutSeconds, 0);
  http_.set_head_timeout(kHeadTimeout);
  http_.set_body_pace(options.upload_pace);
  http_.set_connection_limits(kConnectionLimits);
  errno = 0;  // the library reports a failed bind or listen only through errno
  const int port = http_.bind_to_any_port(options.bind_host);
  if (port < 0) throw IoError::from_errno(errno != 0 ? errno : EADDRNOTAVAIL);
  port_ = static_cast<uint16_t>(port);
  serving_ = std::thread([this] { serve(); });
  {
    // A stop before the loop runs would be lost: wait until it runs (or ended).
    std::unique_lock lock(mutex_);
    while (!stopped_ && !http_.is_running()) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
  }
}

LanServer::~LanServer() {
  close();
  serving_.join();
}

void LanServer::close() {
  context_.gate.close();
  http_.stop();
  http_.close_connections();
}

void LanServer::add_routes() {
  const std::string upload = R"(/upload/([^/]+))";
  http_.Get("/", serve_page);
  http_.Get(upload, serve_page);
  http_.Post(upload, [this](const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
    handle_lan_upload(context_, request.matches[1].str(), request, response, reader);
  });
  http_.Post("/", method_not_allowed);
  for (const std::string& path : {std::string("/"), upload}) {
    http_.Put(path, method_not_allowed);
    http_.Patch(path, method_not_allowed);
    http_.Delete(path, method_not_allowed);
  }
}

void LanServer::serve() {
  http_.listen_after_bind();
  std::lock_guard lock(mutex_);
  stopped_ = true;
  stopped_changed_.notify_all();
}

void LanServer::wait_until_stopped() {
  std::unique_lock lock(mutex_);
  stopped_changed_.wait(lock, [this] { return stopped_; });
}

}  // namespace kestrova::services
