#include "db/queries/import_staging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/queries/reminder_queries.h"
#include "support/fat_like_drive.h"
#include "support/sha256_text.h"
#include "support/test_library.h"
#include "utils/file_hash.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestLibrary;
using testing::write_file;

// What an import had done when it was killed, built the way the import builds it.
struct Cut {
  bool staged = true;           // the hidden copy was made
  bool noted = true;            // and recorded as whole
  bool placed = false;          // and moved to its destination
  bool user_file_at = false;    // another file, same bytes, lies at the destination
  bool document_names = false;  // a document row names the destination
  bool rows_committed = false;  // the import's own row names it, with the copy's hash
  bool bytes_lost = false;      // the copy's bytes are not what it holds
  bool rewritten = false;       // then other bytes were written into the placed file
};

class ImportStaging : public ::testing::Test {
 protected:
  ImportStaging() { library.add_archive("a"); }

  fs::path folder() const { return library.storage_root() / "a"; }

  // Leaves what an import cut at `cut` leaves; answers the destination.
  fs::path leave(const Cut& cut, const std::string& name) {
    const fs::path staging = folder() / ("." + name + ".part");
    const fs::path destination = folder() / name;
    execute(library.db(),
            "INSERT INTO import_staging (id, staging_path, destination_path, started_at) "
            "VALUES (?1, ?2, ?3, 'now')",
            name, staging.string(), destination.string());
    if (cut.user_file_at) write_file(destination, "bytes of " + name);
    if (!cut.staged) return destination;
    write_file(staging, "bytes of " + name);
    if (cut.noted) {
      const auto identity = regular_file_identity(staging);
      execute(library.db(),
              "UPDATE import_staging SET device = ?2, inode = ?3, size_bytes = ?4, "
              "file_hash = ?5 WHERE id = ?1",
              name, static_cast<int64_t>(identity->device), static_cast<int64_t>(identity->inode),
              static_cast<int64_t>(fs::file_size(staging)), hash_file_sha256(staging));
    }
    if (cut.placed) fs::rename(staging, destination);
    if (cut.bytes_lost) fs::resize_file(cut.placed ? destination : staging, 0);
    if (cut.rewritten) write_file(destination, "other bytes written since");
    if (cut.rows_committed)
      execute(library.db(),
              "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, "
              "uploaded_at) VALUES (?1, ?1, ?2, 'other', ?3, 'now')",
              name, "a/" + name, testing::sha256_of("bytes of " + name));
    if (cut.document_names)
      execute(library.db(),
              "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, "
              "uploaded_at) VALUES (?1, ?1, ?2, 'other', '', 'now')",
              name, "a/" + name);
    return destination;
  }

  TestLibrary library;
};

TEST_F(ImportStaging, AStartRemovesOnlyTheFilesTheCutImportProvablyMade) {
  struct Case {
    std::string name;
    Cut cut;
    bool want_destination_kept;
  };
  const Case cases[] = {
      {"killed before the copy began", {.staged = false}, false},
      {"killed while copying", {.noted = false}, false},
      {"killed with the copy whole", {}, false},
      {"killed after placing, before the rows", {.placed = true}, false},
      {"a user file lies where the copy was to go", {.user_file_at = true}, true},
      {"unrecorded copy, user file at the destination",
       {.noted = false, .user_file_at = true},
       true},
      {"placed, and a document names the file", {.placed = true, .document_names = true}, true},
      // An import commits its rows while its file's name is flushed: a power
      // cut in between can leave its row naming a file that is not there.
      {"rows committed, the placing lost", {.rows_committed = true}, false},
      {"rows committed, other bytes at the destination",
       {.placed = true, .rows_committed = true, .bytes_lost = true},
       false},
      // The same inode, so only the bytes tell the file is not what the copy became.
      {"rows committed, the placed file since rewritten with other bytes",
       {.placed = true, .rows_committed = true, .bytes_lost = true, .rewritten = true},
       true},
      {"rows committed and flushed, the forgetting lost",
       {.placed = true, .rows_committed = true},
       true},
  };
  std::vector<std::pair<const Case*, fs::path>> left;
  for (const auto& c : cases)
    left.emplace_back(&c, leave(c.cut, "f" + std::to_string(left.size())));

  recover_interrupted_imports(library.db());

  for (const auto& [c, destination] : left) {
    SCOPED_TRACE(c->name);
    EXPECT_FALSE(
        fs::exists(destination.parent_path() / ("." + destination.filename().string() + ".part")));
    EXPECT_EQ(fs::exists(destination), c->want_destination_kept);
    // A document row stays exactly when the file it names does, as it was.
    const bool had_row = c->cut.document_names || c->cut.rows_committed;
    EXPECT_EQ(library.scalar("SELECT count(*) FROM documents WHERE id = '" +
                             destination.filename().string() + "'"),
              had_row && c->want_destination_kept && !c->cut.rewritten ? "1" : "0");
  }
  EXPECT_EQ(library.scalar("SELECT count(*) FROM import_staging"), "0");
}

