// What a power cut may take is what the disk was never told to keep. Traced
// with strace, `kestrova --serve` must flush every file and folder of a
// backup before giving it its name, and flush each new name (a backup's, an
// inbox file's, a filed document's) before the library records it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/serve_client.h"
#include "support/served_library.h"
#include "support/server_process.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TracedCall;

// Both count as a flush here, though fdatasync may leave a file's metadata unwritten.
bool is_flush(const TracedCall& call) { return call.name == "fsync" || call.name == "fdatasync"; }

bool flushes(const TracedCall& call, const fs::path& path) {
  // A flush counts only when the tracer recorded exactly one path for it and that path equals
  // `path` as a string, with no normalisation.
  return is_flush(call) && call.paths.size() == 1 && call.paths[0] == path.string();
}

// Each test builds its own library; the members at the end are initialised in the order they are
// declared, so `target` and everything after it can use `library`.
class DurableNames : public ::testing::Test {
 protected:
  // Runs `steps` against the program under the tracer, then stops it so that
  // the whole trace is written.
  std::vector<TracedCall> traced(const std::function<void(testing::ServeProcess&)>& steps) {
    const fs::path log = library.home / "trace.log";
    {
      // The tracer writes its log into the library's home.
      testing::ServeProcess server(library.home.path(), testing::flush_and_rename_tracer(log));
      steps(server);
      server.stop(SIGTERM);
    }
    // Read only once the server has been stopped and its scope has destroyed it.
    return testing::read_traced_calls(log);
  }

  static Json accepted(testing::ServeProcess& server, const std::string& command,
                       const Json& args) {
    return testing::accepted_command(server, command, args);
  }

  // The index of the first call whose name starts with `kind` ("rename",
  // "unlink") and whose last path is `path`: the name a rename gave, or the
  // one a removal took.
  static size_t first_change(const std::vector<TracedCall>& calls, std::string_view kind,
                             const fs::path& path) {
    const auto found = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& call) {
      // starts_with lets one kind cover related calls, so "rename" also finds renameat and
      // renameat2 and "unlink" finds unlinkat; the target is the last path because a rename
      // records its source first.
      return call.name.starts_with(kind) && !call.paths.empty() &&
             call.paths.back() == path.string();
    });
    // A missing change throws, which gtest reports as a failure of the test, instead of an index
    // past the end being returned.
    if (found == calls.end())
      throw std::runtime_error("no " + std::string(kind) + " of " + path.string());
    return static_cast<size_t>(found - calls.begin());
  }

  static size_t rename_to(const std::vector<TracedCall>& calls, const fs::path& to) {
    return first_change(calls, "rename", to);
  }

  static size_t unlink_of(const std::vector<TracedCall>& calls, const fs::path& path) {
    return first_change(calls, "unlink", path);
  }

  // Whether the thread of the call at `after` flushes `path` later, before
  // the call at `before` (none: before the trace ends).
  static bool flushed_by_same_thread(const std::vector<TracedCall>& calls, size_t after,
                                     const fs::path& path,
                                     std::optional<size_t> before = std::nullopt) {
    // The search starts just after the change, so the change itself never counts, and stops short
    // of `before`.
    const auto begin = calls.begin() + static_cast<long>(after) + 1;
    const auto end = calls.begin() + static_cast<long>(before.value_or(calls.size()));
    return std::any_of(begin, end, [&](const TracedCall& c) {
      // Only a flush by the thread that made the change counts, not one another thread happens to
      // make.
      return c.thread == calls[after].thread && flushes(c, path);
    });
  }

  // Whether `path` is flushed before the call at `before`.
  static bool flushed_before(const std::vector<TracedCall>& calls, size_t before,
                             const fs::path& path) {
    const auto end = calls.begin() + static_cast<long>(before);
    // Any thread counts, from the start of the trace.
    return std::any_of(calls.begin(), end, [&](const TracedCall& c) { return flushes(c, path); });
  }

  // After the rename (or removal) at `changed`, the same thread flushes each
  // of `folders` before its next flush of the library's database, the commit
  // that records the change.
  void expect_flushed_before_commit(const std::vector<TracedCall>& calls, size_t changed,
                                    const std::vector<fs::path>& folders) {
    const pid_t thread = calls[changed].thread;
    size_t commit = calls.size();
    for (size_t i = changed + 1; i < calls.size() && commit == calls.size(); ++i) {
      // The prefix test also takes a file whose path extends the database's, such as one with a
      // suffix appended, as the commit.
      if (calls[i].thread == thread && is_flush(calls[i]) &&
          calls[i].paths[0].starts_with(library.database.string()))
        commit = i;
    }
    // The failed assertion returns from this helper only; the calling test goes on, already
    // failed.
    ASSERT_LT(commit, calls.size()) << "the library never recorded " << calls[changed].paths.back();
    for (const auto& folder : folders) {
      EXPECT_TRUE(flushed_by_same_thread(calls, changed, folder, commit))
          << folder << " is not flushed between the change and the commit";
    }
  }

  // Uploads `source` into the fixture's archive under the storage root that import_target gave.
  Json upload(testing::ServeProcess& server, const fs::path& source) {
    return accepted(
        server, "upload_document",
        {{"payload", {{"archiveId", target["archiveId"]}, {"sourcePath", source.string()}}},
         {"storageRoot", target["storageRoot"]}});
  }

  testing::ServedLibrary library;
  const Json target = library.import_target("Durable");
  const fs::path root = target["storageRoot"].get<std::string>();
  // The folder holding the database, where the restore stages its files and the snapshots are
  // kept.
  const fs::path data_dir = library.database.parent_path();
};

