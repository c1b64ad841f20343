/*
 * Gathers each piece's bytes into partial_ and hands every completed line to the callback; once an
 * unfinished line would pass the bound, it drops it and refuses all later input.
 */
#include "services/line_splitter.h"

namespace kestrova::services {

bool LineSplitter::feed(std::string_view bytes, const LineFn& on_line) {
  if (overflowed_) return false;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (partial_.size() + part.size() > max_line_bytes_) {
      partial_.clear();
      overflowed_ = true;
      return false;
    }
    partial_.append(part);
    if (end == std::string_view::npos) return true;
    bytes.remove_prefix(end + 1);
    std::string line;
    // Swapping leaves partial_ empty for the next line while the callback gets the finished one.
    line.swap(partial_);
    if (!on_line(line)) return false;
  }
  return true;
}

}  // namespace kestrova::services
