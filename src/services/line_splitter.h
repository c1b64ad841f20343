#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrova::services {

// Cuts a byte stream into lines at each line feed, whatever the pieces it
// arrives in. At most `max_line_bytes` of an unfinished line are held: a
// longer line ends the reading, so a server that never ends its line cannot
// exhaust memory nor pass for one that has nothing more to say.
class LineSplitter {
 public:
  using LineFn = std::function<bool(std::string_view line)>;

  explicit LineSplitter(size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

  // Hands every line that `bytes` completes to `on_line`, without its line
  // feed, in order. Answers false as soon as `on_line` does or a line grows
  // past the bound (then `overflowed()`); the rest of the piece is left unread.
  bool feed(std::string_view bytes, const LineFn& on_line);

  // Whether a line grew past the bound. Nothing more is read once it has.
  bool overflowed() const { return overflowed_; }

 private:
  const size_t max_line_bytes_;
  std::string partial_;  // the unfinished line so far
  bool overflowed_ = false;
};

}  // namespace kestrova::services
