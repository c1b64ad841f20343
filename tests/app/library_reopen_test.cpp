// A start that could not open the library for a reason that passes: a full
// disk, or another program holding the database's write lock. The error
// screen says why, and Retry opens the library once the reason is gone,
// without a restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/full_disk.h"
#include "app/setup.h"
#include "db/connection.h"
#include "db/schema.h"
#include "support/disk_filler.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A library whose last run was cut short while a job was extracting text:
// its next start has to write to mark the job failed.
void make_library_with_running_job(const fs::path& data_dir) {
  db::Db conn = db::open_db((data_dir / "kestrova.db").string(), std::nullopt);
  db::run_migrations(conn);
  db::execute(conn,
              "INSERT INTO processing_jobs (id, job_type, status, created_at, updated_at) "
              "VALUES ('job-1', 'ocr', 'running', ?1, ?1)",
              "2026-01-01T00:00:00+00:00");
}

std::optional<std::string> init_error(AppState& state) {
  return state.db_init_error.with([](auto& text) { return text; });
}

std::string job_status(AppState& state) {
  return state.db.with([](db::Db& conn) {
    return db::query_one(conn, "SELECT status FROM processing_jobs WHERE id = 'job-1'",
                         [](const db::Statement& st) { return st.text(0); });
  });
}

TEST(LibraryReopen, AStartThatMustWriteOnAFullDiskNamesTheFolderAndRetryOpensOnceFreed) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  const auto disk = testing::ScopedMount::small_disk(data, 4 << 20);
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
  make_library_with_running_job(data);
  const fs::path filler = testing::fill_disk(data);

  auto state = setup_app(data, {});
  EXPECT_EQ(init_error(*state), full_disk_text(data));
  EXPECT_EQ(reopen_library(*state), full_disk_text(data)) << "the disk is still full";

  fs::remove(filler);
  EXPECT_EQ(reopen_library(*state), std::nullopt);
  EXPECT_EQ(init_error(*state), std::nullopt);
  EXPECT_FALSE(state->db_locked.load());
  EXPECT_EQ(job_status(*state), "failed");
}

// The database's write lock, taken by the engine's command-line program in a
// process of its own and held until released.
class ForeignWriteLock {
 public:
  explicit ForeignWriteLock(const fs::path& database) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    std::string program = "sqlite3", path = database.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    commands_ = in[1];
    if (rc != 0) throw std::runtime_error("cannot start sqlite3");
    // The probe below takes the lock for a moment too: wait it out rather
    // than fail and never hold the lock.
    send(".timeout 30000\nBEGIN IMMEDIATE;\n");
  }
  ~ForeignWriteLock() { release(); }
  ForeignWriteLock(const ForeignWriteLock&) = delete;
  ForeignWriteLock& operator=(const ForeignWriteLock&) = delete;

  // Commits, ends the program and waits for it.
  void release() {
    if (commands_ < 0) return;
    send("COMMIT;\n");
    ::close(std::exchange(commands_, -1));
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  void send(std::string_view text) {
    if (::write(commands_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("cannot write to sqlite3");
  }

  pid_t pid_ = -1;
  int commands_ = -1;
};

// Whether another connection holds the write lock of the database at `path`.
bool write_lock_is_taken(const fs::path& path) {
  db::Db probe = db::open_db(path.string(), std::nullopt);
  sqlite3_busy_timeout(probe.handle(), 0);
  try {
    probe.exec("BEGIN IMMEDIATE; ROLLBACK;");
    return false;
  } catch (const db::DbError& e) {
    return e.primary_code() == SQLITE_BUSY;
  }
}

bool wait_for_foreign_lock(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (write_lock_is_taken(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(LibraryReopen, AStartWhileAnotherProgramHoldsTheWriteLockOpensOnRetryOnceItLetsGo) {
  TempDir dir;
  make_library_with_running_job(dir.path());
  ForeignWriteLock foreign(dir / "kestrova.db");
  ASSERT_TRUE(wait_for_foreign_lock(dir / "kestrova.db"));

  auto state = setup_app(dir.path(), {});
  EXPECT_EQ(init_error(*state), "migrations failed: database is locked");

  foreign.release();
  EXPECT_EQ(reopen_library(*state), std::nullopt);
  EXPECT_EQ(init_error(*state), std::nullopt);
  EXPECT_EQ(job_status(*state), "failed");
}

TEST(LibraryReopen, RetryLeavesAnOpenOrALockedLibraryAsItIs) {
  TempDir dir;
  make_library_with_running_job(dir.path());
  auto state = setup_app(dir.path(), {});
  const uint64_t opened = state->db.with([](db::Db& conn) { return conn.serial(); });
  EXPECT_EQ(reopen_library(*state), std::nullopt);
  EXPECT_EQ(state->db.with([](db::Db& conn) { return conn.serial(); }), opened);

  install_fallback_memory_db(*state, /*locked=*/true, std::nullopt);
  const uint64_t placeholder = state->db.with([](db::Db& conn) { return conn.serial(); });
  EXPECT_EQ(reopen_library(*state), std::nullopt);
  EXPECT_TRUE(state->db_locked.load());
  EXPECT_EQ(state->db.with([](db::Db& conn) { return conn.serial(); }), placeholder);
}

}  // namespace
}  // namespace kestrova::app
