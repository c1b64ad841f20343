/*
 * Exercises the chat conversation and message queries against a fresh TestLibrary. The Chats
 * fixture wraps the inserts: create derives the scope kind from whether any archive ids are given,
 * and append writes a message whose content is always "text". Conversation order depends on
 * updated_at, which tests set directly with raw SQL before checking that a change moves a
 * conversation to the top. Refusals are read as the DbError message through error_of and compared
 * by prefix or in full. Other cases cover compact JSON storage, message order, cascade and failed
 * deletes, and the fallbacks used when stored JSON has the wrong shape.
 */
#include "db/queries/chat_queries.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/test_library.h"
#include "support/thrown_text.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

class Chats : public ::testing::Test {
 protected:
  ChatConversation create(const std::string& title, std::vector<std::string> scope = {}) {
    // An empty scope list means kind "everything", any ids mean "archives"; the last request
    // member is left at its default.
    return insert_chat_conversation(library.db(),
                                    {title, scope.empty() ? "everything" : "archives", scope, {}});
  }

  ChatMessage append(const std::string& conversation_id, const std::string& role,
                     std::optional<Json> sources = std::nullopt) {
    // Content is fixed as "text"; only conversation, role and sources vary between callers.
    return insert_chat_message(library.db(), {conversation_id, role, "text", std::move(sources)});
  }

  std::vector<std::string> conversation_titles() {
    std::vector<std::string> titles;
    for (const auto& c : list_chat_conversations(library.db())) titles.push_back(c.title);
    return titles;
  }

  // Pins the conversation's update time, so ordering needs no waiting.
  void set_updated(const std::string& id, const std::string& when) {
    // The id is bound as ?1 and the timestamp as ?2, matching the placeholders though the SQL
    // names updated_at first.
    execute(library.db(), "UPDATE chat_conversations SET updated_at = ?2 WHERE id = ?1", id, when);
  }

  std::string scalar(const std::string& sql) { return library.scalar(sql); }

  static std::string error_of(const std::function<void()>& call) {
    // Returns the message of the DbError the call throws, so refusal tests can compare text.
    return testing::error_of<DbError>(call);
  }

  TestLibrary library;
};

