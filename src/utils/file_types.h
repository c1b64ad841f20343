#pragma once
// Classification of a stored file by its name: the key is the text after the
// last "." (the whole name when it has none), lower-cased.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// "pdf", "image", "docx", "xlsx", "eml", "msg", or "other".
std::string file_type_for_extension(std::string_view filename);

// The MIME type of the few kinds the viewer handles, or nothing.
std::optional<std::string> mime_type_for_extension(std::string_view filename);

}  // namespace kestrova
