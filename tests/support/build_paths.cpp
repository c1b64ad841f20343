/*
 * Answers fixed paths set as preprocessor macros when the build was configured. Each is a
 * function-local static, built on its first call and then returned by reference for the rest of
 * the run.
 */
#include "support/build_paths.h"

namespace kestrova::testing {
namespace fs = std::filesystem;

const fs::path& build_dir() {
  static const fs::path path = KESTROVA_BINARY_DIR;
  return path;
}

const fs::path& source_dir() {
  static const fs::path path = KESTROVA_SOURCE_DIR;
  return path;
}

const fs::path& kestrova_program() {
  // The main program's path is joined onto the build folder rather than given whole.
  static const fs::path path = build_dir() / "kestrova";
  return path;
}

const fs::path& sidecar_program() {
  static const fs::path path = KESTROVA_SIDECAR_BINARY;
  return path;
}

const fs::path& fake_model_server_program() {
  static const fs::path path = KESTROVA_FAKE_MODEL_SERVER;
  return path;
}

const fs::path& fake_sidecar_program() {
  static const fs::path path = KESTROVA_FAKE_SIDECAR;
  return path;
}

const fs::path& env_dump_child_program() {
  static const fs::path path = KESTROVA_ENV_DUMP_CHILD;
  return path;
}

const fs::path& cmake_command() {
  static const fs::path path = KESTROVA_CMAKE_COMMAND;
  return path;
}

const fs::path& manifest_script() {
  static const fs::path path = KESTROVA_MANIFEST_SCRIPT;
  return path;
}

}  // namespace kestrova::testing
