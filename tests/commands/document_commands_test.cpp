/*
 * Tests the document commands through LibraryCommands against a library database and storage
 * folder. The fixture creates archive "a" and uploads "lease.pdf" twice through upload_document.
 * This makes v1 and v2 two versions of one document, and only v2 shows in listings. The tests
 * cover the full, brief, field-value and report listing forms, counts, the OCR, classification,
 * tag, meta and field updates, version listing and restore, and exact failure texts. Stored JSON
 * nested too deep reads back as a fallback, and failed commands leave both rows and files
 * unchanged.
 */
#include "commands/document_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::keys_of;
using testing::LibraryCommands;
using testing::TempDir;
using testing::write_file;

// Archive "a" with two imports of "lease.pdf", through the page's own command.
class DocumentCommands : public ::testing::Test, public LibraryCommands {
 protected:
  // The archive must exist before uploading. The second upload of the same filename becomes
  // version 2 of the first.
  DocumentCommands() {
    library.add_archive("a");
    v1 = upload("one");
    v2 = upload("two");
  }

  // Both uploads reuse the same source path, so only the bytes differ. The new document's id is
  // returned.
  std::string upload(const std::string& bytes) {
    write_file(outside / "lease.pdf", bytes);
    const Json payload = {{"archiveId", "a"}, {"sourcePath", (outside / "lease.pdf").string()}};
    return ok("upload_document", {{"payload", payload}, {"storageRoot", root()}})["id"];
  }

  // The source files live outside the library's storage root.
  TempDir outside;
  std::string v1, v2;
};

// withText defaults to true. With false, ocrText is null and every other member is identical. An
// ids filter skips unknown ids and still yields the single listed document for both versions' ids.
// An empty ids list gives an empty result, not every document.
TEST_F(DocumentCommands, ListsEveryDocumentWithoutItsTextWhenAsked) {
  ok("update_document_ocr", {{"id", v2}, {"status", "done"}, {"text", "Lease of flat 4"}});
  const OrderedJson with_text = ok("list_all_documents", Json::object());
  const OrderedJson without = ok("list_all_documents", {{"withText", false}});
  ASSERT_EQ(with_text.size(), 1u);
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(with_text[0]["ocrText"], "Lease of flat 4");
  EXPECT_EQ(ok("list_all_documents", {{"withText", true}})[0]["ocrText"], "Lease of flat 4");
  EXPECT_TRUE(without[0]["ocrText"].is_null());
  OrderedJson rest = with_text[0];
  rest["ocrText"] = nullptr;
  EXPECT_EQ(without[0], rest);

  const Json ids = {v1, v2, "missing"};
  EXPECT_EQ(ok("list_all_documents", {{"ids", ids}, {"withText", false}}), without);
  EXPECT_EQ(ok("list_all_documents", {{"ids", ids}}), with_text);
  EXPECT_EQ(ok("list_all_documents", {{"ids", Json::array()}}), OrderedJson::array());
}

// A brief line is an array read by position, with its values equal to the named members of the
// full row. limit and offset page brief lines too. Passing brief false is the same as leaving it
// out.
TEST_F(DocumentCommands, ListsEveryDocumentAsABriefLineWhenAsked) {
  library.add_document("a", "other");
  ok("update_document_classification", {{"id", v2}, {"documentType", "lease"}, {"summary", "s"}});
  const OrderedJson full = ok("list_all_documents", Json::object());
  const OrderedJson brief = ok("list_all_documents", {{"brief", true}});
  // A brief line holds these members of the document, in this order.
  const std::vector<std::string> members = {"id",         "filename",   "summary",  "documentType",
                                            "archiveIds", "uploadedAt", "fileDate", "expiryDate"};
  ASSERT_EQ(brief.size(), full.size());
  for (size_t i = 0; i < brief.size(); ++i) {
    ASSERT_EQ(brief[i].size(), members.size());
    for (size_t m = 0; m < members.size(); ++m)
      EXPECT_EQ(brief[i][m], full[i][members[m]]) << members[m];
  }
  // Index 2 is the summary, and "s" was set on v2, which is the second row here.
  EXPECT_EQ(brief[1][2], "s");
  const OrderedJson second =
      ok("list_all_documents", {{"brief", true}, {"limit", 1}, {"offset", 1}});
  EXPECT_EQ(second, OrderedJson::array({brief[1]}));
  EXPECT_EQ(ok("list_all_documents", {{"brief", false}}), full);
}

