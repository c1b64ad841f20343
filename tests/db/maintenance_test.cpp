/*
 * Tests the startup maintenance pass against a real library. Each test builds a library, runs the
 * pass, and then checks database rows and files on disk. The areas covered are adopting a storage
 * root left by a restore, failing jobs and documents that a previous run left unfinished, purging
 * trash older than thirty days, and holding back while the storage drive is away. They also cover
 * removing leftover hidden import copies, dismissing stale suggestions, and how a failing step
 * either stops the pass or is logged while the pass goes on. The fixture gives each test a fresh
 * TestLibrary, and its helpers check a document's row and its file together.
 */
#include "db/maintenance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/processing_job_queries.h"
#include "db/queries/reminder_queries.h"
#include "support/test_library.h"
#include "utils/file_hash.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::days_ago;
using testing::TempDir;
using testing::TestLibrary;
using testing::write_file;

// Each test gets its own TestLibrary, with its database, data folder and storage root. Tests that
// call run() twice check what a second start does with what the first one left behind.
class Maintenance : public ::testing::Test {
 protected:
  void run() { run_startup_maintenance(library.db(), library.data_dir()); }

  // Reads each trash_purged notice as one string of the form "title body dedupe_key". A test can
  // then compare the count, the wording and the day key in one vector. An empty vector means no
  // notice was written.
  std::vector<std::string> purge_notices() {
    return query_all(library.db(),
                     "SELECT title || ' ' || body || ' ' || dedupe_key FROM notifications "
                     "WHERE kind = 'trash_purged'",
                     [](const Statement& st) { return st.text(0); });
  }
  // The one notice a start that purged `count` items leaves.
  static std::vector<std::string> notice_of(int count) {
    // Worked example: a start that purged 2 items on UTC date D gives "trash_purged 2
    // trash_purged:D". The dedupe key pairs the notice kind with today's UTC date, and
    // NotifiesOncePerUtcDay relies on that key.
    return {"trash_purged " + std::to_string(count) +
            " trash_purged:" + format_utc_date(Clock::now())};
  }

  // "Gone" means both the document row and its file under the storage root. Checking only one of
  // them would let a purge pass that dropped the row but left the file, or the reverse.
  void expect_document_gone(const std::string& id, const std::string& relative_path) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(library.has_document(id));
    EXPECT_FALSE(fs::exists(library.file_of(relative_path)));
  }
  // The mirror of expect_document_gone: the row and the file must both still be there.
  void expect_document_kept(const std::string& id, const std::string& relative_path) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(library.has_document(id));
    EXPECT_TRUE(fs::exists(library.file_of(relative_path)));
  }

  // Shared by the two drive-away tests. They differ only in whether an empty root folder is left
  // in place while the drive is away.
  void expect_purges_wait_for_the_drive(bool mount_point_stays);

  TestLibrary library;
};

