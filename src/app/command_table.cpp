/*
 * Maps each command name the page sends to a mode and a handler taking the parsed arguments and
 * the application state. Most handlers read their arguments by name through Args, using required,
 * optional or optional_or with a default. They call one function of a commands module with the
 * parts of AppState it needs and shape the result into the answer. The answer is an object's
 * to_json, a list through to_json_list or written_list, a plain value, or null for commands that
 * only act. kAsync marks the entries whose comments call them slow or off the command thread.
 * command_table() hands the array out as a span.
 */
#include "app/command_table.h"

#include "app/setup.h"
#include "commands/activity_commands.h"
#include "commands/ai_commands.h"
#include "commands/archive_commands.h"
#include "commands/backup_commands.h"
#include "commands/chat_commands.h"
#include "commands/crypto_commands.h"
#include "commands/custom_type_commands.h"
#include "commands/diagnostics_commands.h"
#include "commands/document_commands.h"
#include "commands/document_import_commands.h"
#include "commands/export_commands.h"
#include "commands/inbox_commands.h"
#include "commands/job_commands.h"
#include "commands/json_text_args.h"
#include "commands/lan_commands.h"
#include "commands/notification_commands.h"
#include "commands/ocr_commands.h"
#include "commands/relation_commands.h"
#include "commands/reminder_commands.h"
#include "commands/reset_commands.h"
#include "commands/retrieval_commands.h"
#include "commands/runtime_config_commands.h"
#include "commands/saved_view_commands.h"
#include "commands/search_commands.h"
#include "commands/settings_commands.h"
#include "commands/system_commands.h"
#include "commands/template_commands.h"
#include "commands/trash_commands.h"
#include "utils/records.h"

