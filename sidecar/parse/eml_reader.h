#pragma once
// The text of an e-mail file (eml, MIME): its headers and its readable parts,
// the plain text of an alternative where there is one, HTML reduced to text
// otherwise, the text of attached messages and the header lines a bounce
// returns, the body and file names Outlook packed into a winmail.dat (TNEF),
// and the message an S/MIME signature wraps (an encrypted one is said to be,
// under "encrypted"); attachments (pictures shown inline too) are named only.
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// RequestError 422 for a file GMime finds no message in.
ParseResult read_eml(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
