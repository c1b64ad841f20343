/*
 * Registers the shell operations shared by both fronts on one ShellOperations table. Identity and
 * folder lookups are answered at once, while fetch and updater calls go through
 * operations.blocking. The fetch operations share one RunningFetches through a shared_ptr held by
 * their lambdas and by the shutdown hook, which cancels every fetch still registered. The updater
 * is built once from the version and is shared by its two operations.
 */
#include "shell/common_operations.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "shell/loopback_fetch.h"
#include "shell/updater.h"
#include "utils/errors.h"
#include "utils/paths.h"

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

fs::path base_directory(int number, const fs::path& app_data_dir) {
  // The page's number is cast straight to the enum; a number that is none of the enumerators falls
  // out of the switch to the error below, e.g. 16 gives "unknown base directory 16".
  switch (static_cast<BaseDirectory>(number)) {
    case BaseDirectory::kAppConfig:
    case BaseDirectory::kAppData:
    case BaseDirectory::kAppLocalData:
      // All three application folders answer the same place, the app state's data_dir.
      return app_data_dir;
    case BaseDirectory::kTemp:
      return fs::temp_directory_path();
    case BaseDirectory::kHome:
      if (const char* home = std::getenv("HOME"); home && *home) return home;
      // An empty HOME is treated like an unset one.
      throw CommandError("the home folder is unknown: HOME is not set");
  }
  throw CommandError("unknown base directory " + std::to_string(number));
}

OrderedJson resolve_directory(const OperationCall& call, const fs::path& app_data_dir) {
  const auto number = call.args.required<int>("directory");
  const auto path = call.args.optional<std::string>("path");
  fs::path folder = base_directory(number, app_data_dir);
  // An empty or missing path answers the base folder itself; a path refused by stays_inside_root
  // throws before anything is joined.
  if (path && !path->empty()) {
    if (!stays_inside_root(*path)) throw CommandError("path must stay inside its base directory");
    folder /= *path;
  }
  // The folder is answered as text without checking that it exists.
  return folder.string();
}

void add_identity(ShellOperations& operations) {
  operations.add("plugin:app|version",
                 immediate([](const OperationCall&) -> OrderedJson { return kAppVersion; }));
  operations.add("plugin:app|name",
                 immediate([](const OperationCall&) -> OrderedJson { return kProductName; }));
  operations.add("plugin:app|identifier",
                 immediate([](const OperationCall&) -> OrderedJson { return kIdentifier; }));
}

// The ids of the page's fetches in flight, so that shutdown can cancel them.
class RunningFetches {
 public:
  explicit RunningFetches(app::EventSink& events) : fetcher(events) {}

  OrderedJson fetch(const FetchRequest& request, const SidecarAccess& sidecar) {
    {
      std::lock_guard lock(mutex_);
      // The id is registered before the fetch starts, so a cancel_all during the fetch reaches it.
      ids_.insert(request.request_id);
    }
    // Forget erases the id when fetch returns or throws. Its reference to request.request_id stays
    // valid because request outlives this scope.
    struct Forget {
      RunningFetches& running;
      const std::string& id;
      ~Forget() {
        std::lock_guard lock(running.mutex_);
        running.ids_.erase(id);
      }
    } forget{*this, request.request_id};
    // The lock is not held during the fetch, so cancel_all and other fetches never wait for it to
    // finish.
    return fetcher.fetch(request, sidecar).to_json();
  }

  void cancel_all() {
    std::lock_guard lock(mutex_);
    // Cancelling under the lock keeps a finishing fetch from erasing its id in the middle of the
    // loop.
    for (const auto& id : ids_) fetcher.cancel(id);
  }

  LoopbackFetcher fetcher;

 private:
  std::mutex mutex_;
  std::multiset<std::string> ids_;
};

void add_fetch(ShellOperations& operations, app::AppState& state) {
  // The shared_ptr keeps RunningFetches alive for as long as any of the three lambdas that capture
  // it.
  auto running = std::make_shared<RunningFetches>(state.events);
  operations.add(
      "plugin:http|fetch", operations.blocking([running, &state](const OperationCall& call) {
        const auto request = FetchRequest::from_args(call.args);
        return running->fetch(request, supervised_sidecar(state.runtime_config, state.sidecar));
      }));
  operations.add("plugin:http|fetch_cancel",
                 immediate([running](const OperationCall& call) -> OrderedJson {
                   // fetch_cancel goes straight to the fetcher and answers whatever cancel
                   // returns; the id need not be in the running set.
                   return running->fetcher.cancel(call.args.required<std::string>("requestId"));
                 }));
  operations.on_shutdown([running] { running->cancel_all(); });
}

void add_updater(ShellOperations& operations, app::AppState& state, bool native_dialogs) {
  auto settings = build_updater_settings(std::string(kAppVersion));
  // updateAddress reports only whether the settings hold a non-empty endpoint.
  const bool update_address = !settings.endpoint.empty();
  operations.add(
      "plugin:app|shell_features",
      immediate([update_address, native_dialogs](const OperationCall&) -> OrderedJson {
        return OrderedJson{{"updateAddress", update_address}, {"nativeDialogs", native_dialogs}};
      }));
  auto updater = std::make_shared<Updater>(std::move(settings), state.events);
  operations.add("plugin:updater|check",
                 operations.blocking([updater](const OperationCall&) -> OrderedJson {
                   const auto offer = updater->check();
                   // When there is no offer, the page receives JSON null.
                   return offer ? offer->to_json() : OrderedJson(nullptr);
                 }));
  operations.add("plugin:updater|download_and_install",
                 operations.blocking([updater](const OperationCall& call) -> OrderedJson {
                   updater->download_and_install(call.args.required<uint64_t>("rid"));
                   return nullptr;
                 }));
}

}  // namespace

void add_common_operations(ShellOperations& operations, app::AppState& state, bool native_dialogs) {
  add_identity(operations);
  // The lambda captures this path by value, so later resolve_directory calls do not read
  // state.data_dir again.
  const fs::path app_data_dir = state.data_dir;
  operations.add("plugin:path|resolve_directory",
                 immediate([app_data_dir](const OperationCall& call) {
                   return resolve_directory(call, app_data_dir);
                 }));
  add_fetch(operations, state);
  add_updater(operations, state, native_dialogs);
}

}  // namespace kestrova::shell
