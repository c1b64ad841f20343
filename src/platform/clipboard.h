#pragma once
// Putting a file (not its contents) on the system clipboard, for pasting into
// a file manager or a mail.
#include <filesystem>

#include "utils/errors.h"

namespace kestrova::platform {

// Its `what()` is the text the user sees: "<tool> failed to start: <error>",
// or the tool's own error output when it ends badly.
struct ClipboardError : Error {
  using Error::Error;
};

// Runs the platform's clipboard tool and waits for it: `osascript` on macOS;
// elsewhere `wl-copy` under Wayland (`xclip` when wl-copy cannot start), else
// `xclip`, fed the file's URI on standard input. The path reaches the tool as
// data, never as script text. Throws ClipboardError; when no tool starts, its
// text names the session's own.
void copy_file_to_clipboard(const std::filesystem::path& path);

}  // namespace kestrova::platform
