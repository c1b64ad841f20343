/*
 * Maps rows of the chat_conversations and chat_messages tables to their structs and the structs to
 * camelCase JSON, and writes those rows with fresh UUIDs and RFC 3339 times. The scope's archive
 * ids live in one JSON text column, written by archive_ids_text and read back through
 * text_list_or_empty. Every write that changes a conversation or adds a message to it also moves
 * its updated_at. Only delete_chat_conversation wraps its statements in a savepoint;
 * insert_chat_message runs two separate statements.
 */
#include "db/queries/chat_queries.h"

#include <string_view>

#include "db/column_reads.h"
#include "db/queries/document_records.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

ChatConversation row_to_conversation(const Statement& st) {
  ChatConversation c;
  c.id = read_text(st, 0);
  c.title = read_text(st, 1);
  c.scope_kind = read_text(st, 2);
  // A NULL or non-text column falls back to "[]", so the parse sees a valid empty array and the
  // list comes back empty.
  c.scope_archive_ids = text_list_or_empty(read_text_if_text(st, 3).value_or("[]"));
  c.model = read_optional_text(st, 4);
  c.created_at = read_text(st, 5);
  c.updated_at = read_text(st, 6);
  return c;
}

ChatMessage row_to_message(const Statement& st) {
  ChatMessage m;
  m.id = read_text(st, 0);
  m.conversation_id = read_text(st, 1);
  m.role = read_text(st, 2);
  m.content = read_text(st, 3);
  m.sources = json_value_or_null(read_text_if_text(st, 4));
  m.created_at = read_text(st, 5);
  return m;
}

// Shared by the insert and the scope update, so both store the same JSON array text that
// row_to_conversation parses back.
std::string archive_ids_text(const std::vector<std::string>& ids) {
  return to_json_column(Json(ids));
}

}  // namespace

OrderedJson ChatConversation::to_json() const {
  return OrderedJson{
      {"id", id},
      {"title", title},
      {"scopeKind", scope_kind},
      {"scopeArchiveIds", OrderedJson(scope_archive_ids)},
      {"model", optional_member(model)},
      {"createdAt", created_at},
      {"updatedAt", updated_at},
  };
}

OrderedJson ChatMessage::to_json() const {
  return OrderedJson{
      {"id", id},           {"conversationId", conversation_id}, {"role", role},
      {"content", content}, {"sources", OrderedJson(sources)},   {"createdAt", created_at},
  };
}

ChatConversation insert_chat_conversation(const Db& db, const NewChatConversation& conversation) {
  ChatConversation c;
  c.id = new_uuid_v4();
  c.title = conversation.title;
  c.scope_kind = conversation.scope_kind;
  c.scope_archive_ids = conversation.scope_archive_ids;
  c.model = conversation.model;
  c.created_at = now_rfc3339();
  // The SQL binds ?6 to both created_at and updated_at, so the stored row and the answered struct
  // carry one identical time.
  c.updated_at = c.created_at;
  execute(db,
          "INSERT INTO chat_conversations (id, title, scope_kind, scope_archive_ids, model, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
          c.id, c.title, c.scope_kind, archive_ids_text(c.scope_archive_ids), c.model,
          c.created_at);
  return c;
}

std::vector<ChatConversation> list_chat_conversations(const Db& db) {
  static constexpr std::string_view kSql = R"(
    SELECT id, title, scope_kind, scope_archive_ids, model, created_at, updated_at
    FROM chat_conversations ORDER BY updated_at DESC)";
  return query_all(db, kSql, row_to_conversation);
}

void rename_chat_conversation(const Db& db, const std::string& id, const std::string& title) {
  // The id is bound first as ?1 although the SQL names it last; the other values follow as ?2 and
  // ?3.
  execute(db, "UPDATE chat_conversations SET title = ?2, updated_at = ?3 WHERE id = ?1", id, title,
          now_rfc3339());
}

void update_chat_conversation_scope(const Db& db, const std::string& id,
                                    const std::string& scope_kind,
                                    const std::vector<std::string>& scope_archive_ids) {
  execute(db,
          "UPDATE chat_conversations SET scope_kind = ?2, scope_archive_ids = ?3, updated_at = ?4 "
          "WHERE id = ?1",
          id, scope_kind, archive_ids_text(scope_archive_ids), now_rfc3339());
}

void delete_chat_conversation(const Db& db, const std::string& id) {
  Savepoint transaction(db, "delete_chat_conversation");
  execute(db, "DELETE FROM chat_messages WHERE conversation_id = ?1", id);
  execute(db, "DELETE FROM chat_conversations WHERE id = ?1", id);
  // Reached only when both deletes succeeded; an exception from either skips it.
  transaction.release();
}

ChatMessage insert_chat_message(const Db& db, const NewChatMessage& message) {
  ChatMessage m;
  m.id = new_uuid_v4();
  m.conversation_id = message.conversation_id;
  m.role = message.role;
  m.content = message.content;
  m.sources = message.sources.value_or(Json(nullptr));
  m.created_at = now_rfc3339();
  // A null value binds as SQL NULL rather than the text "null"; any other value, such as {"a":1},
  // is stored as its JSON text.
  const std::optional<std::string> sources_text =
      m.sources.is_null() ? std::nullopt : std::optional(to_json_column(m.sources));
  execute(db,
          "INSERT INTO chat_messages (id, conversation_id, role, content, sources, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          m.id, m.conversation_id, m.role, m.content, sources_text, m.created_at);
  // A separate statement: when it fails, the message stays and the error is answered.
  execute(db, "UPDATE chat_conversations SET updated_at = ?2 WHERE id = ?1", m.conversation_id,
          m.created_at);
  // The conversation's new updated_at equals the message's created_at, so the two times match
  // exactly.
  return m;
}

std::vector<ChatMessage> list_chat_messages(const Db& db, const std::string& conversation_id) {
  static constexpr std::string_view kSql = R"(
    SELECT id, conversation_id, role, content, sources, created_at
    FROM chat_messages WHERE conversation_id = ?1 ORDER BY created_at ASC, id ASC)";
  return query_all(db, kSql, row_to_message, conversation_id);
}

}  // namespace kestrova::db