TEST_F(ImportStaging, APlacedFileChangedSinceIsNotTheCopyAndStays) {
  const fs::path destination = leave({.placed = true}, "changed.pdf");
  write_file(destination, "the user wrote here since");

  recover_interrupted_imports(library.db());

  EXPECT_EQ(read_file(destination), "the user wrote here since");
}

// An import commits its rows before it names its file: killed in between, it
// leaves rows to take back, and any file at the destination is another's.
TEST_F(ImportStaging, RowsTakenBackLeaveAFileTheImportNeverPlaced) {
  const fs::path destination = leave({.rows_committed = true}, "taken.pdf");
  write_file(destination, "a file the import never placed");

  recover_interrupted_imports(library.db());

  EXPECT_EQ(read_file(destination), "a file the import never placed");
  EXPECT_EQ(library.scalar("SELECT count(*) FROM documents"), "0");
  EXPECT_EQ(library.scalar("SELECT count(*) FROM import_staging"), "0");
}

// The cut import was of a new version: the start first sets aside the
// suggestions of every replaced version, then takes the new one back.
TEST_F(ImportStaging, RowsTakenBackGiveTheVersionTheyReplacedItsSuggestionsBack) {
  library.add_document("a", "v1");
  const std::string suggestion = library.suggest_reminder("a", "v1");
  leave({.rows_committed = true}, "v2.pdf");
  execute(library.db(), "UPDATE documents SET previous_version_id = 'v1' WHERE id = 'v2.pdf'");
  dismiss_suggestions_of_every_replaced(library.db());

  recover_interrupted_imports(library.db());

  EXPECT_EQ(library.scalar("SELECT count(*) FROM documents WHERE id = 'v2.pdf'"), "0");
  const auto visible = list_visible_reminders(library.db());
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].id, suggestion);
  EXPECT_TRUE(visible[0].is_suggested);
  EXPECT_EQ(visible[0].dismiss_reason, std::nullopt);
}

TEST_F(ImportStaging, AnInboxCopyIsFoundAtEitherOfItsNames) {
  const fs::path staging = folder() / ".in.part";
  const fs::path plain = folder() / "scan.pdf";
  const fs::path suffixed = folder() / "scan_0a1b2c3d.pdf";
  write_file(plain, "someone else's scan");
  write_file(staging, "our scan");
  const auto identity = regular_file_identity(staging);
  execute(library.db(),
          "INSERT INTO import_staging (id, staging_path, destination_path, "
          "other_destination_path, device, inode, size_bytes, file_hash, started_at) "
          "VALUES ('in', ?1, ?2, ?3, ?4, ?5, ?6, ?7, 'now')",
          staging.string(), plain.string(), suffixed.string(),
          static_cast<int64_t>(identity->device), static_cast<int64_t>(identity->inode), int64_t{8},
          hash_file_sha256(staging));
  fs::rename(staging, suffixed);

  recover_interrupted_imports(library.db());

  EXPECT_EQ(read_file(plain), "someone else's scan");
  EXPECT_FALSE(fs::exists(suffixed));
}

// How a filing had moved its file when it was killed.
enum class Moved { kNot, kRenamed, kLinked, kCopied, kHalfCopied };

struct FilingCut {
  Moved moved = Moved::kRenamed;
  bool rows_committed = false;  // the row already names the destination
};

// Leaves what a filing cut at `cut` leaves for an unfiled document whose file
// is "_inbox/<name>"; answers its two names, source first.
std::pair<fs::path, fs::path> leave_filing(TestLibrary& library, const FilingCut& cut,
                                           const std::string& name) {
  const std::string bytes = "the scan called " + name;
  const fs::path source = library.storage_root() / "_inbox" / name;
  const fs::path destination = library.storage_root() / "a" / name;
  write_file(source, bytes);
  const auto identity = regular_file_identity(source);
  execute(library.db(),
          "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, size_bytes, "
          "uploaded_at) VALUES (?1, ?1, ?2, 'other', ?3, ?4, 'now')",
          name, "_inbox/" + name, hash_file_sha256(source), static_cast<int64_t>(bytes.size()));
  execute(library.db(),
          "INSERT INTO filing_moves (id, document_id, source_path, destination_path, device, "
          "inode, started_at) VALUES (?1, ?1, ?2, ?3, ?4, ?5, 'now')",
          name, source.string(), destination.string(), static_cast<int64_t>(identity->device),
          static_cast<int64_t>(identity->inode));
  switch (cut.moved) {
    case Moved::kNot:
      break;
    case Moved::kRenamed:
      fs::rename(source, destination);
      break;
    case Moved::kLinked:
      fs::create_hard_link(source, destination);
      break;
    case Moved::kCopied:
      write_file(destination, bytes);
      break;
    case Moved::kHalfCopied:
      write_file(destination, bytes.substr(0, 5));
      break;
  }
  if (cut.rows_committed)
    execute(library.db(), "UPDATE documents SET relative_path = ?2 WHERE id = ?1", name,
            "a/" + name);
  return {source, destination};
}

