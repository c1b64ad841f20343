#include "support/process_memory.h"

#include <fstream>
#include <string>
#include <string_view>

namespace kestrova::testing {

namespace {

// A line of /proc/PID/status counted in kB, such as "VmRSS:".
size_t status_kilobytes(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stoull(line.substr(field.size()));
  return 0;
}

}  // namespace

size_t resident_bytes(pid_t pid) { return status_kilobytes(pid, "VmRSS:") * 1024; }

size_t peak_resident_bytes(pid_t pid) { return status_kilobytes(pid, "VmHWM:") * 1024; }

}  // namespace kestrova::testing
