/*
 * Tests the archive export, which writes a ZIP holding manifest.html and the chosen documents of
 * an archive. The fixture inserts archive "a", whose name holds HTML-special characters. It adds
 * document rows whose files sit at a/<id>.bin, or are left absent, or are replaced by links and
 * FIFOs. Tests call export_archive by name or directly with a fixed clock, then read the ZIP back
 * with libzip. They check entry names, bytes, compression method and timestamps, the manifest
 * text, the JSON answer, stderr warnings and what is left in the output folder, with `unzip -t` as
 * an outside check.
 */
#include "commands/export_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "services/zip_writer.h"
#include "support/library_commands.h"
#include "support/scoped_time_zone.h"
#include "support/test_library.h"
#include "utils/time.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

struct ZipEntry {
  std::string name;  // as the UTF-8 flag says to read it
  std::string data;
  // Compression method from the entry's stat, compared with ZIP_CM_DEFLATE.
  uint16_t method = 0;
  time_t mtime = 0;  // read through the local zone: set TZ to UTC first
};

// Reads every entry in index order, so tests can compare the order entries were written.
// ZIP_CHECKCONS makes an inconsistent archive fail to open, and a failed open yields an empty list
// after the failed expectation.
std::vector<ZipEntry> read_zip(const fs::path& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  EXPECT_NE(archive, nullptr) << "libzip error " << code;
  if (!archive) return {};
  std::vector<ZipEntry> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    // ZIP_FL_ENC_STRICT keeps to the UTF-8 flag, so a non-ASCII name only reads back equal when
    // the writer set that flag.
    zip_stat_index(archive, i, ZIP_FL_ENC_STRICT, &st);
    ZipEntry entry{zip_get_name(archive, i, ZIP_FL_ENC_STRICT), std::string(st.size, '\0'),
                   st.comp_method, st.mtime};
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    // Reads the whole uncompressed size into the buffer sized for it; a short read fails the
    // expectation.
    EXPECT_EQ(zip_fread(file, entry.data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  // The archive was opened read-only, so discarding closes it without writing anything.
  zip_discard(archive);
  return entries;
}

std::vector<std::string> names_of(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Sorted file names of a folder, used to prove that no partial or temporary file is left beside
// the export.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Passes only when unzip exits with success and prints its no-errors line.
void expect_unzip_finds_no_error(const fs::path& zip) {
  const auto out = platform::run_captured({"unzip", "-t", zip.string()});
  EXPECT_TRUE(out.status.success()) << out.stdout_bytes << out.stderr_bytes;
  EXPECT_NE(out.stdout_bytes.find("No errors detected"), std::string::npos) << out.stdout_bytes;
}

// A library with archive "a" and documents whose files hold chosen bytes.
class ExportArchive : public ::testing::Test {
 protected:
  // The '&' and angle brackets in the archive name test the manifest's HTML escaping.
  ExportArchive() {
    db::execute(lib.library.db(),
                "INSERT INTO archives (id, name, type, created_at, updated_at) "
                "VALUES ('a', 'Dupont & Fils <SA>', 'company', ?1, ?1)",
                now_rfc3339());
  }

  // Stored at "a/<id>.bin"; without `content` the file does not exist.
  void add_document(const std::string& id, const std::string& filename,
                    const std::optional<std::string>& content,
                    const std::optional<std::string>& trashed_at = std::nullopt) {
    const std::string relative_path = "a/" + id + ".bin";
    if (content) write_file(lib.library.file_of(relative_path), *content);
    // file_hash reuses the id so every document has a distinct hash; size_bytes is 0 when no file
    // is written.
    db::execute(lib.library.db(),
                "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, "
                "uploaded_at, size_bytes, trashed_at) VALUES (?1, ?2, ?3, 'other', ?1, ?4, ?5, ?6)",
                id, filename, relative_path, now_rfc3339(),
                static_cast<int64_t>(content ? content->size() : 0), trashed_at);
    lib.library.link("a", id);
  }

  // Points a document at any stored path, including one that leaves the storage root or goes
  // through a link.
  void set_relative_path(const std::string& id, const std::string& relative_path) {
    db::execute(lib.library.db(), "UPDATE documents SET relative_path = ?2 WHERE id = ?1", id,
                relative_path);
  }

  app::CommandResult export_ids(const std::vector<std::string>& ids,
                                const std::string& archive_id = "a") {
    return lib.call("export_archive", {{"archiveId", archive_id},
                                       {"documentIds", ids},
                                       {"outputPath", out.string()},
                                       {"storageRoot", lib.root()}});
  }

  testing::LibraryCommands lib;
  testing::TempDir out_dir;
  // The export is the only file the test expects in out_dir, which lets folder_entries detect
  // leftovers.
  const fs::path out = out_dir / "export.zip";
};

TEST_F(ExportArchive, EmptyListGivesTheManifestAlone) {
  const auto result = export_ids({});
  ASSERT_TRUE(result.ok) << result.error;
  // With no documents the answer counts zero written and none skipped, and the ZIP holds the
  // manifest alone.
  EXPECT_EQ(result.value.dump(), R"({"written":0,"skipped":[]})");
  const auto entries = read_zip(out);
  ASSERT_EQ(names_of(entries), std::vector<std::string>{"manifest.html"});
  EXPECT_NE(entries[0].data.find("<h1>Dupont &amp; Fils &lt;SA&gt;</h1>"), std::string::npos);
  EXPECT_NE(entries[0].data.find(" 0 documents</p>"), std::string::npos);
  // The table body is present but empty when no rows are listed.
  EXPECT_NE(entries[0].data.find("<tbody>\n      \n    </tbody>"), std::string::npos);
  expect_unzip_finds_no_error(out);
  EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{"export.zip"});
}

// Traces the numbering rule: a second "report.pdf" becomes "report (2).pdf" and a third "(3)". A
// name with no dot, "README", takes " (2)" at its end. ".env" is read as an empty stem with
// extension ".env", giving " (2).env", and "file." as stem "file" with extension ".", giving "file
// (2).".
TEST_F(ExportArchive, NamesakesAreNumberedAndMissingFilesKeepTheirRowAndTheirNumber) {
  struct Doc {
    std::string id, filename;
    std::optional<std::string> content;
  };
  const Doc docs[] = {
      {"r1", "report.pdf", "first report"},
      {"m1", "README", "readme one"},
      {"r2", "report.pdf", "second report"},
      {"e1", ".env", "A=1"},
      {"m2", "README", "readme two"},
      {"e2", ".env", "A=2"},
      {"f1", "file.", "dot one"},
      {"r3", "report.pdf", "third report"},
      {"f2", "file.", "dot two"},
      {"x1", "x.pdf", "x one"},
      {"x2", "x.pdf", std::nullopt},
      {"x3", "x.pdf", "x three"},
  };
  std::vector<std::string> ids;
  for (const auto& d : docs) {
    add_document(d.id, d.filename, d.content);
    ids.push_back(d.id);
  }
  ::testing::internal::CaptureStderr();
  const auto result = export_ids(ids);
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok) << result.error;

  const auto entries = read_zip(out);
  EXPECT_EQ(names_of(entries),
            (std::vector<std::string>{
                "manifest.html", "documents/report.pdf", "documents/README",
                "documents/report (2).pdf", "documents/.env", "documents/README (2)",
                "documents/ (2).env", "documents/file.", "documents/report (3).pdf",
                "documents/file (2).", "documents/x.pdf", "documents/x (3).pdf"}));
  const std::vector<std::string> want_data = {
      "first report", "readme one",   "second report", "A=1",   "readme two", "A=2",
      "dot one",      "third report", "dot two",       "x one", "x three"};
  // Entry 0 is the manifest, so document data starts at index 1; the bound also stops the loop
  // when fewer entries were written.
  for (std::size_t i = 0; i < want_data.size() && i + 1 < entries.size(); ++i)
    EXPECT_EQ(entries[i + 1].data, want_data[i]) << entries[i + 1].name;

  const std::string& manifest = entries[0].data;
  // The manifest counts all 12 documents, and x2, the eleventh, keeps its row.
  EXPECT_NE(manifest.find(" 12 documents</p>"), std::string::npos);
  EXPECT_NE(manifest.find("<tr><td>11</td><td>x.pdf</td>"), std::string::npos)
      << "the missing file keeps its row";
  // The warning names the full source path and the OS error text.
  EXPECT_NE(stderr_text.find("export: skipping " + lib.root() +
                             "/a/x2.bin: No such file or directory (os error 2)\n"),
            std::string::npos)
      << stderr_text;
  EXPECT_EQ(result.value.dump(), R"({"written":11,"skipped":["x.pdf"]})")
      << "the answer counts what went in and names what did not";
  expect_unzip_finds_no_error(out);
}

// Non-ASCII names check the UTF-8 flag, and the 5000-byte file gives deflate something to
// compress.
TEST_F(ExportArchive, EntriesAreDeflatedStampedOnceInUtcAndFlaggedUtf8) {
  add_document("d1", "Relevé.pdf", "précis");
  add_document("d2", "日本.txt", std::string(5000, 'z'));
  // 2024-03-05 23:59:59 UTC: the zone ahead of UTC is already on the 6th.
  const Clock::time_point now =
      std::chrono::sys_days(std::chrono::year{2024} / 3 / 5) + 23h + 59min + 59s;
  {
    // The export runs in a zone ahead of UTC, so an entry stamped from local time would read as
    // the 6th.
    testing::ScopedTimeZone ahead(testing::kZoneAheadOfUtc);
    export_archive(lib.state.db, {"a", {"d1", "d2"}, out.string(), lib.root()}, now);
  }
  // Switched to UTC before reading, because libzip converts entry times through the local zone.
  testing::ScopedTimeZone utc("UTC0");
  const auto entries = read_zip(out);
  ASSERT_EQ(names_of(entries), (std::vector<std::string>{"manifest.html", "documents/Relevé.pdf",
                                                         "documents/日本.txt"}));
  // 23:59:59 is stored as 23:59:58, one second earlier.
  const time_t want = Clock::to_time_t(now - 1s);  // MS-DOS times count whole pairs of seconds
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    // Every entry, the small manifest included, is deflated and carries the same single stamp.
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
    EXPECT_EQ(e.mtime, want);
  }
  EXPECT_NE(entries[0].data.find("Exported: 2024-03-05 23:59 UTC"), std::string::npos);
  // The whole file's bytes are searched for the ZIP64 end-of-central-directory signature.
  EXPECT_EQ(read_file(out).find("PK\x06\x06"), std::string::npos) << "no ZIP64 record";
}