// A database with no library in it yet. The pass builds the schema itself, stores an empty
// storage_root setting, and writes no notification.
TEST_F(Maintenance, FreshDatabaseGetsItsSchemaAndNoNotification) {
  TempDir dir;
  Db db = open_db((dir / "kestrova.db").string(), std::nullopt);

  run_startup_maintenance(db, dir.path());

  // Reads column 0 as text, so COUNT(*) comes back as the string "0".
  const auto scalar = [&](const char* sql) {
    return query_one(db, sql, [](const Statement& st) { return st.text(0); });
  };
  EXPECT_EQ(scalar("SELECT value FROM settings WHERE key = 'storage_root'"), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notifications"), "0");
}

TEST_F(Maintenance, AdoptsAStorageRootLeftByARestore) {
  struct Case {
    std::string_view name;
    std::string content;
    bool data_dir_given;
    std::optional<std::string> want_root;  // nullopt: the setting is unchanged, the file stays
    // Optional SQL run on the fresh library before the restore file is written. An empty string
    // means nothing is run.
    std::string setup_sql = {};
  };
  // Padding is trimmed, including tabs and CR. A file holding only white space adopts nothing.
  // Without a data folder the file is not read. The trigger makes every settings update abort, so
  // storing the root fails and the file must survive.
  const Case cases[] = {
      {"trailing newline", "/srv/library\n", true, "/srv/library"},
      {"padded on both sides", " \t/srv/x y\r\n", true, "/srv/x y"},
      {"white space only", "  \n\t ", true, std::nullopt},
      {"no data folder given", "/srv/library\n", false, std::nullopt},
      {"store refused, kept for the next start", "/srv/library\n", true, std::nullopt,
       "CREATE TRIGGER frozen BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'no'); END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh library per case, so the settings and restore file of one case never reach the next.
    TestLibrary fresh;
    if (!c.setup_sql.empty()) fresh.db().exec(c.setup_sql);
    const fs::path file = fresh.data_dir() / "pending_restore_root.txt";
    write_file(file, c.content);
    const std::optional<fs::path> data_dir =
        c.data_dir_given ? std::optional(fresh.data_dir()) : std::nullopt;

    run_startup_maintenance(fresh.db(), data_dir);

    // When nothing is adopted, the setting must still hold the fresh library's own storage root.
    EXPECT_EQ(fresh.scalar("SELECT value FROM settings WHERE key = 'storage_root'"),
              c.want_root.value_or(fresh.storage_root().string()));
    // The restore file is deleted exactly when its root was adopted. Otherwise it stays on disk
    // for a later start.
    EXPECT_EQ(fs::exists(file), !c.want_root.has_value());
    // A restored library has no vector index: the page is asked to rebuild it.
    EXPECT_EQ(fresh.scalar("SELECT COALESCE(MAX(value), 'absent') FROM settings WHERE key = '" +
                           std::string(kVectorRebuildSetting) + "'"),
              c.want_root ? "pending" : "absent");
  }
}

TEST_F(Maintenance, FailsJobsThatAPreviousRunLeftUnfinished) {
  constexpr const char* kLongAgo = "2000-01-01T00:00:00+00:00";
  constexpr const char* kInterrupted = "Interrupted by app shutdown or crash before completion";
  // A marker value for finished_at. When a case expects it, the row's finished_at must equal its
  // updated_at, and updated_at is checked to fall within the run.
  constexpr const char* kNow = "<time of the run>";
  struct Job {
    const char* status;
    std::optional<std::string> stage;
    double progress;
    std::optional<std::string> error;
    std::optional<std::string> finished_at;  // kNow: between the run's start and end
  };
  struct Case {
    std::string_view name;
    Job before;
    Job want;
  };
  // Running and queued jobs become failed. A missing stage becomes "interrupted". Progress below 1
  // drops to 0, while 1.0 is kept. An existing error or finished_at is kept; otherwise each is
  // filled in. A succeeded job is left as it is.
  const Case cases[] = {
      {"running without stage",
       {"running", {}, 0.4, {}, {}},
       {"failed", "interrupted", 0, kInterrupted, kNow}},
      {"queued with its own error",
       {"queued", "ocr", 0, "disk full", {}},
       {"failed", "ocr", 0, "disk full", kNow}},
      {"running at full progress, finished",
       {"running", "embed", 1.0, {}, kLongAgo},
       {"failed", "embed", 1.0, kInterrupted, kLongAgo}},
      {"succeeded",
       {"succeeded", "done", 0.5, {}, kLongAgo},
       {"succeeded", "done", 0.5, {}, kLongAgo}},
  };
  for (const auto& c : cases) {
    // ?6 is bound three times, so locked_at, created_at and updated_at all start at kLongAgo, and
    // attempts starts at 2. Any field the pass rewrites therefore shows up against these values.
    execute(library.db(),
            "INSERT INTO processing_jobs (id, job_type, status, stage, progress, error, attempts, "
            "locked_at, finished_at, created_at, updated_at) "
            "VALUES (?1, 'ocr', ?2, ?3, ?4, ?5, 2, ?6, ?7, ?6, ?6)",
            c.name, c.before.status, c.before.stage, c.before.progress, c.before.error, kLongAgo,
            c.before.finished_at);
  }
  // Bounds for a changed job's updated_at, compared as text.
  const std::string start = now_rfc3339();
  run();
  const std::string end = now_rfc3339();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Statement st(library.db(),
                 "SELECT status, stage, progress, error, finished_at, updated_at, attempts, "
                 "locked_at FROM processing_jobs WHERE id = ?1");
    st.bind(1, c.name);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), c.want.status);
    EXPECT_EQ(st.optional_text(1), c.want.stage);
    EXPECT_EQ(st.real(2), c.want.progress);
    EXPECT_EQ(st.optional_text(3), c.want.error);
    // Only jobs whose status changes may get a new updated_at. Unchanged ones must keep kLongAgo.
    const bool changed = c.want.status != std::string_view(c.before.status);
    const std::string updated_at = st.text(5);
    if (c.want.finished_at == kNow)
      EXPECT_EQ(st.text(4), updated_at);
    else
      EXPECT_EQ(st.optional_text(4), c.want.finished_at);
    if (changed) {
      EXPECT_LE(start, updated_at);
      EXPECT_GE(end, updated_at);
    } else {
      EXPECT_EQ(updated_at, kLongAgo);
    }
    // In every case, recovery neither counts an extra attempt nor clears locked_at.
    EXPECT_EQ(st.int64(6), 2);
    EXPECT_EQ(st.text(7), kLongAgo);
  }
}

