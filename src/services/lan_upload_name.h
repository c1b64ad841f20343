#pragma once
// The names under which files sent from the phone are imported.
#include <string>
#include <string_view>

#include "utils/time.h"

namespace kestrova::services {

// For a part that carries a file name: its last "/"-separated component (the
// whole name when it has none, as "" or a name ending in ".." has none), with
// every character that is neither a Unicode letter or digit nor "-", "." or
// "_" replaced by one "_". The result may be "", "." or "..": the import
// refuses those.
std::string upload_file_name(std::string_view part_filename);

// "photo_<milliseconds since 1970-01-01 UTC>.jpg", for a part without a file name.
std::string photo_file_name(Clock::time_point now);

}  // namespace kestrova::services
