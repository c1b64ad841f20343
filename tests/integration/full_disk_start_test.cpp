// A start on a full disk. The engine keeps the index of the library's log in
// a "-shm" file that it maps and extends sparsely; on a disk with 1 KiB
// blocks and a few blocks left, touching a page that the disk cannot give
// killed the program with SIGBUS at every start. The library opens instead:
// reading needs no room, and what a killed run left in the log is read too.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/disk_filler.h"
#include "support/scoped_mount.h"
#include "support/serve_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Enough for the engine's one-byte writes that extend the index, too little
// for the pages it then touches.
constexpr std::size_t kBlocksLeft = 9 << 10;

fs::path data_folder(const testing::TempDir& home) { return home / "com.kestrova.app"; }

httplib::Response call(const testing::ServeProcess& server, const std::string& command,
                       const Json& args = Json::object()) {
  const auto res = testing::call_command(server, command, args);
  if (!res) throw std::runtime_error(command + ": no answer");
  return *res;
}

Json answer_of(const testing::ServeProcess& server, const std::string& command,
               const Json& args = Json::object()) {
  const auto res = call(server, command, args);
  if (res.status != 200) throw std::runtime_error(command + ": " + res.body);
  return Json::parse(res.body);
}

class FullDiskStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_folder(home));
    disk.emplace(
        testing::ScopedMount::small_block_disk(data_folder(home), home / "disk.img", 8 << 20));
    if (!disk->unavailable().empty()) GTEST_SKIP() << disk->unavailable();
  }

  // A first run that files one archive and ends by `signal`.
  std::string first_run_ending_by(int signal) {
    testing::ServeProcess first(home.path());
    const std::string id =
        answer_of(first, "create_archive", {{"payload", {{"name", "Kept"}, {"type", "person"}}}})
            .at("id");
    EXPECT_EQ(first.stop(signal), signal == SIGKILL ? 128 + SIGKILL : 0);
    return id;
  }

  // Starts on the full disk, twice: a start that fails leaves the disk as it found it.
  void expect_every_start_opens(const std::string& archive_id) {
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      testing::ServeProcess server(home.path());
      EXPECT_EQ(answer_of(server, "get_db_init_error"), nullptr);
      EXPECT_EQ(answer_of(server, "get_archive", {{"id", archive_id}}).at("name"), "Kept");
      const auto write =
          call(server, "create_archive", {{"payload", {{"name", "Another"}, {"type", "person"}}}});
      EXPECT_EQ(write.status, 400);
      EXPECT_NE(write.body.find("database or disk is full"), std::string::npos) << write.body;
      EXPECT_EQ(server.stop(SIGTERM), 0);
    }
  }

  testing::TempDir home;
  std::optional<testing::ScopedMount> disk;
};

TEST_F(FullDiskStart, OpensTheLibraryAfterAQuitThatLeftTheDiskFull) {
  const std::string id = first_run_ending_by(SIGTERM);
  testing::fill_disk(data_folder(home), kBlocksLeft);
  expect_every_start_opens(id);
}

TEST_F(FullDiskStart, ReadsTheLatestCommitsThatAKilledRunLeftInItsLog) {
  const std::string id = first_run_ending_by(SIGKILL);
  ASSERT_TRUE(fs::exists(data_folder(home) / "kestrova.db-shm"));
  testing::fill_disk(data_folder(home), kBlocksLeft);
  expect_every_start_opens(id);
}

}  // namespace
}  // namespace kestrova