// The "gone" archive was trashed 31 days ago. own1 and own2 belong only to it, so they go.
// "shared" is also held by "live", so only its link to "gone" is removed. The notice counts one
// item: the archive, not its documents.
TEST_F(Maintenance, ExpiredArchiveGoesWithTheDocumentsItAloneHolds) {
  library.add_archive("gone", days_ago(31));
  library.add_archive("live");
  const auto own1 = library.add_document("gone", "own1", {.trashed_at = days_ago(31)});
  const auto own2 = library.add_document("gone", "own2", {.trashed_at = days_ago(31)});
  const auto shared = library.add_document("live", "shared");
  library.link("gone", "shared");

  run();

  EXPECT_FALSE(library.has_archive("gone"));
  expect_document_gone("own1", own1);
  expect_document_gone("own2", own2);
  expect_document_kept("shared", shared);
  EXPECT_TRUE(library.is_linked("live", "shared"));
  EXPECT_FALSE(library.is_linked("gone", "shared"));
  EXPECT_FALSE(fs::exists(library.storage_root() / "gone"));
  EXPECT_EQ(purge_notices(), notice_of(1));  // the archive counts, not its documents
}

// The boundary is tested from both sides, at 29 and 31 days. An archive trashed 29 days ago also
// stays. The notice counts 2: "old" and "missing-file".
TEST_F(Maintenance, PurgesTrashOlderThanThirtyDaysOnly) {
  library.add_archive("a");
  library.add_archive("recent", days_ago(29));
  const auto recent = library.add_document("a", "recent", {.trashed_at = days_ago(29)});
  const auto old = library.add_document("a", "old", {.trashed_at = days_ago(31)});
  const auto missing = library.add_document("a", "missing-file", {.trashed_at = days_ago(31)});
  // The file is removed before the run, so the purge must still drop the row of a document whose
  // file is already gone.
  fs::remove(library.file_of(missing));
  const auto live = library.add_document("a", "live");

  run();

  expect_document_kept("recent", recent);
  expect_document_kept("live", live);
  expect_document_gone("old", old);
  EXPECT_FALSE(library.has_document("missing-file"));
  EXPECT_TRUE(library.has_archive("recent"));
  EXPECT_EQ(purge_notices(), notice_of(2));
}

