// Every command the page may call, by name: the program's table holds
// exactly these names, and each one answers through the browser bridge
// (`kestrova --serve`) on a fresh library, with its value or, when it needs
// arguments, with the dispatcher's text naming the first one missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "support/scoped_env.h"
#include "support/serve_client.h"
#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

struct Name {
  std::string_view command;
  // The first required argument, in the order the command reads them; empty
  // when the command needs none.
  std::string_view first_required = "";
  // What a command that needs no argument answers on a fresh, unlocked
  // library when it refuses; empty when it answers a value.
  std::string_view own_error = "";
};

// The commands the page's contract lists, grouped by module.
constexpr Name kContractCommands[] = {
    // the dispatcher's own
    {"abort_ollama_chat"},
    // settings and system
    {"get_storage_root"},
    {"set_storage_root", "path"},
    {"validate_storage_root", "path"},
    {"file_exists", "path"},
    {"copy_file_to_clipboard", "path"},
    {"open_file", "path"},
    {"open_url", "url"},
    {"get_settings"},
    {"update_setting", "key"},
    // reset
    {"reset_app", "storageRoot"},
    // encryption and the remembered key
    {"generate_db_key"},
    {"setup_encryption", "key"},
    {"get_lock_state"},
    {"get_db_init_error"},
    {"unlock_database", "", "The system keyring could not be reached"},
    {"forget_db_key", "", "The system keyring could not be reached"},
    // diagnostics
    {"get_component_diagnostics"},
    // archives
    {"create_archive", "payload"},
    {"get_archive", "id"},
    {"list_archives"},
    {"list_archive_summaries"},
    {"set_archive_pinned", "id"},
    {"update_archive", "id"},
    // import
    {"upload_document", "payload"},
    // keyword search
    {"keyword_search", "query"},
    {"count_keyword_hits", "query"},
    {"search_hits_by_ids", "ids"},
    // documents
    {"get_document", "id"},
    {"list_documents", "archiveId"},
    {"count_documents", "archiveId"},
    {"list_all_documents"},
    {"count_all_documents"},
    {"list_report_documents"},
    {"update_document_ocr", "id"},
    {"get_document_page_offsets", "id"},
    {"update_document_fields", "id"},
    {"update_document_classification", "id"},
    {"update_document_tags", "id"},
    {"update_document_meta", "id"},
    {"reindex_document", "id"},
    {"list_document_versions", "id"},
    {"restore_document_version", "versionId"},
    // trash
    {"trash_document", "id"},
    {"restore_document", "id"},
    {"purge_document", "id"},
    {"list_trashed_documents"},
    {"trash_archive", "id"},
    {"restore_archive", "id"},
    {"purge_archive", "id"},
    {"list_trashed_archives"},
    {"get_trash_stats"},
    {"empty_trash", "storageRoot"},
    // relations and templates
    {"list_relations"},
    {"list_relation_suggestions"},
    {"create_relation", "payload"},
    {"delete_relation", "id"},
    {"list_templates"},
    {"create_template", "payload"},
    {"delete_template", "id"},
    // custom document types and required-document overrides
    {"list_custom_doc_types"},
    {"upsert_custom_doc_type", "key"},
    {"delete_custom_doc_type", "key"},
    {"count_docs_with_type", "key"},
    {"set_required_doc_override", "archiveId"},
    {"clear_required_doc_override", "archiveId"},
    {"list_required_doc_overrides", "archiveId"},
    {"list_all_required_doc_overrides"},
    // activity and conflict resolutions
    {"log_activity", "kind"},
    {"list_activity", "archiveId"},
    {"list_all_activity"},
    {"resolve_conflict", "archiveId"},
    {"list_conflict_resolutions", "archiveId"},
    // saved searches and views
    {"list_saved_searches"},
    {"create_saved_search", "payload"},
    {"delete_saved_search", "id"},
    {"list_saved_views"},
    {"create_saved_view", "payload"},
    {"delete_saved_view", "id"},
    // retrieval, the model server and the sidecar
    {"get_rag_context", "query"},
    {"get_runtime_config"},
    {"set_ollama_base_url", "url"},
    {"ollama_chat", "model"},
    {"ollama_complete", "model"},
    {"check_ollama"},
    {"get_ollama_models"},
    {"process_file_ocr", "filePath"},
    {"process_file_parse", "filePath"},
    // processing jobs
    {"create_processing_job", "payload"},
    {"get_processing_job", "id"},
    {"list_processing_jobs"},
    {"count_processing_jobs"},
    {"update_processing_job", "id"},
    {"renew_processing_jobs", "ids"},
    // inbox
    {"ingest_file", "payload"},
    {"ingest_inbox_file", "sourcePath"},
    {"list_inbox_documents"},
    {"count_inbox_documents"},
    {"assign_inbox_document", "documentId"},
    // chats
    {"create_chat_conversation", "title"},
    {"list_chat_conversations"},
    {"rename_chat_conversation", "id"},
    {"update_chat_conversation_scope", "id"},
    {"delete_chat_conversation", "id"},
    {"append_chat_message", "conversationId"},
    {"list_chat_messages", "conversationId"},
    // reminders and notifications
    {"list_reminders"},
    {"dismiss_reminder", "id"},
    {"create_reminder", "archiveId"},
    {"update_reminder", "id"},
    {"accept_reminder", "id"},
    {"reject_reminder", "id"},
    {"delete_reminder", "id"},
    {"complete_reminder", "id"},
    {"snooze_reminder", "id"},
    {"count_due_tasks"},
    {"count_suggested_reminders"},
    {"list_notifications"},
    {"notification_unread_count"},
    {"mark_notification_read", "id"},
    {"mark_all_notifications_read"},
    {"create_notification", "kind"},
    // upload from a phone, export, backup
    {"start_lan_server", "archiveId"},
    {"stop_lan_server"},
    {"export_archive", "archiveId"},
    {"create_backup", "destParent"},
    {"verify_backup", "backupDir"},
    {"restore_backup", "backupDir"},
    {"get_last_backup_at"},
    {"get_recovery_key"},
    {"encryption_status"},
    {"pre_update_snapshot"},
};

