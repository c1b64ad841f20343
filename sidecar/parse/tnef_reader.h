#pragma once
// What Outlook sends through Exchange as one "winmail.dat" (TNEF,
// application/ms-tnef): the message's bodies and its attached files, which a
// reader of the mail around it would otherwise see as that one file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/parse/message_body.h"

namespace kestrova::sidecar {

struct TnefContent {
  StoredBodies bodies;                   // text and names in UTF-8
  std::vector<std::string> attachments;  // file names
  bool cut = false;  // a length or checksum lied: what came before it is kept, the rest is lost
};

// Nothing when the bytes do not start as TNEF does.
std::optional<TnefContent> read_tnef(std::string_view bytes);

}  // namespace kestrova::sidecar