// A start while the root's drive is away purges nothing and forgets no file
// removal: every file would look gone, and stay on the drive for ever.
// With the root's drive away (its folder gone, or left as an empty mount
// point), every file would look gone: nothing is purged or forgotten until a
// start finds the drive.
void Maintenance::expect_purges_wait_for_the_drive(bool mount_point_stays) {
  library.add_archive("a");
  library.add_archive("expired", days_ago(31));
  const auto held = library.add_document("expired", "held", {.trashed_at = days_ago(31)});
  const auto old = library.add_document("a", "old", {.trashed_at = days_ago(31)});
  const auto left = library.add_document("a", "left");
  // Records a live file's device, inode, size and SHA-256 as a pending purge removal, then deletes
  // its document row. The file is then known only through purge_removals, and the pass is expected
  // to remove it once the drive is present.
  struct stat st {};
  ASSERT_EQ(::stat(library.file_of(left).c_str(), &st), 0);
  execute(library.db(),
          "INSERT INTO purge_removals (id, path, device, inode, size_bytes, file_hash, "
          "recorded_at) VALUES ('r', ?1, ?2, ?3, ?4, ?5, ?6)",
          library.file_of(left).string(), static_cast<int64_t>(st.st_dev),
          static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
          hash_file_sha256(library.file_of(left)), now_rfc3339());
  execute(library.db(), "DELETE FROM documents WHERE id = 'left'");
  const fs::path away = library.data_dir() / "unplugged";

  // Moving the storage root away mimics an unplugged drive. With mount_point_stays, an empty root
  // holding only a .vectors folder is recreated, as an empty mount point would look.
  fs::rename(library.storage_root(), away);
  if (mount_point_stays) fs::create_directories(library.storage_root() / ".vectors");
  run();
  // The pass must neither create a missing root nor remove an empty one.
  EXPECT_EQ(fs::exists(library.storage_root()), mount_point_stays);
  // Puts the real files back so the next checks can see whether anything was touched.
  fs::remove_all(library.storage_root());
  fs::rename(away, library.storage_root());
  // On the first start nothing was purged, no recorded file was removed, and the removal record is
  // still there.
  expect_document_kept("old", old);
  expect_document_kept("held", held);
  EXPECT_TRUE(library.has_archive("expired"));
  EXPECT_TRUE(fs::exists(library.file_of(left)));
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM purge_removals"), "1");

  // The second start finds the drive. Both expired documents, the expired archive and the recorded
  // file go, and the record is cleared.
  run();
  expect_document_gone("old", old);
  expect_document_gone("held", held);
  EXPECT_FALSE(library.has_archive("expired"));
  EXPECT_FALSE(fs::exists(library.file_of(left)));
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM purge_removals"), "0");
}

// The root folder is missing altogether.
TEST_F(Maintenance, AbsentRootWaitsForAStartThatFindsIt) {
  expect_purges_wait_for_the_drive(/*mount_point_stays=*/false);
}

// The root folder exists but holds only an empty .vectors folder.
TEST_F(Maintenance, EmptyMountPointWaitsForAStartThatFindsTheDrive) {
  expect_purges_wait_for_the_drive(/*mount_point_stays=*/true);
}

