#include "services/line_splitter.h"

namespace kestrova::services {

bool LineSplitter::feed(std::string_view bytes, const LineFn& on_line) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (!dropping_ && partial_.size() + part.size() > max_line_bytes_) {
      partial_.clear();
      dropping_ = true;
    }
    if (!dropping_) partial_.append(part);
    if (end == std::string_view::npos) return true;
    bytes.remove_prefix(end + 1);
    const bool was_dropping = dropping_;
    dropping_ = false;
    std::string line;
    line.swap(partial_);
    if (!was_dropping && !on_line(line)) return false;
  }
  return true;
}

}  // namespace kestrova::services
