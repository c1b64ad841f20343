#pragma once
// The fixed-size properties of an Outlook message (numbers, flags, times),
// which a msg file keeps together in each storage's "__properties_version1.0"
// stream rather than in a stream each.
#include <gsf/gsf.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sidecar/parse/text_budget.h"

namespace kestrova::sidecar {

// What comes before the entries: the file's message has the longest header,
// a message attached to it a shorter one, recipients and attachments the
// shortest.
enum class PropertyStorage { kMessage, kAttachedMessage, kRecipientOrAttachment };

// The eight value bytes of each property by its tag (type in the low half, as 0x00390040).
using FixedProperties = std::map<uint32_t, std::string>;

// The storage's fixed-size properties, or none when it has no such stream or
// it is past what the file's `reads` have left.
FixedProperties read_fixed_properties(GsfInfile* storage, PropertyStorage kind, TextBudget& reads);

// The 32-bit integer in a property's value bytes.
uint32_t property_long(const std::string& value);

// A time property (100 ns since 1601, UTC) as a mail's Date header writes it:
// "Tue, 05 Mar 2024 09:00:00 +0000"; nothing for a time out of range.
std::optional<std::string> property_time_text(const std::string& value);

}  // namespace kestrova::sidecar
