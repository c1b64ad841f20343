/*
 * Tests name_stored_files, which turns stored file paths into the name of the archive holding each
 * file's document and the document's file name, against a test library database. One test covers a
 * document in an archive, a document linked to no archive (the Inbox) and a path no document
 * claims. The other places a trashed document at the same relative path as a live one and expects
 * the live one's names. One result comes back per path, in input order.
 */
#include "services/stored_file_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::services {
namespace {

TEST(StoredFileNames, NamesEachCopyByItsArchiveAndFileName) {
  testing::TestLibrary library;
  library.add_archive("Ana Lima");
  // add_document returns the relative path, which the cases prefix with "files/".
  const std::string lease = library.add_document("Ana Lima", "lease");
  // A file of the Inbox: stored, held by no archive.
  const std::string inbox = library.add_document("Ana Lima", "scan");
  // Deleting the archive link is what makes this document an Inbox file.
  db::execute(library.db(), "DELETE FROM archive_documents WHERE document_id = 'scan'");

  struct Case {
    std::string name;
    std::string path;
    std::optional<std::string> archive;
    std::string file;
  };
  const Case cases[] = {
      {"in an archive", "files/" + lease, "Ana Lima", "lease.pdf"},
      {"in the Inbox", "files/" + inbox, std::nullopt, "scan.pdf"},
      {"held by no document", "files/Ana Lima/stray.bin", std::nullopt, "stray.bin"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) paths.push_back(c.path);

  const std::vector<NamedStoredFile> named = name_stored_files(library.db(), paths);

  // One result per path, in the order given, so results are matched to cases by index.
  ASSERT_EQ(named.size(), std::size(cases));
  for (size_t i = 0; i < named.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(named[i].path, cases[i].path);
    EXPECT_EQ(named[i].archive_name, cases[i].archive);
    EXPECT_EQ(named[i].file_name, cases[i].file);
  }
  // An absent archive name is written as JSON null under archiveName.
  EXPECT_EQ(named[1].to_json()["archiveName"], nullptr);
}

TEST(StoredFileNames, ATrashedVersionGivesWayToTheCurrentDocumentAtTheSamePath) {
  testing::TestLibrary library;
  library.add_archive("acme");
  const std::string path = library.add_document("acme", "deed");
  library.add_archive("old");
  // ?1 binds the live document's relative path, so both rows claim the same file.
  db::execute(library.db(),
              "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, "
              "uploaded_at, trashed_at) VALUES ('gone', 'gone.pdf', ?1, 'pdf', 'x', "
              "'2030-01-01T00:00:00+00:00', '2030-01-02T00:00:00+00:00')",
              path);
  // Linking the trashed row to its own archive means only trash status can decide which name wins.
  library.link("old", "gone");

  const std::vector<NamedStoredFile> named = name_stored_files(library.db(), {"files/" + path});

  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].archive_name, "acme");
  EXPECT_EQ(named[0].file_name, "deed.pdf");
}

}  // namespace
}  // namespace kestrova::services
