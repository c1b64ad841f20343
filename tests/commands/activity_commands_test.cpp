/*
 * Runs the activity and conflict-resolution commands by name through LibraryCommands and checks
 * what they answer. Arguments of the wrong shape are refused with an "invalid args" text that
 * names the key and the command, and nothing is written to activity_log or conflict_resolutions.
 * The list commands serve fifty entries when no limit is given, and a limit of -1 serves them all.
 * Each entry answers a fixed set of keys in a fixed order. A second resolve_conflict for the same
 * archive and signature leaves one row holding the latest values.
 */
#include "commands/activity_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::keys_of;
using testing::LibraryCommands;

class ActivityCommands : public ::testing::Test, public LibraryCommands {};

TEST_F(ActivityCommands, ArgumentsOfTheWrongShapeAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string command;
    Json args;
    std::string key;
    std::string reason;
  };
  // Each case gives only the key and the reason. The loop builds the full expected text as
  // "invalid args `key` for command `command`: reason".
  const Case cases[] = {
      {"log_activity",
       {{"archiveId", "a"}},
       "kind",
       "command log_activity missing required key kind"},
      {"log_activity",
       {{"kind", "note"}, {"detail", {{"text", "hi"}}}},
       "detail",
       "invalid type: map, expected a string"},
      {"list_activity",
       {{"limit", 5}},
       "archiveId",
       "command list_activity missing required key archiveId"},
      {"list_activity",
       {{"archiveId", "a"}, {"limit", "5"}},
       "limit",
       "invalid type: string \"5\", expected i64"},
      {"list_all_activity",
       {{"limit", 1.5}},
       "limit",
       "invalid type: floating point `1.5`, expected i64"},
      {"list_all_activity",
       {{"offset", 9223372036854775808ull}},
       "offset",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"resolve_conflict",
       {{"archiveId", "a"}, {"signature", "s"}, {"decision", "later"}},
       "fieldType",
       "command resolve_conflict missing required key fieldType"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto result = call(c.command, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              "invalid args `" + c.key + "` for command `" + c.command + "`: " + c.reason);
  }
  // Both tables are still empty, so none of the refused calls wrote a row.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM activity_log"), "0");
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM conflict_resolutions"), "0");
}

TEST_F(ActivityCommands, ListsServeFiftyEntriesWhenNoLimitIsGiven) {
  // Logs 52 entries, two more than the default, so the default can be seen cutting the list at
  // fifty.
  for (int i = 0; i < 52; ++i) ok("log_activity", {{"archiveId", "a"}, {"kind", "note"}});
  EXPECT_EQ(ok("list_activity", {{"archiveId", "a"}}).size(), 50u);
  // A null limit behaves like a missing one. Offset 50 of 52 entries leaves the last 2.
  EXPECT_EQ(ok("list_activity", {{"archiveId", "a"}, {"limit", nullptr}, {"offset", 50}}).size(),
            2u);
  // A null kind filters nothing, and the default cap of 50 still applies.
  EXPECT_EQ(ok("list_all_activity", {{"kind", nullptr}}).size(), 50u);
  // A limit of -1 lifts the cap, so all 52 note entries come back.
  EXPECT_EQ(ok("list_all_activity", {{"kind", "note"}, {"limit", -1}}).size(), 52u);
}

TEST_F(ActivityCommands, EntriesAnswerEveryKeyInOrder) {
  library.add_archive("a");
  ok("log_activity", {{"archiveId", "a"},
                      {"documentId", nullptr},
                      {"kind", "field_changed"},
                      {"detail", R"({"to":"x","from":"y"})"}});
  // This entry has no archive at all. list_all_activity therefore returns two entries while
  // list_activity for "a" returns one.
  ok("log_activity", {{"kind", "backup_created"}, {"detail", nullptr}});

  const OrderedJson all = ok("list_all_activity", Json::object());
  ASSERT_EQ(all.size(), 2u);
  const std::vector<std::string> keys = {"id",     "archiveId", "documentId", "kind",
                                         "detail", "userId",    "createdAt",  "archiveName"};
  for (const auto& entry : all) {
    // keys_of keeps the stored key order, so this checks the order of the keys as well as their
    // names, for both entries.
    EXPECT_EQ(keys_of(entry), keys);
    EXPECT_EQ(entry["userId"], nullptr);
    EXPECT_EQ(entry["documentId"], nullptr);
  }
  const OrderedJson one = ok("list_activity", {{"archiveId", "a"}});
  ASSERT_EQ(one.size(), 1u);
  // detail comes back as a parsed object and not the text that was passed in. Its dump puts "from"
  // before "to", unlike the input.
  EXPECT_EQ(one[0]["detail"].dump(), R"({"from":"y","to":"x"})");
  EXPECT_EQ(one[0]["archiveName"], nullptr);
}

TEST_F(ActivityCommands, ResolveConflictStoresOneRowPerArchiveAndSignature) {
  const Json first = {{"archiveId", "a"},     {"signature", "s"},      {"fieldType", "date"},
                      {"decision", "choose"}, {"chosenValue", "2024"}, {"note", "n"}};
  // A successful resolve_conflict answers null.
  EXPECT_EQ(ok("resolve_conflict", first), nullptr);
  // This call repeats the archive and signature with a new decision. The list below holds one row
  // carrying this call's values, and note is null because this call gave none.
  EXPECT_EQ(ok("resolve_conflict", {{"archiveId", "a"},
                                    {"signature", "s"},
                                    {"fieldType", "date"},
                                    {"decision", "later"},
                                    {"chosenValue", nullptr}}),
            nullptr);

  const OrderedJson listed = ok("list_conflict_resolutions", {{"archiveId", "a"}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(keys_of(listed[0]),
            (std::vector<std::string>{"id", "archiveId", "signature", "fieldType", "decision",
                                      "chosenValue", "note", "createdAt"}));
  EXPECT_EQ(listed[0]["decision"], "later");
  EXPECT_EQ(listed[0]["chosenValue"], nullptr);
  EXPECT_EQ(listed[0]["note"], nullptr);
  // An archive with no resolutions answers an empty array, not an error.
  EXPECT_EQ(ok("list_conflict_resolutions", {{"archiveId", "b"}}), OrderedJson::array());
}

}  // namespace
}  // namespace kestrova::commands