// Two uploads, one from a subfolder, give the backup stored files to copy before it is made.
TEST_F(DurableNames, BackupIsWholeOnDiskBeforeItsNameAndItsNameBeforeItIsRecorded) {
  for (const char* name : {"lease.pdf", "scans/id card.png"})
    testing::write_file(library.home / "incoming" / name, std::string("bytes of ") + name);
  const fs::path parent = library.home / "backups" / "weekly";  // made by the backup
  fs::path backup;
  const auto calls = traced([&](testing::ServeProcess& server) {
    for (const char* name : {"lease.pdf", "scans/id card.png"}) {
      accepted(server, "upload_document",
               {{"payload",
                 {{"archiveId", target["archiveId"]},
                  {"sourcePath", (library.home / "incoming" / name).string()}}},
                {"storageRoot", target["storageRoot"]}});
    }
    // The answer's backupDir is the backup's final name, which the rename below must give.
    backup = accepted(server, "create_backup", {{"destParent", parent.string()}})["backupDir"]
                 .get<std::string>();
  });

  const size_t renamed = rename_to(calls, backup);
  // The rename's first path is the name the backup was built under before it took its final one.
  const fs::path hidden = calls[renamed].paths[0];
  // Each entry of the backup, by its path below the folder ("" the folder itself).
  std::vector<fs::path> entries{""};
  // Walks the finished backup after the program stopped and maps each entry back below the hidden
  // name.
  for (const auto& entry : fs::recursive_directory_iterator(backup))
    entries.push_back(fs::relative(entry, backup));
  ASSERT_GE(entries.size(), 7u);  // the folder, the database, meta, manifest, files, archive, two
  std::vector<std::string> unflushed;
  for (const auto& entry : entries) {
    const fs::path written = entry.empty() ? hidden : hidden / entry;
    const auto end = calls.begin() + static_cast<long>(renamed);
    // A flush by any thread before the rename is enough for the contents.
    if (std::none_of(calls.begin(), end, [&](const TracedCall& c) { return flushes(c, written); }))
      unflushed.push_back((backup.filename() / entry).string());
  }
  // Comparing with an empty list prints the unflushed names when it fails.
  EXPECT_EQ(unflushed, std::vector<std::string>{}) << "flushed only after the rename, or never";
  // The backup made weekly and possibly backups, so each new name is flushed in the folder that
  // holds it: weekly, backups and the home.
  expect_flushed_before_commit(calls, renamed,
                               {parent, parent.parent_path(), parent.parent_path().parent_path()});
}

