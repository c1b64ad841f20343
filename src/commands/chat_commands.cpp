/*
 * Each command runs exactly one chat query inside connection.with and passes back what that query
 * returns, or nothing for the updates and the delete. No command checks or changes its arguments
 * first.
 */
#include "commands/chat_commands.h"

namespace kestrova::commands {

db::ChatConversation create_chat_conversation(db::DbConnection& connection,
                                              const db::NewChatConversation& conversation) {
  // The insert's answer is returned unchanged, so the caller gets whatever conversation record the
  // query builds from `conversation`.
  return connection.with(
      [&](db::Db& db) { return db::insert_chat_conversation(db, conversation); });
}

std::vector<db::ChatConversation> list_chat_conversations(db::DbConnection& connection) {
  // The lambda captures nothing because the query takes only the database.
  return connection.with([](db::Db& db) { return db::list_chat_conversations(db); });
}

void rename_chat_conversation(db::DbConnection& connection, const std::string& id,
                              const std::string& title) {
  connection.with([&](db::Db& db) { db::rename_chat_conversation(db, id, title); });
}

void update_chat_conversation_scope(db::DbConnection& connection, const std::string& id,
                                    const std::string& scope_kind,
                                    const std::vector<std::string>& scope_archive_ids) {
  connection.with([&](db::Db& db) {
    // The scope kind and the archive ids go to the query as given, so an empty list is passed on
    // as empty.
    db::update_chat_conversation_scope(db, id, scope_kind, scope_archive_ids);
  });
}

void delete_chat_conversation(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::delete_chat_conversation(db, id); });
}

db::ChatMessage append_chat_message(db::DbConnection& connection,
                                    const db::NewChatMessage& message) {
  // Appending is an insert of one message, and the command answers with the record the query
  // returns.
  return connection.with([&](db::Db& db) { return db::insert_chat_message(db, message); });
}

std::vector<db::ChatMessage> list_chat_messages(db::DbConnection& connection,
                                                const std::string& conversation_id) {
  // Only the messages of `conversation_id` are asked for; their order is whatever the query
  // returns.
  return connection.with([&](db::Db& db) { return db::list_chat_messages(db, conversation_id); });
}

}  // namespace kestrova::commands
