#pragma once
// Whether the components shipped with the program (model server, its
// runtime libraries, the sidecar, ...) are present and intact, measured
// against "component-manifest.json". Every problem is reported in the reply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/resource_lookup.h"
#include "utils/json_columns.h"

namespace kestrova::commands {

struct ComponentReport {
  std::string id;
  std::string label;
  std::string kind;
  std::string status;  // "ok" or "fail"
  std::optional<std::string> path = std::nullopt;
  std::optional<std::string> expected_sha256 = std::nullopt;
  std::optional<std::string> actual_sha256 = std::nullopt;
  std::optional<uint64_t> expected_size_bytes = std::nullopt;
  std::optional<uint64_t> actual_size_bytes = std::nullopt;
  std::optional<uint64_t> expected_file_count = std::nullopt;
  std::optional<uint64_t> actual_file_count = std::nullopt;
  std::optional<std::string> message = std::nullopt;  // why it failed

  OrderedJson to_json() const;
};

struct ComponentDiagnostics {
  std::string status;  // "ok", "warn" (no manifest) or "fail"
  std::optional<std::string> target;
  bool manifest_found = false;
  std::vector<ComponentReport> components;

  OrderedJson to_json() const;
};

// Finds the manifest in the resource folder, else in the build folder, and
// measures each component where the program itself would find it. Never
// fails: a fault of its own becomes the one report "diagnostics".
ComponentDiagnostics get_component_diagnostics(const services::ResourceFolders& folders);

}  // namespace kestrova::commands
