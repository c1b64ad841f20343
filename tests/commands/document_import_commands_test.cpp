/*
 * Exercises the document upload commands end to end: calls go by name through the dispatcher built
 * from the program's command table, against a real library on disk whose database is opened into
 * the shared app state. Each test starts with archive "a" in the library and a source file outside
 * it. It sends JSON arguments, waits for the callback's result, and then checks both the answer
 * and what the library's database and storage folder hold afterwards.
 */
#include "commands/document_import_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/connection.h"
#include "support/test_library.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestLibrary;
using testing::write_file;

// The upload commands of the program's table over a real library.
class UploadCommands : public ::testing::Test {
 protected:
  UploadCommands() : state(library.data_dir()) {
    // Opens kestrova.db in the library's data folder and stores it in the shared state's guarded
    // connection before any command can run.
    state.db.with([&](db::Db& db) {
      db = db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt);
    });
    library.add_archive("a");
    write_file(outside / "scan.pdf", "scanned");
  }

  app::CommandResult call(const std::string& name, Json args) {
    // The dispatcher hands back its result through a callback; the promise turns that into a
    // return value, and get() waits for the callback, so tests read results in order.
    std::promise<app::CommandResult> answer;
    EXPECT_TRUE(dispatcher.dispatch(name, std::move(args),
                                    [&](app::CommandResult r) { answer.set_value(std::move(r)); }));
    return answer.get_future().get();
  }

  // Wraps the payload with the storage root, the two top-level keys the upload commands read.
  Json upload_args(Json payload) {
    return {{"payload", std::move(payload)}, {"storageRoot", library.storage_root().string()}};
  }

  // Members are built in declaration order: the library must exist before state, which takes its
  // data folder, and state before the dispatcher that uses it.
  TestLibrary library;
  TempDir outside;
  app::AppState state;
  app::Dispatcher dispatcher{state, app::command_table()};
};

TEST_F(UploadCommands, BothNamesImportAndTheSecondSameFileIsADuplicate) {
  const Json payload = {{"archiveId", "a"}, {"sourcePath", (outside / "scan.pdf").string()}};
  const auto first = call("upload_document", upload_args(payload));
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value["relativePath"], "a/scan.pdf");
  EXPECT_EQ(first.value["archiveIds"], Json::array({"a"}));

  // Same bytes under the second command name are refused, and the error carries the id of the
  // document that already holds them.
  const auto again = call("ingest_file", upload_args(payload));
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "duplicate:" + first.value["id"].get<std::string>());

  // New bytes give new content, so the same file name is accepted again and numbered before its
  // extension instead of replacing the first copy.
  write_file(outside / "scan.pdf", "rescanned");
  const auto next = call("ingest_file", upload_args(payload));
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_EQ(next.value["relativePath"], "a/scan.v2.pdf");
}

TEST_F(UploadCommands, ArgumentsAreRefusedInDeclaredOrderBeforeAnyWork) {
  const std::string source = (outside / "scan.pdf").string();
  struct Case {
    std::string name;
    Json args;
    std::string want;
  };
  // Each case fixes one more problem than the one before, so the error shows which check comes
  // first: payload before storageRoot, and archiveId before sourcePath inside the payload.
  const Case cases[] = {
      {"nothing", Json::object(),
       "invalid args `payload` for command `upload_document`: command upload_document missing "
       "required key payload"},
      {"empty payload", upload_args(Json::object()),
       "invalid args `payload` for command `upload_document`: missing field `archiveId`"},
      {"no source", upload_args({{"archiveId", "a"}}),
       "invalid args `payload` for command `upload_document`: missing field `sourcePath`"},
      {"payload as text", upload_args("a"),
       "invalid args `payload` for command `upload_document`: invalid type: string \"a\", "
       "expected struct UploadDocumentPayload"},
      {"numeric file date",
       upload_args({{"archiveId", "a"}, {"sourcePath", source}, {"fileDate", 1}}),
       "invalid args `payload` for command `upload_document`: invalid type: integer `1`, expected "
       "a string"},
      {"no storage root",
       {{"payload", {{"archiveId", "a"}, {"sourcePath", source}}}},
       "invalid args `storageRoot` for command `upload_document`: command upload_document missing "
       "required key storageRoot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = call("upload_document", c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
  }
  // After every refusal there is no document row and nothing in the archive folder, so arguments
  // are checked before any database or file work.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents"), "0");
  EXPECT_TRUE(fs::is_empty(library.storage_root() / "a"));
}

TEST_F(UploadCommands, PoisonedConnectionCopiesNothing) {
  // A throw inside the guarded connection poisons it; the catch lets the test go on with the
  // poisoned state.
  try {
    state.db.with([](db::Db&) -> int { throw std::logic_error("fault inside"); });
  } catch (const std::logic_error&) {
  }
  const Json payload = {{"archiveId", "a"}, {"sourcePath", (outside / "scan.pdf").string()}};
  const auto result = call("upload_document", upload_args(payload));
  // The upload fails on the lock and the empty folder shows it fails before copying the file.
  EXPECT_EQ(result.error, "poisoned lock: another task failed inside");
  EXPECT_TRUE(fs::is_empty(library.storage_root() / "a"));
}

}  // namespace
}  // namespace kestrova::commands
