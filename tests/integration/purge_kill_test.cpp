// Purges cut by a kill: `kestrova --serve` purging trashed documents from two
// callers is killed at random moments and started again on the same folder.
// After every start nothing purged may remain on disk: each stored file has
// its row and each row its file, every purge the program answered for is
// gone, and every document no purge touched is still whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "support/serve_client.h"
#include "support/served_library.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/traced_random.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 20;
constexpr int kDocumentsPerLife = 40;
constexpr auto kTimeBound = std::chrono::seconds(240);
constexpr auto kFirstAnswerBound = std::chrono::seconds(60);

struct Survey {
  std::set<std::string> rows;  // ids
  size_t rows_without_file = 0;
  size_t files_without_row = 0;
  size_t pending_removals = 0;
};

// What the library holds, read through a second connection.
Survey survey(const fs::path& database, const fs::path& root) {
  db::Db db = db::open_db(database.string(), std::nullopt);
  Survey s;
  std::set<std::string> stored;
  const auto rows =
      db::query_all(db, "SELECT id, relative_path FROM documents",
                    [](const db::Statement& st) { return std::pair(st.text(0), st.text(1)); });
  for (const auto& [id, relative_path] : rows) {
    s.rows.insert(id);
    stored.insert(relative_path);
    if (!fs::is_regular_file(root / relative_path)) ++s.rows_without_file;
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !stored.count(fs::relative(entry.path(), root).string()))
      ++s.files_without_row;
  }
  s.pending_removals =
      static_cast<size_t>(db::query_one(db, "SELECT count(*) FROM purge_removals",
                                        [](const db::Statement& st) { return st.int64(0); }));
  return s;
}

// The purges the program answered for, shared between the purgers and the test.
class Purged {
 public:
  void add(const std::string& id) {
    std::lock_guard lock(mutex_);
    ids_.insert(id);
    answered_.notify_all();
  }
  bool wait_for_first(size_t before) {
    std::unique_lock lock(mutex_);
    return answered_.wait_for(lock, kFirstAnswerBound, [&] { return ids_.size() > before; });
  }
  std::set<std::string> ids() {
    std::lock_guard lock(mutex_);
    return ids_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::set<std::string> ids_;
};

// Imports and trashes a batch of documents; answers their ids.
std::vector<std::string> trashed_batch(const testing::ServeProcess& server, const fs::path& sources,
                                       const Json& target, int life) {
  std::vector<std::string> ids;
  for (int i = 0; i < kDocumentsPerLife; ++i) {
    const fs::path source = sources / (std::to_string(life) + "-" + std::to_string(i) + ".pdf");
    testing::write_file(source, "letter " + std::to_string(life) + "/" + std::to_string(i) +
                                    std::string(16 * 1024, 'x'));
    const auto imported = testing::call_command(
        server, "ingest_file",
        {{"payload", {{"archiveId", target["archiveId"]}, {"sourcePath", source.string()}}},
         {"storageRoot", target["storageRoot"]}});
    if (!imported || imported->status != 200) throw std::runtime_error("import failed");
    ids.push_back(Json::parse(imported->body)["id"]);
    const auto trashed = testing::call_command(server, "trash_document", {{"id", ids.back()}});
    if (!trashed || trashed->status != 200) throw std::runtime_error("trash failed");
  }
  return ids;
}

// Purges every other document of the batch, from `first`, until done or cut.
void purge_until_cut(const testing::ServeProcess& server, const std::vector<std::string>& ids,
                     size_t first, const Json& target, Purged& purged) {
  for (size_t i = first; i < ids.size(); i += 2) {
    const auto result = testing::call_command(
        server, "purge_document", {{"id", ids[i]}, {"storageRoot", target["storageRoot"]}});
    if (!result || result->status != 200) return;
    purged.add(ids[i]);
  }
}

TEST(PurgeKill, NothingPurgedRemainsOnDiskAfterAKillMidPurge) {
  const testing::ServedLibrary library;
  const auto& [home, root, database] = library;
  testing::TempDir sources;
  testing::TracedRandom random;
  const Json target = library.import_target("Purge");

  const auto started = std::chrono::steady_clock::now();
  Purged purged;
  std::set<std::string> kept;  // imported by an earlier life and never given to a purger
  size_t left_by_kills = 0;    // files whose rows a kill had already deleted
  int kills = 0;
  for (; kills < kKills && std::chrono::steady_clock::now() - started < kTimeBound; ++kills) {
    testing::ServeProcess server(home.path());
    const Survey after_start = survey(database, root);
    EXPECT_EQ(after_start.rows_without_file, 0u) << "start " << kills;
    EXPECT_EQ(after_start.files_without_row, 0u) << "start " << kills;
    EXPECT_EQ(after_start.pending_removals, 0u) << "start " << kills;
    for (const auto& id : purged.ids()) EXPECT_FALSE(after_start.rows.count(id)) << id;
    for (const auto& id : kept) EXPECT_TRUE(after_start.rows.count(id)) << id;

    const auto ids = trashed_batch(server, sources.path(), target, kills);
    // The last two documents of each batch are never purged: they must outlive every kill.
    const std::vector<std::string> to_purge(ids.begin(), ids.end() - 2);
    kept.insert(ids.end() - 2, ids.end());
    const size_t before = purged.ids().size();
    std::vector<std::thread> purgers;
    for (size_t first = 0; first < 2; ++first)
      purgers.emplace_back(purge_until_cut, std::cref(server), std::cref(to_purge), first,
                           std::cref(target), std::ref(purged));
    EXPECT_TRUE(purged.wait_for_first(before)) << "life " << kills;
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 120));
    server.stop(SIGKILL);
    for (auto& purger : purgers) purger.join();

    const Survey left = survey(database, root);
    left_by_kills += left.files_without_row;
  }

  testing::ServeProcess last(home.path());
  const Survey end = survey(database, root);
  EXPECT_EQ(end.rows_without_file, 0u);
  EXPECT_EQ(end.files_without_row, 0u);
  EXPECT_EQ(end.pending_removals, 0u);
  for (const auto& id : purged.ids()) EXPECT_FALSE(end.rows.count(id)) << id;
  for (const auto& id : kept) EXPECT_TRUE(end.rows.count(id)) << id;
  EXPECT_GE(kills, 10);
  std::cout << "[purge kill test] " << kills << " kills, " << purged.ids().size()
            << " purges answered, " << end.rows.size() << " documents kept, " << left_by_kills
            << " purged files still on disk right after a kill, all removed at the next start\n";
}

}  // namespace
}  // namespace kestrova
