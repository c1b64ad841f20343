#pragma once
// Files handed to an office reader that are plainly of another kind (a CSV
// named .xlsx, a PDF named .docx): named for what they are, so the user
// learns which format was not read rather than that a file is broken.
#include <filesystem>
#include <string_view>

namespace kestrova::sidecar {

// RequestError 415 "the file is <format>, a format the parser does not read"
// when `file` is no ZIP package and no compound file and starts as comma-
// or tab-separated text, other plain text, a PDF, RTF or HTML. Returns for
// anything else, which the office reader then reads or refuses itself.
void refuse_other_format(const std::filesystem::path& file);

// The same refusal for a format the caller recognised itself.
[[noreturn]] void refuse_unread_format(std::string_view format);

}  // namespace kestrova::sidecar
