// A backup as the user lives it with `kestrova --serve`: back up, lose work,
// restore into a new folder, restart, and find the library as it was.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

Json call(const testing::ServeProcess& server, const std::string& command, const Json& args) {
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(60);
  auto res = client.Post("/ipc/" + command, {{"Authorization", "Bearer " + server.token()}},
                         args.dump(), "application/json");
  if (!res) throw std::runtime_error(command + ": no answer");
  if (res->status != 200) throw std::runtime_error(command + ": " + res->body);
  return Json::parse(res->body);
}

TEST(BackupRoundTrip, RestoredLibraryIsBackAfterARestart) {
  testing::TempDir home;
  const testing::ScopedEnv user_home("HOME", home.path().string());
  const testing::ScopedEnv config_home("XDG_CONFIG_HOME", (home / ".config").string());
  const fs::path storage = home / "storage";
  const fs::path restored = home / "restored";
  const fs::path data_dir = home / "com.kestrova.app";
  write_file(home / "incoming" / "lease.pdf", "%PDF-1.4 the lease");
  write_file(home / "incoming" / "id card.png", std::string(300'000, '\x89'));

  Json archives, documents;
  {
    testing::ServeProcess first(home.path());
    call(first, "set_storage_root", {{"path", storage.string()}});
    const Json archive =
        call(first, "create_archive", {{"payload", {{"name", "Dupont"}, {"type", "person"}}}});
    Json lease;
    for (const char* name : {"lease.pdf", "id card.png"}) {
      lease = call(
          first, "upload_document",
          {{"payload",
            {{"archiveId", archive["id"]}, {"sourcePath", (home / "incoming" / name).string()}}},
           {"storageRoot", storage.string()}});
    }
    archives = call(first, "list_archives", Json::object());
    documents = call(first, "list_all_documents", Json::object());
    ASSERT_EQ(documents.size(), 2u);

    const Json backup = call(first, "create_backup", {{"destParent", (home / "backups").string()}});
    EXPECT_EQ(backup["fileCount"], 4);
    const Json report = call(first, "verify_backup", {{"backupDir", backup["backupDir"]}});
    EXPECT_EQ(report["ok"], true) << report.dump();

    // Work lost after the backup: the restore must bring the library back as it was.
    call(first, "create_archive", {{"payload", {{"name", "After"}, {"type", "company"}}}});
    call(first, "purge_document", {{"id", lease["id"]}, {"storageRoot", storage.string()}});

    EXPECT_EQ(call(first, "restore_backup",
                   {{"backupDir", backup["backupDir"]}, {"newRoot", restored.string()}}),
              nullptr);
    EXPECT_EQ(first.stop(SIGTERM), 0);
  }

  testing::ServeProcess next(home.path());
  EXPECT_EQ(call(next, "get_storage_root", Json::object()), restored.string());
  EXPECT_EQ(call(next, "list_archives", Json::object()), archives);
  // No page read the two files before the close: the start fails them with a
  // job to retry, so that neither waits for a reading nothing will begin.
  Json unread = documents;
  for (auto& document : unread) document["ocrStatus"] = "failed";
  EXPECT_EQ(call(next, "list_all_documents", Json::object()), unread);
  EXPECT_EQ(call(next, "count_processing_jobs", Json::object())["failed"], 2);
  for (const auto& document : documents) {
    const std::string relative = document["relativePath"];
    SCOPED_TRACE(relative);
    EXPECT_EQ(read_file(restored / relative),
              read_file(home / "incoming" / document["filename"].get<std::string>()));
  }
  for (const char* staged :
       {"pending_restore.db", "pending_restore.json", "pending_restore_root.txt"})
    EXPECT_FALSE(fs::exists(data_dir / staged)) << staged;
  EXPECT_EQ(next.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kestrova
