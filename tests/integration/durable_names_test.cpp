// What a power cut may take is what the disk was never told to keep. Traced
// with strace, `kestrova --serve` must flush every file and folder of a
// backup before giving it its name, and flush each new name (a backup's, an
// inbox file's, a filed document's) before the library records it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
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

bool is_flush(const TracedCall& call) { return call.name == "fsync" || call.name == "fdatasync"; }

bool flushes(const TracedCall& call, const fs::path& path) {
  return is_flush(call) && call.paths.size() == 1 && call.paths[0] == path.string();
}

class DurableNames : public ::testing::Test {
 protected:
  // Runs `steps` against the program under the tracer, then stops it so that
  // the whole trace is written.
  std::vector<TracedCall> traced(const std::function<void(testing::ServeProcess&)>& steps) {
    const fs::path log = library.home / "trace.log";
    {
      testing::ServeProcess server(library.home.path(), testing::flush_and_rename_tracer(log));
      steps(server);
      server.stop(SIGTERM);
    }
    return testing::read_traced_calls(log);
  }

  Json accepted(testing::ServeProcess& server, const std::string& command, const Json& args) {
    const auto result = testing::call_command(server, command, args);
    if (!result || result->status != 200)
      throw std::runtime_error(command + " refused: " + (result ? result->body : "no answer"));
    return Json::parse(result->body);
  }

  // The index of the rename that gave `to` its name.
  static size_t rename_to(const std::vector<TracedCall>& calls, const fs::path& to) {
    const auto found = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& call) {
      return call.name.starts_with("rename") && call.paths.size() == 2 &&
             call.paths[1] == to.string();
    });
    if (found == calls.end()) throw std::runtime_error("no rename to " + to.string());
    return static_cast<size_t>(found - calls.begin());
  }

  // After the rename at `renamed`, the same thread flushes each of `folders`
  // before its next flush of the library's database, the commit that records
  // the new name.
  void expect_flushed_before_commit(const std::vector<TracedCall>& calls, size_t renamed,
                                    const std::vector<fs::path>& folders) {
    const pid_t thread = calls[renamed].thread;
    size_t commit = calls.size();
    for (size_t i = renamed + 1; i < calls.size() && commit == calls.size(); ++i) {
      if (calls[i].thread == thread && is_flush(calls[i]) &&
          calls[i].paths[0].starts_with(library.database.string()))
        commit = i;
    }
    ASSERT_LT(commit, calls.size()) << "the library never recorded " << calls[renamed].paths[1];
    for (const auto& folder : folders) {
      const auto begin = calls.begin() + static_cast<long>(renamed);
      const auto end = calls.begin() + static_cast<long>(commit);
      EXPECT_TRUE(std::any_of(begin, end, [&](const TracedCall& c) { return flushes(c, folder); }))
          << folder << " is not flushed between the rename and the commit";
    }
  }

  testing::ServedLibrary library;
  const Json target = library.import_target("Durable");
};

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
    backup = accepted(server, "create_backup", {{"destParent", parent.string()}})["backupDir"]
                 .get<std::string>();
  });

  const size_t renamed = rename_to(calls, backup);
  const fs::path hidden = calls[renamed].paths[0];
  // Each entry of the backup, by its path below the folder ("" the folder itself).
  std::vector<fs::path> entries{""};
  for (const auto& entry : fs::recursive_directory_iterator(backup))
    entries.push_back(fs::relative(entry, backup));
  ASSERT_GE(entries.size(), 7u);  // the folder, the database, meta, manifest, files, archive, two
  std::vector<std::string> unflushed;
  for (const auto& entry : entries) {
    const fs::path written = entry.empty() ? hidden : hidden / entry;
    const auto end = calls.begin() + static_cast<long>(renamed);
    if (std::none_of(calls.begin(), end, [&](const TracedCall& c) { return flushes(c, written); }))
      unflushed.push_back((backup.filename() / entry).string());
  }
  EXPECT_EQ(unflushed, std::vector<std::string>{}) << "flushed only after the rename, or never";
  expect_flushed_before_commit(calls, renamed,
                               {parent, parent.parent_path(), parent.parent_path().parent_path()});
}

TEST_F(DurableNames, InboxFileAndItsFilingAreNamedOnDiskBeforeTheRowsFollow) {
  const fs::path root = target["storageRoot"].get<std::string>();
  const fs::path source = library.home / "incoming" / "invoice.pdf";
  testing::write_file(source, "%PDF-1.4 the invoice");
  Json filed;
  const auto calls = traced([&](testing::ServeProcess& server) {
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
    expect_flushed_before_commit(calls, rename_to(calls, inbox / "invoice.pdf"), {inbox, root});
  }
  {
    SCOPED_TRACE("filing");
    const fs::path stored = root / filed["relativePath"].get<std::string>();
    expect_flushed_before_commit(calls, rename_to(calls, stored), {stored.parent_path(), inbox});
  }
}

}  // namespace
}  // namespace kestrova
