/*
 * Serves a parse request. It reads file_type and picks the matching reader from a fixed table,
 * then resolves the file, sets up the parsing libraries and runs the reader, logging the text size
 * to stderr. The type is checked before the file, so an unknown type gives 415 even when the path
 * is wrong too.
 */
#include "sidecar/parse/parse_handler.h"

#include <cstdio>
#include <filesystem>

#include "sidecar/parse/docx_reader.h"
#include "sidecar/parse/eml_reader.h"
#include "sidecar/parse/msg_reader.h"
#include "sidecar/parse/parser_setup.h"
#include "sidecar/parse/xlsx_reader.h"
#include "sidecar/request_error.h"
#include "sidecar/request_fields.h"

namespace kestrova::sidecar {

namespace {

using Reader = ParseResult (*)(const std::filesystem::path&);

struct Format {
  std::string_view type;
  Reader read;
};

// Captureless lambdas convert to the Reader function pointer; read_eml and read_msg already have
// its type.
constexpr Format kFormats[] = {
    {"docx", [](const std::filesystem::path& file) { return read_docx(file); }},
    {"xlsx", [](const std::filesystem::path& file) { return read_xlsx(file); }},
    {"eml", read_eml},
    {"msg", read_msg}};

// An exact, case-sensitive match, so "DOCX" is refused with 415.
Reader reader_for(const std::string& type) {
  for (const auto& format : kFormats)
    if (format.type == type) return format.read;
  throw RequestError(415, "unsupported file type; the parser reads docx, xlsx, eml and msg");
}

}  // namespace

nlohmann::ordered_json handle_parse(const nlohmann::json& body) {
  const std::string type = required_text(body, "file_type");
  const Reader read = reader_for(type);
  const auto file = existing_file(body);
  // Called before every read; the setup itself runs only on the first call.
  initialize_parsers();
  const ParseResult result = read(file);
  std::fprintf(stderr, "[parse] read a %s file: %zu bytes of text\n", type.c_str(),
               result.text.size());
  return result.to_json();
}

}  // namespace kestrova::sidecar
