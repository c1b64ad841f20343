#pragma once
// Stand-ins for desktop tools (opener, clipboard): small shell scripts in a
// private folder that comes first on PATH for the object's lifetime.
#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrova::testing {

class StubPrograms {
 public:
  // With `only_stubs`, PATH holds the stub folder alone, so no real tool of
  // the machine can be found; otherwise the stub folder goes in front.
  explicit StubPrograms(bool only_stubs = false);

  // Writes an executable "/bin/sh" script `name` whose body is `body`.
  void add(const std::string& name, const std::string& body);
  // A stub that records its arguments (their count, then one a line) in
  // "<name>.args" and, with `record_stdin`, its standard input in
  // "<name>.stdin", then runs `then`.
  void add_recorder(const std::string& name, bool record_stdin, const std::string& then = "exit 0");

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path record_of(const std::string& file) const { return dir_ / file; }

 private:
  TempDir dir_;
  ScopedEnv path_;
};

// The contents of `path` once some other process has written it (recorders
// rename it into place whole); throws when it has not appeared within 30 s.
std::string await_file(const std::filesystem::path& path);

}  // namespace kestrova::testing