TEST_F(ImportStaging, AStartLeavesACutFilingsFileUnderTheNameItsRowHolds) {
  struct Case {
    std::string name;
    FilingCut cut;
    bool want_source;
    bool want_destination;
  };
  const Case cases[] = {
      {"killed before the move", {.moved = Moved::kNot}, true, false},
      {"killed after the rename, before the rows", {}, true, false},
      {"killed after a second link, before the rows", {.moved = Moved::kLinked}, true, false},
      {"killed after a whole copy, before the rows", {.moved = Moved::kCopied}, true, false},
      // Not provably ours: it holds neither the inode nor the bytes.
      {"killed in the middle of a copy", {.moved = Moved::kHalfCopied}, true, true},
      {"killed after the rows, renamed", {.rows_committed = true}, false, true},
      {"killed after the rows, before the link's old name went",
       {.moved = Moved::kLinked, .rows_committed = true},
       false,
       true},
      {"killed after the rows, before the copy's source went",
       {.moved = Moved::kCopied, .rows_committed = true},
       false,
       true},
  };
  std::vector<std::pair<const Case*, std::pair<fs::path, fs::path>>> left;
  for (const auto& c : cases)
    left.emplace_back(&c, leave_filing(library, c.cut, "f" + std::to_string(left.size()) + ".pdf"));

  recover_interrupted_filings(library.db());

  for (const auto& [c, names] : left) {
    SCOPED_TRACE(c->name);
    const auto& [source, destination] = names;
    EXPECT_EQ(fs::exists(source), c->want_source);
    EXPECT_EQ(fs::exists(destination), c->want_destination);
    const fs::path kept = c->want_source ? source : destination;
    EXPECT_EQ(read_file(kept), "the scan called " + source.filename().string());
  }
  EXPECT_EQ(library.scalar("SELECT count(*) FROM filing_moves"), "0");
}

// A filing cut on every kind of drive: the file moved is settled under the
// name its row holds, and a file of other bytes that took one of its names is
// never removed, whatever inode number the drive gives it (a FUSE drive
// without numbers of its own gives every file at a path the same).
TEST_F(ImportStaging, ACutFilingSettlesItsFileAndLeavesOtherBytesUnderItsNamesOnEveryDrive) {
  const auto take_the_inbox_name = [](const fs::path& source) {
    write_file(fs::path(source).concat(".new"), "a new scan with the old name");
    fs::rename(fs::path(source).concat(".new"), source);
  };
  const auto rewrite_the_inbox_file = [](const fs::path& source) {
    write_file(source, "a new scan with the old name");
  };
  struct Case {
    std::string name;
    FilingCut cut;
    std::function<void(const fs::path& source)> after_the_kill;
    bool want_source;
  };
  const Case cases[] = {
      {"a whole copy, before the rows", {.moved = Moved::kCopied}, nullptr, true},
      {"a whole copy, after the rows",
       {.moved = Moved::kCopied, .rows_committed = true},
       nullptr,
       false},
      {"a whole copy, after the rows, another file took the inbox name",
       {.moved = Moved::kCopied, .rows_committed = true},
       take_the_inbox_name,
       true},
      {"renamed, after the rows, another file took the inbox name",
       {.rows_committed = true},
       take_the_inbox_name,
       true},
      {"a whole copy, before the rows, the inbox file rewritten",
       {.moved = Moved::kCopied},
       rewrite_the_inbox_file,
       true},
  };
  int n = 0;
  for (const auto& drive : testing::system_disk_and_network_shares()) {
    std::optional<testing::FatLikeDrive> fake;
    if (drive.rules) fake.emplace(library.storage_root(), *drive.rules);
    for (const auto& c : cases) {
      SCOPED_TRACE(drive.name + ", " + c.name);
      const std::string name = "s" + std::to_string(++n) + ".pdf";
      const auto [source, destination] = leave_filing(library, c.cut, name);
      if (c.after_the_kill) c.after_the_kill(source);
      const bool filed = c.cut.rows_committed;
      const std::string source_bytes = fs::exists(source) ? read_file(source) : "";
      const std::string destination_bytes = fs::exists(destination) ? read_file(destination) : "";

      recover_interrupted_filings(library.db());

      EXPECT_EQ(fs::exists(source), c.want_source);
      if (c.want_source) {
        EXPECT_EQ(read_file(source), source_bytes);
      }
      // The copy is no other file's: it stays exactly when its row names it
      // or the inbox name holds other bytes.
      const bool want_destination = filed || source_bytes != "the scan called " + name;
      EXPECT_EQ(fs::exists(destination), want_destination);
      if (want_destination) {
        EXPECT_EQ(read_file(destination), destination_bytes);
      }
      EXPECT_EQ(library.scalar("SELECT count(*) FROM filing_moves"), "0");
    }
  }
}

// Another file took the inbox name after the rename: neither is removed.
TEST_F(ImportStaging, ACutFilingNeverReplacesAFileThatTookTheOldName) {
  const auto [source, destination] = leave_filing(library, {}, "taken.pdf");
  write_file(source, "a new scan with the old name");

  recover_interrupted_filings(library.db());

  EXPECT_EQ(read_file(source), "a new scan with the old name");
  EXPECT_EQ(read_file(destination), "the scan called taken.pdf");
}

}  // namespace
}  // namespace kestrova::db
