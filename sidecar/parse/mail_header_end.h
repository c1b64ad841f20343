#pragma once
// Mails written by hand or by careless programs sometimes run their headers
// straight into the body, with no blank line between. GMime then reads every
// line up to the next blank one as a damaged header and drops it; finding
// where the headers really end lets the reader put the blank line back.
#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrova::sidecar {

// The offset in `head` (the start of a mail) of the first line that is
// neither a header field ("Name: value"), nor a folded continuation of one,
// nor a leading "From " line of a mailbox, when it follows the first line
// and comes before any blank line; nothing when a blank line closes the
// headers first, or when `head` ends inside them (a last line without its
// line feed is not read).
std::optional<size_t> unclosed_header_end(std::string_view head);

}  // namespace kestrova::sidecar
