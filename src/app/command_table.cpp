#include "app/command_table.h"

#include "commands/archive_commands.h"
#include "commands/document_import_commands.h"
#include "commands/reset_commands.h"
#include "commands/search_commands.h"
#include "commands/settings_commands.h"
#include "commands/system_commands.h"
#include "utils/records.h"

namespace kestrova::app {

using commands::Args;

namespace {

OrderedJson abort_ollama_chat(const Args&, AppState& state) {
  state.chat_abort.store(true, std::memory_order_relaxed);
  return nullptr;
}

// "ingest_file" is the same command under the name the page calls.
OrderedJson upload_document(const Args& a, AppState& s) {
  auto payload = a.required<commands::UploadDocumentPayload>("payload");
  auto storage_root = a.required<std::string>("storageRoot");
  return commands::import_file_locked(s.db, payload, storage_root).to_json();
}

const Command kCommands[] = {
    // the dispatcher's own
    {"abort_ollama_chat", Mode::kSync, abort_ollama_chat},

    // settings_commands: the storage root and the settings table
    {"get_storage_root", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return commands::get_storage_root(s.db); }},
    {"set_storage_root", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       commands::set_storage_root(a.required<std::string>("path"), s.db);
       return nullptr;
     }},
    {"validate_storage_root", Mode::kSync,
     [](const Args& a, AppState&) -> OrderedJson {
       return commands::validate_storage_root(a.required<std::string>("path"));
     }},
    {"get_settings", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return commands::get_settings(s.db); }},
    {"update_setting", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto key = a.required<std::string>("key");
       auto value = a.required<std::string>("value");
       commands::update_setting(key, value, s.db);
       return nullptr;
     }},

    // system_commands: files, clipboard and the default application
    {"file_exists", Mode::kSync,
     [](const Args& a, AppState&) -> OrderedJson {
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
       commands::reset_app(a.required<std::string>("storageRoot"), s.db);
       return nullptr;
     }},
    // search_commands: keyword search and hits by document id
    {"keyword_search", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto query = a.required<std::string>("query");
       auto limit = a.optional<uint32_t>("limit");
       return commands::keyword_search(s.db, query, limit);
     }},
    {"search_hits_by_ids", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       return commands::search_hits_by_ids(s.db, a.required<std::vector<std::string>>("ids"));
     }},

    // archive_commands
    {"create_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto payload = a.required<commands::CreateArchivePayload>("payload");
       return commands::create_archive(s.db, payload).to_json();
     }},
    {"get_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       return commands::get_archive(s.db, a.required<std::string>("id")).to_json();
     }},
    {"list_archives", Mode::kSync,
     [](const Args&, AppState& s) -> OrderedJson { return to_json_list(commands::list_archives(s.db)); }},
    {"list_archive_summaries", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto limit = a.optional_or<int64_t>("limit", commands::kDefaultSummaryLimit);
       auto offset = a.optional_or<int64_t>("offset", 0);
       return to_json_list(commands::list_archive_summaries(s.db, limit, offset));
     }},
    {"set_archive_pinned", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       auto pinned = a.required<bool>("pinned");
       commands::set_archive_pinned(s.db, id, pinned);
       return nullptr;
     }},
    {"update_archive", Mode::kSync,
     [](const Args& a, AppState& s) -> OrderedJson {
       auto id = a.required<std::string>("id");
       auto payload = a.required<commands::UpdateArchivePayload>("payload");
       return commands::update_archive(s.db, id, payload).to_json();
     }},

    // document_import_commands
    {"upload_document", Mode::kSync, upload_document},
    {"ingest_file", Mode::kSync, upload_document},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace kestrova::app
