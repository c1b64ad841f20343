/*
 * Splits a BIFF stream into records, each gathered with the CONTINUE records that follow it, and
 * reads a record's data across those pieces. XlsRecords::next hands out a record with a view of
 * its continuations. XlsRecordReader reads the data first, then each continuation by its header,
 * so numbers and strings go on past a record's end. When a string's characters cross into a new
 * piece, that piece opens with a flags byte giving the rest's width.
 */
#include "sidecar/parse/xls_records.h"

#include <algorithm>
#include <utility>

#include "sidecar/parse/little_endian.h"
#include "sidecar/parse/text_charset.h"

namespace kestrova::sidecar {

namespace {

constexpr size_t kRecordHeadBytes = 4;  // its type and size

// BIFF8 string flags.
constexpr uint8_t kWide = 0x01, kPhonetic = 0x04, kRich = 0x08;

// Code pages a workbook names by numbers of its own.
uint32_t windows_code_page(uint32_t code_page) {
  if (code_page == 32768) return 10000;  // Mac Roman
  if (code_page == 32769) return 1252;
  return code_page;
}

}  // namespace

std::optional<XlsRecord> XlsRecords::next() {
  const auto record_at = [&](size_t at) -> std::optional<std::pair<uint16_t, std::string_view>> {
    // Testing `at` against the size first keeps `size() - at` from wrapping around below zero.
    if (at > stream_.size() || stream_.size() - at < kRecordHeadBytes) return std::nullopt;
    const auto size = static_cast<size_t>(little_endian(stream_, at + 2, 2));
    if (stream_.size() - at - kRecordHeadBytes < size) return std::nullopt;
    return std::pair{static_cast<uint16_t>(little_endian(stream_, at, 2)),
                     stream_.substr(at + kRecordHeadBytes, size)};
  };
  const auto record = record_at(at_);
  if (!record) return std::nullopt;
  // Every CONTINUE record right after this one is taken in, so the next call starts at a record of
  // another type. For example, 10 data bytes and then a 6-byte CONTINUE move at_ from 0 to 14,
  // then to 24, leaving a continuation of 10 bytes.
  at_ += kRecordHeadBytes + record->second.size();
  const size_t continuation = at_;
  for (auto next = record_at(at_); next && next->first == biff::kContinue; next = record_at(at_))
    at_ += kRecordHeadBytes + next->second.size();
  return XlsRecord{record->first, record->second, stream_.substr(continuation, at_ - continuation)};
}

// Clamping keeps at_ within piece_, so the reads below never index past it.
XlsRecordReader::XlsRecordReader(const XlsRecord& record, size_t at)
    : piece_(record.data),
      at_(std::min(at, record.data.size())),
      continuation_(record.continuation) {}

bool XlsRecordReader::next_piece() {
  // Fewer than a header's bytes left means there is no further piece. next() already checked that
  // each continuation's size fits.
  if (continuation_.size() < kRecordHeadBytes) return false;
  const auto size = static_cast<size_t>(little_endian(continuation_, 2, 2));
  piece_ = continuation_.substr(kRecordHeadBytes, size);
  continuation_.remove_prefix(kRecordHeadBytes + piece_.size());
  at_ = 0;
  return true;
}

uint8_t XlsRecordReader::u8() {
  // A loop rather than a test, so pieces of size 0 are passed over.
  while (at_ == piece_.size())
    if (!next_piece()) return 0;
  return static_cast<uint8_t>(piece_[at_++]);
}

uint16_t XlsRecordReader::u16() {
  // The low byte is read in its own statement so that the two reads happen in stream order.
  const uint16_t low = u8();
  return static_cast<uint16_t>(low | u8() << 8);
}

uint32_t XlsRecordReader::u32() {
  const uint32_t low = u16();
  return low | static_cast<uint32_t>(u16()) << 16;
}

void XlsRecordReader::skip(size_t bytes) {
  while (bytes > 0) {
    if (at_ == piece_.size() && !next_piece()) return;
    const size_t step = std::min(bytes, piece_.size() - at_);
    at_ += step;
    bytes -= step;
  }
}

std::string XlsRecordReader::string(size_t count_bytes, const XlsStrings& strings) {
  const size_t count = count_bytes == 1 ? u8() : u16();
  // BIFF5 strings have no flags byte, only bytes in the workbook's code page.
  if (!strings.biff8) return text_in_code_page(bytes(count), windows_code_page(strings.code_page));
  const uint8_t flags = u8();
  const size_t runs = flags & kRich ? u16() : 0;
  const size_t phonetic_bytes = flags & kPhonetic ? u32() : 0;
  std::string text = characters(count, flags & kWide);
  // Each rich-text run takes 4 bytes, stored after the characters.
  skip(4 * runs);
  skip(phonetic_bytes);
  return text;
}

std::string XlsRecordReader::bytes(size_t count) {
  std::string out;
  while (out.size() < count) {
    if (at_ == piece_.size() && !next_piece()) break;
    const size_t step = std::min(count - out.size(), piece_.size() - at_);
    out += piece_.substr(at_, step);
    at_ += step;
  }
  return out;
}

// Where a record ends inside the characters, the next one starts with the
// flags of the rest.
std::string XlsRecordReader::characters(size_t count, bool wide) {
  std::string units;  // UTF-16 little-endian
  while (count > 0) {
    if (at_ == piece_.size()) {
      if (!next_piece()) break;
      // Each new piece gives its own width flag for the characters left.
      wide = u8() & kWide;
    }
    const size_t width = wide ? 2 : 1;
    const size_t step = std::min(count, (piece_.size() - at_) / width);
    for (size_t i = 0; i < step; ++i, at_ += width) {
      units += piece_[at_];
      units += wide ? piece_[at_ + 1] : '\0';
    }
    count -= step;
    // A wide character with one byte left in the piece drops that byte; without this the loop
    // would never advance.
    if (step == 0) at_ = piece_.size();  // half a character
  }
  return utf16le_to_utf8(units);
}

}  // namespace kestrova::sidecar
