#pragma once
// The phone upload link: "start_lan_server" opens a server for one archive
// and answers where the phone reaches it; "stop_lan_server" closes it.
#include <cstdint>
#include <functional>
#include <string>

#include "db/connection.h"
#include "db/queries/document_records.h"
#include "services/lan_server.h"
#include "services/lan_server_state.h"
#include "utils/json_columns.h"

namespace kestrova::commands {

inline constexpr const char* kLanUploadReceivedEvent = "lan-upload-received";

// Delivers one event to the page.
using EventEmitter = std::function<void(const std::string& name, const OrderedJson& payload)>;

struct LanServerInfo {
  uint16_t port = 0;
  std::string ip;
  std::string url;         // "http://{ip}:{port}/upload/{token}"
  std::string expires_at;  // RFC 3339, UTC
  uint64_t max_bytes = 0;

  OrderedJson to_json() const;
};

// "lan-upload-received" with the document as payload; a failed delivery is ignored.
void emit_lan_upload_received(const EventEmitter& emit, const db::Document& document);

// Stops a server started before, then starts one that imports every upload
// into `archive_id` under `storage_root` and registers it in `state`. Throws
// what require_live_archive throws for an archive that takes no files (the
// imports check it and the root again), IoError when the server cannot
// start; nothing is registered then.
LanServerInfo start_lan_server(services::LanServerState& state, db::DbConnection& connection,
                               EventEmitter emit, const std::string& archive_id,
                               const std::string& storage_root,
                               const services::LanServerOptions& options = {});

// Closes the registered server, if any, without waiting for it: its open
// connections are cut and an upload not yet whole is never imported.
void stop_lan_server(services::LanServerState& state);

}  // namespace kestrova::commands
