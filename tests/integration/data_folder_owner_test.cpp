// One program per library: a second `kestrova` on the data folder of a
// running one is refused before it reads or changes anything there, the
// claim ends with the program that held it however it ends, and a folder
// that may not be written is named as such instead of failing every command.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/data_folder_lock.h"
#include "platform/process.h"
#include "support/build_paths.h"
#include "support/holder_records.h"
#include "support/program_environment.h"
#include "support/scoped_mount.h"
#include "support/serve_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr int kExitFolderInUse = 3;

fs::path data_folder(const testing::TempDir& home) { return home / "com.kestrova.app"; }

// Starts `kestrova --serve` on the library of `home` (as ServeProcess does)
// and waits for its end; `timeout` ends one that went on serving.
platform::CapturedOutput start_to_the_end(const testing::TempDir& home) {
  auto env = testing::program_environment(home.path());
  env["XDG_DATA_HOME"] = home.path().string();
  return platform::run_captured(
      {"timeout", "60", testing::kestrova_program().string(), "--serve", "--port", "0"},
      {.env = env});
}

Json answer_of(const testing::ServeProcess& server, const std::string& command,
               const Json& args = Json::object()) {
  const auto res = testing::call_command(server, command, args);
  if (!res) throw std::runtime_error(command + ": no answer");
  if (res->status != 200) throw std::runtime_error(command + ": " + res->body);
  return Json::parse(res->body);
}

TEST(DataFolderOwner, SecondProgramIsRefusedUntouchedAndTheFolderIsFreeOnceTheFirstIsKilled) {
  testing::TempDir home;
  std::string archive_id;
  // Read only when the library is opened: still here after the second start
  // shows that it never opened it.
  const fs::path pending_root = data_folder(home) / "pending_restore_root.txt";
  {
    testing::ServeProcess first(home.path());
    archive_id = answer_of(first, "create_archive",
                           {{"payload", {{"name", "Confirmed"}, {"type", "person"}}}})
                     .at("id");
    write_file(pending_root, "/elsewhere\n");

    const auto second = start_to_the_end(home);
    EXPECT_EQ(second.status.code, kExitFolderInUse) << second.stderr_bytes;
    EXPECT_NE(second.stderr_bytes.find("Kestrova is already running (process " +
                                       std::to_string(first.pid()) + ") on the data folder " +
                                       data_folder(home).string()),
              std::string::npos)
        << second.stderr_bytes;
    EXPECT_EQ(second.stdout_bytes.find("serving"), std::string::npos);
    EXPECT_EQ(read_file(pending_root), "/elsewhere\n");
    EXPECT_EQ(answer_of(first, "get_archive", {{"id", archive_id}}).at("name"), "Confirmed");

    EXPECT_EQ(first.stop(SIGKILL), 128 + SIGKILL);
  }

  // The kernel dropped the dead program's claim: the next one opens the library.
  testing::ServeProcess next(home.path());
  EXPECT_EQ(answer_of(next, "get_archive", {{"id", archive_id}}).at("name"), "Confirmed");
  EXPECT_EQ(answer_of(next, "get_storage_root"), "/elsewhere");
  EXPECT_FALSE(fs::exists(pending_root));
  EXPECT_EQ(next.stop(SIGTERM), 0);
}

// The data folder on a share that a second computer mounts too: that
// computer's flock does not reach here, its holder record does.
TEST(DataFolderOwner, AStartIsRefusedWhileAnotherComputerHoldsTheLibraryAndTakesOverOnceItIsGone) {
  testing::TempDir home;
  fs::create_directories(data_folder(home));
  const fs::path record = data_folder(home) / std::string(platform::kDataFolderHolderName);
  testing::write_holder_record(record, testing::another_computer("office-pc"),
                               std::chrono::seconds(2));

  const auto refused = start_to_the_end(home);
  EXPECT_EQ(refused.status.code, kExitFolderInUse) << refused.stderr_bytes;
  EXPECT_NE(refused.stderr_bytes.find("Kestrova is already running on the computer "
                                      "\"office-pc\" (process 4242) with the data folder " +
                                      data_folder(home).string() +
                                      ": quit it there before starting it here."),
            std::string::npos)
      << refused.stderr_bytes;
  EXPECT_FALSE(fs::exists(data_folder(home) / "kestrova.db"));

  // That computer stopped without quitting: its heartbeat has not moved since.
  testing::make_old(record, std::chrono::minutes(10));
  testing::ServeProcess taken_over(home.path());
  EXPECT_EQ(answer_of(taken_over, "get_db_init_error"), nullptr);
  EXPECT_EQ(taken_over.stop(SIGTERM), 0);
}

TEST(DataFolderOwner, ReadOnlyDataFolderIsNamedAsTheStartUpError) {
  testing::TempDir home;
  fs::create_directories(data_folder(home));
  auto disk = testing::ScopedMount::small_disk(data_folder(home), 16 << 20);
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
  {
    testing::ServeProcess first(home.path());
    EXPECT_EQ(first.stop(SIGTERM), 0);
  }
  disk.make_read_only();

  testing::ServeProcess server(home.path());
  EXPECT_EQ(answer_of(server, "get_db_init_error"),
            "The data folder " + data_folder(home).string() + " cannot be written.");
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kestrova
