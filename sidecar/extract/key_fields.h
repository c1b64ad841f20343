#pragma once
// Every key field that the rules find in a document's text.
#include <optional>
#include <string_view>

#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

struct KeyFields {
  ValueList names;
  ValueList emails;
  ValueList phones;
  ValueList addresses;
  ValueList dates;
  ValueList amounts;
  ValueList id_numbers;
  std::optional<ExtractedValue> expiry_date;
  std::optional<ExtractedValue> issuing_authority;
};

// The fields of `text` (UTF-8), read with the words that a line's end splits
// joined. Fields are taken most specific first, so the characters of an
// identifier or a date are not read again as a phone number or an amount.
KeyFields extract_key_fields(std::string_view text);

}  // namespace kestrova::sidecar
