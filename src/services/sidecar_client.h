#pragma once
// Text extraction by the sidecar: one POST of a stored file's path to "/ocr"
// or "/parse" on the loopback interface, retried only while the sidecar does
// not accept connections (it may still be starting). Every failure is one
// user-facing text (CommandError); reply bodies quoted in it are cut short.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "services/sidecar_replies.h"
#include "utils/errors.h"

namespace kestrova::services {

inline constexpr int kMaxSidecarAttempts = 4;

// No whole reply came: the sidecar was not reached, or the connection broke
// before its answer was complete. The text is the one the user sees when
// nothing better is known of why.
struct SidecarLost : CommandError {
  using CommandError::CommandError;
};

struct SidecarAddress {
  uint16_t port = 0;
  std::optional<std::string> token;  // sent as "Authorization: Bearer <token>"
};

// Sleeps for `pause`: how a call waits between attempts unless a test counts them instead.
void sleep_between_attempts(std::chrono::milliseconds pause);

struct SidecarCallSettings {
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds total_timeout{120000};  // from connecting to the end of the body
  std::chrono::milliseconds retry_wait{2000};
  std::function<void(std::chrono::milliseconds)> wait = sleep_between_attempts;
};

// 1200 s in all, for a document recognised page by page: the time the sidecar
// may work on it and a margin for its answer, so a document that takes too
// long is heard of from the sidecar rather than by timing out.
SidecarCallSettings ocr_call_settings();
// 120 s in all.
SidecarCallSettings parse_call_settings();

// Fails with SidecarLost "Sidecar request failed: {e}" once the attempts end
// without a reply or "Failed to read OCR response body: {e}", with "OCR sidecar HTTP {status}:
// {body}", or "Failed to parse OCR response: {e}" after writing the line
// "[ocr] parse error: {e} — raw body: {body}" to standard error.
OcrResult request_ocr(const SidecarAddress& sidecar, const std::string& file_path,
                      const std::optional<std::string>& job_id,
                      const SidecarCallSettings& settings = ocr_call_settings());

// As request_ocr, with "Failed to read parse response body: {e}", "Parse
// sidecar HTTP {status}: {body}", "Failed to parse sidecar response: {e}" and
// the line "[parse] decode error: {e} — raw body: {body}".
ParseResult request_parse(const SidecarAddress& sidecar, const std::string& file_path,
                          const std::string& file_type,
                          const SidecarCallSettings& settings = parse_call_settings());

}  // namespace kestrova::services
