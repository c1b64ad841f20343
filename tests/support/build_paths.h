#pragma once
// Where this build put its programs and where its sources lie, fixed when the
// build was configured. Kept in one file so that moving the build folder
// recompiles that file alone.
#include <filesystem>

namespace kestrova::testing {

const std::filesystem::path& build_dir();
const std::filesystem::path& source_dir();
// The programs the tests start.
const std::filesystem::path& kestrova_program();
const std::filesystem::path& sidecar_program();
const std::filesystem::path& fake_model_server_program();
const std::filesystem::path& fake_sidecar_program();
const std::filesystem::path& env_dump_child_program();
// The cmake command and the script that writes the component manifest.
const std::filesystem::path& cmake_command();
const std::filesystem::path& manifest_script();

}  // namespace kestrova::testing
