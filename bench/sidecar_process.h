#pragma once
// The built kestrova-sidecar as a child of the benchmark, on a loopback port,
// so that what it costs is measured in its own process.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kestrova::bench {

class SidecarProcess {
 public:
  // Starts `binary` and waits (at most 60 s) until it answers its health
  // route with recognition ready. Throws std::runtime_error otherwise.
  explicit SidecarProcess(const std::filesystem::path& binary);
  ~SidecarProcess();  // ends the child
  SidecarProcess(const SidecarProcess&) = delete;
  SidecarProcess& operator=(const SidecarProcess&) = delete;

  // POST `path` with a JSON body; answers the status (0 when no answer came).
  int post(const std::string& path, const std::string& body) const;
  // The child's peak resident memory so far, in MiB.
  double peak_resident_mib() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_ = "bench-token";
};

}  // namespace kestrova::bench
