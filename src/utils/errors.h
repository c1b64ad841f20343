#pragma once
// The errors that may cross layers. Anything derived from `Error` is an
// expected failure with a text meant for the user; any other exception is an
// internal fault (and poisons a shared lock it unwinds through).
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestrova {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The one text a command answers instead of its value.
struct CommandError : Error {
  using Error::Error;
};

// A file-system failure; `what()` is the system's message with its code,
// for example "No such file or directory (os error 2)".
struct IoError : Error {
  explicit IoError(const std::error_code& ec);
  static IoError from_errno(int err);
  int code;
};

// Turns a file-operation result into its display text ("" on success).
std::string io_error_to_message(const std::error_code& ec);

// The system's text for the error number `err`, in English under any locale:
// strerror and std::error_code::message translate it by the process's
// locale, which the window takes from the desktop, into logs and replies.
std::string os_error_text(int err);

}  // namespace kestrova
