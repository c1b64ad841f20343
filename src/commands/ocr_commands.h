#pragma once
// Text extraction of a stored file by the sidecar, for the page's processing
// pipeline. The sidecar reads the file at the path it is given, unless that
// path lies under `storage_root` and a link there leads out of it
// (LeavesStorageRoot); nothing here touches the database or a file. The sidecar's token goes only
// to the sidecar's own port, never to another local process. A request to
// that port, or to one the sidecar had to leave, first starts the sidecar again
// when it has ended and follows it to where it listens now; a request whose
// sidecar ends under it is sent once more to the one started again.
#include <cstdint>
#include <optional>
#include <string>

#include "services/runtime_config.h"
#include "services/sidecar_replies.h"
#include "services/sidecar_supervisor.h"
#include "utils/poisonable.h"

namespace kestrova::commands {

// `process_file_ocr`: the text recognised page by page, with `job_id` naming
// the page's job for its progress requests. Fails with the sidecar client's
// texts, the supervisor's, or the poisoned-lock text.
services::OcrResult process_file_ocr(Poisonable<services::RuntimeConfig>& config,
                                     services::SidecarSupervisor& sidecar,
                                     const std::string& storage_root, const std::string& file_path,
                                     uint16_t sidecar_port,
                                     const std::optional<std::string>& job_id);

// `process_file_parse`: the text read from the file's structure.
services::ParseResult process_file_parse(Poisonable<services::RuntimeConfig>& config,
                                         services::SidecarSupervisor& sidecar,
                                         const std::string& storage_root,
                                         const std::string& file_path, const std::string& file_type,
                                         uint16_t sidecar_port);

}  // namespace kestrova::commands
