#pragma once
// The two schemes the window's web view loads from: the page's own
// ("kestrova://app/<path>": the embedded files, HTML with the content security
// policy) and the file-access scheme of file_access.h, whose files are looked
// up and opened off the main thread.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "shell/assets.h"

namespace kestrova::shell {

// The folders the file-access scheme may serve from; may block (it reads the
// storage root from the library), so it is called on a worker thread.
using FileAccessRoots = std::function<std::vector<std::filesystem::path>()>;

void register_page_schemes(WebKitWebContext* context, AssetLookup assets, FileAccessRoots roots);

}  // namespace kestrova::shell