TEST_F(DurableNames, InboxFileAndItsFilingAreNamedOnDiskBeforeTheRowsFollow) {
  const fs::path source = library.home / "incoming" / "invoice.pdf";
  testing::write_file(source, "%PDF-1.4 the invoice");
  Json filed;
  const auto calls = traced([&](testing::ServeProcess& server) {
    // The file lands under the storage root's _inbox before it belongs to an archive.
    const Json unfiled =
        accepted(server, "ingest_inbox_file",
                 {{"sourcePath", source.string()}, {"storageRoot", root.string()}});
    filed = accepted(server, "assign_inbox_document",
                     {{"documentId", unfiled["id"]},
                      {"archiveId", target["archiveId"]},
                      {"storageRoot", root.string()}});
  });

  const fs::path inbox = root / "_inbox";
  {
    SCOPED_TRACE("ingest");
    // The root is flushed too, as it holds the _inbox folder's name.
    expect_flushed_before_commit(calls, rename_to(calls, inbox / "invoice.pdf"), {inbox, root});
  }
  {
    SCOPED_TRACE("filing");
    const fs::path stored = root / filed["relativePath"].get<std::string>();
    // A rename changes two folders, the stored file's folder gaining the name and the inbox losing
    // it, so both are flushed.
    expect_flushed_before_commit(calls, rename_to(calls, stored), {stored.parent_path(), inbox});
  }
}

TEST_F(DurableNames, RestoredVersionIsNamedOnDiskBeforeItsRow) {
  const fs::path lease = library.home / "incoming" / "lease.pdf";
  Json first_version, restored;
  const auto calls = traced([&](testing::ServeProcess& server) {
    testing::write_file(lease, "%PDF-1.4 the lease as signed");
    // The same path is uploaded again with new contents, and the first upload's id is what is
    // passed as the version to restore.
    first_version = upload(server, lease);
    testing::write_file(lease, "%PDF-1.4 the lease as amended");
    upload(server, lease);
    restored = accepted(server, "restore_document_version",
                        {{"versionId", first_version["id"]}, {"storageRoot", root.string()}});
  });

  // The restore answers with a new row, not the first version's.
  ASSERT_NE(restored["id"], first_version["id"]);
  const fs::path stored = root / restored["relativePath"].get<std::string>();
  // The rename checked is the one giving the restored file its stored path.
  expect_flushed_before_commit(calls, rename_to(calls, stored), {stored.parent_path()});
}

TEST_F(DurableNames, EmptiedTrashIsOffTheDiskBeforeItsRemovalIsForgotten) {
  const fs::path source = library.home / "incoming" / "old bill.pdf";
  testing::write_file(source, "%PDF-1.4 an old bill");
  fs::path stored;
  const auto calls = traced([&](testing::ServeProcess& server) {
    const Json document = upload(server, source);
    stored = root / document["relativePath"].get<std::string>();
    accepted(server, "trash_document", {{"id", document["id"]}});
    // With one document trashed, emptying the trash answers 1.
    EXPECT_EQ(accepted(server, "empty_trash", {{"storageRoot", root.string()}}), 1);
  });

  EXPECT_FALSE(fs::exists(stored));
  // A removal changes its folder too, so that folder must be flushed before the commit that
  // forgets the row.
  expect_flushed_before_commit(calls, unlink_of(calls, stored), {stored.parent_path()});
}

TEST_F(DurableNames, ExportIsWholeOnDiskUnderItsNameBeforeItAnswers) {
  const fs::path source = library.home / "incoming" / "deed.pdf";
  testing::write_file(source, "%PDF-1.4 the deed");
  const fs::path zip = library.home / "exports" / "Durable.zip";
  // The test makes the exports folder itself, unlike the backup and restore folders the program
  // creates.
  fs::create_directories(zip.parent_path());
  const auto calls = traced([&](testing::ServeProcess& server) {
    const Json document = upload(server, source);
    accepted(server, "export_archive",
             {{"archiveId", target["archiveId"]},
              {"documentIds", Json::array({document["id"]})},
              {"outputPath", zip.string()},
              {"storageRoot", root.string()}});
  });

  const size_t renamed = rename_to(calls, zip);
  // The ZIP is written under another name, the rename's first path, and must be flushed there
  // first.
  EXPECT_TRUE(flushed_before(calls, renamed, calls[renamed].paths[0]))
      << "the ZIP's bytes are not flushed before it takes its name";
  // No upper bound: the name need only be flushed before the trace ends.
  EXPECT_TRUE(flushed_by_same_thread(calls, renamed, zip.parent_path()))
      << "the ZIP's name is never flushed";
}

