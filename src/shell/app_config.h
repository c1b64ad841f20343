#pragma once
// The application's fixed configuration: identity, its one window, the policy
// the page runs under, the executables shipped beside the program, and the
// capability that decides which shell operations the page may call. Nothing
// here is read from a file or changes while the program runs.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/app_paths.h"
#include "utils/json_columns.h"

namespace kestrova::shell {

inline constexpr std::string_view kProductName = "Kestrova";
inline constexpr std::string_view kAppVersion = KESTROVA_VERSION;
inline constexpr std::string_view kIdentifier = platform::kBundleIdentifier;
inline constexpr std::string_view kPackageName = "Kestrova";
inline constexpr std::string_view kPackageDescription =
    "Kestrova — Local-First Intelligent Document Management";
inline constexpr std::string_view kPackageShortName = "kestrova";
inline constexpr std::string_view kPackageAuthors = "";

struct WindowConfig {
  std::string_view label;
  std::string_view page;  // path of the entry document among the page's files
  std::string_view title;
  int width;  // inner size, logical pixels
  int height;
  int min_width;
  int min_height;
};

inline constexpr WindowConfig kMainWindow{"main", "index.html", "Kestrova", 1280, 800, 960, 600};

// Sent with every HTML answer, exactly as written.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "asset: http://asset.localhost data: blob:; media-src 'self' asset: http://asset.localhost; "
    "font-src 'self'; connect-src ipc: http://ipc.localhost asset: http://asset.localhost "
    "http://localhost:* http://127.0.0.1:*; worker-src 'self' blob:; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";

// Programs shipped beside the executable, relative to its folder.
inline constexpr std::string_view kSidecarExecutable = "binaries/kestrova-sidecar";
inline constexpr std::string_view kOllamaExecutable = "binaries/ollama";

// One grant of a shell operation: who may call it and with which scope.
struct Grant {
  bool local;               // the embedded page, as opposed to a remote address
  std::string_view window;  // the label of the window allowed to call
  std::optional<int> scope;
};

struct CapabilityEntry {
  std::string_view key;  // "plugin:<module>|<operation>"
  std::span<const Grant> grants;
};

// Every key the main window's capability holds, in byte order of the key.
std::span<const CapabilityEntry> resolved_capability();

// What the granting scopes allow and deny, merged: objects such as
// {"url": "http://127.0.0.1:*/**"}. Empty for operations without a scope.
struct OperationScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Decides a call of `key` from the window labelled `window_label`: nothing when
// no local grant names that window, else the merged scope of the grants that do.
std::optional<OperationScope> authorize_operation(std::string_view key,
                                                  std::string_view window_label);

}  // namespace kestrova::shell
