#pragma once
// Text gathered piece by piece up to a size. A real document larger than
// any reader will search keeps its beginning rather than failing whole.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

class TextBudget {
 public:
  explicit TextBudget(size_t bytes) : bytes_(bytes) {}

  // Appends `piece` when all of it fits; otherwise keeps nothing of it,
  // marks the text cut and answers false, as it does for every later piece.
  bool add(std::string_view piece) {
    if (!count(piece)) return false;
    text_ += piece;
    return true;
  }
  // Counts `piece`, which the caller keeps elsewhere, as add() would, without
  // keeping it here: false, and the text cut, when it does not fit.
  bool count(std::string_view piece) { return count(piece.size()); }
  // The same for a piece of `bytes` (bytes read rather than text kept).
  bool count(size_t bytes) {
    if (!fits(bytes)) {
      cut_ = true;
      return false;
    }
    used_ += bytes;
    return true;
  }
  // Whether a piece of `bytes` would still be added whole.
  bool fits(size_t bytes) const { return !cut_ && bytes <= left(); }
  // The most a piece may hold and still be added whole: 0 once cut.
  size_t left() const { return cut_ ? 0 : bytes_ - used_; }
  // Marks the text cut for a reason of the caller's (its source ran out of budget).
  void mark_cut() { cut_ = true; }

  bool cut() const { return cut_; }
  bool empty() const { return text_.empty(); }
  size_t limit() const { return bytes_; }
  std::string take() { return std::move(text_); }

 private:
  size_t bytes_;
  std::string text_;
  size_t used_ = 0;  // of the limit: the text kept, and the pieces counted only
  bool cut_ = false;
};

}  // namespace kestrova::sidecar
