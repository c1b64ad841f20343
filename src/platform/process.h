#pragma once
// Starting other programs: always from an argument vector, never through a
// shell. The program is looked up through the search path unless argv[0]
// holds a "/". A start failure throws IoError with the system's message.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::platform {

using Argv = std::vector<std::string>;
// The whole environment of a child, by variable name.
using Environment = std::map<std::string, std::string>;

// How a program ended: exactly one of the two is set.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  bool success() const { return code == 0; }
};

struct CapturedOutput {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

struct CaptureOptions {
  std::optional<std::string> stdin_text = std::nullopt;  // absent: the input is empty
  std::optional<Environment> env = std::nullopt;         // absent: it inherits ours
};

// Starts `argv` with our standard streams and returns once it runs; it is
// reaped in the background, so it never lingers as a zombie.
void spawn_detached(const Argv& argv, const std::optional<Environment>& env = std::nullopt);

// Runs `argv` to its end and returns what it wrote before it ended; helpers it
// leaves running with its output streams open are not waited for.
CapturedOutput run_captured(const Argv& argv, const CaptureOptions& options = {});

}  // namespace kestrova::platform
