// The build's manifest writer and the program's diagnostics must measure
// components the same way, or a fresh build would report itself broken.
#include <gtest/gtest.h>

#include "commands/diagnostics_commands.h"
#include "platform/process.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// The manifest script runs as a separate cmake process over a list written here, and the
// diagnostics then read what it wrote into the resource folder, so both sides measure the same
// files.
TEST(ComponentManifest, WhatTheBuildWritesTheDiagnosticsFindIntact) {
  TempDir dir;
  const fs::path resources = dir / "res";
  // 5000 bytes, the size the first component must report as actualSizeBytes.
  write_file(resources / "kestrova-sidecar", std::string(5000, 's'));
  write_file(resources / "tessdata" / "eng.traineddata", "english");
  // This hidden file, eng.traineddata and the file in subfolder B make the three files counted
  // below; the empty folder adds none.
  write_file(resources / "tessdata" / ".hidden", "");
  write_file(resources / "tessdata" / "B" / "fra.traineddata", "français");
  fs::create_directories(resources / "tessdata" / "empty");
  // Tab-separated lines: the second column comes back as the label, its quotes kept, and the third
  // as the kind.
  write_file(dir / "components.tsv", "sidecar\tSidecar \"OCR\"\tfile\tkestrova-sidecar\t" +
                                         (resources / "kestrova-sidecar").string() + "\n" +
                                         "tessdata\tOCR data\tdirectory\ttessdata\t" +
                                         (resources / "tessdata").string() + "\n");

  // cmake -P runs the script on its own, the -D definitions before it are the variables it reads,
  // and TARGET reappears as the result's target.
  const auto run =
      platform::run_captured({testing::cmake_command().string(), "-DLIST=" + (dir / "components.tsv").string(),
                              "-DMANIFEST=" + (resources / "component-manifest.json").string(),
                              "-DTARGET=linux-test", "-P", testing::manifest_script().string()});
  ASSERT_TRUE(run.status.success()) << run.stderr_bytes;

  // Only the second folder is given, the one the manifest was written into.
  const services::ResourceFolders folders{std::nullopt, resources, std::nullopt};
  const OrderedJson result = commands::get_component_diagnostics(folders).to_json();
  EXPECT_EQ(result["status"], "ok") << result.dump(2);
  EXPECT_EQ(result["target"], "linux-test");
  ASSERT_EQ(result["components"].size(), 2u);
  EXPECT_EQ(result["components"][0]["label"], "Sidecar \"OCR\"");
  EXPECT_EQ(result["components"][0]["actualSizeBytes"], 5000);
  EXPECT_EQ(result["components"][1]["kind"], "directory");
  EXPECT_EQ(result["components"][1]["actualFileCount"], 3);
}

// Reads the manifest this build wrote, through the build folder given in the first and third
// places.
TEST(ComponentManifest, ThisBuildsOwnManifestIsWellFormed) {
  const fs::path build = testing::build_dir();
  ASSERT_TRUE(fs::exists(build / "component-manifest.json"));
  const services::ResourceFolders folders{build, std::nullopt, build};
  const OrderedJson result = commands::get_component_diagnostics(folders).to_json();
  EXPECT_EQ(result["status"], "ok") << result.dump(2);
  EXPECT_EQ(result["manifestFound"], true);
}

}  // namespace
}  // namespace kestrova
