/*
 * Exercises the chat commands through the command table: one conversation is created, given a user
 * and an assistant message, read back, renamed, rescoped to everything and deleted, with each
 * answer's key order and values checked. The id answered by create_chat_conversation feeds every
 * later call. A second test sends arguments of the wrong shape and shows each is refused with its
 * argument-reading text while no conversation row is written.
 */
#include "commands/chat_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::keys_of;
using testing::LibraryCommands;

class ChatCommands : public ::testing::Test {
 protected:
  // One library and command table per test, so the conversation counts start from nothing.
  LibraryCommands commands;
};

TEST_F(ChatCommands, PageKeepsAConversationAndReadsItBack) {
  const auto chat =
      commands.ok("create_chat_conversation",
                  {{"title", "Visa"}, {"scopeKind", "archives"}, {"scopeArchiveIds", {"a", "b"}}});
  EXPECT_EQ(keys_of(chat), (std::vector<std::string>{"id", "title", "scopeKind", "scopeArchiveIds",
                                                     "model", "createdAt", "updatedAt"}));
  // No model was given, so it answers null.
  EXPECT_EQ(chat["model"], nullptr);
  // The scope's archive ids come back in the order sent.
  EXPECT_EQ(chat["scopeArchiveIds"], OrderedJson({"a", "b"}));

  const auto asked = commands.ok(
      "append_chat_message",
      {{"conversationId", chat["id"]}, {"role", "user"}, {"content", "When does it expire?"}});
  const auto answered =
      commands.ok("append_chat_message",
                  {{"conversationId", chat["id"]},
                   {"role", "assistant"},
                   {"content", "In May."},
                   {"sources", Json::array({{{"documentId", "d"}, {"archiveId", "a"}}})}});
  EXPECT_EQ(keys_of(asked), (std::vector<std::string>{"id", "conversationId", "role", "content",
                                                      "sources", "createdAt"}));
  // A message sent without sources answers null, not an empty list.
  EXPECT_EQ(asked["sources"], nullptr);

  const auto messages = commands.ok("list_chat_messages", {{"conversationId", chat["id"]}});
  // The two messages list in the order appended, so index 1 is the assistant's.
  ASSERT_EQ(messages.size(), 2u);
  // The assistant's sources read back exactly as they were stored.
  EXPECT_EQ(messages[1]["sources"], answered["sources"]);

  EXPECT_EQ(commands.ok("rename_chat_conversation", {{"id", chat["id"]}, {"title", "Visa 2025"}}),
            nullptr);
  EXPECT_EQ(commands.ok("update_chat_conversation_scope", {{"id", chat["id"]},
                                                           {"scopeKind", "everything"},
                                                           {"scopeArchiveIds", Json::array()}}),
            nullptr);
  const auto listed = commands.ok("list_chat_conversations", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["title"], "Visa 2025");
  // Scoping to everything with an empty id list reads back as an empty array.
  EXPECT_EQ(listed[0]["scopeArchiveIds"], OrderedJson::array());

  EXPECT_EQ(commands.ok("delete_chat_conversation", {{"id", chat["id"]}}), nullptr);
  // Once the conversation is deleted, listing messages under its id answers an empty array.
  EXPECT_EQ(commands.ok("list_chat_messages", {{"conversationId", chat["id"]}}),
            OrderedJson::array());
}

TEST_F(ChatCommands, ArgumentsOfTheWrongShapeAreRefusedBeforeAnyWrite) {
  struct Case {
    std::string command;
    Json args;
    std::string want;
  };
  // A string where a list is wanted, a list holding a number, and a missing role each fail while
  // the arguments are read.
  const Case cases[] = {
      {"create_chat_conversation",
       {{"title", "t"}, {"scopeKind", "archives"}, {"scopeArchiveIds", "a"}},
       "invalid args `scopeArchiveIds` for command `create_chat_conversation`: invalid type: "
       "string \"a\", expected a sequence"},
      {"create_chat_conversation",
       {{"title", "t"}, {"scopeKind", "archives"}, {"scopeArchiveIds", {1}}},
       "invalid args `scopeArchiveIds` for command `create_chat_conversation`: invalid type: "
       "integer `1`, expected a string"},
      {"append_chat_message",
       {{"conversationId", "c"}, {"content", "x"}},
       "invalid args `role` for command `append_chat_message`: command append_chat_message "
       "missing required key role"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Only the error text is compared; every case must fail.
    EXPECT_EQ(commands.call(c.command, c.args).error, c.want);
  }
  // None of the refused calls created a conversation; scalar answers the count as text.
  EXPECT_EQ(commands.library.scalar("SELECT COUNT(*) FROM chat_conversations"), "0");
}

}  // namespace
}  // namespace kestrova::commands