// An import whose drive was pulled mid-copy could not remove its hidden copy
// and forgot its record; only files of exactly that name, in the folders
// imports write into, go.
TEST_F(Maintenance, RemovesHiddenPartialCopiesThatOutlivedTheirImport) {
  // "binned" was trashed only 2 days ago. Its folder still counts as one that imports write into,
  // so the partial copy left there must go.
  library.add_archive("acme");
  library.add_archive("binned", days_ago(2));
  const auto lease = library.add_document("acme", "lease");
  // The exact leftover name: a dot, a freshly made version 4 UUID in lower case, then ".part".
  const auto partial = [] { return "." + new_uuid_v4() + ".part"; };
  const fs::path root = library.storage_root();
  // Leftovers in an archive folder, in _inbox, and in a trashed archive's folder, each 4096 bytes
  // long.
  const std::vector<fs::path> left = {root / "acme" / partial(), root / "_inbox" / partial(),
                                      root / "binned" / partial()};
  for (const auto& path : left) write_file(path, std::string(4096, 'p'));
  const std::string uuid = new_uuid_v4();
  std::string upper = uuid;
  // Uppercasing the UUID gives a name that differs from what imports write only in letter case.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // At index 14 of the 36-character UUID form sits the version digit. Setting it to '1' makes a
  // well-formed UUID that is not version 4.
  const std::vector<fs::path> kept = {
      root / "acme" / (uuid + ".part"),            // not hidden
      root / "acme" / ("." + upper + ".part"),     // not as written
      root / "acme" / ("." + uuid + ".part.pdf"),  // another name
      root / "acme" / ".not-a-uuid-but-just-as-long-as-one!!.part",
      root / "acme" / ("." + uuid.substr(0, 14) + "1" + uuid.substr(15) + ".part"),  // version 1
      root / "Mine" / partial(),          // not a folder imports write into
      root / "acme" / "old" / partial(),  // below one
      root / lease,
  };
  // root / lease is the document's own file and already exists. Writing it again would replace its
  // content.
  for (const auto& path : kept) {
    if (!fs::exists(path)) write_file(path, "the user's");
  }
  // A symlink and a directory that carry the exact leftover name must both survive. Only the
  // leftovers in `left` are expected to go.
  const fs::path linked = root / "acme" / partial();
  fs::create_symlink(root / "Mine", linked);
  const fs::path folder = root / "acme" / partial();
  fs::create_directories(folder);

  run();

  for (const auto& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_TRUE(fs::is_directory(folder));
}

// The second run on the same UTC day purges two more documents, as the empty documents table
// shows. Still only one notice exists, and it gives the first run's count of 3.
TEST_F(Maintenance, NotifiesOncePerUtcDay) {
  library.add_archive("a");
  for (const char* id : {"d1", "d2", "d3"})
    library.add_document("a", id, {.trashed_at = days_ago(40)});
  run();
  for (const char* id : {"d4", "d5"}) library.add_document("a", id, {.trashed_at = days_ago(40)});
  run();

  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents"), "0");
  EXPECT_EQ(purge_notices(), notice_of(3));
}

// v2 names v1 as its previous version. v1 is still purged, including its full-text row, while v2
// keeps its row, file and link to the archive. The notice counts v1 and "other".
TEST_F(Maintenance, PurgesAnExpiredVersionThatALiveOneNamesAndKeepsTheLiveOne) {
  library.add_archive("a");
  const auto v1 = library.add_document("a", "v1", {.trashed_at = days_ago(31)});
  const auto v2 = library.add_document("a", "v2", {.previous_version_id = "v1"});
  const auto other = library.add_document("a", "other", {.trashed_at = days_ago(31)});

  run();

  expect_document_gone("v1", v1);
  EXPECT_FALSE(library.has_fts_row("v1"));
  expect_document_kept("v2", v2);
  EXPECT_TRUE(library.is_linked("a", "v2"));
  expect_document_gone("other", other);
  EXPECT_EQ(purge_notices(), notice_of(2));
}

// A document left in extraction by the previous run fails with its job, so
// the page never shows it processing under a failed job.
TEST_F(Maintenance, FailsTheDocumentsThatUnfinishedJobsWereExtracting) {
  library.add_archive("a");
  library.add_document("a", "extracting");
  library.add_document("a", "extracted");
  library.add_document("a", "finished");
  // "extracted" is set to done; "extracting" and "finished" are left in processing.
  execute(library.db(),
          "UPDATE documents SET ocr_status = CASE id WHEN 'extracted' THEN 'done' "
          "ELSE 'processing' END");
  // "finished" gets a succeeded job; the other two get running jobs.
  for (const auto* id : {"extracting", "extracted", "finished"})
    execute(library.db(),
            "INSERT INTO processing_jobs (id, document_id, job_type, status, created_at, "
            "updated_at) VALUES (?1, ?1, 'ocr', ?2, 'x', 'x')",
            std::string(id), std::string(id) == "finished" ? "succeeded" : "running");

  run();

  const auto status_of = [&](const std::string& id) {
    return library.scalar("SELECT ocr_status FROM documents WHERE id = '" + id + "'");
  };
  // Its running job is failed by recovery, so the document is failed with it.
  EXPECT_EQ(status_of("extracting"), "failed");
  // Its job was interrupted too, but its extraction had finished, so its status stays.
  EXPECT_EQ(status_of("extracted"), "done");
  // Its job ended, yet nothing will finish it: it fails with a job to retry.
  EXPECT_EQ(status_of("finished"), "failed");
}

// A kill part-way through a drop leaves documents waiting behind a queued job,
// and documents saved before their job was made. None may stay waiting with
// nothing to process it: each fails and has a failed job to retry it from.
TEST_F(Maintenance, NoDocumentIsLeftWaitingWithoutAJobToRetryIt) {
  // Each case is one document with at most one job before the run. The case then gives the status
  // the document must end with and the status and error text of every job it must have afterwards.
  library.add_archive("a");
  struct Case {
    std::string_view id;
    std::string_view ocr_status;
    std::optional<std::string_view> job;  // the status of its one job, if any
    bool trashed;
    std::string_view want_status;
    std::vector<std::string> want_jobs;  // status and error of each job
  };
  const std::string interrupted = "failed Interrupted by app shutdown or crash before completion";
  const std::string unstarted = "failed " + std::string(kUnstartedJobError);
  // A failed job is kept as it is and gets no extra job. A cancelled job stays and gains a new
  // failed job. A trashed waiting document, and one that is done, are left alone with no job.
  const Case cases[] = {
      {"waiting behind a queued job", "pending", "queued", false, "failed", {interrupted}},
      {"waiting, saved before its job", "pending", {}, false, "failed", {unstarted}},
      {"waiting, its job failed before", "pending", "failed", false, "failed", {"failed "}},
      {"waiting, its job cancelled",
       "pending",
       "cancelled",
       false,
       "failed",
       {"cancelled ", unstarted}},
      {"extracting without a job", "processing", {}, false, "failed", {unstarted}},
      {"waiting in the trash", "pending", {}, true, "pending", {}},
      {"done", "done", {}, false, "done", {}},
  };
  for (const auto& c : cases) {
    const std::string id(c.id);
    library.add_document("a", id,
                         {.trashed_at = c.trashed ? std::optional(days_ago(1)) : std::nullopt});
    execute(library.db(), "UPDATE documents SET ocr_status = ?2 WHERE id = ?1", id,
            std::string(c.ocr_status));
    if (c.job)
      execute(library.db(),
              "INSERT INTO processing_jobs (id, document_id, job_type, status, created_at, "
              "updated_at) VALUES (?1, ?1, 'ocr', ?2, 'x', 'x')",
              id, std::string(*c.job));
  }

  run();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string id(c.id);
    EXPECT_EQ(library.scalar("SELECT ocr_status FROM documents WHERE id = '" + id + "'"),
              c.want_status);
    // ORDER BY 1 sorts by the joined "status error" text. That is why, for example, "cancelled "
    // comes before the new failed job in want_jobs.
    const auto jobs = query_all(
        library.db(),
        "SELECT status || ' ' || COALESCE(error, ''), COALESCE(archive_id, '-') "
        "FROM processing_jobs WHERE document_id = ?1 ORDER BY 1",
        [](const Statement& st) {
          return std::pair{st.text(0), st.text(1)};
        },
        id);
    std::vector<std::string> statuses;
    for (const auto& [status, archive] : jobs) {
      statuses.push_back(status);
      // A new job names the archive that holds the document, for its "Open archive".
      if (status == unstarted) {
        EXPECT_EQ(archive, "a");
      }
    }
    EXPECT_EQ(statuses, c.want_jobs);
  }
}

