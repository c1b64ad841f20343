#include "sidecar/parse/message_text.h"

#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

struct Header {
  std::string_view label;
  std::string_view key;
  const std::string& value;
};

nlohmann::ordered_json text_or_null(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// Messages end their lines with CR LF; the text ends them with LF alone.
std::string with_line_feeds(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

ParseResult message_result(const MessageParts& message, std::string_view format) {
  const Header headers[] = {{"Subject", "subject", message.subject},
                            {"From", "from", message.from},
                            {"To", "to", message.to},
                            {"Cc", "cc", message.cc},
                            {"Date", "date", message.date}};
  ParseResult result;
  result.metadata["format"] = format;
  for (const auto& header : headers) {
    result.metadata[std::string(header.key)] = text_or_null(header.value);
    if (!header.value.empty())
      result.text += std::string(header.label) + ": " + header.value + "\n";
  }
  result.metadata["attachments"] = message.attachments;
  for (const auto& body : message.bodies) {
    const std::string_view trimmed = trim_white_space(body);
    if (!trimmed.empty()) result.text += "\n" + with_line_feeds(trimmed) + "\n";
  }
  result.text = std::string(trim_white_space(result.text));
  return result;
}

}  // namespace kestrova::sidecar
