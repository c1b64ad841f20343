#pragma once
// The names under which files sent from the phone are imported.
#include <cstddef>
#include <string>
#include <string_view>

#include "utils/time.h"

namespace kestrova::services {

// The longest name an upload keeps, in bytes: with the temporary file's
// prefix and a version mark it still fits one entry of a folder.
inline constexpr std::size_t kMaxUploadNameBytes = 180;

// For a part that carries a file name: its last "/"-separated component (the
// whole name when it has none, as "" or a name ending in ".." has none), with
// every character that is neither a Unicode letter or digit nor "-", "." or
// "_" replaced by one "_". A name that names no file ("", "." or "..")
// becomes "upload_<milliseconds since 1970-01-01 UTC>"; a longer name than
// kMaxUploadNameBytes loses the end of its stem, keeping a short extension.
std::string upload_file_name(std::string_view part_filename, Clock::time_point now);

// "photo_<milliseconds since 1970-01-01 UTC>.jpg", for a part without a file name.
std::string photo_file_name(Clock::time_point now);

}  // namespace kestrova::services
