#pragma once
// What a parse request is refused with, for the tests of the readers' refusals.
#include <filesystem>
#include <string>

#include "sidecar/parse/parse_handler.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

// "422 the docx file cannot be read": the status and the text of the refusal
// of a request to parse `file` as `type`; "" when the file is read.
inline std::string parse_refusal(const std::filesystem::path& file, const std::string& type) {
  try {
    handle_parse({{"file_path", file.string()}, {"file_type", type}});
  } catch (const RequestError& e) {
    return std::to_string(e.status()) + " " + e.what();
  }
  return "";
}

}  // namespace kestrova::sidecar
