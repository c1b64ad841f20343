/*
 * Sends one POST to a sidecar route and turns the reply into a decoded record or one CommandError.
 * post builds the request for the loopback port with the bearer token and the timeouts from the
 * settings. send_with_retries repeats the request only while connecting fails, and
 * decode_or_report reads a 2xx body as the route's record. The route's Route supplies every text
 * prefix.
 */
#include "services/sidecar_client.h"

#include <thread>

#include "platform/child_process.h"
#include "services/http_client.h"
#include "services/http_status.h"
#include "services/ocr_time_limit.h"
#include "services/reply_excerpt.h"
#include "services/runtime_config.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace {

// The wording of one route's failures.
struct Route {
  const char* path;
  const char* read_failure;
  const char* status_failure;
  const char* decode_line;
  const char* decode_failure;
};

constexpr Route kOcrRoute{"/ocr", "Failed to read OCR response body: ", "OCR sidecar HTTP ",
                          "[ocr] parse error: ", "Failed to parse OCR response: "};
constexpr Route kParseRoute{"/parse", "Failed to read parse response body: ", "Parse sidecar HTTP ",
                            "[parse] decode error: ", "Failed to parse sidecar response: "};

WholeReply send_with_retries(const HttpRequest& request, const Route& route,
                             const SidecarCallSettings& settings) {
  // Only a connect failure repeats. With 4 attempts and the default 2000 ms wait, attempts 1 to 3
  // each wait first, giving at most 6 s of pauses, and attempt 4 throws.
  for (int attempt = 1;; ++attempt) {
    try {
      return fetch_whole(request, /*body_on_failure=*/true);
    } catch (const HttpError& e) {
      // A break while reading the body is not retried, because the sidecar was already reached.
      if (e.stage == HttpStage::kReadingBody)
        throw SidecarLost(route.read_failure + std::string(e.what()));
      const std::string failure = "Sidecar request failed: " + std::string(e.what());
      if (e.stage != HttpStage::kConnecting || attempt == kMaxSidecarAttempts)
        throw SidecarLost(failure);
      settings.wait(settings.retry_wait);
    }
  }
}

// The body of a 2xx reply, as text.
std::string post(const SidecarAddress& sidecar, const Route& route, const Json& body,
                 const SidecarCallSettings& settings) {
  HttpRequest request;
  request.method = "POST";
  request.url = loopback_url(sidecar.port) + route.path;
  request.json_body = body.dump();
  request.bearer_token = sidecar.token;
  request.connect_timeout = settings.connect_timeout;
  request.total_timeout = settings.total_timeout;
  const WholeReply reply = send_with_retries(request, route, settings);
  // The body is decoded before the status check so a failing reply can be quoted as text. A
  // non-2xx status throws a plain CommandError, not SidecarLost, because a whole reply did come.
  std::string text = utf8_lossy(reply.body);
  if (!is_success(reply.status))
    throw CommandError(route.status_failure + status_text(reply.status) + ": " +
                       quoted_excerpt(text));
  return text;
}

template <class Record>
Record decode_or_report(const Route& route, const std::string& body) {
  try {
    return Record::decode(body);
  } catch (const ReplyDecodeError& e) {
    // The decoder's message goes to standard error with the raw body, and to the user without it.
    // on_one_line keeps the log entry on a single line.
    const std::string message = quoted_excerpt(e.what());
    platform::write_line_to_stderr(route.decode_line + on_one_line(message) +
                                   " — raw body: " + on_one_line(quoted_excerpt(body)));
    throw CommandError(route.decode_failure + message);
  }
}

}  // namespace

void sleep_between_attempts(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

SidecarCallSettings ocr_call_settings() {
  SidecarCallSettings settings;
  // Only the total limit changes; the connect timeout and retry wait keep their defaults.
  settings.total_timeout = kOcrWorkLimit + kOcrReplyMargin;
  return settings;
}

SidecarCallSettings parse_call_settings() { return SidecarCallSettings(); }

OcrResult request_ocr(const SidecarAddress& sidecar, const std::string& file_path,
                      const std::optional<std::string>& job_id,
                      const SidecarCallSettings& settings) {
  // A missing job id is sent as JSON null rather than left out.
  const Json body{{"file_path", file_path}, {"job_id", job_id ? Json(*job_id) : Json(nullptr)}};
  return decode_or_report<OcrResult>(kOcrRoute, post(sidecar, kOcrRoute, body, settings));
}

ParseResult request_parse(const SidecarAddress& sidecar, const std::string& file_path,
                          const std::string& file_type, const SidecarCallSettings& settings) {
  const Json body{{"file_path", file_path}, {"file_type", file_type}};
  return decode_or_report<ParseResult>(kParseRoute, post(sidecar, kParseRoute, body, settings));
}

}  // namespace kestrova::services
