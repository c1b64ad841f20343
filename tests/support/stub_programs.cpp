/*
 * Creates a temporary folder of shell-script stubs and, through ScopedEnv, puts it on PATH for the
 * object's lifetime. Recorders write into ".part" files and rename them into place, and await_file
 * polls until such a file exists.
 */
#include "support/stub_programs.h"

#include <stdlib.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace kestrova::testing {

namespace {

std::optional<std::string> search_path(const TempDir& dir, bool only_stubs) {
  const char* old = getenv("PATH");
  // Example: PATH=/usr/bin gives "<dir>:/usr/bin"; with PATH unset, or with only_stubs, the result
  // is the folder alone.
  if (only_stubs || !old) return dir.path().string();
  return dir.path().string() + ":" + old;
}

}  // namespace

// dir_ is declared before path_, so it exists when path_'s value is computed from it.
StubPrograms::StubPrograms(bool only_stubs) : path_("PATH", search_path(dir_, only_stubs)) {}

void StubPrograms::add(const std::string& name, const std::string& body) {
  const auto file = dir_ / name;
  write_file(file, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// Builtins and absolute paths only: the stub must work with PATH holding
// nothing but the stub folder.
void StubPrograms::add_recorder(const std::string& name, bool record_stdin,
                                const std::string& then) {
  const auto file = [&](const std::string& suffix) {
    return "'" + (dir_ / name).string() + suffix + "'";
  };
  // printf repeats its format for each argument: first the count, then each argument on its own
  // line.
  std::string body = "printf '%s\\n' \"$#\" \"$@\" > " + file(".args.part") + "\n";
  // stdin is renamed into place before the args file, so once ".args" exists ".stdin" is already
  // whole.
  if (record_stdin)
    body += "/bin/cat > " + file(".stdin.part") + "\n/bin/mv " + file(".stdin.part") + " " +
            file(".stdin") + "\n";
  body += "/bin/mv " + file(".args.part") + " " + file(".args") + "\n" + then;
  add(name, body);
}

std::string await_file(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error(path.string() + " never appeared");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return read_file(path);
}

}  // namespace kestrova::testing