// A trashed document is still exported, and an id given twice is written twice, the second time
// numbered as a namesake.
TEST_F(ExportArchive, TrashedAndRepeatedDocumentsAreExportedByIdAlone) {
  add_document("t", "old.pdf", "trashed bytes", testing::days_ago(3));
  add_document("d", "d.pdf", "live bytes");
  const auto result = export_ids({"t", "d", "d"});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(names_of(read_zip(out)),
            (std::vector<std::string>{"manifest.html", "documents/old.pdf", "documents/d.pdf",
                                      "documents/d (2).pdf"}));
}

// The outside file sits one level above the storage root, exactly where "../outside.pdf" would
// resolve.
TEST_F(ExportArchive, EntryNamesAndSourcesStayWhereTheyBelong) {
  write_file(lib.library.storage_root().parent_path() / "outside.pdf", "not in the library");
  add_document("climb", "../../etc/passwd", "climbing name");
  add_document("slash", "a\\b.pdf", "backslash name");
  add_document("dots", "..", "dots name");
  add_document("escape", "escape.pdf", std::nullopt);
  set_relative_path("escape", "../outside.pdf");
  ::testing::internal::CaptureStderr();
  const auto result = export_ids({"climb", "slash", "dots", "escape"});
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok) << result.error;
  // Slashes and backslashes in file names become underscores, and the ".." name becomes "__",
  // while the dots inside a longer name are kept.
  EXPECT_EQ(names_of(read_zip(out)),
            (std::vector<std::string>{"manifest.html", "documents/.._.._etc_passwd",
                                      "documents/a_b.pdf", "documents/__"}));
  // The document whose stored path climbs out is skipped by name instead of read.
  EXPECT_EQ(result.value.dump(), R"({"written":3,"skipped":["escape.pdf"]})");
  EXPECT_NE(stderr_text.find("outside.pdf: the stored path leaves the storage root"),
            std::string::npos)
      << stderr_text;
}

