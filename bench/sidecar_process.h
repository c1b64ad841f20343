#pragma once
// The built kestrova-sidecar as a child of the benchmark, on a loopback port,
// so that what it costs is measured in its own process.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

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
  // Has `file` read as the program asks for it: parsed when it is a workbook,
  // a Word document or a mail, recognised otherwise. Throws
  // std::runtime_error unless the sidecar answers 200.
  void read(const std::filesystem::path& file) const;
  // The child's peak resident memory so far, in MiB.
  double peak_resident_mib() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_ = "bench-token";
};

// The peak resident memory, in MiB, of a fresh sidecar `binary` that has read
// `files` in turn.
double peak_after_reading(const std::filesystem::path& binary,
                          const std::vector<std::filesystem::path>& files);

}  // namespace kestrova::bench