// The restore into a new root is staged in the data folder; the check is that it is on disk by the
// time the command answers.
TEST_F(DurableNames, StagedRestoreIsOnDiskBeforeItAnswers) {
  for (const char* name : {"lease.pdf", "id card.png"})
    testing::write_file(library.home / "incoming" / name, std::string("bytes of ") + name);
  const fs::path restored = library.home / "restored" / "library";  // both made by the restore
  Json documents;
  const auto calls = traced([&](testing::ServeProcess& server) {
    for (const char* name : {"lease.pdf", "id card.png"})
      upload(server, library.home / "incoming" / name);
    const Json backup =
        accepted(server, "create_backup", {{"destParent", (library.home / "backups").string()}});
    accepted(server, "restore_backup",
             {{"backupDir", backup["backupDir"]}, {"newRoot", restored.string()}});
  });

  // The staged database and then its marker both arrive by rename into the data folder.
  const size_t staged = rename_to(calls, data_dir / "pending_restore.db");
  const size_t marked = rename_to(calls, data_dir / "pending_restore.json");
  // The marker must come second, after the staged database already has its name.
  ASSERT_LT(staged, marked);
  // Each folder of the restored tree, and those made above it, named on disk
  // before the marker makes the restore one to apply.
  std::vector<fs::path> folders{restored, restored.parent_path(), library.home.path()};
  for (const auto& entry : fs::recursive_directory_iterator(restored))
    if (entry.is_directory()) folders.push_back(entry.path());
  ASSERT_GE(folders.size(), 4u);  // the tree holds the archive's folder
  // Any thread may flush a folder, as long as it does so before the marker's rename.
  for (const auto& folder : folders)
    EXPECT_TRUE(flushed_before(calls, marked, folder)) << folder << " is not flushed in time";
  // The data folder holds the staged database's new name; its flush must fall between the two
  // renames, on the staging thread.
  EXPECT_TRUE(flushed_by_same_thread(calls, staged, data_dir, marked))
      << "the staged database's name is not flushed before the marker is written";
  EXPECT_TRUE(flushed_by_same_thread(calls, marked, data_dir))
      << "the marker's name is never flushed";
}

TEST_F(DurableNames, SnapshotIsNamedOnDiskBeforeOlderOnesArePruned) {
  const fs::path folder = data_dir / "pre-update-snapshots";
  const std::vector<std::string> older{"kestrova-20240101-000000.db", "kestrova-20240201-000000.db",
                                       "kestrova-20240301-000000.db"};
  // Three snapshots placed ahead of the run, the first of them the one the test expects to be
  // pruned.
  for (const auto& name : older) testing::write_file(folder / name, "an older snapshot");
  fs::path snapshot;
  const auto calls = traced([&](testing::ServeProcess& server) {
    // The answer is the new snapshot's path.
    snapshot = accepted(server, "pre_update_snapshot", Json::object()).get<std::string>();
  });

  const size_t renamed = rename_to(calls, snapshot);
  // The first of the older names is the one removed; the next one stays, and the third is not
  // checked.
  const size_t pruned = unlink_of(calls, folder / older[0]);
  EXPECT_TRUE(fs::exists(folder / older[1]));
  EXPECT_TRUE(flushed_before(calls, renamed, calls[renamed].paths[0]))
      << "the snapshot's bytes are not flushed before it takes its name";
  // The folder's flush must come before the pruning removal, on the thread that renamed the
  // snapshot.
  EXPECT_TRUE(flushed_by_same_thread(calls, renamed, folder, pruned))
      << "the oldest snapshot goes before the new one's name is on disk";
}

}  // namespace
}  // namespace kestrova