namespace kestrova::app {

using commands::Args;

namespace {

// Only sets the flag that ollama_chat is handed as s.chat_abort. It is stored with relaxed order
// because the flag publishes no other data.
OrderedJson abort_ollama_chat(const Args&, AppState& state) {
  state.chat_abort.store(true, std::memory_order_relaxed);
  return nullptr;
}

// "ingest_file" is the same command under the name the page calls.
OrderedJson upload_document(const Args& a, AppState& s) {
  auto payload = a.required<commands::UploadDocumentPayload>("payload");
  auto storage_root = a.required<std::string>("storageRoot");
  // The storage root comes from the arguments here, not from the database.
  return commands::import_file_locked(s.db, payload, storage_root).to_json();
}

// Built afresh for each call from the current members of the state, so it carries whatever db,
// lock flag and init error hold at that moment. secrets is dereferenced without a check.
commands::LibraryState library_state(AppState& s) {
  return {s.data_dir, s.db, s.db_locked, s.db_init_error, *s.secrets};
}

// The order of entries is that of the source modules named in the comments. A name may appear
// once, but a handler may serve more than one name.
const Command kCommands[] = {
    // the dispatcher's own
    {"abort_ollama_chat", Mode::kSync, abort_ollama_chat},

    // settings_commands: the storage root and the settings table
    {"get_storage_root", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return commands::get_storage_root(s.db); }},
    {"set_storage_root", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // The answer is null; the page learns nothing back but success.
       commands::set_storage_root(a.required<std::string>("path"), s.db);
       return nullptr;
     }},
    {"validate_storage_root", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Unlike set_storage_root, this answers what validate_storage_root reports and changes
       // nothing itself.
       return commands::validate_storage_root(a.required<std::string>("path"), s.db);
     }},
    {"get_settings", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return commands::get_settings(s.db); }},
    {"update_setting", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Both key and value are texts, so values of any other kind reach update_setting already
       // written as text.
       auto key = a.required<std::string>("key");
       auto value = a.required<std::string>("value");
       commands::update_setting(key, value, s.db);
       return nullptr;
     }},

    // system_commands: files, clipboard and the default application
    {"file_exists", Mode::kSync,
     [](const Args& a, AppState&) -> OrderedJson {
       // The system commands take no part of the state, only the path or URL given.
       return commands::file_exists(a.required<std::string>("path"));
     }},
    {"copy_file_to_clipboard", Mode::kSync,
     [](const Args& a, AppState&) -> OrderedJson {
       commands::copy_file_to_clipboard(a.required<std::string>("path"));
       return nullptr;
     }},
    {"open_file", Mode::kSync,
     [](const Args& a, AppState&) -> OrderedJson {
       commands::open_file(a.required<std::string>("path"));
       return nullptr;
     }},
    {"open_url", Mode::kSync,
     [](const Args& a, AppState&) -> OrderedJson {
       commands::open_url(a.required<std::string>("url"));
       return nullptr;
     }},

    // reset_commands
    {"reset_app", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // The page supplies storageRoot, while the database and secret store come from the state.
       commands::reset_app(a.required<std::string>("storageRoot"), s.db, *s.secrets);
       return nullptr;
     }},

    // crypto_commands: database encryption and the remembered key
    {"generate_db_key", Mode::kSync,
     [](const Args&, AppState&) -> OrderedJson { return commands::generate_db_key(); }},
    {"setup_encryption", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Both members are required, so remember cannot be left to a default.
       auto key = a.required<std::string>("key");
       auto remember = a.required<bool>("remember");
       auto library = library_state(s);
       // The answer reports what setup_encryption returns, not the requested flag, so
       // keyRemembered may be false even when remember was true.
       const bool remembered = commands::setup_encryption(library, key, remember);
       return OrderedJson{{"keyRemembered", remembered}};
     }},
    {"get_lock_state", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return commands::get_lock_state(s.db_locked); }},
    {"get_db_init_error", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // No init error answers null, and any text is answered as a JSON string.
       auto text = commands::get_db_init_error(s.db_init_error);
       return text ? OrderedJson(*text) : OrderedJson(nullptr);
     }},
    // A start that a full disk or another program's write lock kept from the
    // library: the error screen's Retry opens it without a restart.
    {"retry_open_database", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return optional_member(reopen_library(s)); }},
    {"unlock_database", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // key may be absent, and unlock_database then gets an empty optional. The library state is
       // gathered only after the argument is read.
       auto key = a.optional<std::string>("key");
       auto library = library_state(s);
       commands::unlock_database(library, key);
       return nullptr;
     }},
    {"start_over_with_empty_library", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       auto library = library_state(s);
       // The answer is the path as a plain string.
       return commands::start_over_with_empty_library(library).string();
     }},
    {"forget_db_key", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // forget_db_key gets the database handle and the secret store, not the whole library state.
       commands::forget_db_key(s.db, *s.secrets);
       return nullptr;
     }},
    // Proving the key takes the engine's slow key derivation: off the command thread.
    {"get_recovery_key", Mode::kAsync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Needs the data folder alongside the secrets, and answers through optional_member.
       return optional_member(commands::get_recovery_key(*s.secrets, s.data_dir));
     }},
    {"secret_store_available", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // The one handler here that calls the platform layer rather than a commands function.
       return platform::secret_store_answers(*s.secrets);
     }},
    {"encryption_status", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Only the data folder is handed on.
       return commands::encryption_status(s.data_dir);
     }},

    // search_commands: keyword search and hits by document id
    {"keyword_search", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto query = a.required<std::string>("query");
       // limit is optional and unsigned. What an absent limit means is left to keyword_search.
       auto limit = a.optional<uint32_t>("limit");
       // s.stopping is handed on along with the query; count_keyword_hits below gets it too.
       return commands::keyword_search(s.db, query, limit, s.stopping);
     }},
    {"count_keyword_hits", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       return commands::count_keyword_hits(s.db, a.required<std::string>("query"), s.stopping);
     }},
    {"search_hits_by_ids", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // ids is a required list of texts.
       return commands::search_hits_by_ids(s.db, a.required<std::vector<std::string>>("ids"));
     }},

    // archive_commands
    {"create_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto payload = a.required<commands::CreateArchivePayload>("payload");
       // Answers the created archive's to_json.
       return commands::create_archive(s.db, payload).to_json();
     }},
    {"get_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       return commands::get_archive(s.db, a.required<std::string>("id")).to_json();
     }},
    {"list_archives", Mode::kSync,
     [](const Args&, AppState& s) -> CommandAnswer { return written_list(commands::list_archives(s.db)); }},
    {"list_archive_summaries", Mode::kSync,
     [](const Args& a, AppState& s) -> CommandAnswer {
       // Without limit, kDefaultSummaryLimit rows come back, starting at offset 0.
       auto limit = a.optional_or<int64_t>("limit", commands::kDefaultSummaryLimit);
       auto offset = a.optional_or<int64_t>("offset", 0);
       return written_list(commands::list_archive_summaries(s.db, limit, offset));
     }},
    {"set_archive_pinned", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // pinned is required, so the page sends true or false explicitly rather than toggling.
       auto id = a.required<std::string>("id");
       auto pinned = a.required<bool>("pinned");
       commands::set_archive_pinned(s.db, id, pinned);
       return nullptr;
     }},
    {"update_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       auto payload = a.required<commands::UpdateArchivePayload>("payload");
       // Answers the updated archive.
       return commands::update_archive(s.db, id, payload).to_json();
     }},

    // document_import_commands
    {"upload_document", Mode::kSync, upload_document},
    {"ingest_file", Mode::kSync, upload_document},

    // inbox_commands: unfiled documents and their filing into an archive
    {"ingest_inbox_file", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // sourcePath names the file to ingest; storageRoot comes from the page.
       auto source_path = a.required<std::string>("sourcePath");
       auto storage_root = a.required<std::string>("storageRoot");
       return commands::ingest_inbox_file(s.db, source_path, storage_root).to_json();
     }},
    {"list_inbox_documents", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Without limit, every row is asked for through commands::kAllRows.
       auto limit = a.optional_or<int64_t>("limit", commands::kAllRows);
       auto offset = a.optional_or<int64_t>("offset", 0);
       return to_json_list(commands::list_inbox_documents(s.db, limit, offset));
     }},
    {"count_inbox_documents", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return commands::count_inbox_documents(s.db); }},
    {"assign_inbox_document", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Filing needs the storage root as well as both ids. The answer is the filed document.
       auto document_id = a.required<std::string>("documentId");
       auto archive_id = a.required<std::string>("archiveId");
       auto storage_root = a.required<std::string>("storageRoot");
       return commands::assign_inbox_document(s.db, document_id, archive_id, storage_root)
           .to_json();
     }},

    // document_commands: single documents, lists and counts, the page's results, versions
    {"get_document", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // The answer is the document's to_json.
       return commands::get_document(s.db, a.required<std::string>("id")).to_json();
     }},
    {"list_documents", Mode::kSync,
     [](const Args& a, AppState& s) -> CommandAnswer {
       // archiveId is required. limit and offset default to all rows from the start.
       auto archive_id = a.required<std::string>("archiveId");
       auto limit = a.optional_or<int64_t>("limit", commands::kAllRows);
       auto offset = a.optional_or<int64_t>("offset", 0);
       return written_list(commands::list_documents(s.db, archive_id, limit, offset));
     }},
    {"count_documents", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Counts within the one archive named by archiveId.
       return commands::count_documents(s.db, a.required<std::string>("archiveId"));
     }},
    {"list_all_documents", Mode::kSync,
     [](const Args& a, AppState& s) -> CommandAnswer {
       // With `fieldValues` (names of extracted-field lists), only the
       // distinct values of those lists, each with an archive filing them;
       // with `matching` too, only those that may equal one of its values.
       if (auto lists = a.optional<std::vector<std::string>>("fieldValues"))
         return to_json_list(commands::list_filed_values(
             s.db, *lists, a.optional<std::vector<std::string>>("matching")));
       // The branches are tried in a fixed order. fieldValues wins over everything and ignores
       // limit and offset. brief comes next and ignores withText and ids. ids then honours
       // withText. So {fieldValues, brief: true} answers field values, and {brief: true, ids}
       // answers brief lines of all documents.
       auto limit = a.optional_or<int64_t>("limit", commands::kAllRows);
       auto offset = a.optional_or<int64_t>("offset", 0);
       // With `brief`, each as the brief line a timeline shows.
       if (a.optional_or<bool>("brief", false))
         return written_list(commands::list_brief_documents(s.db, limit, offset));
       // withText defaults to true, so only an explicit false leaves the text out.
       auto text = a.optional_or<bool>("withText", true) ? db::WithText::kYes : db::WithText::kNo;
       // With `ids`, only the current documents among them.
       if (auto ids = a.optional<std::vector<std::string>>("ids"))
         return written_list(commands::list_documents_by_ids(s.db, *ids, limit, offset, text));
       return written_list(commands::list_all_documents(s.db, limit, offset, text));
     }},
    {"count_all_documents", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // unclassified defaults to false.
       return commands::count_all_documents(s.db, a.optional_or<bool>("unclassified", false));
     }},
    {"list_report_documents", Mode::kSync,
     [](const Args& a, AppState& s) -> CommandAnswer {
       // Without lean, the full report rows are answered. With lean, the lean rows are first
       // turned into report items.
       if (!a.optional_or<bool>("lean", false))
         return written_list(commands::list_report_documents(s.db, db::ReportScope::kAll));
       const auto lean = commands::list_report_documents(s.db, db::ReportScope::kLean);
       return written_list(db::report_items_of(lean));
     }},
    {"update_document_ocr", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Only id and status are required. fields and pageOffsets arrive as JSON texts read through
       // optional_json_text, and the rest are optional texts.
       db::OcrUpdate update;
       update.id = a.required<std::string>("id");
       update.status = a.required<std::string>("status");
       update.text = a.optional<std::string>("text");
       update.fields = commands::optional_json_text(a, "fields");
       update.tokenized_text = a.optional<std::string>("tokenizedText");
       update.page_offsets = commands::optional_json_text(a, "pageOffsets");
       // Answers null; the update itself is left to update_document_ocr.
       commands::update_document_ocr(s.db, update);
       return nullptr;
     }},
    {"get_document_page_offsets", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers through optional_member with whatever offsets are stored for the document.
       return optional_member(
           commands::get_document_page_offsets(s.db, a.required<std::string>("id")));
     }},
    {"update_document_fields", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       // fieldsJson is read as JSON text through required_json_text, not as a plain string.
       auto fields_json = commands::required_json_text(a, "fieldsJson");
       commands::update_document_fields(s.db, id, fields_json);
       return nullptr;
     }},
    {"update_document_classification", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       // documentType and summary are both optional, so either can be sent alone.
       auto document_type = a.optional<std::string>("documentType");
       auto summary = a.optional<std::string>("summary");
       commands::update_document_classification(s.db, id, document_type, summary);
       return nullptr;
     }},
    {"update_document_tags", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       // tagsJson goes through the same JSON-text reader as fieldsJson.
       auto tags_json = commands::required_json_text(a, "tagsJson");
       commands::update_document_tags(s.db, id, tags_json);
       return nullptr;
     }},
    {"update_document_meta", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       // title and description are both optional.
       auto title = a.optional<std::string>("title");
       auto description = a.optional<std::string>("description");
       commands::update_document_meta(s.db, id, title, description);
       return nullptr;
     }},
    {"reindex_document", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers null once reindex_document returns.
       commands::reindex_document(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"list_document_versions", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Versions are listed by the document id.
       return to_json_list(commands::list_document_versions(s.db, a.required<std::string>("id")));
     }},
    {"restore_document_version", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Restoring is addressed by the version id, not the document id, and needs the storage
       // root.
       auto version_id = a.required<std::string>("versionId");
       auto storage_root = a.required<std::string>("storageRoot");
       return commands::restore_document_version(s.db, version_id, storage_root).to_json();
     }},

    // trash_commands: trashing, restoring and purging documents and archives
    {"trash_document", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Trashing and restoring a document need only its id, while purging below also needs the
       // storage root.
       commands::trash_document(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"restore_document", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::restore_document(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"purge_document", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       auto storage_root = a.required<std::string>("storageRoot");
       commands::purge_document(s.db, id, storage_root);
       return nullptr;
     }},
    {"list_trashed_documents", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return to_json_list(commands::list_trashed_documents(s.db));
     }},
    {"trash_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // The archive commands that trash or purge also get s.lan_server; restoring and listing do
       // not.
       return commands::trash_archive(s.db, s.lan_server, a.required<std::string>("id"));
     }},
    {"restore_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers what restore_archive returns.
       return commands::restore_archive(s.db, a.required<std::string>("id"));
     }},
    {"purge_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       auto storage_root = a.required<std::string>("storageRoot");
       // Like purge_document, this needs storageRoot from the page.
       commands::purge_archive(s.db, s.lan_server, id, storage_root);
       return nullptr;
     }},
    {"list_trashed_archives", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return to_json_list(commands::list_trashed_archives(s.db));
     }},
    {"get_trash_stats", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Answers the stats object's to_json.
       return commands::get_trash_stats(s.db).to_json();
     }},
    {"empty_trash", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers what empty_trash returns, and needs the storage root.
       return commands::empty_trash(s.db, a.required<std::string>("storageRoot"));
     }},

    // relation_commands: typed links between archives
    {"list_relations", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return to_json_list(commands::list_relations(s.db));
     }},
    {"list_relation_suggestions", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Suggestions draw on s.relation_suggestions held in the state as well as the database.
       return commands::list_relation_suggestions(s.db, s.relation_suggestions).to_json();
     }},
    {"create_relation", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto payload = a.required<commands::CreateRelationPayload>("payload");
       // Answers the created relation.
       return commands::create_relation(s.db, payload).to_json();
     }},
    {"delete_relation", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::delete_relation(s.db, a.required<std::string>("id"));
       return nullptr;
     }},

    // template_commands: user templates of archives
    {"list_templates", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return to_json_list(commands::list_templates(s.db));
     }},
    {"create_template", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto payload = a.required<commands::CreateTemplatePayload>("payload");
       // Answers the created template.
       return commands::create_template(s.db, payload).to_json();
     }},
    {"delete_template", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::delete_template(s.db, a.required<std::string>("id"));
       return nullptr;
     }},

    // custom_type_commands: custom document types and required-document overrides
    {"list_custom_doc_types", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return to_json_list(commands::list_custom_doc_types(s.db));
     }},
    {"upsert_custom_doc_type", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // labels is a single text, which upsert_custom_doc_type gets as given.
       auto key = a.required<std::string>("key");
       auto labels = a.required<std::string>("labels");
       commands::upsert_custom_doc_type(s.db, key, labels);
       return nullptr;
     }},
    {"delete_custom_doc_type", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::delete_custom_doc_type(s.db, a.required<std::string>("key"));
       return nullptr;
     }},
    {"count_docs_with_type", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers the count for the one type key.
       return commands::count_docs_with_type(s.db, a.required<std::string>("key"));
     }},
    {"set_required_doc_override", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Only reason is optional; archiveId, docKey and status must all be sent.
       db::NewRequiredDocOverride row;
       row.archive_id = a.required<std::string>("archiveId");
       row.doc_key = a.required<std::string>("docKey");
       row.status = a.required<std::string>("status");
       row.reason = a.optional<std::string>("reason");
       commands::set_required_doc_override(s.db, row);
       return nullptr;
     }},
    {"clear_required_doc_override", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto archive_id = a.required<std::string>("archiveId");
       auto doc_key = a.required<std::string>("docKey");
       // An override is named by archive and document key together, with no id of its own.
       commands::clear_required_doc_override(s.db, archive_id, doc_key);
       return nullptr;
     }},
    {"list_required_doc_overrides", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       return to_json_list(
           commands::list_required_doc_overrides(s.db, a.required<std::string>("archiveId")));
     }},
    {"list_all_required_doc_overrides", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return to_json_list(commands::list_all_required_doc_overrides(s.db));
     }},

    // activity_commands: the activity log and conflict resolutions
    {"log_activity", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Only kind is required, so an entry may name no archive and no document.
       db::NewActivity entry;
       entry.archive_id = a.optional<std::string>("archiveId");
       entry.document_id = a.optional<std::string>("documentId");
       entry.kind = a.required<std::string>("kind");
       entry.detail = a.optional<std::string>("detail");
       commands::log_activity(s.db, entry);
       return nullptr;
     }},
    {"list_activity", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto archive_id = a.required<std::string>("archiveId");
       // Without limit, kDefaultActivityLimit entries come back, from offset 0.
       auto limit = a.optional_or<int64_t>("limit", commands::kDefaultActivityLimit);
       auto offset = a.optional_or<int64_t>("offset", 0);
       return to_json_list(commands::list_activity(s.db, archive_id, limit, offset));
     }},
    {"list_all_activity", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // kind is optional and only narrows the list when given.
       auto kind = a.optional<std::string>("kind");
       auto limit = a.optional_or<int64_t>("limit", commands::kDefaultActivityLimit);
       auto offset = a.optional_or<int64_t>("offset", 0);
       return to_json_list(commands::list_all_activity(s.db, kind, limit, offset));
     }},
    {"resolve_conflict", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // chosenValue and note are optional; the other four members are required.
       db::ConflictDecision decision;
       decision.archive_id = a.required<std::string>("archiveId");
       decision.signature = a.required<std::string>("signature");
       decision.field_type = a.required<std::string>("fieldType");
       decision.decision = a.required<std::string>("decision");
       decision.chosen_value = a.optional<std::string>("chosenValue");
       decision.note = a.optional<std::string>("note");
       commands::resolve_conflict(s.db, decision);
       return nullptr;
     }},
    {"list_conflict_resolutions", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       return to_json_list(
           commands::list_conflict_resolutions(s.db, a.required<std::string>("archiveId")));
     }},

    // saved_view_commands: saved searches and saved views
    {"list_saved_searches", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // No arguments are read.
       return to_json_list(commands::list_saved_searches(s.db));
     }},
    {"create_saved_search", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto payload = a.required<commands::CreateSavedSearchPayload>("payload");
       // Answers the created saved search.
       return commands::create_saved_search(s.db, payload).to_json();
     }},
    {"delete_saved_search", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::delete_saved_search(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"list_saved_views", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // page is optional, and without it list_saved_views gets an empty optional.
       return to_json_list(commands::list_saved_views(s.db, a.optional<std::string>("page")));
     }},
    {"create_saved_view", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto payload = a.required<commands::CreateSavedViewPayload>("payload");
       // Answers the created saved view.
       return commands::create_saved_view(s.db, payload).to_json();
     }},
    {"delete_saved_view", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::delete_saved_view(s.db, a.required<std::string>("id"));
       return nullptr;
     }},

    // reminder_commands: reminders (the page's tasks) and their life cycle
    {"list_reminders", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // archiveId is optional, and without it list_reminders gets an empty optional.
       return to_json_list(commands::list_reminders(s.db, a.optional<std::string>("archiveId")));
     }},
    {"create_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // documentId and notes may be left out, and suggested defaults to false. The answer is what
       // create_reminder returns.
       commands::CreateReminderRequest request;
       request.archive_id = a.required<std::string>("archiveId");
       request.document_id = a.optional<std::string>("documentId");
       request.reminder_type = a.required<std::string>("reminderType");
       request.title = a.required<std::string>("title");
       request.due_date = a.required<std::string>("dueDate");
       request.notes = a.optional<std::string>("notes");
       request.suggested = a.optional_or<bool>("suggested", false);
       return commands::create_reminder(s.db, request);
     }},
    {"update_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // title and dueDate are both required, so a change of notes alone must resend them.
       auto id = a.required<std::string>("id");
       auto title = a.required<std::string>("title");
       auto due_date = a.required<std::string>("dueDate");
       auto notes = a.optional<std::string>("notes");
       commands::update_reminder(s.db, id, title, due_date, notes);
       return nullptr;
     }},
    {"accept_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Each of the next life-cycle commands takes only the reminder id and answers null.
       commands::accept_reminder(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"reject_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::reject_reminder(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"delete_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::delete_reminder(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"complete_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::complete_reminder(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"snooze_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // snoozedUntil is passed on as a text.
       auto id = a.required<std::string>("id");
       auto until = a.required<std::string>("snoozedUntil");
       commands::snooze_reminder(s.db, id, until);
       return nullptr;
     }},
    {"dismiss_reminder", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       // Dismissing requires a reason, unlike rejecting or deleting.
       auto reason = a.required<std::string>("reason");
       commands::dismiss_reminder(s.db, id, reason);
       return nullptr;
     }},
    {"count_due_tasks", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return commands::count_due_tasks(s.db); }},
    {"count_suggested_reminders", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // No arguments are read.
       return commands::count_suggested_reminders(s.db);
     }},

    // notification_commands: the notification store
    {"list_notifications", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Without limit, kDefaultNotificationLimit notifications come back. There is no offset.
       auto limit = a.optional_or<int64_t>("limit", commands::kDefaultNotificationLimit);
       return to_json_list(commands::list_notifications(s.db, limit));
     }},
    {"notification_unread_count", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return commands::notification_unread_count(s.db);
     }},
    {"mark_notification_read", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::mark_notification_read(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"mark_all_notifications_read", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       commands::mark_all_notifications_read(s.db);
       return nullptr;
     }},
    {"create_notification", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Only kind and title are required. Every link and dedupeKey is optional and handed on as
       // given.
       db::NewNotification n;
       n.kind = a.required<std::string>("kind");
       n.title = a.required<std::string>("title");
       n.body = a.optional<std::string>("body");
       n.archive_id = a.optional<std::string>("archiveId");
       n.document_id = a.optional<std::string>("documentId");
       n.task_id = a.optional<std::string>("taskId");
       n.job_id = a.optional<std::string>("jobId");
       n.dedupe_key = a.optional<std::string>("dedupeKey");
       return commands::create_notification(s.db, n);
     }},

    // job_commands: the records of the page's processing work
    {"create_processing_job", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers the created job.
       auto payload = a.required<commands::CreateProcessingJobPayload>("payload");
       return commands::create_processing_job(s.db, payload).to_json();
     }},
    {"get_processing_job", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers the job's to_json.
       return commands::get_processing_job(s.db, a.required<std::string>("id")).to_json();
     }},
    {"list_processing_jobs", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto status = a.optional<std::string>("status");
       // limit has no default here, and list_processing_jobs gets an empty optional when it is
       // absent.
       auto limit = a.optional<int64_t>("limit");
       // A page after the job that ended the last one, named by both its keys.
       auto after_updated_at = a.optional<std::string>("afterUpdatedAt");
       auto after_id = a.optional<std::string>("afterId");
       std::optional<db::JobListCursor> after;
       // The cursor is set only when both keys are present. Either one alone is dropped, and the
       // list starts from the top.
       if (after_updated_at && after_id) after = db::JobListCursor{*after_updated_at, *after_id};
       return to_json_list(commands::list_processing_jobs(s.db, status, limit, after));
     }},
    {"count_processing_jobs", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return commands::count_processing_jobs(s.db).to_json();
     }},
    {"update_processing_job", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       auto payload = a.required<commands::UpdateProcessingJobPayload>("payload");
       // Answers the updated job.
       return commands::update_processing_job(s.db, id, payload).to_json();
     }},
    {"renew_processing_jobs", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto ids = a.required<std::vector<std::string>>("ids");
       // Answers an object whose interrupted member holds what renew_processing_jobs returns.
       return OrderedJson{{"interrupted", commands::renew_processing_jobs(s.db, ids)}};
     }},

    // chat_commands: stored conversations and their messages
    {"create_chat_conversation", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       db::NewChatConversation conversation;
       conversation.title = a.required<std::string>("title");
       conversation.scope_kind = a.required<std::string>("scopeKind");
       // scopeArchiveIds is a required list, and model is optional.
       conversation.scope_archive_ids = a.required<std::vector<std::string>>("scopeArchiveIds");
       conversation.model = a.optional<std::string>("model");
       // Answers the created conversation.
       return commands::create_chat_conversation(s.db, conversation).to_json();
     }},
    {"list_chat_conversations", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       return to_json_list(commands::list_chat_conversations(s.db));
     }},
    {"rename_chat_conversation", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       // Both the id and the new title are required.
       auto title = a.required<std::string>("title");
       commands::rename_chat_conversation(s.db, id, title);
       return nullptr;
     }},
    {"update_chat_conversation_scope", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       auto scope_kind = a.required<std::string>("scopeKind");
       // The scope kind and its archive list are replaced together.
       auto scope_archive_ids = a.required<std::vector<std::string>>("scopeArchiveIds");
       commands::update_chat_conversation_scope(s.db, id, scope_kind, scope_archive_ids);
       return nullptr;
     }},
    {"delete_chat_conversation", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Answers null once the conversation is deleted.
       commands::delete_chat_conversation(s.db, a.required<std::string>("id"));
       return nullptr;
     }},
    {"append_chat_message", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       db::NewChatMessage message;
       message.conversation_id = a.required<std::string>("conversationId");
       message.role = a.required<std::string>("role");
       message.content = a.required<std::string>("content");
       // sources is optional and kept as a JSON value of any shape.
       message.sources = a.optional<Json>("sources");
       // Answers the stored message.
       return commands::append_chat_message(s.db, message).to_json();
     }},
    {"list_chat_messages", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       return to_json_list(
           commands::list_chat_messages(s.db, a.required<std::string>("conversationId")));
     }},

    // retrieval_commands: passages of the library for an answer
    {"get_rag_context", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // limit and archiveId are optional; query is required.
       auto query = a.required<std::string>("query");
       auto limit = a.optional<uint32_t>("limit");
       auto archive_id = a.optional<std::string>("archiveId");
       return to_json_list(commands::get_rag_context(s.db, query, limit, archive_id));
     }},

    // runtime_config_commands: where the local services listen
    {"get_runtime_config", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Answers from s.runtime_config.
       return commands::get_runtime_config(s.runtime_config);
     }},
    {"set_ollama_base_url", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Changes the model server address held in s.runtime_config and answers null.
       commands::set_ollama_base_url(s.runtime_config, a.required<std::string>("url"));
       return nullptr;
     }},

    // ocr_commands: text extraction by the sidecar
    {"process_file_ocr", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // The storage root is read from the database through get_storage_root, not from the
       // arguments as the import commands take it.
       auto file_path = a.required<std::string>("filePath");
       auto sidecar_port = a.required<uint16_t>("sidecarPort");
       auto job_id = a.optional<std::string>("jobId");
       return commands::process_file_ocr(s.runtime_config, s.sidecar, commands::get_storage_root(s.db),
                                         file_path, sidecar_port, job_id)
           .to_json();
     }},
    {"process_file_parse", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Like process_file_ocr, this reads the storage root from the database, but it takes a
       // fileType and no jobId.
       auto file_path = a.required<std::string>("filePath");
       auto file_type = a.required<std::string>("fileType");
       auto sidecar_port = a.required<uint16_t>("sidecarPort");
       return commands::process_file_parse(s.runtime_config, s.sidecar,
                                           commands::get_storage_root(s.db),
                                           file_path, file_type, sidecar_port)
           .to_json();
     }},

    // ai_commands: the language-model server (abort_ollama_chat is the dispatcher's own)
    {"get_ollama_models", Mode::kAsync,
     [](const Args&, AppState& s) -> OrderedJson {
       // check_ollama below runs this same call and gives the same answer.
       return commands::get_ollama_models(s.runtime_config);
     }},
    {"check_ollama", Mode::kAsync,
     [](const Args&, AppState& s) -> OrderedJson {
       return commands::get_ollama_models(s.runtime_config);
     }},
    {"ollama_complete", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto model = a.required<std::string>("model");
       auto messages = a.required<std::vector<services::OllamaMessage>>("messages");
       // timeoutSecs is optional, and an absent one is passed on as an empty optional.
       auto timeout_secs = a.optional<uint64_t>("timeoutSecs");
       return commands::ollama_complete(s.runtime_config, model, messages, timeout_secs);
     }},
    {"ollama_chat", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto model = a.required<std::string>("model");
       auto messages = a.required<std::vector<services::OllamaMessage>>("messages");
       // Events go out through s.events under the name and payload the chat gives. The lambda
       // holds s by reference, so it is only valid while the state lives.
       auto emit = [&s](const std::string& name, const OrderedJson& payload) {
         s.events.emit(name, payload);
       };
       // s.chat_abort is the flag abort_ollama_chat sets.
       commands::ollama_chat(s.runtime_config, s.chat_abort, emit, model, messages);
       // The handler answers null, so what the chat produces reaches the page only through emit.
       return nullptr;
     }},

    // backup_commands: whole-library backups, their check, staged restore, update snapshots.
    // The three folder commands are asynchronous: they copy and hash every file.
    {"create_backup", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // destParent names the folder in which create_backup makes the backup.
       return commands::create_backup(s.db, a.required<std::string>("destParent")).to_json();
     }},
    {"get_last_backup_at", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Answers through optional_member with what get_last_backup_at returns.
       return optional_member(commands::get_last_backup_at(s.db));
     }},
    {"verify_backup", Mode::kAsync,
     [](const Args& a, AppState&) -> OrderedJson {
       // Checking a backup needs no part of the state, only the backup folder.
       return commands::verify_backup(a.required<std::string>("backupDir")).to_json();
     }},
    {"restore_backup", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto backup_dir = a.required<std::string>("backupDir");
       auto new_root = a.required<std::string>("newRoot");
       // Takes the database and data folder along with the backup and the new root. Answers null.
       commands::restore_backup(s.db, s.data_dir, backup_dir, new_root);
       return nullptr;
     }},
    {"pre_update_snapshot", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Runs synchronously, unlike the other backup commands.
       return commands::pre_update_snapshot(s.db, s.data_dir);
     }},

    // export_commands: chosen documents of an archive as one ZIP file. Asynchronous:
    // the files are compressed after the connection lock is released.
    {"export_archive", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // All four members are required.
       commands::ExportRequest request;
       request.archive_id = a.required<std::string>("archiveId");
       request.document_ids = a.required<std::vector<std::string>>("documentIds");
       request.output_path = a.required<std::string>("outputPath");
       request.storage_root = a.required<std::string>("storageRoot");
       // The clock is read when the command runs and handed to export_archive.
       return commands::export_archive(s.db, request, Clock::now()).to_json();
     }},

    // lan_commands: the phone upload link
    {"start_lan_server", Mode::kAsync,
     [](const Args& a, AppState& s) -> OrderedJson {
       // Both archiveId and storageRoot are required.
       auto archive_id = a.required<std::string>("archiveId");
       auto storage_root = a.required<std::string>("storageRoot");
       // Only s.events is captured, by reference, so the callback reads that member of the state
       // and nothing else.
       auto emit = [&events = s.events](const std::string& name, const OrderedJson& payload) {
         events.emit(name, payload);
       };
       // Kept with the library, so that the next start can remove what a kill left.
       const services::LanServerOptions options{
           .temp_parent = s.data_dir / services::kLanUploadsFolder};
       // Answers what start_lan_server returns, as to_json.
       return commands::start_lan_server(s.lan_server, s.db, emit, archive_id, storage_root,
                                         options)
           .to_json();
     }},
    {"stop_lan_server", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson {
       // Answers null once stop_lan_server returns.
       commands::stop_lan_server(s.lan_server);
       return nullptr;
     }},

    // diagnostics_commands: the shipped components against their manifest
    {"get_component_diagnostics", Mode::kAsync,
     [](const Args&, AppState&) -> OrderedJson {
       // The resource folders are looked up afresh on each call, and no part of the state is used.
       const auto folders = services::ResourceFolders::of_this_program();
       return commands::get_component_diagnostics(folders).to_json();
     }},
};

}  // namespace

// The span covers the whole static array, so it stays valid for the life of the program.
std::span<const Command> command_table() { return kCommands; }

}  // namespace kestrova::app