// fieldValues returns one archiveId/value pair per filed value in the named field lists. matching
// still finds "Jean Tremblay" when given in capitals with a hyphen for the space, and the email
// value does not match. An empty matching list gives no pairs.
TEST_F(DocumentCommands, ListsTheFiledValuesOfNamedFieldListsWhenAsked) {
  const Json fields = {{"names", {{{"value", "Jean Tremblay"}}}},
                       {"emails", {{{"value", "jean@example.org"}}}}};
  ok("update_document_fields", {{"id", v2}, {"fieldsJson", fields.dump()}});
  const OrderedJson pair = {{"archiveId", "a"}, {"value", "Jean Tremblay"}};
  EXPECT_EQ(ok("list_all_documents", {{"fieldValues", {"names"}}}), OrderedJson::array({pair}));
  EXPECT_EQ(ok("list_all_documents",
               {{"fieldValues", {"names", "emails"}}, {"matching", {"JEAN-TREMBLAY"}}}),
            OrderedJson::array({pair}));
  EXPECT_EQ(ok("list_all_documents", {{"fieldValues", {"names"}}, {"matching", Json::array()}}),
            OrderedJson::array());
  // Without it, the documents themselves.
  EXPECT_EQ(ok("list_all_documents", {{"fieldValues", nullptr}})[0]["id"], v2);
}

// A null limit or offset falls back to its default, while a limit of 0 gives no rows. Listed rows
// have the same keys as get_document. Counting with unclassified counts only documents without a
// type, so classifying v2 leaves 1.
TEST_F(DocumentCommands, ListsAndCountsTakeTheirDefaultsAndWriteDocuments) {
  library.add_document("a", "other");
  const OrderedJson all = ok("list_documents", {{"archiveId", "a"}});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["id"], "other");
  EXPECT_EQ(all[1]["id"], v2);
  EXPECT_EQ(keys_of(all[1]), keys_of(ok("get_document", {{"id", v1}})));
  EXPECT_EQ(ok("list_documents", {{"archiveId", "a"}, {"limit", 1}, {"offset", nullptr}}).size(),
            1u);
  EXPECT_EQ(ok("list_documents", {{"archiveId", "a"}, {"limit", nullptr}, {"offset", 1}}).size(),
            1u);
  EXPECT_EQ(ok("count_documents", {{"archiveId", "a"}}), 2);
  EXPECT_EQ(ok("list_all_documents", Json::object()).size(), 2u);
  EXPECT_EQ(ok("list_all_documents", {{"limit", 0}}).size(), 0u);
  EXPECT_EQ(ok("count_all_documents", Json::object()), 2);
  ok("update_document_classification", {{"id", v2}, {"documentType", "lease"}, {"summary", "s"}});
  EXPECT_EQ(ok("count_all_documents", {{"unclassified", true}}), 1);
  EXPECT_EQ(ok("count_all_documents", Json::object()), 2);

  const OrderedJson report = ok("list_report_documents", Json::object());
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(keys_of(report[0]),
            (std::vector<std::string>{"id", "filename", "fileType", "documentType", "archiveIds",
                                      "uploadedAt", "fileDate", "expiryDate", "title"}));
  // Without an expiry date, a template or a job, no document bears on the lists.
  EXPECT_EQ(ok("list_report_documents", {{"lean", true}}).size(), 0u);
  EXPECT_EQ(ok("list_report_documents", {{"lean", false}}).size(), 2u);

  // A lean line leaves out the file type and the dates, which only order it.
  db::execute(library.db(), "UPDATE documents SET expiry_date = '2020-01-01' WHERE id = ?1", v2);
  const OrderedJson lean = ok("list_report_documents", {{"lean", true}});
  ASSERT_EQ(lean.size(), 1u);
  EXPECT_EQ(keys_of(lean[0]), (std::vector<std::string>{"id", "filename", "documentType",
                                                        "archiveIds", "expiryDate", "title"}));
  EXPECT_EQ(lean[0]["id"], v2);
  EXPECT_EQ(lean[0]["documentType"], "lease");
  EXPECT_EQ(lean[0]["archiveIds"], OrderedJson::array({"a"}));
  EXPECT_EQ(lean[0]["expiryDate"], "2020-01-01");
}

