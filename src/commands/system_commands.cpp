/*
 * Each command that takes a path first checks it through file_exists, so a missing file fails with
 * the same text before any platform call is made. Clipboard and opener errors are then rethrown as
 * CommandError, with a prefix only for the opener.
 */
#include "commands/system_commands.h"

#include <filesystem>
#include <system_error>

#include "platform/clipboard.h"
#include "platform/opener.h"
#include "utils/errors.h"

namespace kestrova::commands {

namespace {

void require_existing(const std::string& path) {
  if (!file_exists(path)) throw CommandError("File not found: " + path);
}

}  // namespace

bool file_exists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // An error while asking, such as a parent folder that cannot be read, counts as absent, as does
  // a not_found type; any other type, a folder included, counts as present.
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

void copy_file_to_clipboard(const std::string& path) {
  require_existing(path);
  try {
    platform::copy_file_to_clipboard(path);
  } catch (const platform::ClipboardError& e) {
    // The clipboard's own message passes through without a prefix.
    throw CommandError(e.what());
  }
}

void open_file(const std::string& path) {
  require_existing(path);
  try {
    platform::open_with_default_app(path);
  } catch (const platform::OpenerError& e) {
    throw CommandError(std::string("Failed to spawn opener: ") + e.what());
  }
}

void open_url(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    throw CommandError("Only http(s) URLs are allowed");
  try {
    platform::open_with_default_app(url);
  } catch (const platform::OpenerError& e) {
    throw CommandError(std::string("Failed to open URL: ") + e.what());
  }
}

}  // namespace kestrova::commands
