// The program as a user's browser or script meets it: `kestrova --serve`.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

// Posts `body` as given, unparsed, and returns the result unchecked so each test can assert on
// status and body itself.
httplib::Result call(const testing::ServeProcess& server, const std::string& command,
                     const std::string& body) {
  httplib::Client client("127.0.0.1", server.port());
  return client.Post("/ipc/" + command, {{"Authorization", "Bearer " + server.token()}}, body,
                     "application/json");
}

TEST(Serve, FreshLibraryAnswersTheDefaultSettingsAndStopsCleanly) {
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  auto res = call(server, "get_settings", "{}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const Json settings = Json::parse(res->body);
  // Nine keys: a setting added or dropped changes this count.
  EXPECT_EQ(settings.size(), 9u);
  EXPECT_EQ(settings.value("active_model", ""), "qwen3:8b");
  // A fresh start creates the database under home/com.kestrova.app.
  EXPECT_TRUE(std::filesystem::exists(home / "com.kestrova.app" / "kestrova.db"));
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

// The threads of `pid` that would take a SIGTERM sent to them.
std::vector<pid_t> threads_open_to_sigterm(pid_t pid) {
  // Each thread has a directory under /proc/<pid>/task whose status file holds a SigBlk line: a
  // hex mask in which bit n-1 set means signal n is blocked.
  std::vector<pid_t> open;
  const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("SigBlk:")) continue;
      // substr(7) drops "SigBlk:"; stoull skips the tab that follows. SIGTERM is 15, so bit 14
      // (0x4000) is tested.
      const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
      if (!(blocked & (1ULL << (SIGTERM - 1))))
        open.push_back(std::stoi(task.path().filename().string()));
    }
  }
  return open;
}

// Linked libraries start threads before main with every signal open; a
// SIGTERM the kernel hands to one of them must still stop the program cleanly.
TEST(Serve, StopsCleanlyWhicheverThreadTakesTheSignal) {
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  // tgkill aims SIGTERM at one chosen thread of the process instead of letting the kernel pick;
  // after these, the final stop must still end with status 0.
  for (const pid_t thread : threads_open_to_sigterm(server.pid())) {
    if (thread == server.pid()) continue;  // the main thread waits for it
    syscall(SYS_tgkill, server.pid(), thread, SIGTERM);
  }
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

TEST(Serve, RecordsKeepTheirDeclaredKeyOrderOnTheWire) {
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  auto res = call(server, "create_archive", R"({"payload":{"name":"Dupont","type":"person"}})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  // Parsed as OrderedJson so items() walks the keys in the order they came over the wire.
  const OrderedJson archive = OrderedJson::parse(res->body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : archive.items()) keys.push_back(key);
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{keys[0], keys[1], keys[2]}),
            (std::vector<std::string>{"id", "name", "type"}));
  // SIGINT must end the program as cleanly as SIGTERM.
  EXPECT_EQ(server.stop(SIGINT), 0);
}

// Lists are written as text, not built as values: they must still read back
// as the same records, in the same key order.
TEST(Serve, ListsWrittenAsTextReadBackAsTheRecords) {
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  auto created = call(server, "create_archive",
                      R"({"payload":{"name":"Dupont \"Marie\" \u00e9","type":"person",)"
                      R"("fields":{"email":"m@x.org"},"tags":["vip"]}})");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << created->body;
  const OrderedJson archive = OrderedJson::parse(created->body);

  auto archives = call(server, "list_archives", "{}");
  ASSERT_TRUE(archives);
  ASSERT_EQ(archives->status, 200) << archives->body;
  // Comparing dumps makes key order and escaping count, not only equal values.
  EXPECT_EQ(OrderedJson::parse(archives->body).dump(), OrderedJson::array({archive}).dump());

  auto summaries = call(server, "list_archive_summaries", "{}");
  ASSERT_TRUE(summaries);
  ASSERT_EQ(summaries->status, 200) << summaries->body;
  // A new archive's summary: fields copied from the record, nulls where nothing is set, zero
  // counts and an empty docTypes.
  const OrderedJson want = {{"id", archive["id"]},   {"name", "Dupont \"Marie\" \u00e9"},
                            {"type", "person"},      {"templateId", nullptr},
                            {"pinnedAt", nullptr},   {"updatedAt", archive["updatedAt"]},
                            {"tags", {"vip"}},       {"fileCount", 0},
                            {"nextExpiry", nullptr}, {"overdueCount", 0},
                            {"expiringCount", 0},    {"docTypes", OrderedJson::array()}};
  EXPECT_EQ(OrderedJson::parse(summaries->body).dump(), OrderedJson::array({want}).dump());

  auto documents = call(server, "list_all_documents", R"({"withText":false})");
  ASSERT_TRUE(documents);
  EXPECT_EQ(documents->status, 200);
  // A library with no documents lists an empty array.
  EXPECT_EQ(OrderedJson::parse(documents->body), OrderedJson::array());
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

TEST(Serve, RefusesCallsWithoutTheToken) {
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  httplib::Client client("127.0.0.1", server.port());
  // No Authorization header at all: the call must be refused with 401.
  auto res = client.Post("/ipc/get_settings", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
}

}  // namespace
}  // namespace kestrova
