#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrova::services {

// Cuts a byte stream into lines at each line feed, whatever the pieces it
// arrives in. At most `max_line_bytes` of an unfinished line are held: a
// longer line is dropped whole, up to and including the line feed that ends
// it, so a server that never ends its line cannot exhaust memory.
class LineSplitter {
 public:
  using LineFn = std::function<bool(std::string_view line)>;

  explicit LineSplitter(size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

  // Hands every line that `bytes` completes to `on_line`, without its line
  // feed, in order. Answers false as soon as `on_line` does; the rest of the
  // piece is then left unread.
  bool feed(std::string_view bytes, const LineFn& on_line);

 private:
  const size_t max_line_bytes_;
  std::string partial_;    // the unfinished line so far
  bool dropping_ = false;  // the unfinished line was too long
};

}  // namespace kestrova::services
