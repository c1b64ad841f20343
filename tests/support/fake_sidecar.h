#pragma once
// The fake sidecar (tests/fakes/fake_sidecar.cpp) run by a test on a loopback
// port, recording every request it receives.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova::testing {

inline const std::filesystem::path& kFakeSidecar = fake_sidecar_program();
inline constexpr const char* kFakeSidecarToken = "fake-sidecar-token";

class FakeSidecar {
 public:
  // Starts it with `script` (JSON text, see the fake) on `port` (0: a free
  // one) and waits until it answers "/health" (at most 10 s); throws
  // std::runtime_error otherwise. Killed and reaped when the object goes.
  explicit FakeSidecar(const std::string& script = "{}", uint16_t port = 0);

  uint16_t port() const { return port_; }
  // The requests received so far, oldest first, the health probe included:
  // {"method", "path", "authorization", "content_type", "body"}.
  std::vector<Json> requests() const;
  // Those whose path is `path`.
  std::vector<Json> requests_to(const std::string& path) const;

 private:
  TempDir dir_;
  uint16_t port_;
  std::unique_ptr<platform::ChildProcess> child_;
};

}  // namespace kestrova::testing