// Page offsets are null before OCR and then return the stored text unchanged. Extracted fields are
// read back parsed, with keys in sorted order. Classifying without a summary leaves it null, and
// the title is trimmed of spaces. A non-object fields value such as a list is kept as given.
TEST_F(DocumentCommands, ThePagesResultsReachTheDocument) {
  EXPECT_EQ(ok("get_document_page_offsets", {{"id", v2}}), nullptr);
  EXPECT_EQ(ok("update_document_ocr", {{"id", v2},
                                       {"status", "done"},
                                       {"text", "Lease text"},
                                       {"fields", R"({"b":1,"a":2})"},
                                       {"tokenizedText", nullptr},
                                       {"pageOffsets", "[0,5]"}}),
            nullptr);
  ok("update_document_classification", {{"id", v2}, {"documentType", "lease"}});
  ok("update_document_tags", {{"id", v2}, {"tagsJson", R"(["home"])"}});
  ok("update_document_meta", {{"id", v2}, {"title", "  Flat lease "}});
  ok("reindex_document", {{"id", v2}});

  const OrderedJson d = ok("get_document", {{"id", v2}});
  EXPECT_EQ(d["ocrStatus"], "done");
  EXPECT_EQ(d["ocrText"], "Lease text");
  EXPECT_EQ(d["extractedFields"].dump(), R"({"a":2,"b":1})");
  EXPECT_EQ(d["documentType"], "lease");
  EXPECT_EQ(d["summary"], nullptr);
  EXPECT_EQ(d["autoTags"], OrderedJson::array({"home"}));
  EXPECT_EQ(d["title"], "Flat lease");
  EXPECT_EQ(d["description"], nullptr);
  EXPECT_EQ(ok("get_document_page_offsets", {{"id", v2}}), "[0,5]");

  ok("update_document_fields", {{"id", v2}, {"fieldsJson", "[1,2]"}});
  EXPECT_EQ(ok("get_document", {{"id", v2}})["extractedFields"], OrderedJson::array({1, 2}));
}

