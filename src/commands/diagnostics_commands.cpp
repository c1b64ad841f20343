/*
 * Checks the shipped components against a JSON manifest and turns every problem into a report
 * instead of an error. diagnose finds the manifest, reads it, parses it strictly into Manifest,
 * and then measures each entry. measure_component locates each file or folder the way the program
 * does, measures it, and compares size, file count and digest. Any failed component makes the
 * whole result "fail", and get_component_diagnostics catches whatever escapes as a "diagnostics"
 * report.
 */
#include "commands/diagnostics_commands.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "services/component_digest.h"
#include "utils/errors.h"
#include "utils/outside_json.h"
#include "utils/records.h"

namespace kestrova::commands {

namespace fs = std::filesystem;
using services::Measurement;
using services::ResourceFolders;

namespace {

// The name is looked for in the resource folder first, then in the build folder.
constexpr const char* kManifestName = "component-manifest.json";

// One manifest component, read from the keys id, label, kind, runtimeName, sizeBytes, fileCount
// and sha256; every key is required.
struct ManifestEntry {
  std::string id;
  std::string label;
  std::string kind;
  std::string runtime_name;
  uint64_t size_bytes;
  uint64_t file_count;
  std::string sha256;
};

struct Manifest {
  std::string target;
  std::vector<ManifestEntry> entries;
};

// One marker error for every kind of manifest fault; its text is never shown, because diagnose
// replaces it with "Manifest could not be parsed".
struct Unparseable : std::runtime_error {
  Unparseable() : std::runtime_error("manifest") {}
};

// The JSON reader keeps the last of two equal keys; a manifest must not have any.
Json parse_refusing_duplicate_keys(const std::string& text) {
  try {
    return read_outside_json(text, /*refuse_duplicates=*/true);
  } catch (const JsonReadError&) {
    throw Unparseable();
  }
}

const Json& member(const Json& object, const char* key) {
  // A component that is not an object fails here, and that sinks the whole manifest rather than
  // one entry.
  if (!object.is_object()) throw Unparseable();
  const auto found = object.find(key);
  if (found == object.end()) throw Unparseable();
  return *found;
}

std::string text_member(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw Unparseable();
  return value.get<std::string>();
}

uint64_t count_member(const Json& object, const char* key) {
  const Json& value = member(object, key);
  // Anything but an unsigned integer is refused, so -1 or 1.5 for sizeBytes makes the manifest
  // unparseable.
  if (!value.is_number_unsigned()) throw Unparseable();
  return value.get<uint64_t>();
}

// Keys beyond the required ones are ignored. An empty "components" array parses to no entries, and
// diagnose then answers "ok" with an empty list.
Manifest parse_manifest(const std::string& text) {
  const Json root = parse_refusing_duplicate_keys(text);
  Manifest manifest{text_member(root, "target"), {}};
  const Json& components = member(root, "components");
  if (!components.is_array()) throw Unparseable();
  // Braced initialisation evaluates left to right, so the first missing or mistyped key throws;
  // every fault throws the same Unparseable.
  for (const Json& entry : components)
    manifest.entries.push_back({text_member(entry, "id"), text_member(entry, "label"),
                                text_member(entry, "kind"), text_member(entry, "runtimeName"),
                                count_member(entry, "sizeBytes"), count_member(entry, "fileCount"),
                                text_member(entry, "sha256")});
  return manifest;
}

std::optional<fs::path> find_manifest(const ResourceFolders& folders) {
  for (const auto& folder : {folders.resource_dir, folders.build_dir}) {
    if (!folder) continue;
    std::error_code ec;
    // A file-system error is read as "not here" because of the error_code overload, and the search
    // moves to the next folder.
    if (fs::exists(*folder / kManifestName, ec)) return *folder / kManifestName;
  }
  return std::nullopt;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that fails to open leaves `in` false. An empty file also fails, because inserting a
  // buffer that yields no characters sets failbit on `text`.
  if (!in || !text) throw Unparseable();
  return text.str();
}

// A manifest names components by their base name only; anything that could
// reach outside the resource folder finds nothing.
bool is_plain_name(const std::string& name) {
  // The string is built with length 3 so that it holds the NUL; a plain literal would end at the
  // NUL and let names with an embedded NUL through.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<fs::path> locate(const ResourceFolders& folders, const ManifestEntry& entry) {
  // These two ids are found by their fixed executable names, and runtimeName is not used for them.
  if (entry.id == "ollama")
    return services::resolve_resource_executable(folders, services::kOllamaExecutable);
  if (entry.id == "sidecar")
    return services::resolve_resource_executable(folders, services::kSidecarExecutable);
  if (entry.id == "ollama-runtime") {
    const auto server = services::resolve_resource_executable(folders, services::kOllamaExecutable);
    // The runtime libraries are looked for next to the located server. If the server or its
    // libraries are not found, the entry falls through to the runtimeName lookup below.
    if (server)
      if (auto libs = services::find_ollama_libs_dir(*server)) return libs;
  }
  if (!is_plain_name(entry.runtime_name)) return std::nullopt;
  return services::resolve_resource_with_dev_fallback(folders, entry.runtime_name);
}

ComponentReport expected_report(const ManifestEntry& entry) {
  // The report starts as "fail" with the expected values filled in, so every early return carries
  // what was expected.
  ComponentReport report{entry.id, entry.label, entry.kind, "fail"};
  report.expected_sha256 = entry.sha256;
  report.expected_size_bytes = entry.size_bytes;
  report.expected_file_count = entry.file_count;
  return report;
}

ComponentReport measure_component(const ResourceFolders& folders, const ManifestEntry& entry) {
  ComponentReport report = expected_report(entry);
  const auto path = locate(folders, entry);
  if (!path) {
    report.message = "Missing component";
    return report;
  }
  report.path = path->string();
  Measurement measured;
  try {
    measured =
        entry.kind == "directory" ? services::measure_folder(*path) : services::measure_file(*path);
  } catch (const Error& e) {
    // A measuring error, such as an unreadable file, becomes the message, and the status stays
    // "fail".
    report.message = e.what();
    return report;
  }
  report.actual_sha256 = measured.sha256;
  report.actual_size_bytes = measured.size_bytes;
  report.actual_file_count = measured.file_count;
  // Byte for byte: an upper-case digest in the manifest never matches.
  if (measured.size_bytes == entry.size_bytes && measured.file_count == entry.file_count &&
      measured.sha256 == entry.sha256)
    report.status = "ok";
  else
    report.message = "Hash, size, or file count mismatch";
  return report;
}

ComponentDiagnostics unparseable_manifest(const fs::path& path) {
  ComponentReport report{"component-manifest", "Component manifest", "file", "fail"};
  report.path = path.string();
  report.message = "Manifest could not be parsed";
  // The manifest was found but not understood, so manifest_found is true while the target stays
  // empty.
  return {"fail", std::nullopt, true, {report}};
}

ComponentDiagnostics task_failure(const std::string& what) {
  ComponentReport report{"diagnostics", "Component diagnostics", "task", "fail"};
  report.message = "diagnostics task failed: " + what;
  // manifest_found is false here because the fault may have come before any manifest was found.
  return {"fail", std::nullopt, false, {report}};
}

ComponentDiagnostics diagnose(const ResourceFolders& folders) {
  const auto manifest_path = find_manifest(folders);
  // No manifest is a warning, not a failure, and there are no component reports.
  if (!manifest_path) return {"warn", std::nullopt, false, {}};
  Manifest manifest;
  try {
    manifest = parse_manifest(read_text(*manifest_path));
  } catch (const std::exception&) {
    return unparseable_manifest(*manifest_path);
  }
  ComponentDiagnostics result{"ok", manifest.target, true, {}};
  for (const auto& entry : manifest.entries) {
    result.components.push_back(measure_component(folders, entry));
    // One failed component is enough to make the whole result "fail"; the rest are still measured
    // and reported.
    if (result.components.back().status == "fail") result.status = "fail";
  }
  return result;
}

}  // namespace

OrderedJson ComponentReport::to_json() const {
  // OrderedJson keeps the keys in the order written here, with camelCase names.
  return OrderedJson{{"id", id},
                     {"label", label},
                     {"kind", kind},
                     {"status", status},
                     {"path", optional_member(path)},
                     {"expectedSha256", optional_member(expected_sha256)},
                     {"actualSha256", optional_member(actual_sha256)},
                     {"expectedSizeBytes", optional_member(expected_size_bytes)},
                     {"actualSizeBytes", optional_member(actual_size_bytes)},
                     {"expectedFileCount", optional_member(expected_file_count)},
                     {"actualFileCount", optional_member(actual_file_count)},
                     {"message", optional_member(message)}};
}

OrderedJson ComponentDiagnostics::to_json() const {
  return OrderedJson{{"status", status},
                     {"target", optional_member(target)},
                     {"manifestFound", manifest_found},
                     {"components", to_json_list(components)}};
}

ComponentDiagnostics get_component_diagnostics(const ResourceFolders& folders) {
  try {
    return diagnose(folders);
  } catch (const std::exception& e) {
    return task_failure(e.what());
  }
}

}  // namespace kestrova::commands
