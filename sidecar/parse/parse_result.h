#pragma once
// The reply of a parse request: the document's text in reading order and
// what the file says about itself (title, author, sender, sheets...).
#include <nlohmann/json.hpp>
#include <string>

namespace kestrova::sidecar {

struct ParseResult {
  std::string text;
  nlohmann::ordered_json metadata = nlohmann::ordered_json::object();

  // {"text", "metadata"}
  nlohmann::ordered_json to_json() const { return {{"text", text}, {"metadata", metadata}}; }
};

}  // namespace kestrova::sidecar