TEST_F(ExportArchive, LinksOutOfTheRootAreNotFollowedAndLinksWithinItAre) {
  const fs::path outside = out_dir / "outside";
  write_file(outside / "secret.txt", "the user's own file");
  write_file(outside / "g.bin", "a file in a folder outside");
  add_document("file", "file.pdf", std::nullopt);
  fs::create_directories(lib.library.file_of("a"));
  fs::create_symlink(outside / "secret.txt", lib.library.file_of("a/file.bin"));
  add_document("folder", "folder.pdf", std::nullopt);
  fs::create_directory_symlink(outside, lib.library.file_of("linked"));
  set_relative_path("folder", "linked/g.bin");
  add_document("inside", "inside.pdf", "kept bytes");
  add_document("alias", "alias.pdf", std::nullopt);
  fs::create_symlink(lib.library.file_of("a/inside.bin"), lib.library.file_of("a/alias.bin"));

  ::testing::internal::CaptureStderr();
  const auto result = export_ids({"file", "folder", "inside", "alias"});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(), R"({"written":2,"skipped":["file.pdf","folder.pdf"]})");
  const auto entries = read_zip(out);
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"manifest.html", "documents/inside.pdf",
                                                         "documents/alias.pdf"}));
  // No entry may carry bytes from either outside file.
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.data.find("the user's own file"), std::string::npos);
    EXPECT_EQ(entry.data.find("a file in a folder outside"), std::string::npos);
  }
  // entries[2] is the alias, read through its link to inside's file.
  EXPECT_EQ(entries[2].data, "kept bytes");
}