// Commands of this program beyond that contract, each for a page behaviour
// that cannot be built without it.
constexpr Name kProgramAdditions[] = {
    // The encryption step offers to remember the key only when the desktop
    // keyring answers: on a Linux session without a Secret Service, a
    // "remember" that fails after the database is encrypted would leave the
    // user believing the key is kept.
    {"secret_store_available"},
    // The lock screen's way out when the key is lost: the locked file is set
    // aside (kept, never deleted) and an empty library opens in its place.
    // Nothing else removes an encrypted library that cannot be opened.
    {"start_over_with_empty_library", "", "The library is not locked"},
    // The error screen's Retry after a start that a full disk or another
    // program's write lock kept from the library: the library opens once the
    // reason is gone, without a restart of the program.
    {"retry_open_database"},
};

std::vector<Name> all_names() {
  std::vector<Name> names(std::begin(kContractCommands), std::end(kContractCommands));
  names.insert(names.end(), std::begin(kProgramAdditions), std::end(kProgramAdditions));
  return names;
}

TEST(CommandNames, TheTableHoldsExactlyTheListedCommands) {
  std::set<std::string> listed, table;
  for (const Name& n : all_names()) EXPECT_TRUE(listed.emplace(n.command).second) << n.command;
  for (const auto& command : app::command_table())
    EXPECT_TRUE(table.emplace(command.name).second) << "twice in the table: " << command.name;

  std::vector<std::string> missing, extra;
  std::ranges::set_difference(listed, table, std::back_inserter(missing));
  std::ranges::set_difference(table, listed, std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "not in the table: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "not listed: " << ::testing::PrintToString(extra);
  EXPECT_EQ(std::size(kContractCommands), 132u);
}

TEST(CommandNames, EveryCommandAnswersThroughTheBridge) {
  // No desktop keyring: the keyring commands answer for "none reachable".
  testing::ScopedEnv no_session_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  testing::FakeModelServer model;
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  auto pointed = testing::call_command(server, "set_ollama_base_url", {{"url", model.url()}});
  ASSERT_TRUE(pointed && pointed->status == 200);

  for (const Name& n : all_names()) {
    const std::string command(n.command), key(n.first_required);
    SCOPED_TRACE(command);
    const auto answer = testing::call_command(server, command, Json::object());
    ASSERT_TRUE(answer) << "no answer";
    if (!n.own_error.empty()) {
      EXPECT_EQ(answer->status, 400);
      EXPECT_EQ(answer->body, Json(std::string(n.own_error)).dump());
    } else if (key.empty()) {
      EXPECT_EQ(answer->status, 200) << answer->body;
      EXPECT_TRUE(Json::accept(answer->body)) << answer->body;
    } else {
      EXPECT_EQ(answer->status, 400);
      EXPECT_EQ(answer->body, Json("invalid args `" + key + "` for command `" + command +
                                   "`: command " + command + " missing required key " + key)
                                  .dump());
    }
  }

  // A name outside the table is the bridge's not-found, which no listed name met.
  for (const char* unknown : {"Get_settings", "get_settings_", "list_archive"}) {
    SCOPED_TRACE(unknown);
    const auto answer = testing::call_command(server, unknown, Json::object());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
  }
}

}  // namespace
}  // namespace kestrova
