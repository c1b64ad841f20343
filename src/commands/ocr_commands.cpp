#include "commands/ocr_commands.h"

#include "services/sidecar_client.h"
#include "utils/regular_file.h"
#include "utils/storage_folder.h"

namespace kestrova::commands {

namespace {

services::SidecarAddress sidecar_at(Poisonable<services::RuntimeConfig>& config,
                                    services::SidecarSupervisor& sidecar, uint16_t port) {
  const auto ours = [&] {
    return config.with([port](const services::RuntimeConfig& c) { return port == c.sidecar_port; });
  };
  if (ours()) {
    sidecar.ensure_running();
    port = config.with([](const services::RuntimeConfig& c) { return c.sidecar_port; });
  }
  return config.with([port](const services::RuntimeConfig& c) {
    services::SidecarAddress address{port, std::nullopt};
    if (port == c.sidecar_port && !c.sidecar_token.empty()) address.token = c.sidecar_token;
    return address;
  });
}

}  // namespace

services::OcrResult process_file_ocr(Poisonable<services::RuntimeConfig>& config,
                                     services::SidecarSupervisor& sidecar,
                                     const std::string& storage_root, const std::string& file_path,
                                     uint16_t sidecar_port,
                                     const std::optional<std::string>& job_id) {
  refuse_link_out_of_storage_root(storage_root, file_path);
  refuse_special_file(file_path);
  return services::request_ocr(sidecar_at(config, sidecar, sidecar_port), file_path, job_id);
}

services::ParseResult process_file_parse(Poisonable<services::RuntimeConfig>& config,
                                         services::SidecarSupervisor& sidecar,
                                         const std::string& storage_root,
                                         const std::string& file_path, const std::string& file_type,
                                         uint16_t sidecar_port) {
  refuse_link_out_of_storage_root(storage_root, file_path);
  refuse_special_file(file_path);
  return services::request_parse(sidecar_at(config, sidecar, sidecar_port), file_path, file_type);
}

}  // namespace kestrova::commands
