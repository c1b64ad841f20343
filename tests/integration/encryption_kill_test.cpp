// Encryptions cut by a kill: `kestrova --serve` encrypting its library is
// killed, at random moments and right after each step of the swap, and
// started again on the same folder. After every start there is one whole
// library: plain, with no half-made encrypted copy beside it, or encrypted,
// opening with the key, marked encrypted, and with no file of the data
// folder holding the library's plain text.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "support/scoped_env.h"
#include "support/serve_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/traced_random.h"
#include "utils/kill_point.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRandomKills = 20;
constexpr int kDocuments = 2000;
constexpr std::string_view kKey = "KSTV-KILL-TEST-KEY'";
// Found in the text of every document: a plain copy of the library shows it.
constexpr std::string_view kPlainMarker = "ledger-of-the-plain-library";

bool holds_plain_marker(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  return bytes.find(kPlainMarker) != std::string::npos;
}

// Files of the data folder that hold the library's plain text, or that an
// encryption left behind.
struct FolderSurvey {
  std::vector<std::string> plain_text;
  std::vector<std::string> leftovers;
};

FolderSurvey survey_folder(const fs::path& data_dir) {
  FolderSurvey s;
  for (const auto& entry : fs::recursive_directory_iterator(data_dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (holds_plain_marker(entry.path())) s.plain_text.push_back(name);
    if (name.starts_with("kestrova_enc.db") || name.ends_with(".bak")) s.leftovers.push_back(name);
  }
  return s;
}

int64_t count_documents(const fs::path& database, const std::optional<std::string>& key) {
  db::Db conn = db::open_db(database.string(), key);
  return db::query_one(conn, "SELECT count(*) FROM documents",
                       [](const db::Statement& st) { return st.int64(0); });
}

std::optional<std::string> encrypted_setting(const fs::path& database, const std::string& key) {
  db::Db conn = db::open_db(database.string(), key);
  db::Statement st(conn, "SELECT value FROM settings WHERE key = 'db_encrypted'");
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

class EncryptionKill : public ::testing::Test {
 protected:
  // A plain library of many documents, kept aside so that every trial starts
  // from the same file.
  void SetUp() override {
    testing::ServeProcess(home.path()).stop(SIGTERM);
    {
      db::Db conn = db::open_db(database.string(), std::nullopt);
      conn.exec("BEGIN");
      const std::string text(4000, 'x');
      for (int i = 0; i < kDocuments; ++i) {
        const std::string id = "doc-" + std::to_string(i);
        const std::string body = std::string(kPlainMarker) + " " + std::to_string(i) + " " + text;
        db::execute(conn,
                    "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, "
                    "uploaded_at, ocr_text) VALUES (?1, 'lease.pdf', ?1, 'pdf', 'h', 't', ?2)",
                    id, body);
        db::execute(conn,
                    "INSERT INTO documents_fts (document_id, filename, ocr_text) "
                    "VALUES (?1, 'lease.pdf', ?2)",
                    id, body);
      }
      conn.exec("COMMIT");
    }
    fs::copy_file(database, pristine);
  }

  void put_back_plain_library() {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(database).concat(suffix));
    fs::copy_file(pristine, database);
  }

  struct Encryption {
    bool answered;
    std::chrono::milliseconds took;
  };

  // Starts the program and asks it to encrypt; `kill_after`, when given, ends
  // the program that long after the request was sent.
  Encryption encrypt(std::optional<std::chrono::milliseconds> kill_after) {
    testing::ServeProcess server(home.path());
    const auto sent = Clock::now();
    auto answered = std::async(std::launch::async, [&] {
      const auto result = testing::call_command(server, "setup_encryption",
                                                {{"key", std::string(kKey)}, {"remember", false}});
      return result && result->status == 200;
    });
    if (kill_after) {
      answered.wait_for(*kill_after);
      server.stop(SIGKILL);
    }
    const bool ok = answered.get();
    return {ok, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent)};
  }

  // Starts the program on what the kill left and checks that it holds one
  // whole library. Answers whether that library is encrypted.
  bool check_after_restart(const std::string& trial) {
    SCOPED_TRACE(trial);
    testing::ServeProcess server(home.path());
    const auto status = testing::call_command(server, "encryption_status", Json::object());
    EXPECT_TRUE(status && status->status == 200);
    const bool encrypted = status && Json::parse(status->body) == true;
    const FolderSurvey folder = survey_folder(data_dir);
    EXPECT_EQ(folder.leftovers, std::vector<std::string>{});
    if (!encrypted) {
      EXPECT_EQ(count_documents(database, std::nullopt), kDocuments);
      return false;
    }
    EXPECT_EQ(folder.plain_text, std::vector<std::string>{});
    const auto unlocked =
        testing::call_command(server, "unlock_database", {{"key", std::string(kKey)}});
    EXPECT_TRUE(unlocked && unlocked->status == 200) << (unlocked ? unlocked->body : "no answer");
    EXPECT_EQ(count_documents(database, std::string(kKey)), kDocuments);
    EXPECT_EQ(encrypted_setting(database, std::string(kKey)), "true");
    return true;
  }

  testing::TempDir home;
  const fs::path data_dir = home / "com.kestrova.app";
  const fs::path database = data_dir / "kestrova.db";
  const fs::path pristine = home / "pristine.db";
};

// Each step of the swap, cut right after it is done.
TEST_F(EncryptionKill, AKillAfterAnyStepLeavesOneWholeLibrary) {
  struct Case {
    std::string_view point;
    bool want_encrypted;
  };
  const Case cases[] = {
      {"encryption:copy-finished", false},   {"encryption:plain-closed", false},
      {"encryption:copy-synced", false},     {"encryption:plain-log-removed", false},
      {"encryption:copy-renamed", true},     {"encryption:copy-installed", true},
      {"encryption:encrypted-opened", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    put_back_plain_library();
    {
      testing::ScopedEnv kill_here(std::string(kKillPointVariable), std::string(c.point));
      EXPECT_FALSE(encrypt(std::nullopt).answered) << "the program answered instead of stopping";
    }
    EXPECT_EQ(check_after_restart(std::string(c.point)), c.want_encrypted);
  }
}

TEST_F(EncryptionKill, AKillAtAnyMomentLeavesOneWholeLibrary) {
  testing::TracedRandom random;

  // One encryption that runs to its end sets the span; kills fall within twice
  // that, as the rename that decides comes near its end and runs vary in speed.
  put_back_plain_library();
  const Encryption uncut = encrypt(std::nullopt);
  ASSERT_TRUE(uncut.answered);
  ASSERT_TRUE(check_after_restart("uncut"));
  const auto span = uncut.took;

  int ended_plain = 0;
  int ended_encrypted = 0;
  int answered = 0;
  for (int trial = 0; trial < kRandomKills; ++trial) {
    put_back_plain_library();
    const auto kill_after = std::chrono::milliseconds(random() % (2 * span.count() + 1));
    if (encrypt(kill_after).answered) ++answered;
    if (check_after_restart("kill " + std::to_string(trial) + " after " +
                            std::to_string(kill_after.count()) + " ms"))
      ++ended_encrypted;
    else
      ++ended_plain;
  }
  std::cout << "[encryption kill test] " << kRandomKills << " kills within " << span.count()
            << " ms: " << ended_plain << " left the plain library, " << ended_encrypted
            << " the encrypted one (" << answered << " answered before the kill)\n";
  EXPECT_GT(ended_plain, 0);
  EXPECT_GT(ended_encrypted, 0);
}

}  // namespace
}  // namespace kestrova
