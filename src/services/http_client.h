#pragma once
// One HTTP exchange with a local service (the sidecar, the model server) over
// libcurl. The failure of an exchange tells how far it got, so callers can
// retry only what never connected and word a broken body apart from a
// refused request. Nothing is shared between exchanges.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "utils/errors.h"

namespace kestrova::services {

// How far a failed exchange got.
enum class HttpStage {
  kConnecting,   // no connection was made: refused, or the connect time-out ran out
  kSending,      // no complete reply head came, for any other reason
  kReadingBody,  // the head was in; the body broke off or ran out of time
};

// A failed exchange; `what()` is the HTTP client's own text.
struct HttpError : Error {
  HttpError(const std::string& text, HttpStage stage) : Error(text), stage(stage) {}
  HttpStage stage;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> json_body;     // sent as "Content-Type: application/json"
  std::optional<std::string> bearer_token;  // sent as "Authorization: Bearer <token>"
  std::optional<std::chrono::milliseconds> connect_timeout;  // absent: libcurl's default
  std::optional<std::chrono::milliseconds> total_timeout;    // connect to body end; absent: none
  // Ends the exchange within a fraction of a second once it reads true, even
  // while the server sends nothing.
  const std::atomic<bool>* stop = nullptr;
};

// Takes a reply as it arrives. Any call may answer false to end the
// exchange there; exceptions are carried out of the transfer and rethrown.
class ReplyReader {
 public:
  virtual ~ReplyReader() = default;
  // Once, when the final head is in.
  virtual bool on_status(long status) = 0;
  // For every piece of the body, in order.
  virtual bool on_piece(std::string_view bytes) = 0;
  // Every fraction of a second while the exchange runs, also while the
  // server sends nothing.
  virtual bool keep_waiting() { return true; }
};

enum class HttpEnd {
  kComplete,       // the whole reply was read
  kEndedByReader,  // a ReplyReader call answered false
  kStopped,        // `stop` read true
};

// Runs the exchange and answers how it ended. Throws HttpError when it
// failed, and whatever the reader threw.
HttpEnd exchange(const HttpRequest& request, ReplyReader& reader);

struct WholeReply {
  long status = 0;
  std::string body;  // the bytes as received; empty when not read
};

// The largest body `fetch_whole` keeps unless told otherwise.
inline constexpr size_t kMaxWholeReplyBytes = size_t{256} << 20;

// A body that grew past the caller's bound; the rest was not read.
struct ReplyTooLarge : HttpError {
  explicit ReplyTooLarge(size_t max_bytes)
      : HttpError("the reply body is larger than " + std::to_string(max_bytes) + " bytes",
                  HttpStage::kReadingBody) {}
};

// The status and the whole body. A status outside 200 to 299 comes back at
// once without its body unless `body_on_failure`. Throws ReplyTooLarge as
// soon as the body passes `max_body_bytes`.
WholeReply fetch_whole(const HttpRequest& request, bool body_on_failure,
                       size_t max_body_bytes = kMaxWholeReplyBytes);

inline bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace kestrova::services
