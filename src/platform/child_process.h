#pragma once
// Long-running children (the local services): started from an argument vector
// with an explicit environment, their output copied line by line to a sink,
// and always killed and reaped before their handle goes.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "utils/fd.h"

namespace kestrova::platform {

// Receives one whole line, without its line end. Called from pump threads.
using LineSink = std::function<void(std::string_view line)>;

// Writes the line and a line feed to standard error in one piece, so lines of
// different sources never interleave inside a line.
void write_line_to_stderr(std::string_view line);

struct ChildOptions {
  Argv argv;                          // argv[0] is the program's path
  Environment env;                    // the child's whole environment
  std::filesystem::path working_dir;  // empty: ours
};

class ChildProcess {
 public:
  // Starts the program with standard output and error piped (read by
  // `pump_output`) and standard input inherited; signal mask and dispositions
  // are reset. Throws IoError with the system's message when it cannot start.
  explicit ChildProcess(const ChildOptions& options);
  // Kills and reaps the child unless that happened already, then stops the
  // pumps once they have copied what the child wrote.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Starts one thread per output pipe that hands each line to `sink` as
  // "[{name}] {line}"; a last line without a line end is copied too, lines
  // that are not UTF-8 are dropped. Call once. Throws std::system_error when
  // a thread cannot start.
  void pump_output(const std::string& name, LineSink sink);

  // Whether the child has ended (and is then reaped). Never blocks.
  bool has_exited();

  // The status the child returned, once reaped; none while it runs, when a
  // signal ended it or when someone else reaped it.
  std::optional<int> exit_code() const { return exit_code_; }

  // Sends SIGKILL and waits for the end; a reaped child is not signalled
  // again. Failures are ignored: the child may be gone already.
  void kill_and_wait();

 private:
  bool reap(int flags);
  void stop_pumps();

  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> exit_code_;
  std::vector<UniqueFd> outputs_;       // our ends of stdout and stderr, until pumped
  std::optional<UniqueFd> stop_read_;   // what the pumps watch besides their pipe
  std::optional<UniqueFd> stop_write_;  // closing it tells the pumps to drain and end
  std::vector<std::thread> pumps_;
};

}  // namespace kestrova::platform
