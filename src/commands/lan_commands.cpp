/*
 * Starts and stops the phone upload server held in LanServerState, reporting its address, token
 * URL, expiry and upload size limit. Each received document is forwarded to the page as an event,
 * and a failed delivery is swallowed.
 */
#include "commands/lan_commands.h"

#include <memory>

#include "db/queries/document_import.h"
#include "services/lan_address.h"
#include "services/lan_form_file.h"
#include "utils/time.h"

namespace kestrova::commands {

OrderedJson LanServerInfo::to_json() const {
  return {
      {"port", port}, {"ip", ip}, {"url", url}, {"expiresAt", expires_at}, {"maxBytes", max_bytes}};
}

void emit_lan_upload_received(const EventEmitter& emit, const db::Document& document) {
  try {
    // Every exception from the emitter is dropped here so that none reaches the server's upload
    // handling.
    emit(kLanUploadReceivedEvent, document.to_json());
  } catch (...) {
    // The page learns of the file at its next refresh.
  }
}

LanServerInfo start_lan_server(services::LanServerState& state, db::DbConnection& connection,
                               EventEmitter emit, const std::string& archive_id,
                               const std::string& storage_root,
                               const services::LanServerOptions& options) {
  // The archive is checked before the old server is stopped, so a refused archive leaves any
  // running server in place.
  connection.with([&](db::Db& db) { db::require_live_archive(db, archive_id); });
  state.stop();
  LanServerInfo info;
  info.ip = services::discover_lan_address();
  auto server = std::make_unique<services::LanServer>(
      connection,
      [emit = std::move(emit)](const db::Document& document) {
        emit_lan_upload_received(emit, document);
      },
      archive_id, storage_root, options);
  info.port = server->port();
  info.url = "http://" + info.ip + ":" + std::to_string(info.port) + "/upload/" + server->token();
  info.expires_at = format_rfc3339(server->expires_at());
  info.max_bytes = services::kMaxUploadBytes;
  // A throwing construction leaves the state with no server, since the old one was already
  // stopped.
  state.replace(std::move(server));
  return info;
}

void stop_lan_server(services::LanServerState& state) { state.stop(); }

}  // namespace kestrova::commands
