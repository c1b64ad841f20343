/*
 * Checks the template commands through LibraryCommands, whose call answers an ok flag and an error
 * text, and whose ok answers the JSON result. One test feeds malformed payloads and expects the
 * argument parser's messages with no row stored. The other creates a template, reads it back with
 * list_templates and deletes it.
 */
#include "commands/template_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::keys_of;
using testing::LibraryCommands;

class TemplateCommands : public ::testing::Test, public LibraryCommands {};

// The first missing member is reported, in declaration order: name, then fields before
// requiredDocuments. A bare string fails on its type.
TEST_F(TemplateCommands, PayloadsNeedAllFourMembersInDeclaredOrder) {
  const std::string prefix = "invalid args `payload` for command `create_template`: ";
  struct Case {
    std::string name;
    Json payload;
    std::string want;
  };
  const Case cases[] = {
      {"empty", Json::object(), "missing field `name`"},
      {"no JSON members", {{"name", "T"}, {"type", "person"}}, "missing field `fields`"},
      {"no required documents",
       {{"name", "T"}, {"type", "person"}, {"fields", Json::array()}},
       "missing field `requiredDocuments`"},
      {"text", "T", "invalid type: string \"T\", expected struct CreateTemplatePayload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = call("create_template", {{"payload", c.payload}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, prefix + c.want);
  }
  // Confirms that none of the refused calls left a row behind.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM archive_templates"), "0");
}

// fields is sent as null and must come back null. keys_of compares members in order, so the
// answer's member order is part of what is checked.
TEST_F(TemplateCommands, CreateAnswersTheValuesAsReceivedAndListReadsThemBack) {
  EXPECT_EQ(ok("list_templates", Json::object()), OrderedJson::array());
  const Json required = Json::parse(R"([{"label":"ID","documentType":"id_card","required":true}])");
  const OrderedJson created = ok("create_template", {{"payload",
                                                      {{"name", "Tenant"},
                                                       {"type", "person"},
                                                       {"fields", nullptr},
                                                       {"requiredDocuments", required}}}});
  EXPECT_EQ(keys_of(created), (std::vector<std::string>{"id", "name", "type", "fields",
                                                        "requiredDocuments", "isBuiltIn"}));
  EXPECT_EQ(created["fields"], nullptr);
  EXPECT_EQ(created["requiredDocuments"].dump(), required.dump());
  EXPECT_EQ(created["isBuiltIn"], false);

  const OrderedJson listed = ok("list_templates", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  // The listed entry must equal the create answer member for member, including the generated id.
  EXPECT_EQ(listed[0], created);

  // delete_template answers null, and the list is empty again afterwards.
  EXPECT_EQ(ok("delete_template", {{"id", created["id"].get<std::string>()}}), nullptr);
  EXPECT_EQ(ok("list_templates", Json::object()), OrderedJson::array());
}

}  // namespace
}  // namespace kestrova::commands
