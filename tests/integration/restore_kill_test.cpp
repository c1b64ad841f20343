// A staged restore applied at start-up, cut by a kill after each of its
// steps: the next start must find the restored library, on the restored
// folder, with its index marked for a rebuild, and nothing of the staging
// left in the data folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "support/folder_entries.h"
#include "support/scoped_env.h"
#include "support/serve_client.h"
#include "support/served_library.h"
#include "support/server_process.h"
#include "utils/kill_point.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::accepted_command;

std::vector<std::string> ids_of(const Json& documents) {
  std::vector<std::string> ids;
  for (const auto& document : documents) ids.push_back(document["id"]);
  return ids;
}

std::string vector_rebuild_setting(const fs::path& database) {
  db::Db conn = db::open_db(database.string(), std::nullopt);
  db::Statement st(conn, "SELECT value FROM settings WHERE key = 'vector_index_rebuild'");
  return st.step() ? st.text(0) : "";
}

class RestoreKill : public ::testing::Test {
 protected:
  // A library backed up with two documents, then changed: one document
  // purged with its file, one added. A restore of the backup is staged and
  // the program killed, so the live database keeps its log beside it. The
  // data folder is kept aside, for every trial to start from it.
  void SetUp() override {
    const fs::path incoming = library.home / "incoming";
    for (const char* name : {"lease.pdf", "id card.png", "later.pdf"})
      testing::write_file(incoming / name, std::string("bytes of ") + name);
    testing::ServeProcess server(library.home.path());
    const auto upload = [&](const char* name) {
      return accepted_command(
          server, "upload_document",
          {{"payload",
            {{"archiveId", target["archiveId"]}, {"sourcePath", (incoming / name).string()}}},
           {"storageRoot", target["storageRoot"]}});
    };
    const Json lease = upload("lease.pdf");
    upload("id card.png");
    backed_up = ids_of(accepted_command(server, "list_all_documents", Json::object()));
    const Json backup = accepted_command(server, "create_backup",
                                         {{"destParent", (library.home / "backups").string()}});
    accepted_command(server, "purge_document",
                     {{"id", lease["id"]}, {"storageRoot", target["storageRoot"]}});
    upload("later.pdf");
    accepted_command(server, "restore_backup",
                     {{"backupDir", backup["backupDir"]}, {"newRoot", restored.string()}});
    server.stop(SIGKILL);
    fs::copy(data_dir, staged_data, fs::copy_options::recursive);
  }

  void put_back_staged_restore() {
    fs::remove_all(data_dir);
    fs::copy(staged_data, data_dir, fs::copy_options::recursive);
  }

  void expect_restored() {
    {
      testing::ServeProcess server(library.home.path());
      EXPECT_EQ(accepted_command(server, "get_storage_root", Json::object()), restored.string());
      const Json documents = accepted_command(server, "list_all_documents", Json::object());
      EXPECT_EQ(ids_of(documents), backed_up);
      for (const auto& document : documents) {
        const std::string relative = document["relativePath"];
        EXPECT_TRUE(fs::is_regular_file(restored / relative)) << relative;
      }
      server.stop(SIGTERM);
    }
    EXPECT_EQ(vector_rebuild_setting(data_dir / "kestrova.db"), "pending");
    EXPECT_EQ(testing::restore_files_left(data_dir), std::vector<std::string>{});
  }

  testing::ServedLibrary library;
  const Json target = library.import_target("Dupont");
  const fs::path data_dir = library.database.parent_path();
  const fs::path staged_data = library.home / "staged data folder";
  const fs::path restored = library.home / "restored";
  std::vector<std::string> backed_up;
};

TEST_F(RestoreKill, AKillAfterAnyStepOfApplyingItStillEndsRestored) {
  ASSERT_TRUE(fs::exists(fs::path(library.database).concat("-wal")))
      << "the trials need the old database's log beside it";
  for (const std::string_view point : {"restore:root-written", "restore:companions-set-aside",
                                       "restore:database-renamed", "restore:marker-removed"}) {
    SCOPED_TRACE(point);
    put_back_staged_restore();
    {
      testing::ScopedEnv kill_here{std::string(kKillPointVariable), std::string(point)};
      EXPECT_THROW(testing::ServeProcess(library.home.path()), std::runtime_error)
          << "the program started instead of stopping";
    }
    expect_restored();
  }
}

TEST_F(RestoreKill, AnUncutStartAppliesItAndTheNextKeepsIt) {
  expect_restored();
  expect_restored();
}

}  // namespace
}  // namespace kestrova
