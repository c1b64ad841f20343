// Exports cut by a kill: whatever a killed export left in the user's folder
// is gone once the next export into that folder is done, and the files the
// user keeps there, even one named much like an export's, are untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/folder_entries.h"
#include "support/scoped_env.h"
#include "support/serve_client.h"
#include "support/served_library.h"
#include "support/server_process.h"
#include "utils/kill_point.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class ExportKill : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(library.home / "incoming" / "deed.pdf", "%PDF-1.4 the deed");
    for (const char* name : {"notes.txt", ".kestrova-export-draft.part"})
      testing::write_file(exports / name, "the user's own file");
    testing::ServeProcess server(library.home.path());
    document = testing::accepted_command(
        server, "upload_document",
        {{"payload",
          {{"archiveId", target["archiveId"]},
           {"sourcePath", (library.home / "incoming" / "deed.pdf").string()}}},
         {"storageRoot", target["storageRoot"]}});
    server.stop(SIGTERM);
  }

  httplib::Result export_to(const testing::ServeProcess& server, const std::string& name) {
    return testing::call_command(server, "export_archive",
                                 {{"archiveId", target["archiveId"]},
                                  {"documentIds", Json::array({document["id"]})},
                                  {"outputPath", (exports / name).string()},
                                  {"storageRoot", target["storageRoot"]}});
  }

  testing::ServedLibrary library;
  const Json target = library.import_target("Dupont");
  const fs::path exports = library.home / "exports";
  Json document;
};

TEST_F(ExportKill, TheNextExportIntoTheFolderLeavesNothingOfAKilledOne) {
  // While the ZIP writer writes its own temporary file, and once the ZIP is
  // whole but not yet named.
  for (const std::string_view point : {"export:zip-writing", "export:zip-flushed"}) {
    SCOPED_TRACE(point);
    {
      testing::ScopedEnv kill_here{std::string(kKillPointVariable), std::string(point)};
      testing::ServeProcess server(library.home.path());
      const auto killed = export_to(server, "killed.zip");
      EXPECT_FALSE(killed && killed->status == 200) << "the export answered instead of stopping";
    }
    const auto left = testing::entries_under(exports);
    ASSERT_GT(left.size(), 2u) << "the kill left nothing to clear";
    EXPECT_FALSE(left.count("killed.zip"));

    testing::ServeProcess server(library.home.path());
    const auto done = export_to(server, "Dupont.zip");
    ASSERT_TRUE(done && done->status == 200) << (done ? done->body : "no answer");
    EXPECT_EQ(testing::entries_under(exports),
              (std::set<std::string>{".kestrova-export-draft.part", "Dupont.zip", "notes.txt"}));
    server.stop(SIGTERM);
    fs::remove(exports / "Dupont.zip");
  }
}

}  // namespace
}  // namespace kestrova
