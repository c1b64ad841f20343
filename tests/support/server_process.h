#pragma once
// Runs the built `kestrova --serve` as a child for end-to-end tests: reads
// the address line it prints, and stops it with a signal.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::testing {

class ServeProcess {
 public:
  // Starts the program with HOME and XDG_DATA_HOME set to `data_home` and waits (at
  // most 20 s) for its address line. Throws std::runtime_error otherwise.
  // A `launcher` (a program and its arguments, a tracer say) is run instead,
  // with the program's command line after its own; it must run the program
  // as its one child and end when the program does.
  explicit ServeProcess(const std::filesystem::path& data_home,
                        const std::vector<std::string>& launcher = {});
  ~ServeProcess();  // kills the child if it is still running
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  // Sends `signal` (to the launcher's child, the program, when there is a
  // launcher) and answers the exit code, or 128 + the signal that ended it, as
  // a shell reports it.
  int stop(int signal);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
  bool launched_ = false;
};

}  // namespace kestrova::testing
