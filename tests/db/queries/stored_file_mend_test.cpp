/*
 * Importing bytes that match an existing document, whose stored file has been damaged, mends that
 * file instead of refusing the import as a duplicate. Each import path (upload into an archive,
 * ingest into the inbox) is run against each kind of damage. The first import stores the file,
 * then the damage is applied, and stored_file_is_damaged must detect it. The second import must
 * answer the same document, restore the bytes, leave the storage entries unchanged and set
 * *mended. A third import is a plain duplicate again. A stored file that is gone altogether
 * doesn't count as damage, so its import stays a duplicate and the file is not recreated.
 */
#include "db/queries/stored_file_mend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "db/queries/document_import.h"
#include "db/queries/inbox_filing.h"
#include "support/library_with_sources.h"
#include "support/thrown_text.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::read_file;
using testing::write_file;

const std::string kOriginal = "%PDF-1.4 the lease, signed on the fifth of March";

// Ways a stored file stops holding its document's bytes.
struct Damage {
  const char* name;
  std::function<void(const fs::path&)> apply;
};

// The first kind replaces the 11 bytes starting at offset 9 with X's and keeps the length. The
// second cuts the file to 5 bytes, and the third leaves 0 bytes.
const Damage kDamages[] = {
    {"eleven bytes overwritten",
     [](const fs::path& file) {
       std::string bytes = read_file(file);
       bytes.replace(9, 11, "XXXXXXXXXXX");
       write_file(file, bytes);
     }},
    {"cut short", [](const fs::path& file) { fs::resize_file(file, 5); }},
    {"emptied", [](const fs::path& file) { fs::resize_file(file, 0); }},
};

// An import path under test: brings `source` in, answers the document and
// whether it mended one.
struct Importer {
  const char* name;
  std::function<Document(const Db&, const std::string& source, const std::string& root,
                         bool* mended)>
      run;
};

// Both paths share one signature, so every case runs them the same way. The upload goes into
// archive "a".
const Importer kImporters[] = {
    {"archive upload",
     [](const Db& db, const std::string& source, const std::string& root, bool* mended) {
       return import_file_into_archive(db, {"a", source, {}, {}}, root, mended);
     }},
    {"inbox ingest", [](const Db& db, const std::string& source, const std::string& root,
                        bool* mended) { return ingest_into_inbox(db, source, root, mended); }},
};

class StoredFileMend : public testing::LibraryWithSources {};

TEST_F(StoredFileMend, TheOriginalBytesMendADamagedStoredFileInsteadOfBeingADuplicate) {
  int n = 0;
  for (const auto& importer : kImporters) {
    for (const auto& damage : kDamages) {
      SCOPED_TRACE(std::string(importer.name) + ", " + damage.name);
      // Bytes and a name of its own per case, so no case is another's duplicate.
      const std::string original = kOriginal + " #" + std::to_string(++n);
      const std::string source = this->source("lease" + std::to_string(n) + ".pdf", original);
      // A null mended pointer is passed because the first import doesn't ask whether it mended.
      const Document first = importer.run(library.db(), source, root(), nullptr);
      const fs::path stored = library.file_of(first.relative_path);
      // The snapshot is taken before the damage, so the comparison after mending shows that no
      // entry was added or renamed.
      const auto before = entries();
      damage.apply(stored);
      EXPECT_TRUE(stored_file_is_damaged(first, root()));

      bool mended = false;
      const Document answered = importer.run(library.db(), source, root(), &mended);

      EXPECT_TRUE(mended);
      EXPECT_EQ(answered.id, first.id);
      EXPECT_EQ(read_file(stored), original);
      EXPECT_EQ(entries(), before) << "no new document, no copy left beside it";
      // Whole again, the same bytes are a duplicate once more.
      bool mended_again = false;
      // A refused duplicate throws with the text "duplicate:" followed by the existing document's
      // id.
      EXPECT_EQ(error_of([&] { importer.run(library.db(), source, root(), &mended_again); }),
                "duplicate:" + first.id);
      EXPECT_FALSE(mended_again);
    }
  }
}

TEST_F(StoredFileMend, AFileThatIsNotThereIsNoDamageToMend) {
  // It may be on a root that is away, or the import was given another root.
  for (const auto& importer : kImporters) {
    SCOPED_TRACE(importer.name);
    // The importer's name serves both as the file name and as the file's bytes, keeping the two
    // paths' files distinct.
    const std::string source = this->source(std::string(importer.name) + ".pdf", importer.name);
    const Document first = importer.run(library.db(), source, root(), nullptr);
    // The stored file is deleted, not damaged.
    fs::remove(library.file_of(first.relative_path));
    EXPECT_FALSE(stored_file_is_damaged(first, root()));
    bool mended = false;
    EXPECT_EQ(error_of([&] { importer.run(library.db(), source, root(), &mended); }),
              "duplicate:" + first.id);
    EXPECT_FALSE(mended);
    // The duplicate refusal must not bring the deleted file back.
    EXPECT_FALSE(fs::exists(library.file_of(first.relative_path)));
  }
}

}  // namespace
}  // namespace kestrova::db
