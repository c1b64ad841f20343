/*
 * Pulls the server's `error` text out of a reply or stream line, and collects a refused reply's
 * body within a byte and time bound to word the failure.
 */
#include "services/ollama_failure.h"

#include "services/http_status.h"
#include "services/reply_excerpt.h"
#include "services/strict_json.h"

namespace kestrova::services {

std::optional<std::string> server_error_of(const OrderedJson& value) {
  if (!value.is_object()) return std::nullopt;
  const auto error = value.find("error");
  if (error == value.end() || error->is_null()) return std::nullopt;
  // A non-string error, such as an object, is written out as JSON before being cut to an excerpt.
  return quoted_excerpt(error->is_string() ? error->get<std::string>() : error->dump());
}

FailureBody::FailureBody(long status) : status_(status), since_(std::chrono::steady_clock::now()) {}

bool FailureBody::take(std::string_view bytes) {
  // After an overflow only the status is reported, since a cut-off body would not parse.
  if (body_.size() + bytes.size() > kMaxFailureBodyBytes) {
    overflowed_ = true;
    return false;
  }
  body_.append(bytes);
  return true;
}

bool FailureBody::keep_waiting() const {
  // Time counts from the construction, which happens when the refused status arrives.
  return std::chrono::steady_clock::now() - since_ < kFailureBodyWait;
}

std::string FailureBody::failure_text(const std::string& prefix) const {
  std::string text = prefix + status_text(status_);
  if (overflowed_) return text;
  try {
    if (auto error = server_error_of(parse_strict_json(body_))) text += ": " + *error;
  } catch (const ReplyDecodeError&) {
    // A body that is not the server's JSON (a proxy's page, a cut-off body) adds nothing.
  }
  return text;
}

}  // namespace kestrova::services
