/*
 * Gives each distinct string a dense number in first-seen order and maps numbers back to text.
 * number() hashes the text and asks slot_of() for its slot by linear probing. A new string is
 * appended to chars_, its end offset to ends_ and its hash to hashes_, and the slot records number
 * + 1 beside the hash's high half. grow() rebuilds the slots at double size from hashes_ alone, so
 * no string is hashed again or moved.
 */
#include "utils/string_numbers.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace kestrova {
namespace {

uint32_t tag_of(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

}  // namespace

StringNumbers::StringNumbers(size_t expected)
    : slots_(std::bit_ceil(std::max<size_t>(16, expected * 2))) {
  ends_.reserve(expected);
  hashes_.reserve(expected);
}

uint32_t StringNumbers::number(std::string_view text) {
  const size_t hash = std::hash<std::string_view>{}(text);
  const size_t slot = slot_of(text, hash);
  if (slots_[slot].held != 0) return slots_[slot].held - 1;
  const auto added = static_cast<uint32_t>(hashes_.size());
  chars_.append(text);
  ends_.push_back(chars_.size());
  hashes_.push_back(hash);
  slots_[slot] = {added + 1, tag_of(hash)};
  // At most half full, so that a probe stays short.
  if (2 * hashes_.size() > slots_.size()) grow();
  return added;
}

std::optional<uint32_t> StringNumbers::find(std::string_view text) const {
  const uint32_t held = slots_[slot_of(text, std::hash<std::string_view>{}(text))].held;
  if (held == 0) return std::nullopt;
  return held - 1;
}

std::string_view StringNumbers::text(uint32_t number) const {
  // Strings sit back to back: with "ab" then "c", ends_ is {2, 3}, and text(1) is substr(2, 1),
  // which is "c".
  const size_t begin = number == 0 ? 0 : ends_[number - 1];
  return std::string_view(chars_).substr(begin, ends_[number] - begin);
}

size_t StringNumbers::slot_of(std::string_view text, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = tag_of(hash);
  // The loop always ends because number() keeps the table at most half full, so an empty slot
  // exists.
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& at = slots_[slot];
    if (at.held == 0 || (at.tag == tag && this->text(at.held - 1) == text)) return slot;
  }
}

void StringNumbers::grow() {
  slots_.assign(slots_.size() * 2, {});
  const size_t mask = slots_.size() - 1;
  // Each string is put back in number order, and all of them are distinct, so only whether a slot
  // is empty needs testing.
  for (uint32_t number = 0; number < hashes_.size(); ++number) {
    size_t slot = hashes_[number] & mask;
    while (slots_[slot].held != 0) slot = (slot + 1) & mask;
    slots_[slot] = {number + 1, tag_of(hashes_[number])};
  }
}

}  // namespace kestrova
