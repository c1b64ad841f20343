#pragma once
// Replies of the local services read strictly: one JSON value and nothing
// else, no member named twice. Member order is kept so that values handed on
// unchanged reach the page as the service wrote them.
#include <string_view>

#include "utils/errors.h"
#include "utils/json_columns.h"

namespace kestrova::services {

// A reply that is not what its reader expects. `what()` is the reader's
// message: the line and column of a syntax error, or the member at fault.
struct ReplyDecodeError : Error {
  using Error::Error;
};

// Parses `text` as exactly one JSON value with white space around it allowed.
// Fails with ReplyDecodeError on anything else (a number out of range
// included), when an object at any depth names a member twice, or when the
// value nests deeper than kMaxJsonDepth.
OrderedJson parse_strict_json(std::string_view text);

}  // namespace kestrova::services
