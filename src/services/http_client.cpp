#include "services/http_client.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "utils/curl_handles.h"

namespace kestrova::services {

namespace {

// How long a quiet transfer waits before it looks at its stop flag again.
constexpr int kStopCheckMs = 100;
// libcurl keeps time-outs as milliseconds in an int; longer ones mean "never" anyway.
constexpr long kLongestTimeoutMs = INT_MAX;

// What the callbacks share with the exchange that runs them.
struct Transfer {
  ReplyReader& reader;
  const std::atomic<bool>* stop;
  CURL* handle;
  bool connected = false;
  bool head_done = false;
  bool ended_by_reader = false;
  bool stopped = false;
  std::exception_ptr fault{};  // an exception must not unwind through libcurl
};

int on_connected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// The blank line that ends a head; an interim head (100 Continue) is followed by the final
// one, and trailers after the body end with a blank line of their own.
size_t on_head_line(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (t.head_done || (line != "\r\n" && line != "\n")) return n;
  long status = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return n;
  t.head_done = true;
  try {
    if (t.reader.on_status(status)) return n;
    t.ended_by_reader = true;
  } catch (...) {
    t.fault = std::current_exception();
  }
  return CURL_WRITEFUNC_ERROR;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    if (t.reader.on_piece(std::string_view(data, n))) return n;
    t.ended_by_reader = true;
  } catch (...) {
    t.fault = std::current_exception();
  }
  return CURL_WRITEFUNC_ERROR;
}

// libcurl calls this while connecting, sending and receiving, also when nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.stop && t.stop->load(std::memory_order_relaxed)) {
    t.stopped = true;
    return 1;
  }
  try {
    if (t.reader.keep_waiting()) return 0;
    t.ended_by_reader = true;
  } catch (...) {
    t.fault = std::current_exception();
  }
  return 1;
}

long timeout_ms(std::chrono::milliseconds timeout) {
  return static_cast<long>(std::clamp<int64_t>(timeout.count(), 1, kLongestTimeoutMs));
}

CurlList header_lines(const HttpRequest& request) {
  CurlList lines;
  if (request.json_body) append_curl_line(lines, "Content-Type: application/json");
  if (request.bearer_token)
    append_curl_line(lines, "Authorization: Bearer " + *request.bearer_token);
  append_curl_line(lines, "Expect:");  // the body goes at once, without a 100 Continue round
  return lines;
}

void set_method_and_body(CURL* h, const HttpRequest& request) {
  if (request.method != "GET" && request.method != "POST")
    set_curl_option(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (!request.json_body) return;
  set_curl_option(h, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(request.json_body->size()));
  set_curl_option(h, CURLOPT_COPYPOSTFIELDS, request.json_body->c_str());
}

// libcurl keeps pointers to the header list and the error buffer until the transfer ends.
void configure(CURL* h, const HttpRequest& request, const CurlList& headers, Transfer& t,
               char* error_buffer) {
  set_curl_option(h, CURLOPT_URL, request.url.c_str());
  set_curl_option(h, CURLOPT_PROTOCOLS_STR, "http,https");
  set_curl_option(h, CURLOPT_PROXY, "");  // local services are reached directly
  set_curl_option(h, CURLOPT_NOSIGNAL, 1L);
  set_curl_option(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.connect_timeout)
    set_curl_option(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms(*request.connect_timeout));
  if (request.total_timeout)
    set_curl_option(h, CURLOPT_TIMEOUT_MS, timeout_ms(*request.total_timeout));
  set_curl_option(h, CURLOPT_PREREQFUNCTION, on_connected);
  set_curl_option(h, CURLOPT_PREREQDATA, &t);
  set_curl_transfer_callbacks(h, &t, on_head_line, on_body, on_progress, error_buffer);
  set_method_and_body(h, request);
}

// Keeps the transfer in the multi handle only while it runs.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
      throw std::runtime_error("libcurl cannot start a transfer");
  }
  ~Attached() { curl_multi_remove_handle(multi_, easy_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

[[noreturn]] void multi_failed(CURLMcode code) {
  throw std::runtime_error(std::string("libcurl: ") + curl_multi_strerror(code));
}

// Drives the transfer in short waits: libcurl calls the progress callback, which looks at
// the stop flag, after each of them, also while the server is silent.
CURLcode run(CURL* easy) {
  const CurlMulti multi = new_curl_multi();
  const Attached attached(multi.get(), easy);
  for (int running = 1;;) {
    if (const CURLMcode mc = curl_multi_perform(multi.get(), &running); mc != CURLM_OK)
      multi_failed(mc);
    if (!running) break;
    if (const CURLMcode mc = curl_multi_poll(multi.get(), nullptr, 0, kStopCheckMs, nullptr);
        mc != CURLM_OK)
      multi_failed(mc);
  }
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
    if (message->msg == CURLMSG_DONE) return message->data.result;
  throw std::runtime_error("libcurl ended a transfer without its result");
}

HttpStage stage_of(const Transfer& t, CURLcode rc) {
  if (t.head_done) return HttpStage::kReadingBody;
  if (!t.connected && (rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT))
    return HttpStage::kConnecting;
  return HttpStage::kSending;
}

// Collects a whole body up to `max_body_bytes`.
class WholeReader : public ReplyReader {
 public:
  WholeReader(bool body_on_failure, size_t max_body_bytes)
      : body_on_failure_(body_on_failure), max_body_bytes_(max_body_bytes) {}

  bool on_status(long status) override {
    reply.status = status;
    return body_on_failure_ || is_success(status);
  }
  bool on_piece(std::string_view bytes) override {
    if (reply.body.size() + bytes.size() > max_body_bytes_) {
      too_large = true;
      return false;
    }
    reply.body.append(bytes);
    return true;
  }

  WholeReply reply;
  bool too_large = false;

 private:
  const bool body_on_failure_;
  const size_t max_body_bytes_;
};

}  // namespace

HttpEnd exchange(const HttpRequest& request, ReplyReader& reader) {
  const CurlList headers = header_lines(request);  // outlives the handle that points to it
  const CurlEasy handle = new_curl_easy();
  Transfer t{reader, request.stop, handle.get()};
  char detail[CURL_ERROR_SIZE] = "";
  configure(handle.get(), request, headers, t, detail);
  const CURLcode rc = run(handle.get());
  if (t.fault) std::rethrow_exception(t.fault);
  if (t.stopped) return HttpEnd::kStopped;
  if (t.ended_by_reader) return HttpEnd::kEndedByReader;
  if (rc == CURLE_OK) return HttpEnd::kComplete;
  throw HttpError(*detail ? detail : curl_easy_strerror(rc), stage_of(t, rc));
}

WholeReply fetch_whole(const HttpRequest& request, bool body_on_failure, size_t max_body_bytes) {
  WholeReader reader(body_on_failure, max_body_bytes);
  const HttpEnd end = exchange(request, reader);
  if (reader.too_large) throw ReplyTooLarge(max_body_bytes);
  if (end == HttpEnd::kStopped) throw HttpError("the request was stopped", HttpStage::kSending);
  return std::move(reader.reply);
}

}  // namespace kestrova::services
