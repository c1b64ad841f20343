#pragma once
// The upload server that a phone on the local network reaches through a
// link with a random token: it serves the upload page and imports each
// posted file into one archive. Past its link's expiry it still serves the
// page, so the phone reads why its uploads are refused; close() ends it.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "db/connection.h"
#include "services/lan_upload.h"
#include "utils/http_server.h"

namespace kestrova::services {

inline constexpr std::chrono::seconds kLanLinkLifetime{900};

// The folder of the application-data folder in which the program's LAN servers
// make their private folders; nothing else writes there.
inline constexpr std::string_view kLanUploadsFolder = "lan-uploads";

// Removes what servers killed in the middle of an upload left in `parent`:
// the upload files ("kv_lan_…") of their private folders ("kestrova-lan-…"),
// then those folders when that empties them. Anything else stays. Answers the
// number of files removed; failures are left for the next call. For the
// start, before any server of this library runs.
size_t remove_uploads_cut_short(const std::filesystem::path& parent);

// An upload that brings less than this in any window of this length (about
// 1 KB/s) is cut: phones that trickle would otherwise hold every upload slot
// for as long as they like and keep the next phone out.
inline constexpr std::chrono::seconds kUploadPaceWindow{30};
inline constexpr size_t kMinUploadBytesPerWindow = 30 * 1024;

struct LanServerOptions {
  std::string bind_host = "0.0.0.0";  // every IPv4 interface: the phone is on the LAN
  std::chrono::seconds lifetime = kLanLinkLifetime;
  WallClock clock = [] { return Clock::now(); };  // the expiry is this clock's
  // Where the server makes its private folder (0700) for upload files; made
  // when missing.
  std::filesystem::path temp_parent = std::filesystem::temp_directory_path();
  BodyPace upload_pace{.min_bytes = kMinUploadBytesPerWindow, .window = kUploadPaceWindow};
};

class LanServer {
 public:
  // Listens on a port the system picks and serves on a thread of its own
  // until destroyed; uploads are refused once `lifetime` has passed. Throws IoError when it cannot
  // draw its token, make its folder or listen; nothing then runs.
  LanServer(db::DbConnection& db, UploadReceived on_received, std::string archive_id,
            std::string storage_root, const LanServerOptions& options = {});
  // Closes, waits for its threads (an import under way ends first), then
  // removes its folder.
  ~LanServer();
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;

  uint16_t port() const { return port_; }
  const std::string& token() const { return context_.token; }  // 32 lower-case hex characters
  const std::string& archive_id() const { return context_.archive_id; }
  Clock::time_point expires_at() const { return context_.expires_at; }
  const std::filesystem::path& upload_folder() const { return context_.upload_folder; }

  // Returns once the server no longer accepts connections.
  void wait_until_stopped();

  // Stops listening and cuts every open connection, without waiting for
  // anything: an upload whose form is not whole by now is never imported.
  // Safe from any thread, more than once.
  void close();

 private:
  void add_routes();
  void serve();

  // Made first and removed last, after every request has ended.
  struct PrivateFolder {
    explicit PrivateFolder(const std::filesystem::path& parent);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    std::filesystem::path path;
  };

  PrivateFolder folder_;
  LanUploadContext context_;
  HeadBoundedServer http_;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_changed_;
  bool stopped_ = false;
  std::thread serving_;
};

}  // namespace kestrova::services
