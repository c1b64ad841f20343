/*
 * Tests the inbox commands through LibraryCommands. Files are ingested into the "_inbox" folder
 * with no archive, listed with limit and offset, and counted. Assigning one to an archive moves it
 * into that archive's folder and takes it out of the inbox. A second test checks that arguments
 * are read by their own names, that the first missing or mistyped one is reported, and that
 * refused calls create no inbox folder.
 */
#include "commands/inbox_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::LibraryCommands;
using testing::TempDir;
using testing::write_file;

class InboxCommands : public ::testing::Test {
 protected:
  // Archive "a" is the target for assigning inbox documents.
  InboxCommands() { commands.library.add_archive("a"); }

  // Writes the bytes to a file outside the library and returns its path for use as sourcePath.
  std::string source(const std::string& name, const std::string& bytes) {
    write_file(outside / name, bytes);
    return (outside / name).string();
  }

  LibraryCommands commands;
  TempDir outside;
};

TEST_F(InboxCommands, PageTakesFilesInListsCountsAndFilesThem) {
  const auto first = commands.ok("ingest_inbox_file", {{"sourcePath", source("a.pdf", "one")},
                                                       {"storageRoot", commands.root()}});
  const auto second = commands.ok("ingest_inbox_file", {{"sourcePath", source("b.pdf", "two")},
                                                        {"storageRoot", commands.root()}});
  // An ingested file lands under _inbox/ with its own name and no archive links.
  EXPECT_EQ(first["relativePath"], "_inbox/a.pdf");
  EXPECT_EQ(first["archiveIds"], OrderedJson::array());
  EXPECT_EQ(testing::keys_of(first).size(), 23u);  // the document's, and whether it mended one
  EXPECT_EQ(first["mended"], false);

  const auto listed = commands.ok("list_inbox_documents", Json::object());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(commands.ok("count_inbox_documents", Json::object()), 2);
  // With two documents, limit 1 at offset 1 returns only the second.
  EXPECT_EQ(commands.ok("list_inbox_documents", {{"limit", 1}, {"offset", 1}}).size(), 1u);
  // A null limit is accepted and lists both documents.
  EXPECT_EQ(commands.ok("list_inbox_documents", {{"limit", nullptr}}).size(), 2u);

  // Assigning moves the file from _inbox/a.pdf to a/a.pdf and links it to the archive, so the
  // inbox count drops to 1 and only the second document remains listed.
  const auto filed = commands.ok(
      "assign_inbox_document",
      {{"documentId", first["id"]}, {"archiveId", "a"}, {"storageRoot", commands.root()}});
  EXPECT_EQ(filed["relativePath"], "a/a.pdf");
  EXPECT_EQ(filed["archiveIds"], OrderedJson::array({"a"}));
  EXPECT_EQ(commands.ok("count_inbox_documents", Json::object()), 1);
  EXPECT_EQ(commands.ok("list_inbox_documents", Json::object())[0]["id"], second["id"]);

  // A document already filed cannot be assigned again.
  const auto again = commands.call(
      "assign_inbox_document",
      {{"documentId", first["id"]}, {"archiveId", "a"}, {"storageRoot", commands.root()}});
  EXPECT_EQ(again.error, "Document is already filed into an archive");
}

TEST_F(InboxCommands, ArgumentsAreReadByTheirPageNamesInDeclaredOrder) {
  struct Case {
    std::string command;
    Json args;
    std::string want;
  };
  // Each case leaves out or mistypes one argument; the error names it, and with two keys present
  // the missing third is the one reported. A fractional limit is refused as not an i64.
  const Case cases[] = {
      {"ingest_inbox_file",
       {{"storageRoot", "/x"}},
       "invalid args `sourcePath` for command `ingest_inbox_file`: command ingest_inbox_file "
       "missing required key sourcePath"},
      {"ingest_inbox_file",
       {{"sourcePath", "/x"}},
       "invalid args `storageRoot` for command `ingest_inbox_file`: command ingest_inbox_file "
       "missing required key storageRoot"},
      {"list_inbox_documents",
       {{"limit", 1.5}},
       "invalid args `limit` for command `list_inbox_documents`: invalid type: floating point "
       "`1.5`, expected i64"},
      {"assign_inbox_document",
       {{"archiveId", "a"}, {"storageRoot", "/x"}},
       "invalid args `documentId` for command `assign_inbox_document`: command "
       "assign_inbox_document missing required key documentId"},
      {"assign_inbox_document",
       {{"documentId", "d"}, {"storageRoot", "/x"}},
       "invalid args `archiveId` for command `assign_inbox_document`: command "
       "assign_inbox_document missing required key archiveId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto result = commands.call(c.command, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
  }
  // No refused call creates the inbox folder, so arguments are checked before any file work.
  EXPECT_FALSE(fs::exists(commands.library.storage_root() / "_inbox"));
}

}  // namespace
}  // namespace kestrova::commands
