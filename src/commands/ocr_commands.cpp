#include "commands/ocr_commands.h"

#include "services/sidecar_client.h"
#include "utils/regular_file.h"
#include "utils/storage_folder.h"

namespace kestrova::commands {

namespace {

// The address of the request: a port the sidecar had to leave leads to where it went.
services::SidecarAddress sidecar_at(Poisonable<services::RuntimeConfig>& config,
                                    services::SidecarSupervisor& sidecar, uint16_t port) {
  const auto ours = [&] {
    return config.with([port](const services::RuntimeConfig& c) { return port == c.sidecar_port; });
  };
  if (ours() || sidecar.has_listened_on(port)) {
    sidecar.ensure_running();
    port = config.with([](const services::RuntimeConfig& c) { return c.sidecar_port; });
  }
  return config.with([port](const services::RuntimeConfig& c) {
    services::SidecarAddress address{port, std::nullopt};
    if (port == c.sidecar_port && !c.sidecar_token.empty()) address.token = c.sidecar_token;
    return address;
  });
}

// Runs `request` on the sidecar. When ours ends under it, the end may be
// another request's doing (the kernel ends the sidecar when memory runs out),
// so the request goes once more to the one started again; a file that brings
// it down twice is left unread.
template <class Request>
auto supervised(Poisonable<services::RuntimeConfig>& config, services::SidecarSupervisor& sidecar,
                uint16_t port, Request request) {
  for (int attempt = 1;; ++attempt) {
    const services::SidecarAddress address = sidecar_at(config, sidecar, port);
    const auto served = address.token ? sidecar.pid() : std::nullopt;
    try {
      return request(address);
    } catch (const services::SidecarLost&) {
      if (!served || !sidecar.restart_if_ended(*served)) throw;
      if (attempt == 2) throw CommandError(services::stopped_under_request_text());
      port = address.port;
    }
  }
}

}  // namespace

services::OcrResult process_file_ocr(Poisonable<services::RuntimeConfig>& config,
                                     services::SidecarSupervisor& sidecar,
                                     const std::string& storage_root, const std::string& file_path,
                                     uint16_t sidecar_port,
                                     const std::optional<std::string>& job_id) {
  refuse_link_out_of_storage_root(storage_root, file_path);
  refuse_special_file(file_path);
  return supervised(config, sidecar, sidecar_port, [&](const services::SidecarAddress& address) {
    return services::request_ocr(address, file_path, job_id);
  });
}

services::ParseResult process_file_parse(Poisonable<services::RuntimeConfig>& config,
                                         services::SidecarSupervisor& sidecar,
                                         const std::string& storage_root,
                                         const std::string& file_path, const std::string& file_type,
                                         uint16_t sidecar_port) {
  refuse_link_out_of_storage_root(storage_root, file_path);
  refuse_special_file(file_path);
  return supervised(config, sidecar, sidecar_port, [&](const services::SidecarAddress& address) {
    return services::request_parse(address, file_path, file_type);
  });
}

}  // namespace kestrova::commands