TEST_F(Chats, ConversationIsStoredAsAnsweredWithItsScopeAsCompactJson) {
  struct Case {
    std::string name;
    std::vector<std::string> scope;
    std::string stored;
  };
  const Case cases[] = {
      {"empty", {}, "[]"},
      {"two archives", {"a1", "b\"2"}, R"(["a1","b\"2"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChatConversation made = insert_chat_conversation(
        library.db(), {"Taxes", "archives", c.scope, std::string("qwen3:8b")});
    EXPECT_EQ(made.scope_archive_ids, c.scope);
    // A new conversation starts with created_at equal to updated_at.
    EXPECT_EQ(made.created_at, made.updated_at);
    EXPECT_EQ(
        scalar("SELECT scope_archive_ids FROM chat_conversations WHERE id = '" + made.id + "'"),
        c.stored);
    bool listed = false;
    for (const auto& row : list_chat_conversations(library.db())) {
      if (row.id != made.id) continue;
      listed = true;
      // The listed row must serialize exactly like the value returned by the insert, so reading
      // back loses nothing.
      EXPECT_EQ(row.to_json(), made.to_json());
    }
    EXPECT_TRUE(listed);
  }
}

TEST_F(Chats, EveryChangeMovesTheConversationToTheTop) {
  struct Case {
    std::string name;
    std::function<void(const std::string& id)> change;
  };
  const Case cases[] = {
      {"new message", [&](const std::string& id) { append(id, "user"); }},
      {"rename", [&](const std::string& id) { rename_chat_conversation(library.db(), id, "old"); }},
      {"scope",
       [&](const std::string& id) {
         update_chat_conversation_scope(library.db(), id, "archives", {"a"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case clears the table first, so the two conversations are the only rows and the order
    // check sees just them.
    execute(library.db(), "DELETE FROM chat_conversations");
    const auto older = create("old");
    const auto newer = create("new");
    set_updated(older.id, "2024-01-01T00:00:00+00:00");
    set_updated(newer.id, "2024-01-02T00:00:00+00:00");
    // ASSERT stops a case whose starting order is wrong, since the move to the top could not be
    // seen otherwise.
    ASSERT_EQ(conversation_titles(), (std::vector<std::string>{"new", "old"}));
    // Renaming "old" to "old" keeps the title the same, so the move to the top can only come from
    // the update stamp.
    c.change(older.id);
    EXPECT_EQ(conversation_titles(), (std::vector<std::string>{"old", "new"}));
  }
}

TEST_F(Chats, RenameAndScopeChangeStoreTheirValuesAndIgnoreUnknownIds) {
  const auto chat = create("Draft");
  rename_chat_conversation(library.db(), chat.id, "Final");
  update_chat_conversation_scope(library.db(), chat.id, "archives", {"x", "y"});
  // Unknown ids are expected to change nothing and not throw; the size check below shows no row
  // was created for them.
  rename_chat_conversation(library.db(), "nope", "Ghost");
  update_chat_conversation_scope(library.db(), "nope", "archives", {"z"});

  const auto all = list_chat_conversations(library.db());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].title, "Final");
  EXPECT_EQ(all[0].scope_kind, "archives");
  EXPECT_EQ(all[0].scope_archive_ids, (std::vector<std::string>{"x", "y"}));
  // Neither rename nor scope change alters created_at.
  EXPECT_EQ(all[0].created_at, chat.created_at);
}

TEST_F(Chats, MessagesComeBackByTimeThenById) {
  const auto chat = create("c");
  // Raw inserts let the test set created_at; ?1 is reused so each message's content equals its id.
  const std::string insert =
      "INSERT INTO chat_messages (id, conversation_id, role, content, created_at) "
      "VALUES (?1, ?2, 'user', ?1, ?3)";
  execute(library.db(), insert, "m-b", chat.id, "2024-01-01T00:00:01+00:00");
  execute(library.db(), insert, "m-c", chat.id, "2024-01-01T00:00:00+00:00");
  execute(library.db(), insert, "m-a", chat.id, "2024-01-01T00:00:01+00:00");
  std::vector<std::string> ids;
  for (const auto& m : list_chat_messages(library.db(), chat.id)) ids.push_back(m.id);
  // m-c has the earliest time; m-a and m-b share a second and are ordered by id ascending.
  EXPECT_EQ(ids, (std::vector<std::string>{"m-c", "m-a", "m-b"}));
}

TEST_F(Chats, SourcesAreKeptAsGivenOrNull) {
  const auto chat = create("c");
  struct Case {
    std::string name;
    std::optional<Json> sources;
    Json want;
    // COALESCE in the query turns a NULL column into the text "NULL", so one string comparison
    // covers both outcomes.
    std::string stored;  // "NULL" for a NULL column
  };
  const Json cited = Json::array({{{"documentId", "d1"}, {"score", 0.5}}, {{"documentId", "d2"}}});
  const Case cases[] = {
      {"absent", std::nullopt, nullptr, "NULL"},
      {"null", Json(nullptr), nullptr, "NULL"},
      {"list of sources", cited, cited, R"([{"documentId":"d1","score":0.5},{"documentId":"d2"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case appends a new message to the same conversation, and the lookup below finds it by
    // id among the earlier ones.
    const ChatMessage m = append(chat.id, "assistant", c.sources);
    EXPECT_EQ(m.sources, c.want);
    EXPECT_EQ(
        scalar("SELECT COALESCE(sources, 'NULL') FROM chat_messages WHERE id = '" + m.id + "'"),
        c.stored);
    for (const auto& row : list_chat_messages(library.db(), chat.id)) {
      if (row.id == m.id) {
        EXPECT_EQ(row.to_json(), m.to_json());
      }
    }
  }
}

TEST_F(Chats, RefusedMessageWritesNothing) {
  const auto chat = create("c");
  // The fixed stamp lets the last check show that a refused message does not bump the
  // conversation.
  set_updated(chat.id, "2024-01-01T00:00:00+00:00");
  struct Case {
    std::string name;
    std::string conversation_id;
    std::string role;
    std::string want_prefix;
  };
  const Case cases[] = {
      {"role", chat.id, "system", "CHECK constraint failed"},
      {"conversation", "nope", "user", "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The role "system" fails the table's CHECK, and an unknown conversation id fails the foreign
    // key.
    EXPECT_EQ(error_of([&] { append(c.conversation_id, c.role); }).rfind(c.want_prefix, 0), 0u);
  }
  // No message row exists after either refusal.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chat_messages"), "0");
  EXPECT_EQ(list_chat_conversations(library.db())[0].updated_at, "2024-01-01T00:00:00+00:00");
}

TEST_F(Chats, DeletingAConversationTakesItsMessagesAndOnlyThem) {
  const auto gone = create("gone");
  const auto kept = create("kept");
  append(gone.id, "user");
  append(gone.id, "assistant");
  append(kept.id, "user");

  // Deleting the unknown id afterwards is expected not to throw.
  delete_chat_conversation(library.db(), gone.id);
  delete_chat_conversation(library.db(), "nope");
  // Only the deleted conversation's messages are gone; the other conversation's single message
  // stays.
  EXPECT_TRUE(list_chat_messages(library.db(), gone.id).empty());
  EXPECT_EQ(list_chat_messages(library.db(), kept.id).size(), 1u);
  EXPECT_EQ(conversation_titles(), (std::vector<std::string>{"kept"}));
}

TEST_F(Chats, FailedDeleteLeavesBothTables) {
  const auto chat = create("c");
  append(chat.id, "user");
  library.db().exec(
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON chat_conversations "
      "BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
  // With the conversation delete aborted, its message is also still there, so the two deletes
  // stand or fall together.
  EXPECT_EQ(error_of([&] { delete_chat_conversation(library.db(), chat.id); }), "delete refused");
  EXPECT_EQ(list_chat_messages(library.db(), chat.id).size(), 1u);
  EXPECT_EQ(conversation_titles(), (std::vector<std::string>{"c"}));
}

TEST_F(Chats, StoredTextOfAnotherShapeReadsAsItsFallback) {
  const auto chat = create("c");
  append(chat.id, "user");
  struct Case {
    std::string scope_text;
  };
  // An object, an array of numbers, text that is not JSON, and an array holding null all read back
  // as an empty scope list.
  const Case cases[] = {{R"({"a":1})"}, {"[1,2]"}, {"not json"}, {R"(["a",null])"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope_text);
    // No WHERE clause: the single conversation is rewritten each case.
    execute(library.db(), "UPDATE chat_conversations SET scope_archive_ids = ?1", c.scope_text);
    EXPECT_TRUE(list_chat_conversations(library.db())[0].scope_archive_ids.empty());
  }
  execute(library.db(), "UPDATE chat_messages SET sources = 'not json'");
  // Sources text that is not JSON reads back as null instead of raising an error.
  EXPECT_EQ(list_chat_messages(library.db(), chat.id)[0].sources, nullptr);
}

}  // namespace
}  // namespace kestrova::db
