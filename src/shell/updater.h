#pragma once
// The updater: finds a newer version in the update manifest, downloads the
// signed package for this platform, checks its minisign signature against
// the key this build carries, and only then installs it beside the running
// version. Download progress goes to the page as "updater-download" events:
//   {rid, event: "Started", data: {contentLength}}  contentLength null when unknown
//   {rid, event: "Progress", data: {chunkLength}}  bytes since the last one, in steps of 256 KiB
//   {rid, event: "Finished", data: {}}
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/events.h"
#include "utils/json_columns.h"

namespace kestrova::shell {

struct UpdaterSettings {
  std::string endpoint;    // the manifest's HTTPS address; empty: checking fails
  std::string public_key;  // minisign public key: base64 of the key file, or its key line
  std::string current_version;
  std::filesystem::path install_root;  // empty: not an installed copy, installing is refused
  bool allow_loopback_http = false;    // tests only: plain http to 127.0.0.1
};

// This build's update settings (the CMake cache variables KESTROVA_UPDATE_ENDPOINT
// and KESTROVA_UPDATE_PUBKEY) for `current_version`, with the install root of
// the running executable when it has one.
UpdaterSettings build_updater_settings(std::string current_version);

// The manifest's key for this machine's package: "linux-x86_64", "linux-aarch64".
std::string update_platform();

struct UpdateOffer {
  uint64_t rid = 0;  // the handle the page hands back to install this offer
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  OrderedJson raw_manifest;  // as the server wrote it, keys in its order
  std::string package_url;
  std::string signature;

  // {rid, currentVersion, version, date, body, rawJson}
  OrderedJson to_json() const;
};

// One per process; calls may come from any thread.
class Updater {
 public:
  Updater(UpdaterSettings settings, app::EventSink& events)
      : settings_(std::move(settings)), events_(events) {}

  // Reads the manifest and answers the offer, held for `download_and_install`,
  // or nullopt when the offered version is not newer than this one. Fails with
  // CommandError, "no update address in this build" when there is no endpoint.
  std::optional<UpdateOffer> check();

  // Downloads the package of offer `rid`, verifies its signature and installs
  // it as the current version; the program runs it after its next restart
  // (see `executable_to_restart`). One install at a time. Fails with
  // CommandError, leaving the running version current.
  void download_and_install(uint64_t rid);

 private:
  std::optional<UpdateOffer> held(uint64_t rid);
  // Streams the offer's package into `package`, with the progress events.
  void download(const UpdateOffer& offer, const std::filesystem::path& package);
  void hold(UpdateOffer& offer);
  void emit_download_event(uint64_t rid, const char* event, OrderedJson data);

  const UpdaterSettings settings_;
  app::EventSink& events_;
  std::mutex offers_mutex_;
  uint64_t next_rid_ = 1;
  std::map<uint64_t, UpdateOffer> offers_;
  std::mutex install_mutex_;
};

}  // namespace kestrova::shell
