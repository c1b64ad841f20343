#pragma once
// Small numbers for many strings (ids read row by row): 0, 1, 2... in the
// order they are first given. The strings live in one buffer and are found
// through an open-addressing table, so numbering a row allocates nothing but
// the table's occasional growth.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class StringNumbers {
 public:
  // Room for `expected` strings before the table grows.
  explicit StringNumbers(size_t expected = 0);

  // The number of `text`, a new one when it is new.
  uint32_t number(std::string_view text);
  // The number of `text` when it has one.
  std::optional<uint32_t> find(std::string_view text) const;
  std::string_view text(uint32_t number) const;
  size_t size() const { return hashes_.size(); }

 private:
  // The slot that holds `text`, or the empty one where it would go.
  size_t slot_of(std::string_view text, size_t hash) const;
  void grow();

  std::string chars_;
  std::vector<size_t> ends_;    // of each string in chars_
  std::vector<size_t> hashes_;  // of each string
  // A string's number + 1 (0 for an empty slot) beside the high half of its
  // hash, which tells most other strings apart without reading them.
  struct Slot {
    uint32_t held = 0;
    uint32_t tag = 0;
  };
  std::vector<Slot> slots_;
};

}  // namespace kestrova
