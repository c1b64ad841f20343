#pragma once
// "manifest.json" of a backup folder: every file of the folder except itself,
// with its size and SHA-256, sorted by path in ascending byte order, and,
// when there are any, the "damaged" copies (stored files whose bytes no
// longer matched the library's hash when they were copied) and the "missing"
// files (listed by the library, absent from its storage tree, so not in the
// folder). Written
// pretty-printed with two-space indentation and no final newline; read
// strictly, so that only a folder this program wrote passes as a backup.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors.h"
#include "utils/json_columns.h"

namespace kestrova::services {

inline constexpr std::string_view kManifestFile = "manifest.json";
inline constexpr std::string_view kBackupDbFile = "kestrova.db";
inline constexpr std::string_view kMetaFile = "meta.json";
inline constexpr std::string_view kFilesFolder = "files";

struct ManifestEntry {
  std::string path;  // relative to the backup folder, components joined with "/"
  std::string sha256;
  uint64_t size = 0;

  OrderedJson to_json() const;
};

struct BackupManifest {
  uint32_t schema_version = 1;
  std::string app_version;
  std::string created_at;
  bool encrypted = false;
  uint64_t file_count = 0;
  uint64_t total_bytes = 0;
  std::vector<ManifestEntry> files;
  std::vector<std::string> damaged;  // listed paths, in the order of `files`
  std::vector<std::string> missing;  // unlisted "files/<stored path>" paths, in byte order

  OrderedJson to_json() const;
};

// The manifest of `files`: sorted by path byte by byte, counted and totalled;
// `damaged` names some of them, `missing` (kept as given) files they lack.
BackupManifest make_manifest(std::string app_version, std::string created_at, bool encrypted,
                             std::vector<ManifestEntry> files,
                             const std::vector<std::string>& damaged = {},
                             std::vector<std::string> missing = {});

// The bytes of "manifest.json".
std::string manifest_text(const BackupManifest& manifest);

// `what()` is "Corrupt manifest.json: " and the reader's description.
struct CorruptManifest : Error {
  explicit CorruptManifest(const std::string& description)
      : Error("Corrupt manifest.json: " + description) {}
};

// Reads "manifest.json": all seven members with their types (others are
// ignored), no member twice in one object, nothing but white space after the
// value, every path relative, inside the folder and listed once, and
// `fileCount` and `totalBytes` those of the list; "damaged", when present, a
// list of listed paths; "missing", when present, a list of paths inside the
// folder that are not listed. Throws CorruptManifest.
BackupManifest parse_manifest(std::string_view text);

}  // namespace kestrova::services