// Libraries whose versions replaced others before suggestions went with them.
TEST_F(Maintenance, DismissesSuggestionsLeftOpenOnReplacedVersions) {
  // v1 has one open suggestion and one accepted reminder, and v2 then replaces v1. Only the open
  // suggestion on the replaced version is dismissed. The accepted reminder and v2's own suggestion
  // stay open.
  library.add_archive("a");
  library.add_document("a", "v1");
  const auto remind = [&](const std::string& document, const std::string& type) {
    return library.suggest_reminder("a", document, type);
  };
  const std::string replaced = remind("v1", "expiry");
  const std::string accepted = remind("v1", "follow_up");
  accept_reminder(library.db(), accepted);
  library.add_document("a", "v2", {.previous_version_id = "v1"});
  const std::string current = remind("v2", "expiry");

  run();

  const auto state_of = [&](const std::string& id) {
    return library.scalar("SELECT status || ' ' || is_suggested FROM reminders WHERE id = '" + id +
                          "'");
  };
  EXPECT_EQ(state_of(replaced), "dismissed 0");
  EXPECT_EQ(state_of(accepted), "open 0");
  EXPECT_EQ(state_of(current), "open 1");
}

TEST_F(Maintenance, SuggestionsThatCannotBeDismissedAreLoggedAndTheLibraryOpens) {
  library.add_archive("a");
  library.add_document("a", "v1");
  const std::string suggestion = library.suggest_reminder("a", "v1");
  library.add_document("a", "v2", {.previous_version_id = "v1"});
  // A TEMP trigger that aborts every update to reminders on this connection, so dismissing
  // suggestions fails.
  library.db().exec(
      "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON reminders "
      "BEGIN SELECT RAISE(ABORT, 'reminders refused'); END");
  library.add_document("a", "expired", {.trashed_at = days_ago(31)});

  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(run());
  const std::string logged = ::testing::internal::GetCapturedStderr();

  // The failure is written to stderr as exactly one line, and the pass goes on. The expired
  // document is still purged afterwards.
  EXPECT_EQ(logged,
            "[maintenance] suggestions of replaced versions left open: reminders refused\n");
  EXPECT_EQ(library.scalar("SELECT status FROM reminders WHERE id = '" + suggestion + "'"), "open");
  EXPECT_FALSE(library.has_document("expired"));
}

