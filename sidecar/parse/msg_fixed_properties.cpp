/*
 * Reads the fixed-size property stream of a msg storage into a map from tag to value bytes, and
 * decodes its integers and times. Entries are 16 bytes each after a header whose length depends on
 * the storage kind, and the stream is read under the file's read budget.
 */
#include "sidecar/parse/msg_fixed_properties.h"

#include <chrono>
#include <cstdio>

#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/little_endian.h"

namespace kestrova::sidecar {

namespace {

constexpr size_t kEntryBytes = 16;  // tag, flags, value
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

}  // namespace

FixedProperties read_fixed_properties(GsfInfile* storage, PropertyStorage kind, TextBudget& reads) {
  FixedProperties properties;
  const auto stream = compound_stream(storage, "__properties_version1.0", "msg", reads);
  if (!stream) return properties;
  const size_t header = kind == PropertyStorage::kMessage           ? 32
                        : kind == PropertyStorage::kAttachedMessage ? 24
                                                                    : 8;
  // A trailing partial entry is ignored and a repeated tag keeps the last entry's value; bytes 4
  // to 7 of each entry, the flags, are skipped.
  for (size_t at = header; at + kEntryBytes <= stream->size(); at += kEntryBytes)
    properties[static_cast<uint32_t>(little_endian(*stream, at, 4))] = stream->substr(at + 8, 8);
  return properties;
}

uint32_t property_long(const std::string& value) {
  return static_cast<uint32_t>(little_endian(value, 0, 4));
}

std::optional<std::string> property_time_text(const std::string& value) {
  using namespace std::chrono;
  const auto ticks = static_cast<int64_t>(little_endian(value, 0, 8));
  if (ticks <= 0) return std::nullopt;
  // Ticks become whole seconds since 1601, then shift to the Unix epoch: 864000000000 ticks is
  // 86400 seconds, 2 Jan 1601, which the year check then refuses.
  const sys_seconds time{seconds(ticks / kTicksPerSecond - kSecondsFrom1601To1970)};
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  // Years outside 1900 to 9999 are refused, which keeps the year at four digits.
  if (date.year() < 1900y || date.year() > 9999y) return std::nullopt;
  const hh_mm_ss clock(time - day);
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[48];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d +0000",
                kWeekdays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return std::string(text);
}

}  // namespace kestrova::sidecar
