#include "platform/clipboard.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "platform/process.h"
#include "utils/utf8.h"

namespace kestrova::platform {

namespace {

// Runs the tool fed `input` and waits for it. Answers the text of its start
// failure when it cannot start; throws ClipboardError with its error output
// when it ends badly.
std::optional<std::string> start_failure_of(const Argv& argv, std::optional<std::string> input) {
  CapturedOutput result;
  try {
    result = run_captured(argv, {.stdin_text = std::move(input)});
  } catch (const IoError& e) {
    return argv.front() + " failed to start: " + e.what();
  }
  if (!result.status.success()) throw ClipboardError(utf8_lossy(result.stderr_bytes));
  return std::nullopt;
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
  const auto failure = start_failure_of(
      {"osascript", "-e", "on run argv", "-e", "set the clipboard to (POSIX file (item 1 of argv))",
       "-e", "end run", path.string()},
      std::nullopt);
  if (failure) throw ClipboardError(*failure);
#else
  const std::string uri = file_uri_line(path);
  // A Wayland session without wl-copy mostly runs an X server for older
  // programs, which xclip reaches; when neither tool starts, the session's own is named.
  std::optional<std::string> wayland_failure;
  if (under_wayland()) {
    wayland_failure = start_failure_of({"wl-copy", "--type", "text/uri-list"}, uri);
    if (!wayland_failure) return;
  }
  const auto x11_failure =
      start_failure_of({"xclip", "-selection", "clipboard", "-t", "text/uri-list"}, uri);
  if (x11_failure) throw ClipboardError(wayland_failure.value_or(*x11_failure));
#endif
}

}  // namespace kestrova::platform