TEST_F(Maintenance, PurgesAnExpiredChainOfVersionsWhole) {
  // Listed oldest first, so each row would be refused unless newer versions go first.
  library.add_archive("a");
  // v3 names v2, and v2 names v1.
  const auto v1 = library.add_document("a", "v1", {.trashed_at = days_ago(31)});
  const auto v2 =
      library.add_document("a", "v2", {.trashed_at = days_ago(31), .previous_version_id = "v1"});
  const auto v3 =
      library.add_document("a", "v3", {.trashed_at = days_ago(31), .previous_version_id = "v2"});

  run();

  expect_document_gone("v1", v1);
  expect_document_gone("v2", v2);
  expect_document_gone("v3", v3);
  EXPECT_EQ(purge_notices(), notice_of(3));
}

// The trigger refuses to delete only the 'refused' archive. 'accepted' is still purged, and the
// notice counts only the deletion that succeeded.
TEST_F(Maintenance, ArchiveWhosePurgeFailsIsNotCounted) {
  library.add_archive("refused", days_ago(31));
  library.add_archive("accepted", days_ago(31));
  library.db().exec(
      "CREATE TRIGGER refuse BEFORE DELETE ON archives WHEN old.id = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'kept by test'); END");

  run();

  EXPECT_TRUE(library.has_archive("refused"));
  EXPECT_FALSE(library.has_archive("accepted"));
  EXPECT_EQ(purge_notices(), notice_of(1));
}

// Every update to processing_jobs is refused, so job recovery throws. The error message is "job
// recovery failed: " followed by the database's message, and the purge after it never runs.
TEST_F(Maintenance, FailedJobRecoveryStopsBeforeThePurge) {
  library.add_archive("a");
  const auto old = library.add_document("a", "old", {.trashed_at = days_ago(31)});
  execute(library.db(),
          "INSERT INTO processing_jobs (id, job_type, status, created_at, updated_at) "
          "VALUES ('j', 'ocr', 'running', 'x', 'x')");
  library.db().exec(
      "CREATE TRIGGER frozen BEFORE UPDATE ON processing_jobs "
      "BEGIN SELECT RAISE(ABORT, 'jobs are frozen'); END");

  // If run() returns instead of throwing, the test fails.
  try {
    run();
    ADD_FAILURE() << "maintenance succeeded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "job recovery failed: jobs are frozen");
  }
  expect_document_kept("old", old);
}

// A view named archives makes the migrations fail. The error must start with "migrations failed:
// ", and the restore file must be left untouched.
TEST_F(Maintenance, FailedMigrationsStopEverything) {
  TempDir dir;
  Db db = open_db((dir / "kestrova.db").string(), std::nullopt);
  db.exec("CREATE VIEW archives AS SELECT 1 AS id");  // the schema cannot index a view
  const fs::path pending = dir / "pending_restore_root.txt";
  write_file(pending, "/srv/library\n");

  try {
    run_startup_maintenance(db, dir.path());
    ADD_FAILURE() << "maintenance succeeded";
  } catch (const Error& e) {
    // rfind with position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(std::string(e.what()).rfind("migrations failed: ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(fs::exists(pending));
}

}  // namespace
}  // namespace kestrova::db
