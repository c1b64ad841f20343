#pragma once
// The chat store commands. Each holds the connection lock for its whole body
// and throws what its query throws: DbError with the engine's message (a
// constraint or foreign-key failure too) or PoisonedLock.
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/chat_queries.h"

namespace kestrova::commands {

db::ChatConversation create_chat_conversation(db::DbConnection& connection,
                                              const db::NewChatConversation& conversation);
std::vector<db::ChatConversation> list_chat_conversations(db::DbConnection& connection);
void rename_chat_conversation(db::DbConnection& connection, const std::string& id,
                              const std::string& title);
void update_chat_conversation_scope(db::DbConnection& connection, const std::string& id,
                                    const std::string& scope_kind,
                                    const std::vector<std::string>& scope_archive_ids);
void delete_chat_conversation(db::DbConnection& connection, const std::string& id);
db::ChatMessage append_chat_message(db::DbConnection& connection,
                                    const db::NewChatMessage& message);
std::vector<db::ChatMessage> list_chat_messages(db::DbConnection& connection,
                                                const std::string& conversation_id);

}  // namespace kestrova::commands
