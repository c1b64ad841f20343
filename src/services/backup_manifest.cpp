/*
 * Builds the manifest a backup stores and reads one back, accepting only a manifest this program
 * could have written. make_manifest sorts and totals the copied entries and keeps only those
 * damaged paths that are listed; to_json and manifest_text turn it into text. parse_manifest runs
 * the other way: strict JSON parsing, typed reads of required members through small helpers that
 * throw CorruptManifest, a path check on each entry, then the list's consistency, and only after
 * that the optional "damaged" and "missing" lists, which are judged against the set of listed
 * paths.
 */
#include "services/backup_manifest.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "services/strict_json.h"
#include "utils/paths.h"

namespace kestrova::services {

namespace {

// A missing key throws here instead of yielding a null, so every type check after it sees a real
// value.
const OrderedJson& member(const OrderedJson& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw CorruptManifest("missing field `" + std::string(key) + "`");
  return *found;
}

[[noreturn]] void wrong_type(const char* key, const char* expected) {
  throw CorruptManifest("invalid type for `" + std::string(key) + "`, expected " + expected);
}

// A fraction, an exponent or a sign makes a number that no count can be.
uint64_t unsigned_member(const OrderedJson& object, const char* key,
                         uint64_t max = std::numeric_limits<uint64_t>::max()) {
  const OrderedJson& value = member(object, key);
  if (!value.is_number_unsigned()) wrong_type(key, "a non-negative integer");
  const auto number = value.get<uint64_t>();
  // Example: a schemaVersion of 4294967296 exceeds the uint32 maximum passed in, so it is rejected
  // here before the narrowing cast in parse_manifest.
  if (number > max) throw CorruptManifest("`" + std::string(key) + "` is out of range");
  return number;
}

std::string string_member(const OrderedJson& object, const char* key) {
  const OrderedJson& value = member(object, key);
  if (!value.is_string()) wrong_type(key, "a string");
  return value.get<std::string>();
}

bool bool_member(const OrderedJson& object, const char* key) {
  const OrderedJson& value = member(object, key);
  if (!value.is_boolean()) wrong_type(key, "a boolean");
  return value.get<bool>();
}

ManifestEntry read_entry(const OrderedJson& value) {
  if (!value.is_object()) wrong_type("files", "a list of objects");
  // A braced list is evaluated left to right, so when several members are bad the error names
  // `path` first.
  ManifestEntry entry{string_member(value, "path"), string_member(value, "sha256"),
                      unsigned_member(value, "size")};
  // Joined to the backup folder by the check and the restore: it must stay there.
  if (!stays_inside_root(entry.path))
    throw CorruptManifest("path `" + entry.path + "` leaves the backup folder");
  return entry;
}

// The manifest states its own count and total; a list that repeats a file or
// disagrees with them is not one this program wrote.
void require_consistent_list(const BackupManifest& manifest) {
  // The views point into manifest.files, which does not change while the set lives.
  std::unordered_set<std::string_view> seen;
  uint64_t total = 0;
  for (const auto& entry : manifest.files) {
    if (!seen.insert(entry.path).second)
      throw CorruptManifest("path `" + entry.path + "` is listed twice");
    // Example: two sizes of 2^63 would wrap to 0 and match a stated totalBytes of 0; the builtin
    // reports the overflow instead.
    if (__builtin_add_overflow(total, entry.size, &total))
      throw CorruptManifest("the sizes of the listed files overflow");
  }
  // Count and total are compared only after the loop, so a repeated path or an overflow is
  // reported ahead of a count mismatch.
  if (manifest.file_count != manifest.files.size())
    throw CorruptManifest("`fileCount` is " + std::to_string(manifest.file_count) + " but " +
                          std::to_string(manifest.files.size()) + " files are listed");
  if (manifest.total_bytes != total)
    throw CorruptManifest("`totalBytes` is " + std::to_string(manifest.total_bytes) +
                          " but the listed sizes add up to " + std::to_string(total));
}

// A list of paths that older manifests do not have; `fits` says whether a
// path may stand in it, `misfit` why one may not.
template <class Fits>
std::vector<std::string> path_list_member(const OrderedJson& object, const char* key, Fits fits,
                                          const char* misfit) {
  const auto found = object.find(key);
  // An absent key gives an empty list, matching a writer that leaves the key out.
  if (found == object.end()) return {};
  if (!found->is_array()) wrong_type(key, "a list");
  std::vector<std::string> paths;
  for (const auto& path : *found) {
    if (!path.is_string()) wrong_type(key, "a list of strings");
    // A reference avoids a copy for a path that may still be rejected.
    const auto& text = path.get_ref<const std::string&>();
    if (!fits(text)) throw CorruptManifest(std::string(key) + " path `" + text + "` " + misfit);
    paths.push_back(text);
  }
  return paths;
}

// "damaged" names listed files; "missing" names files the folder was never
// given, so none is listed, and each would lie inside the folder.
void read_named_files(const OrderedJson& object, BackupManifest& manifest) {
  // Built from the list after require_consistent_list has run, so each listed path appears once.
  std::unordered_set<std::string_view> listed;
  for (const auto& entry : manifest.files) listed.insert(entry.path);
  manifest.damaged = path_list_member(
      object, "damaged", [&](const std::string& path) { return listed.count(path) > 0; },
      "is not listed");
  manifest.missing = path_list_member(
      object, "missing",
      [&](const std::string& path) { return listed.count(path) == 0 && stays_inside_root(path); },
      "is listed or leaves the backup folder");
}

}  // namespace

OrderedJson ManifestEntry::to_json() const {
  return {{"path", path}, {"sha256", sha256}, {"size", size}};
}

OrderedJson BackupManifest::to_json() const {
  OrderedJson list = OrderedJson::array();
  for (const auto& entry : files) list.push_back(entry.to_json());
  OrderedJson manifest = {{"schemaVersion", schema_version}, {"appVersion", app_version},
                          {"createdAt", created_at},         {"encrypted", encrypted},
                          {"fileCount", file_count},         {"totalBytes", total_bytes},
                          {"files", std::move(list)}};
  // Absent when empty, so that a healthy library's manifest is as it always was.
  if (!damaged.empty()) manifest["damaged"] = damaged;
  if (!missing.empty()) manifest["missing"] = missing;
  return manifest;
}

BackupManifest make_manifest(std::string app_version, std::string created_at, bool encrypted,
                             std::vector<ManifestEntry> files,
                             const std::vector<std::string>& damaged,
                             std::vector<std::string> missing) {
  // std::string's operator< compares byte by byte, so the written order does not depend on the
  // order the entries arrived in.
  std::sort(files.begin(), files.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  BackupManifest manifest;
  manifest.app_version = std::move(app_version);
  manifest.created_at = std::move(created_at);
  manifest.encrypted = encrypted;
  // The count and total are derived from the list itself, so they pass the equality checks in
  // require_consistent_list when read back.
  manifest.file_count = files.size();
  for (const auto& entry : files) manifest.total_bytes += entry.size;
  manifest.files = std::move(files);
  // Only listed names survive, in the sorted order of `files`. Example: files a, b and damaged
  // {"zzz", "b", "a"} give damaged a, b.
  const std::unordered_set<std::string_view> named(damaged.begin(), damaged.end());
  for (const auto& entry : manifest.files) {
    if (named.count(entry.path)) manifest.damaged.push_back(entry.path);
  }
  // Unlike `damaged`, this is neither filtered nor sorted here; the caller's order is written as
  // given.
  manifest.missing = std::move(missing);
  return manifest;
}

std::string manifest_text(const BackupManifest& manifest) { return manifest.to_json().dump(2); }

BackupManifest parse_manifest(std::string_view text) {
  OrderedJson value;
  try {
    value = parse_strict_json(text);
  } catch (const ReplyDecodeError& e) {
    // The parser's failure becomes CorruptManifest, so callers catch a single type for any bad
    // manifest.
    throw CorruptManifest(e.what());
  }
  if (!value.is_object()) throw CorruptManifest("expected an object");
  BackupManifest manifest;
  // The cast cannot truncate because the read above caps the value at the uint32 maximum.
  manifest.schema_version = static_cast<uint32_t>(
      unsigned_member(value, "schemaVersion", std::numeric_limits<uint32_t>::max()));
  manifest.app_version = string_member(value, "appVersion");
  manifest.created_at = string_member(value, "createdAt");
  manifest.encrypted = bool_member(value, "encrypted");
  manifest.file_count = unsigned_member(value, "fileCount");
  manifest.total_bytes = unsigned_member(value, "totalBytes");
  const OrderedJson& files = member(value, "files");
  if (!files.is_array()) wrong_type("files", "a list");
  for (const auto& entry : files) manifest.files.push_back(read_entry(entry));
  // The named lists are read only after this, so a manifest that fails here is never checked
  // against its "damaged" and "missing" paths.
  require_consistent_list(manifest);
  read_named_files(value, manifest);
  return manifest;
}

}  // namespace kestrova::services