// Each case fails before writing, and the output folder stays empty every time.
TEST_F(ExportArchive, FailuresBeforeWritingLeaveNoFile) {
  add_document("d", "d.pdf", "bytes");
  struct Case {
    std::string name;
    std::string archive_id;
    std::vector<std::string> ids;
    std::string storage_root;
    std::string want;
  };
  const Case cases[] = {
      {"unknown archive", "nope", {"d"}, lib.root(), "Query returned no rows"},
      {"unknown document", "a", {"d", "nope"}, lib.root(), "Query returned no rows"},
      {"no storage root", "a", {"d"}, "", "Storage root is not set; refusing to export"},
      {"storage root not there",
       "a",
       {"d"},
       lib.root() + "-unplugged",
       "The storage folder " + lib.root() + "-unplugged is not available: is its drive connected?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = lib.call("export_archive", {{"archiveId", c.archive_id},
                                                    {"documentIds", c.ids},
                                                    {"outputPath", out.string()},
                                                    {"storageRoot", c.storage_root}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
    EXPECT_TRUE(folder_entries(out_dir.path()).empty());
  }
}

TEST_F(ExportArchive, RelativeOutputPathIsRefusedBeforeAnyFileIsMade) {
  // With the working folder set to out_dir, an accepted relative path would create a file there,
  // which the final check would catch.
  const testing::WorkingFolder here(out_dir.path());
  const std::string cases[] = {"export.zip", "./export.zip", "../export.zip", ""};
  for (const auto& output : cases) {
    SCOPED_TRACE("output '" + output + "'");
    const auto result = lib.call("export_archive", {{"archiveId", "a"},
                                                    {"documentIds", Json::array()},
                                                    {"outputPath", output},
                                                    {"storageRoot", lib.root()}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The export file must be an absolute path: " + output);
  }
  EXPECT_TRUE(folder_entries(out_dir.path()).empty());
}

// A FIFO in a document's place would hold the export until something wrote to it.
TEST_F(ExportArchive, DocumentFileThatIsNotARegularFileIsSkipped) {
  add_document("e", "e.pdf", "bytes");
  add_document("d", "d.pdf", std::nullopt);
  // d is listed before e, so a blocking read of the FIFO would stop the export before e was
  // written.
  ASSERT_EQ(::mkfifo(lib.library.file_of("a/d.bin").c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  const auto result = export_ids({"d", "e"});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(), R"({"written":1,"skipped":["d.pdf"]})");
}

TEST_F(ExportArchive, OutputInAMissingFolderCannotBeCreated) {
  const auto result = lib.call("export_archive", {{"archiveId", "a"},
                                                  {"documentIds", Json::array()},
                                                  {"outputPath", (out_dir / "no/x.zip").string()},
                                                  {"storageRoot", lib.root()}});
  EXPECT_FALSE(result.ok);
  // The missing parent folder is not created, and the OS error text is passed on.
  EXPECT_EQ(result.error, "Cannot create output file: No such file or directory (os error 2)");
}

TEST_F(ExportArchive, ReplacesAnExistingFileOnlyWhenTheExportSucceeds) {
  write_file(out, "an older export");
  add_document("r1", "report.pdf", "one");
  add_document("r2", "report.pdf", "two");
  add_document("r3", "report (2).pdf", "three");
  add_document("big", "big.bin", "");
  // Grows the file on disk to one byte past the limit while its row still says 0 bytes, so the
  // size check follows the file itself.
  fs::resize_file(lib.library.file_of("a/big.bin"), services::kLargestEntryWithoutZip64 + 1);

  struct Case {
    std::string name;
    std::vector<std::string> ids;
    std::string want;
  };
  // r3's real name "report (2).pdf" collides with the numbered name given to r2; the large file
  // fails on the ZIP64 limit.
  const Case cases[] = {
      {"numbered name taken by a real name", {"r1", "r2", "r3"}, "File already exists"},
      {"entry too large without ZIP64",
       {"big"},
       "Entry too large for a ZIP file without ZIP64: documents/big.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = export_ids(c.ids);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
    // After each failure the earlier export keeps its bytes and no other file is left beside it.
    EXPECT_EQ(read_file(out), "an older export");
    EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{"export.zip"});
  }

  // A successful export then replaces the older file.
  const auto result = export_ids({"r1"});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(names_of(read_zip(out)),
            (std::vector<std::string>{"manifest.html", "documents/report.pdf"}));
}

}  // namespace
}  // namespace kestrova::commands
