#pragma once
// The stored chats: conversations with their scope and model, and their
// messages, appended only, with the sources an answer cited kept as the page
// gave them. The caller holds the database lock.
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct ChatConversation {
  std::string id;
  std::string title;
  std::string scope_kind;
  std::vector<std::string> scope_archive_ids;  // stored text of another shape reads as []
  std::optional<std::string> model;
  std::string created_at;
  std::string updated_at;

  OrderedJson to_json() const;
};

struct ChatMessage {
  std::string id;
  std::string conversation_id;
  std::string role;
  std::string content;
  Json sources;  // NULL or text that is not JSON reads as null
  std::string created_at;

  OrderedJson to_json() const;
};

struct NewChatConversation {
  std::string title;
  std::string scope_kind;
  std::vector<std::string> scope_archive_ids;
  std::optional<std::string> model;
};

struct NewChatMessage {
  std::string conversation_id;
  std::string role;
  std::string content;
  std::optional<Json> sources;  // absent or null: stored as NULL
};

// Inserts the conversation with a new id, created and updated now, and
// answers it as written. Throws DbError.
ChatConversation insert_chat_conversation(const Db& db, const NewChatConversation& conversation);

// Every conversation, most recently updated first. Throws DbError.
std::vector<ChatConversation> list_chat_conversations(const Db& db);

// Both change the conversation and its update time, and check nothing: an
// unknown id changes no row. Throw DbError.
void rename_chat_conversation(const Db& db, const std::string& id, const std::string& title);
void update_chat_conversation_scope(const Db& db, const std::string& id,
                                    const std::string& scope_kind,
                                    const std::vector<std::string>& scope_archive_ids);

// Deletes the messages, then the conversation, as one transaction: on a
// failure (DbError) both stay.
void delete_chat_conversation(const Db& db, const std::string& id);

// Inserts the message with a new id and the current time, then, as a second
// statement, moves the conversation's update time to it; answers the message
// as written. A role other than 'user' or 'assistant', or an unknown
// conversation, fails the insert (DbError) with nothing written; when only
// the second statement fails, the message stays.
ChatMessage insert_chat_message(const Db& db, const NewChatMessage& message);

// The conversation's messages, oldest first; equal times in id order.
std::vector<ChatMessage> list_chat_messages(const Db& db, const std::string& conversation_id);

}  // namespace kestrova::db
