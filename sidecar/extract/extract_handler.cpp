/*
 * Serves the extract request. It checks the body's shape, runs the rule-based field extraction
 * over its text, and builds a reply whose keys keep their insertion order. The reply holds the
 * list fields, the two single fields only when found, and the text tokenized for the full-text
 * index.
 */
#include "sidecar/extract/extract_handler.h"

#include <string>

#include "sidecar/extract/han_tokens.h"
#include "sidecar/extract/key_fields.h"
#include "sidecar/request_error.h"
#include "sidecar/request_fields.h"

namespace kestrova::sidecar {

namespace {

const std::string& document_text(const nlohmann::json& body) {
  if (!body.is_object()) throw RequestError(400, "request body must be a JSON object");
  const auto found = body.find("text");
  // A missing or non-string text is a 400; an empty string is accepted.
  if (found == body.end() || !found->is_string()) throw RequestError(400, "text must be a text");
  return found->get_ref<const std::string&>();
}

}  // namespace

nlohmann::ordered_json handle_extract(const nlohmann::json& body) {
  const std::string& text = document_text(body);
  // Checked for shape only: the rules run without a model.
  optional_text(body, "model");
  optional_text(body, "ollama_url");
  const KeyFields fields = extract_key_fields(text);
  nlohmann::ordered_json reply = {
      {"names", fields.names.to_json()},          {"emails", fields.emails.to_json()},
      {"phones", fields.phones.to_json()},        {"addresses", fields.addresses.to_json()},
      {"dates", fields.dates.to_json()},          {"amounts", fields.amounts.to_json()},
      {"id_numbers", fields.id_numbers.to_json()}};
  // Single-value fields are added only when present, so a missing one has no key rather than a
  // null.
  if (fields.expiry_date) reply["expiry_date"] = to_json(*fields.expiry_date);
  if (fields.issuing_authority) reply["issuing_authority"] = to_json(*fields.issuing_authority);
  reply["tokenized_text"] = tokenized_for_full_text(text);
  return reply;
}

}  // namespace kestrova::sidecar