// A value stored once is read on every list: one nested past the bound must
// read as its fallback there, never bring the program down.
TEST_F(DocumentCommands, StoredValuesNestedTooDeepReadAsTheirFallback) {
  // 100,000 levels of list nesting and 50,000 levels of object nesting. Fields fall back to an
  // empty object and tags to an empty list. v1 gets the deep value through its OCR fields, and
  // every listing still answers.
  const std::string deep_list = std::string(100'000, '[') + std::string(100'000, ']');
  std::string deep_object;
  for (int i = 0; i < 50'000; ++i) deep_object += R"({"a":)";
  deep_object += "1" + std::string(50'000, '}');
  ok("update_document_fields", {{"id", v2}, {"fieldsJson", deep_object}});
  ok("update_document_tags", {{"id", v2}, {"tagsJson", deep_list}});
  ok("update_document_ocr", {{"id", v1}, {"status", "done"}, {"text", "t"}, {"fields", deep_list}});
  ok("reindex_document", {{"id", v2}});

  const OrderedJson d = ok("get_document", {{"id", v2}});
  EXPECT_EQ(d["extractedFields"], OrderedJson::object());
  EXPECT_EQ(d["autoTags"], OrderedJson::array());
  EXPECT_EQ(ok("list_all_documents", Json::object()).size(), 1u);
  EXPECT_EQ(ok("list_documents", {{"archiveId", "a"}}).size(), 1u);
  EXPECT_EQ(ok("list_document_versions", {{"id", v2}}).size(), 2u);
  EXPECT_EQ(ok("get_document", {{"id", v1}})["extractedFields"], OrderedJson::object());
}

// Versions are listed oldest first. Restoring v1 writes its bytes as a new version 3 at
// a/lease.v3.pdf, whose previous version is v2, the latest before the restore.
TEST_F(DocumentCommands, VersionsAreListedAndRestoredWithTheGivenRoot) {
  const OrderedJson versions = ok("list_document_versions", {{"id", v2}});
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(keys_of(versions[0]),
            (std::vector<std::string>{"id", "version", "filename", "uploadedAt", "sizeBytes",
                                      "relativePath"}));
  EXPECT_EQ(versions[0]["id"], v1);
  EXPECT_EQ(versions[1]["relativePath"], "a/lease.v2.pdf");

  const OrderedJson restored =
      ok("restore_document_version", {{"versionId", v1}, {"storageRoot", root()}});
  EXPECT_EQ(restored["version"], 3);
  EXPECT_EQ(restored["previousVersionId"], v2);
  EXPECT_EQ(testing::read_file(library.file_of("a/lease.v3.pdf")), "one");
}

// A missing row, a missing key and a wrong type each answer one fixed text. Argument errors take
// the "invalid args `name` for command `cmd`: detail" form. An empty storage root is refused by
// the restore command itself.
TEST_F(DocumentCommands, FailuresAnswerOneText) {
  struct Case {
    std::string command;
    Json args;
    std::string want;
  };
  const Case cases[] = {
      {"get_document", {{"id", "nope"}}, "Query returned no rows"},
      {"get_document_page_offsets", {{"id", "nope"}}, "Query returned no rows"},
      {"update_document_ocr",
       {{"status", "done"}},
       "invalid args `id` for command `update_document_ocr`: command update_document_ocr missing "
       "required key id"},
      {"list_documents",
       {{"archiveId", "a"}, {"limit", "ten"}},
       "invalid args `limit` for command `list_documents`: invalid type: string \"ten\", expected "
       "i64"},
      {"restore_document_version",
       {{"versionId", v1}, {"storageRoot", ""}},
       "Storage root is not set; refusing to restore a version"},
      {"restore_document_version",
       {{"versionId", v1}},
       "invalid args `storageRoot` for command `restore_document_version`: command "
       "restore_document_version missing required key storageRoot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto result = call(c.command, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
  }
  // Both versions are rows of documents, so 2 means no row was added or removed, and no version 3
  // file was written.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents"), "2");
  EXPECT_FALSE(fs::exists(library.file_of("a/lease.v3.pdf")));
}

// An exception inside state.db.with passes out to the caller and leaves the connection poisoned.
// Every later command then answers the poisoned-lock text without restoring anything.
TEST_F(DocumentCommands, PoisonedConnectionAnswersThePoisonedLockText) {
  try {
    state.db.with([](db::Db&) -> int { throw std::logic_error("fault inside"); });
  } catch (const std::logic_error&) {
  }
  const auto result =
      call("restore_document_version", {{"versionId", v1}, {"storageRoot", root()}});
  EXPECT_EQ(result.error, "poisoned lock: another task failed inside");
  EXPECT_FALSE(fs::exists(library.file_of("a/lease.v3.pdf")));
}

}  // namespace
}  // namespace kestrova::commands
