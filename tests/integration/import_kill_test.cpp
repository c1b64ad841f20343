// Imports cut by a kill: `kestrova --serve` importing from several callers
// (one of them also filing inbox documents and restoring versions) is
// killed at random moments and started again on the same folder. After every
// start the library must be whole: each row's file present with its hash, no
// stored file without its row, no hidden copy left behind, and every document
// the program answered for still there.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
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
#include "utils/file_hash.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 8;
constexpr int kImporters = 3;
constexpr auto kTimeBound = std::chrono::seconds(120);
constexpr auto kFirstAnswerBound = std::chrono::seconds(60);

struct Survey {
  size_t rows = 0;
  size_t rows_without_file = 0;
  size_t files_without_row = 0;
  size_t hidden_copies = 0;
  size_t staging_records = 0;
};

bool is_hidden_copy(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.starts_with(".") && name.ends_with(".part");
}

// What the library holds, read beside the running program through a second connection.
Survey survey(const fs::path& database, const fs::path& root) {
  db::Db db = db::open_db(database.string(), std::nullopt);
  Survey s;
  std::set<std::string> stored;
  const auto rows =
      db::query_all(db, "SELECT relative_path, file_hash FROM documents",
                    [](const db::Statement& st) { return std::pair(st.text(0), st.text(1)); });
  s.rows = rows.size();
  for (const auto& [relative_path, hash] : rows) {
    stored.insert(relative_path);
    const fs::path file = root / relative_path;
    if (!fs::is_regular_file(file) || hash_file_sha256(file) != hash) ++s.rows_without_file;
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (is_hidden_copy(entry.path()))
      ++s.hidden_copies;
    else if (!stored.count(fs::relative(entry.path(), root).string()))
      ++s.files_without_row;
  }
  s.staging_records = std::stoul(
      db::query_one(db, "SELECT count(*) FROM import_staging",
                    [](const db::Statement& st) { return std::to_string(st.int64(0)); }));
  return s;
}

