/*
 * Tests get_component_diagnostics, which reads a component manifest, finds each listed component
 * on disk, measures it and reports per-component and overall status. Each test builds bin, res and
 * build folders under a temporary root, which serve as the executable, resource and build folders.
 * It then compares the report's JSON, often as dumped text, which also pins key order. A missing
 * manifest only warns, while an unusable one collapses into a single failed report. Components are
 * matched by exact size, file count and digest, and missing or unreadable ones fail individually.
 */
#include "commands/diagnostics_commands.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/ascii_case.h"
#include "utils/file_hash.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using services::ResourceFolders;
using testing::TempDir;
using testing::write_file;

// A JSON list of `items`, spelled out: braces around one object are ambiguous.
OrderedJson list(const std::vector<OrderedJson>& items) {
  OrderedJson out = OrderedJson::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

// entry takes size and digest from the real file, so it matches until a test changes a key.
class ComponentDiagnosticsTest : public ::testing::Test {
 protected:
  // A manifest entry that matches the file at `path` exactly.
  static OrderedJson entry(const std::string& id, const std::string& runtime_name,
                           const fs::path& path) {
    return {{"id", id},
            {"label", id + " label"},
            {"kind", "file"},
            {"runtimeName", runtime_name},
            {"sizeBytes", fs::file_size(path)},
            {"fileCount", 1},
            {"sha256", hash_file_sha256(path)}};
  }

  // The target is fixed so tests can check that it reaches the report.
  void write_manifest(const OrderedJson& components, const fs::path& dir) {
    write_file(dir / "component-manifest.json",
               OrderedJson{{"target", "linux-x86_64"}, {"components", components}}.dump());
  }

  OrderedJson diagnose() { return get_component_diagnostics(folders).to_json(); }

  // Members are initialised in declaration order, so root must stay above the paths built from it.
  TempDir root;
  const fs::path exe_dir = root / "bin";
  const fs::path resource_dir = root / "res";
  const fs::path build_dir = root / "build";
  // Order is executable folder, resource folder, build folder.
  const ResourceFolders folders{exe_dir, resource_dir, build_dir};
};

// Without a manifest nothing is measured, even when a component file exists. Status is warn,
// target is null and the list is empty.
TEST_F(ComponentDiagnosticsTest, WithoutAManifestItWarnsAndMeasuresNothing) {
  write_file(exe_dir / "kestrova-sidecar", "sidecar");
  EXPECT_EQ(diagnose().dump(),
            R"({"status":"warn","target":null,"manifestFound":false,"components":[]})");
}

// Every fault here yields the same single failed report, with manifestFound true and target null.
// The faults are a parse error, a missing or null target, wrong value types, a negative size, a
// fractional count, a missing field, a repeated key at either level, or a bad entry after a valid
// one. The valid-then-broken case shows that entries read before the fault are discarded.
TEST_F(ComponentDiagnosticsTest, AnUnusableManifestIsOneFailedReport) {
  const std::string valid_entry =
      R"({"id":"x","label":"X","kind":"file","runtimeName":"x","sizeBytes":1,"fileCount":1,"sha256":"00"})";
  struct Case {
    std::string_view name;
    std::string text;
  };
  const Case cases[] = {
      {"not JSON", "{\"target\": "},
      {"no target", R"({"components":[]})"},
      {"null target", R"({"target":null,"components":[]})"},
      {"components not a list", R"({"target":"t","components":{}})"},
      {"size as text",
       R"({"target":"t","components":[{"id":"x","label":"X","kind":"file","runtimeName":"x","sizeBytes":"1","fileCount":1,"sha256":"00"}]})"},
      {"negative size",
       R"({"target":"t","components":[{"id":"x","label":"X","kind":"file","runtimeName":"x","sizeBytes":-1,"fileCount":1,"sha256":"00"}]})"},
      {"fractional count",
       R"({"target":"t","components":[{"id":"x","label":"X","kind":"file","runtimeName":"x","sizeBytes":1,"fileCount":1.5,"sha256":"00"}]})"},
      {"entry without sha256",
       R"({"target":"t","components":[{"id":"x","label":"X","kind":"file","runtimeName":"x","sizeBytes":1,"fileCount":1}]})"},
      {"repeated key", R"({"target":"t","target":"u","components":[]})"},
      {"repeated key in an entry",
       R"({"target":"t","components":[{"id":"x","id":"y","label":"X","kind":"file","runtimeName":"x","sizeBytes":1,"fileCount":1,"sha256":"00"}]})"},
      {"valid then broken", R"({"target":"t","components":[)" + valid_entry + ",7]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so no earlier case leaks in.
    write_file(resource_dir / "component-manifest.json", c.text);
    const OrderedJson expected_report = {
        {"id", "component-manifest"},
        {"label", "Component manifest"},
        {"kind", "file"},
        {"status", "fail"},
        {"path", (resource_dir / "component-manifest.json").string()},
        {"expectedSha256", nullptr},
        {"actualSha256", nullptr},
        {"expectedSizeBytes", nullptr},
        {"actualSizeBytes", nullptr},
        {"expectedFileCount", nullptr},
        {"actualFileCount", nullptr},
        {"message", "Manifest could not be parsed"}};
    const OrderedJson expected = {{"status", "fail"},
                                  {"target", nullptr},
                                  {"manifestFound", true},
                                  {"components", list({expected_report})}};
    EXPECT_EQ(diagnose().dump(), expected.dump());
  }
}

// An empty component list is ok and still carries the manifest's target.
TEST_F(ComponentDiagnosticsTest, AnEmptyManifestIsOkAndCarriesItsTarget) {
  write_manifest(OrderedJson::array(), build_dir);
  EXPECT_EQ(diagnose().dump(),
            R"({"status":"ok","target":"linux-x86_64","manifestFound":true,"components":[]})");
}

// The build folder's broken manifest would give fail, so ok shows that the resource folder's
// manifest was used and the build one never read.
TEST_F(ComponentDiagnosticsTest, TheResourceFoldersManifestComesBeforeTheBuildFolders) {
  write_manifest(OrderedJson::array(), resource_dir);
  write_file(build_dir / "component-manifest.json", "broken");
  EXPECT_EQ(diagnose()["status"], "ok");
}

// The file holds "sidecar bytes", 13 bytes, so size 13 matches and 14 does not. The digest
// comparison is case-sensitive, so the same digest in capitals fails. Actual values are reported
// whatever the outcome, and expected values echo the manifest.
TEST_F(ComponentDiagnosticsTest, AFileMatchesOnlyWithItsSizeCountAndDigestAllEqual) {
  write_file(exe_dir / "kestrova-sidecar", "sidecar bytes");
  const OrderedJson exact = entry("sidecar", "kestrova-sidecar", exe_dir / "kestrova-sidecar");
  const std::string digest = exact["sha256"];
  struct Case {
    std::string_view name;
    std::string key;
    OrderedJson value;
    bool ok;
  };
  const std::string upper = ascii_upper(digest);
  const Case cases[] = {
      {"exact", "sizeBytes", 13, true},
      {"wrong size", "sizeBytes", 14, false},
      {"two files expected", "fileCount", 2, false},
      {"digest in capitals", "sha256", upper, false},
      {"other digest", "sha256", std::string(64, '0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderedJson e = exact;
    // Each case changes exactly one key of the matching entry.
    e[c.key] = c.value;
    write_manifest(list({e}), resource_dir);
    const OrderedJson result = diagnose();
    const OrderedJson& report = result["components"][0];
    EXPECT_EQ(result["status"], c.ok ? "ok" : "fail");
    EXPECT_EQ(report["status"], c.ok ? "ok" : "fail");
    EXPECT_EQ(report["path"], (exe_dir / "kestrova-sidecar").string());
    EXPECT_EQ(report["actualSha256"], digest);
    EXPECT_EQ(report["actualSizeBytes"], 13);
    EXPECT_EQ(report["actualFileCount"], 1);
    EXPECT_EQ(report["expectedSizeBytes"], e["sizeBytes"]);
    EXPECT_EQ(report["expectedSha256"], e["sha256"]);
    if (c.ok) {
      EXPECT_TRUE(report["message"].is_null());
    } else {
      EXPECT_EQ(report["message"], "Hash, size, or file count mismatch");
    }
  }
}

// No file named "ollama" exists in any folder, so that entry fails with a null path and null
// actuals. Its expected values still come from the manifest: size 4 is the length of "list". The
// second entry is still measured and passes, while the overall status is fail.
TEST_F(ComponentDiagnosticsTest, AMissingComponentFailsAloneWhileTheOthersAreMeasured) {
  write_file(resource_dir / "models.txt", "list");
  OrderedJson missing = entry("ollama", "ollama", resource_dir / "models.txt");
  write_manifest(list({missing, entry("models", "models.txt", resource_dir / "models.txt")}),
                 resource_dir);
  const OrderedJson result = diagnose();
  EXPECT_EQ(result["status"], "fail");
  const OrderedJson expected_missing = {{"id", "ollama"},
                                        {"label", "ollama label"},
                                        {"kind", "file"},
                                        {"status", "fail"},
                                        {"path", nullptr},
                                        {"expectedSha256", missing["sha256"]},
                                        {"actualSha256", nullptr},
                                        {"expectedSizeBytes", 4},
                                        {"actualSizeBytes", nullptr},
                                        {"expectedFileCount", 1},
                                        {"actualFileCount", nullptr},
                                        {"message", "Missing component"}};
  EXPECT_EQ(result["components"][0].dump(), expected_missing.dump());
  EXPECT_EQ(result["components"][1]["status"], "ok");
}

// Where each id is sought. The ollama server is taken from bin before res, and its runtimeName is
// ignored. The sidecar comes from res, again ignoring runtimeName. The ollama runtime is the
// ollama-libs-cpu folder beside a server in bin, and otherwise res/runtimeName. Ids match
// case-sensitively, so "Ollama" is an ordinary resource. A component present only under
// build/binaries is found there. A runtimeName climbing out with ".." is reported missing even
// though the file exists.
TEST_F(ComponentDiagnosticsTest, EachComponentIsLookedForWhereTheProgramFindsIt) {
  struct Case {
    std::string_view name;
    std::string id;
    std::string runtime_name;
    std::vector<std::string> files;   // relative to the root
    std::optional<std::string> want;  // where it is found, relative to the root
  };
  const Case cases[] = {
      {"server beside the program", "ollama", "unused", {"bin/ollama", "res/ollama"}, "bin/ollama"},
      {"sidecar in the resources",
       "sidecar",
       "unused",
       {"res/kestrova-sidecar"},
       "res/kestrova-sidecar"},
      {"runtime beside the server",
       "ollama-runtime",
       "runtime",
       {"bin/ollama", "bin/ollama-libs-cpu/libggml.so", "res/runtime"},
       "bin/ollama-libs-cpu"},
      {"runtime without a server", "ollama-runtime", "runtime", {"res/runtime"}, "res/runtime"},
      {"id in capitals is an ordinary resource",
       "Ollama",
       "server",
       {"bin/ollama", "res/server"},
       "res/server"},
      {"other ids from the build's binaries",
       "tesseract-data",
       "eng.traineddata",
       {"build/binaries/eng.traineddata"},
       "build/binaries/eng.traineddata"},
      {"a name that climbs out finds nothing", "secret", "../outside", {"outside"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps earlier files from changing the lookup.
    TempDir scratch;
    const ResourceFolders here{scratch / "bin", scratch / "res", scratch / "build"};
    for (const auto& file : c.files) write_file(scratch / file, "x");
    write_file(scratch / "res" / "component-manifest.json",
               OrderedJson{{"target", "t"},
                           {"components", list({{{"id", c.id},
                                                 {"label", "L"},
                                                 {"kind", "file"},
                                                 {"runtimeName", c.runtime_name},
                                                 {"sizeBytes", 0},
                                                 {"fileCount", 0},
                                                 {"sha256", ""}}})}}
                   .dump());
    // Sizes of zero and an empty digest make found components fail to match. Only the path or the
    // missing message is checked, so that does not matter.
    const OrderedJson report = get_component_diagnostics(here).to_json()["components"][0];
    if (c.want) {
      EXPECT_EQ(report["path"], (scratch / *c.want).string());
    } else {
      EXPECT_EQ(report["message"], "Missing component");
    }
  }
}

// A directory is measured as a whole, nested folders included: 12 bytes ("machine code") plus 9
// ("more code") give 21 bytes in 2 files. The first run has an empty expected digest, so its
// measured digest is written back for the second run to match. Renaming a file keeps size and
// count but fails the digest, so file names feed the folder digest.
TEST_F(ComponentDiagnosticsTest, FolderComponentsAreMeasuredAsAWholeAndRenamesAreSeen) {
  write_file(resource_dir / "ollama-libs-cpu" / "libggml.so", "machine code");
  write_file(resource_dir / "ollama-libs-cpu" / "cuda" / "libcublas.so", "more code");
  OrderedJson folder = {{"id", "runtime"},        {"label", "Runtime"},
                        {"kind", "directory"},    {"runtimeName", "ollama-libs-cpu"},
                        {"sizeBytes", 21},        {"fileCount", 2},
                        {"sha256", std::string()}};
  write_manifest(list({folder}), resource_dir);
  const std::string measured = diagnose()["components"][0]["actualSha256"];
  folder["sha256"] = measured;
  write_manifest(list({folder}), resource_dir);
  EXPECT_EQ(diagnose()["status"], "ok");

  fs::rename(resource_dir / "ollama-libs-cpu" / "libggml.so",
             resource_dir / "ollama-libs-cpu" / "libggml.so.bak");
  const OrderedJson report = diagnose()["components"][0];
  EXPECT_EQ(report["status"], "fail");
  EXPECT_EQ(report["message"], "Hash, size, or file count mismatch");
  EXPECT_EQ(report["actualSizeBytes"], 21);
  EXPECT_EQ(report["actualFileCount"], 2);
}

// The entry is of file kind but names a directory. Reading it fails, and the system's error text
// becomes the message. The path and expected values are still reported, while the actual digest
// stays null.
TEST_F(ComponentDiagnosticsTest, AFailedMeasurementReportsTheSystemsText) {
  fs::create_directories(resource_dir / "not-a-file");
  OrderedJson e = {
      {"id", "x"},      {"label", "X"},   {"kind", "file"}, {"runtimeName", "not-a-file"},
      {"sizeBytes", 0}, {"fileCount", 1}, {"sha256", ""}};
  write_manifest(list({e}), resource_dir);
  const OrderedJson report = diagnose()["components"][0];
  EXPECT_EQ(report["status"], "fail");
  EXPECT_EQ(report["message"], "Is a directory (os error 21)");
  EXPECT_EQ(report["path"], (resource_dir / "not-a-file").string());
  EXPECT_TRUE(report["actualSha256"].is_null());
  EXPECT_EQ(report["expectedFileCount"], 1);
}

}  // namespace
}  // namespace kestrova::commands
