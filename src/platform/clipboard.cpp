#include "platform/clipboard.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "platform/process.h"
#include "utils/utf8.h"

namespace kestrova::platform {

namespace {

void run_clipboard_tool(const Argv& argv, std::optional<std::string> input) {
  CapturedOutput result;
  try {
    result = run_captured(argv, {.stdin_text = std::move(input)});
  } catch (const IoError& e) {
    throw ClipboardError(argv.front() + " failed to start: " + e.what());
  }
  if (!result.status.success()) throw ClipboardError(utf8_lossy(result.stderr_bytes));
}

#ifndef __APPLE__
bool is_uri_path_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// One line of a text/uri-list: the absolute path as a file URI with every
// byte other than an unreserved character or "/" percent-encoded.
std::string file_uri_line(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;  // no working folder to resolve against: send it as it is
  std::string line = "file://";
  for (const unsigned char c : absolute.string()) {
    if (is_uri_path_byte(c)) {
      line += static_cast<char>(c);
    } else {
      line += '%';
      line += kHex[c >> 4];
      line += kHex[c & 0x0F];
    }
  }
  return line + "\r\n";
}

bool under_wayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display != '\0';
}
#endif

}  // namespace

void copy_file_to_clipboard(const std::filesystem::path& path) {
#ifdef __APPLE__
  run_clipboard_tool(
      {"osascript", "-e", "on run argv", "-e", "set the clipboard to (POSIX file (item 1 of argv))",
       "-e", "end run", path.string()},
      std::nullopt);
#else
  const Argv tool = under_wayland()
                        ? Argv{"wl-copy", "--type", "text/uri-list"}
                        : Argv{"xclip", "-selection", "clipboard", "-t", "text/uri-list"};
  run_clipboard_tool(tool, file_uri_line(path));
#endif
}

}  // namespace kestrova::platform
