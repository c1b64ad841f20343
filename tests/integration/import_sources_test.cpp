// Import sources that are not files: a FIFO would hold the import (and with
// it the library's lock, so every other command) until something writes to
// it, and a device such as /dev/zero would be copied until the disk is full.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/serve_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A listening Unix socket at `path`, open while the test runs.
int bind_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

TEST(ImportSources, AnythingButARegularFileIsRefusedAtOnceAndNothingWaits) {
  testing::TempDir home;
  testing::TempDir sources;
  const fs::path root = home / "library";
  const fs::path fifo = sources / "scan.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int socket_fd = bind_socket(sources / "s.pdf");
  ASSERT_GE(socket_fd, 0);
  fs::create_directories(sources / "folder.pdf");

  testing::ServeProcess server(home.path());
  ASSERT_EQ(testing::call_command(server, "set_storage_root", {{"path", root.string()}})->status,
            200);
  const auto archive = testing::call_command(
      server, "create_archive", {{"payload", {{"name", "Sources"}, {"type", "person"}}}});
  ASSERT_EQ(archive->status, 200);
  const std::string archive_id = Json::parse(archive->body)["id"];

  struct Case {
    const char* name;
    fs::path source;
  };
  const Case cases[] = {{"FIFO without a writer", fifo},
                        {"endless device", "/dev/zero"},
                        {"socket", sources / "s.pdf"},
                        {"folder", sources / "folder.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json calls[][2] = {
        {"ingest_file",
         {{"payload", {{"archiveId", archive_id}, {"sourcePath", c.source.string()}}},
          {"storageRoot", root.string()}}},
        {"ingest_inbox_file", {{"sourcePath", c.source.string()}, {"storageRoot", root.string()}}},
    };
    for (const auto& [command, args] : calls) {
      SCOPED_TRACE(command.get<std::string>());
      const auto answer = testing::call_command(server, command, args);
      ASSERT_TRUE(answer) << "no answer";
      EXPECT_EQ(answer->status, 400);
      EXPECT_NE(answer->body.find("Not a regular file"), std::string::npos) << answer->body;
      const auto lock_state = testing::call_command(server, "get_lock_state", Json::object());
      ASSERT_TRUE(lock_state);
      EXPECT_EQ(lock_state->status, 200);
    }
  }
  const auto count = testing::call_command(server, "count_all_documents", Json::object());
  ASSERT_TRUE(count);
  EXPECT_EQ(count->body, "0");
  // Only the archive's folder, if any, and no file under the storage root.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  EXPECT_EQ(server.stop(SIGTERM), 0);
  ::close(socket_fd);
}

}  // namespace
}  // namespace kestrova
