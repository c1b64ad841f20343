#pragma once
// The sidecar's /extract request: key fields found by rules in a document's
// text, and the text as the full-text index should store it.
#include <nlohmann/json.hpp>

namespace kestrova::sidecar {

// `body` carries `text` (required, may be empty) and `model` and `ollama_url`
// (texts or null; the rules need neither). Answers {names, emails, phones,
// addresses, dates, amounts, id_numbers: lists of {value, confidence,
// needs_review}; expiry_date, issuing_authority: one such entry, left out
// when none is found; tokenized_text}. Throws RequestError 400 for a bad body.
nlohmann::ordered_json handle_extract(const nlohmann::json& body);

}  // namespace kestrova::sidecar
