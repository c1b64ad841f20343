#pragma once
// Commands that reach the operating system for the page: whether a path
// exists, the clipboard, and opening files and web addresses with the user's
// default application. Failures throw CommandError with the text the page shows.
#include <string>

namespace kestrova::commands {

// Whether the file system reports a status for `path`, following symbolic
// links (so a dangling link is false). Never fails.
bool file_exists(const std::string& path);

// Puts the file at `path` on the clipboard and waits for the clipboard tool.
// Fails with "File not found: <path>", "<tool> failed to start: <error>" or
// the tool's own error output.
void copy_file_to_clipboard(const std::string& path);

// Hands `path` to the default application and returns once the opener runs.
// Fails with "File not found: <path>" or "Failed to spawn opener: <error>".
void open_file(const std::string& path);

// Hands `url` unchanged to the default application; only text that begins
// with "http://" or "https://" exactly is accepted. Fails with "Only http(s)
// URLs are allowed" or "Failed to open URL: <error>".
void open_url(const std::string& url);

}  // namespace kestrova::commands
