/*
 * Turns the reader's syntax error and each noted fault into ReplyDecodeError.
 */
#include "services/strict_json.h"

#include "utils/outside_json.h"

namespace kestrova::services {

OrderedJson parse_strict_json(std::string_view text) {
  JsonFaults faults;
  OrderedJson value;
  try {
    value = read_ordered_json_noting_faults(text, faults);
  } catch (const JsonReadError& e) {
    throw ReplyDecodeError(e.what());
  }
  // Depth is checked first, so a reply with both faults reports its depth.
  if (faults.too_deep_at) throw ReplyDecodeError(too_deep_text());
  if (faults.duplicate_key)
    throw ReplyDecodeError("duplicate member `" + *faults.duplicate_key + "`");
  return value;
}

}  // namespace kestrova::services