// What the importers were told, shared between them and the test.
class Answers {
 public:
  void add(const httplib::Response& response) {
    std::lock_guard lock(mutex_);
    if (response.status == 200)
      documents_.insert(Json::parse(response.body)["id"].get<std::string>());
    else
      refusals_.push_back(std::to_string(response.status) + " " + response.body);
    ++in_this_life_;
    answered_.notify_all();
  }
  void new_life() {
    std::lock_guard lock(mutex_);
    in_this_life_ = 0;
  }
  // False when no import was answered in time.
  bool wait_for_first_answer() {
    std::unique_lock lock(mutex_);
    return answered_.wait_for(lock, kFirstAnswerBound, [&] { return in_this_life_ > 0; });
  }
  std::set<std::string> documents() {
    std::lock_guard lock(mutex_);
    return documents_;
  }
  std::vector<std::string> refusals() {
    std::lock_guard lock(mutex_);
    return refusals_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::set<std::string> documents_;
  std::vector<std::string> refusals_;
  size_t in_this_life_ = 0;
};

// How many of the documents the program answered for have no row.
size_t answered_but_missing(const fs::path& database, const std::set<std::string>& documents) {
  db::Db db = db::open_db(database.string(), std::nullopt);
  size_t missing = 0;
  for (const auto& id : documents)
    if (db::query_one(
            db, "SELECT count(*) FROM documents WHERE id = ?1",
            [](const db::Statement& st) { return st.int64(0); }, id) == 0)
      ++missing;
  return missing;
}

// Files an inbox document into the archive, then restores the first document
// filed in this life as a new version: the moves and copies a kill can cut
// besides imports. False once the program stops answering.
bool file_and_restore(const testing::ServeProcess& server, const std::string& inbox_document,
                      const Json& target, std::string& first_filed, Answers& answers) {
  const auto filed = testing::call_command(server, "assign_inbox_document",
                                           {{"documentId", inbox_document},
                                            {"archiveId", target["archiveId"]},
                                            {"storageRoot", target["storageRoot"]}});
  if (!filed) return false;
  answers.add(*filed);
  if (filed->status != 200) return true;
  if (first_filed.empty()) {
    first_filed = inbox_document;
    return true;
  }
  const auto restored =
      testing::call_command(server, "restore_document_version",
                            {{"versionId", first_filed}, {"storageRoot", target["storageRoot"]}});
  if (!restored) return false;
  answers.add(*restored);
  return true;
}

// Calls import commands with fresh files until the program stops answering;
// the first importer takes files into the inbox and files them.
void import_until_cut(const testing::ServeProcess& server, const fs::path& sources, int importer,
                      const Json& target, std::atomic<int>& counter, Answers& answers) {
  static const char* kNames[] = {"scan.pdf", "lease.pdf", "photo.png"};
  std::mt19937 random(static_cast<unsigned>(importer * 7919 + counter.load()));
  std::string first_filed;
  for (;;) {
    const int n = counter.fetch_add(1);
    const fs::path source = sources / std::to_string(importer) / kNames[n % 3];
    fs::create_directories(source.parent_path());
    // A few megabytes of bytes no other import has, so that copies take a while.
    std::string bytes(1 << 20 | (random() % (3 << 20)), '\0');
    for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(random());
    bytes.replace(0, 16, std::to_string(n) + "-" + std::to_string(random()));
    testing::write_file(source, bytes);
    Json args = {{"storageRoot", target["storageRoot"]}};
    std::string command = "ingest_file";
    if (importer == 0) {
      command = "ingest_inbox_file";
      args["sourcePath"] = source.string();
    } else {
      args["payload"] = {{"archiveId", target["archiveId"]}, {"sourcePath", source.string()}};
    }
    const auto result = testing::call_command(server, command, args);
    if (!result) return;
    answers.add(*result);
    if (importer == 0 && result->status == 200 &&
        !file_and_restore(server, Json::parse(result->body)["id"], target, first_filed, answers))
      return;
  }
}

TEST(ImportKill, EveryStartFindsTheLibraryWholeAfterAKillMidImport) {
  const testing::ServedLibrary library;
  const auto& [home, root, database] = library;
  testing::TempDir sources;
  testing::TracedRandom random;
  const Json target = library.import_target("Kill");

  const auto started = std::chrono::steady_clock::now();
  std::atomic<int> counter{0};
  Answers answers;
  Survey cut_short;  // summed over the kills, before each restart
  int kills = 0;
  for (; kills < kKills && std::chrono::steady_clock::now() - started < kTimeBound; ++kills) {
    testing::ServeProcess server(home.path());
    const Survey after_start = survey(database, root);
    EXPECT_EQ(after_start.rows_without_file, 0u) << "start " << kills;
    EXPECT_EQ(after_start.files_without_row, 0u) << "start " << kills;
    EXPECT_EQ(after_start.hidden_copies, 0u) << "start " << kills;
    EXPECT_EQ(after_start.staging_records, 0u) << "start " << kills;
    EXPECT_EQ(answered_but_missing(database, answers.documents()), 0u) << "start " << kills;

    answers.new_life();
    std::vector<std::thread> importers;
    for (int i = 0; i < kImporters; ++i)
      importers.emplace_back(import_until_cut, std::cref(server), sources.path(), i,
                             std::cref(target), std::ref(counter), std::ref(answers));
    // The kill lands at a random moment once imports are flowing.
    EXPECT_TRUE(answers.wait_for_first_answer()) << "life " << kills;
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 500));
    server.stop(SIGKILL);
    for (auto& importer : importers) importer.join();

    const Survey left = survey(database, root);
    cut_short.files_without_row += left.files_without_row;
    cut_short.hidden_copies += left.hidden_copies;
    cut_short.staging_records += left.staging_records;
  }

  testing::ServeProcess last(home.path());
  const Survey end = survey(database, root);
  EXPECT_EQ(end.rows_without_file, 0u);
  EXPECT_EQ(end.files_without_row, 0u);
  EXPECT_EQ(end.hidden_copies, 0u);
  EXPECT_EQ(end.staging_records, 0u);
  EXPECT_EQ(answered_but_missing(database, answers.documents()), 0u);
  EXPECT_EQ(answers.refusals(), std::vector<std::string>{});
  EXPECT_GT(end.rows, 0u);
  // The kills did land inside imports, so the starts had something to finish.
  EXPECT_GT(cut_short.staging_records, 0u);
  std::cout << "[kill test] " << kills << " kills, " << answers.documents().size()
            << " imports answered, " << end.rows << " documents kept, " << cut_short.staging_records
            << " imports cut short, " << cut_short.hidden_copies << " hidden copies and "
            << cut_short.files_without_row
            << " files without rows left by the kills, all cleared at the next start\n";
}

}  // namespace
}  // namespace kestrova
