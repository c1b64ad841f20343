#pragma once
// The file-access scheme that lets the page show stored files:
// "asset://localhost/" followed by the percent-encoded absolute path. It
// serves regular files under the storage root and the application-data
// folder only, so that a script slipped into the page through a document's
// text cannot read the user's other files.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::shell {

inline constexpr std::string_view kFileAccessScheme = "asset";

// The absolute path an address of the scheme names; nothing for an address of
// another form or with a broken escape or a NUL.
std::optional<std::filesystem::path> path_of_file_address(std::string_view uri);

// `path` with its links resolved, when that is a regular file inside one of
// `roots` (also compared with their links resolved); nothing otherwise. Empty
// and missing roots allow nothing.
std::optional<std::filesystem::path> permitted_file(const std::filesystem::path& path,
                                                    std::span<const std::filesystem::path> roots);

// The Content-Type a stored file is served with: the library's own type, the
// image types a browser shows beside them, else "application/octet-stream".
std::string served_content_type(std::string_view filename);

}  // namespace kestrova::shell
