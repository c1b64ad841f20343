/*
 * Runs the page's HTTP requests against the loopback host with libcurl and streams their answers
 * back as events. fetch checks the method, headers and URL, and points a request aimed at the
 * sidecar to its current port. It then registers the request id so cancel can flag it, and sends
 * the request. libcurl's header, body and progress callbacks write into a Transfer, which emits
 * the head and chunk events and records why a callback stopped. When a sidecar request is cut off,
 * the supervisor is asked whether that process ended; the request is sent once more only if no
 * head reached the page.
 */
#include "shell/loopback_fetch.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "utils/ascii_case.h"
#include "utils/base64.h"
#include "utils/curl_handles.h"
#include "utils/errors.h"

namespace kestrova::shell {

namespace {

constexpr size_t kMaxRequestIdBytes = 128;
constexpr size_t kMaxUrlBytes = 8 * 1024;
constexpr size_t kMaxRequestHeaders = 64;
constexpr size_t kMaxRequestHeaderBytes = 16 * 1024;
// 64 << 20 is 64 MiB. The response body limit below is 1 GiB and is kept in uint64_t to compare
// against the running byte count.
constexpr size_t kMaxRequestBodyBytes = 64 << 20;
constexpr size_t kMaxResponseHeadBytes = 64 * 1024;
constexpr uint64_t kMaxResponseBodyBytes = uint64_t{1} << 30;
constexpr long kChunkBytes = 64 * 1024;
// Connecting alone may take 10 s. A whole-request timeout applies only when the page gives
// timeoutMs.
constexpr long kConnectTimeoutMs = 10000;
constexpr std::string_view kCancelled = "request cancelled";

constexpr std::array<std::string_view, 7> kMethods = {"GET",   "HEAD",   "POST",   "PUT",
                                                      "PATCH", "DELETE", "OPTIONS"};
// Framing, routing and credentials of the connection are the shell's to set, as in a browser.
constexpr std::array<std::string_view, 12> kShellHeaders = {"host",
                                                            "content-length",
                                                            "transfer-encoding",
                                                            "connection",
                                                            "keep-alive",
                                                            "upgrade",
                                                            "te",
                                                            "trailer",
                                                            "expect",
                                                            "proxy-authorization",
                                                            "cookie",
                                                            "proxy-connection"};

// Checks made before a transfer fail through here, with the "fetch refused: " prefix on the
// CommandError text.
[[noreturn]] void refuse(const std::string& reason) {
  throw CommandError("fetch refused: " + reason);
}

struct LoopbackUrl {
  CurlUrl url;
  uint16_t port = 0;
};

// The URL is parsed once, and the parsed form is what libcurl fetches, so the
// host checked here is the host connected to.
LoopbackUrl parse_loopback_url(const std::string& text) {
  if (text.size() > kMaxUrlBytes) refuse("the URL is too long");
  LoopbackUrl target{parse_curl_url(text), 0};
  if (!target.url) refuse("not a URL: " + text);
  CURLU* url = target.url.get();
  const auto scheme = curl_url_part(url, CURLUPART_SCHEME).value_or("");
  if (scheme != "http") refuse("only http:// addresses may be fetched, not " + scheme + ":");
  // Credentials are where "http://127.0.0.1@evil/" hides its real host.
  if (curl_url_part(url, CURLUPART_USER) || curl_url_part(url, CURLUPART_PASSWORD) ||
      curl_url_part(url, CURLUPART_OPTIONS))
    refuse("the URL carries credentials");
  const std::string host = ascii_lower(curl_url_part(url, CURLUPART_HOST).value_or(""));
  if ((host != "127.0.0.1" && host != "[::1]" && host != "localhost") ||
      curl_url_part(url, CURLUPART_ZONEID))
    refuse("host " + host + " is not the loopback host");
  // Lower case, so that the pinned address of "localhost" applies to "LOCALHOST" too.
  if (curl_url_set(url, CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) refuse("not a URL: " + text);
  // CURLU_DEFAULT_PORT yields 80 for an http URL without a port, so `port` is always set. It picks
  // out the sidecar and goes into the pinned resolve entry.
  target.port = static_cast<uint16_t>(
      std::stoul(curl_url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("80")));
  return target;
}

// Points `target` at the port the sidecar listens on now, so its token never
// goes to a port it has left, which another program may hold by then.
void follow_sidecar(LoopbackUrl& target, const SidecarAccess& sidecar) {
  // before_use may start the sidecar again and move it. For example, a URL on old port 41000 with
  // the sidecar now on 41002 is rewritten to 41002 before the token is added.
  const uint16_t now = sidecar.before_use ? sidecar.before_use() : sidecar.port;
  if (now == target.port) return;
  if (curl_url_set(target.url.get(), CURLUPART_PORT, std::to_string(now).c_str(), 0) != CURLUE_OK)
    refuse("cannot reach the sidecar on port " + std::to_string(now));
  target.port = now;
}

bool is_token_char(char c) {
  // These are the token characters HTTP allows in header names, so spaces, colons and control
  // characters fail.
  return is_ascii_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

bool is_header_value(std::string_view value) {
  // A CR, LF or NUL in a value could end the header line early and start another one, so any of
  // them refuses the header.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string checked_method(const std::string& method) {
  // The match ignores case: "post" is accepted and sent as "POST".
  const std::string upper = ascii_upper(method);
  if (std::find(kMethods.begin(), kMethods.end(), upper) == kMethods.end())
    refuse("method " + method + " is not allowed");
  return upper;
}

void check_request(const FetchRequest& request, const std::string& method) {
  if (request.request_id.empty() || request.request_id.size() > kMaxRequestIdBytes)
    refuse("the request id must hold 1 to " + std::to_string(kMaxRequestIdBytes) + " bytes");
  // Only GET and HEAD refuse a body, so DELETE or OPTIONS may carry one.
  if (request.body && (method == "GET" || method == "HEAD"))
    refuse("a " + method + " request has no body");
  if (request.body && request.body->size() > kMaxRequestBodyBytes) refuse("the body is too large");
  if (request.headers.size() > kMaxRequestHeaders) refuse("too many headers");
  // Name and value lengths are summed without the ": " separators. The total is checked only after
  // every header passes the per-header checks.
  size_t header_bytes = 0;
  for (const auto& [name, value] : request.headers) {
    header_bytes += name.size() + value.size();
    if (!is_header_name(name) || !is_header_value(value))
      refuse("header " + name + " is not a valid header");
    // The name is lower-cased first, so "Cookie" and "COOKIE" are both refused.
    const std::string key = ascii_lower(name);
    if (std::find(kShellHeaders.begin(), kShellHeaders.end(), key) != kShellHeaders.end())
      refuse("header " + name + " is set by the shell");
  }
  if (header_bytes > kMaxRequestHeaderBytes) refuse("the headers are too large");
}

bool has_header(const HeaderList& headers, std::string_view wanted) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return ascii_lower(h.first) == wanted; });
}

CurlList header_lines(const FetchRequest& request, const std::string& bearer_token) {
  CurlList lines;
  for (const auto& [name, value] : request.headers) {
    // A page-set Authorization is dropped only when a token will be added. The sidecar then sees
    // only the shell's bearer, and other hosts keep the page's own header.
    if (!bearer_token.empty() && ascii_lower(name) == "authorization") continue;
    append_curl_line(lines, name + ": " + value);
  }
  if (!bearer_token.empty()) append_curl_line(lines, "Authorization: Bearer " + bearer_token);
  // Like a browser: a text body without a type is plain text, and it goes at once.
  if (request.body && !has_header(request.headers, "content-type"))
    append_curl_line(lines, "Content-Type: text/plain;charset=UTF-8");
  // An empty "Expect:" removes the header libcurl would otherwise add for larger bodies.
  append_curl_line(lines, "Expect:");
  return lines;
}

// What the callbacks share with the request that runs them.
struct Transfer {
  // These three refer to fetch's locals and are valid only for the one curl_easy_perform call.
  const std::string& request_id;
  app::EventSink& events;
  const std::atomic<bool>& cancelled;
  FetchResponse response{};
  // head_sent lets the head event go out once only. head_bytes counts all head lines, including
  // interim 1xx heads, against the 64 KiB limit.
  bool head_sent = false;
  size_t head_bytes = 0;
  uint64_t chunks = 0;
  std::optional<std::string> stopped{};  // why a callback ended the transfer
  std::exception_ptr fault{};            // an exception must not unwind through libcurl
};

OrderedJson headers_json(const HeaderList& headers) {
  OrderedJson list = OrderedJson::array();
  // Each header becomes a two-element array, which keeps the order and the repeated names that an
  // object would merge.
  for (const auto& [name, value] : headers) list.push_back({name, value});
  return list;
}

void send_head(Transfer& t) {
  t.head_sent = true;
  t.events.emit("http-fetch-head", OrderedJson{{"requestId", t.request_id},
                                               {"status", t.response.status},
                                               {"statusText", t.response.status_text},
                                               {"headers", headers_json(t.response.headers)}});
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "HTTP/1.1 200 OK": a new head begins (after any 1xx interim one).
void start_head(Transfer& t, std::string_view status_line) {
  // Headers of an earlier 1xx head are dropped, so only the final head's headers are reported.
  t.response.headers.clear();
  const auto code_at = status_line.find(' ');
  const std::string_view rest =
      code_at == std::string_view::npos ? std::string_view() : status_line.substr(code_at + 1);
  // The three characters after the first space are the code. "HTTP/1.1 404 Not Found" gives 404
  // and "Not Found", while "HTTP/2 200" gives 200 and an empty text.
  t.response.status = std::strtol(std::string(rest.substr(0, 3)).c_str(), nullptr, 10);
  t.response.status_text = rest.size() > 4 ? std::string(trimmed(rest.substr(4))) : "";
}

void take_head_line(Transfer& t, std::string_view line) {
  if (line.starts_with("HTTP/")) return start_head(t, line);
  if (line.empty()) {
    // The blank line ends a head. Only a final head (status 200 or above) is reported, and a 1xx
    // head waits for the next one.
    if (t.response.status >= 200 && !t.head_sent) send_head(t);
    return;
  }
  const auto colon = line.find(':');
  // A line without a colon is ignored.
  if (colon == std::string_view::npos) return;
  t.response.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                  std::string(trimmed(line.substr(colon + 1))));
}

size_t on_head_line(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    t.head_bytes += n;
    // Returning fewer bytes than given makes libcurl abort the transfer. `stopped` keeps the
    // reason, so transfer_error reports it instead of libcurl's write error.
    if (t.head_bytes > kMaxResponseHeadBytes) {
      t.stopped = "the response head is too large";
      return 0;
    }
    take_head_line(t, without_line_end(std::string_view(data, n)));
    return n;
  } catch (...) {
    t.fault = std::current_exception();
    return 0;
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    if (t.cancelled) {
      t.stopped = kCancelled;
      return 0;
    }
    // A head not sent at its blank line, such as one whose status parsed below 200, goes out here,
    // so a chunk never comes before its head.
    if (!t.head_sent) send_head(t);
    t.response.body_bytes += n;
    if (t.response.body_bytes > kMaxResponseBodyBytes) {
      t.stopped = "the response body is too large";
      return 0;
    }
    // seq counts 0, 1, 2 and on within this Transfer, one per body callback.
    t.events.emit("http-fetch-chunk",
                  OrderedJson{{"requestId", t.request_id},
                              {"seq", t.chunks++},
                              {"data", base64_encode(std::string_view(data, n))}});
    return n;
  } catch (...) {
    t.fault = std::current_exception();
    return 0;
  }
}

// Also called about once a second while nothing arrives: the cancel path of a quiet server.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (!t.cancelled) return 0;
  // A nonzero return makes libcurl abort, and `stopped` carries "request cancelled" into the
  // error.
  t.stopped = kCancelled;
  return 1;
}

void set_method(CURL* h, const std::string& method, const std::optional<std::string>& body) {
  // HEAD uses NOBODY so libcurl reads no body. Methods other than GET, HEAD and POST are sent as a
  // custom verb.
  if (method == "HEAD") set_curl_option(h, CURLOPT_NOBODY, 1L);
  if (method != "GET" && method != "HEAD" && method != "POST")
    set_curl_option(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  // A POST without a body is sent with an empty body of length 0. The size is set first so the
  // copied bytes include any embedded NULs, and COPYPOSTFIELDS copies them, so `body` need not
  // outlive the call.
  if (method == "POST" || body) {
    const std::string& bytes = body ? *body : std::string();
    set_curl_option(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    set_curl_option(h, CURLOPT_COPYPOSTFIELDS, bytes.c_str());
  }
}

// "localhost" never goes to a resolver: it is the loopback host and nothing else.
CurlList pinned_localhost(uint16_t port) {
  CurlList lines;
  append_curl_line(lines, "localhost:" + std::to_string(port) + ":127.0.0.1,[::1]");
  return lines;
}

// libcurl keeps pointers to the URL and both lists until the transfer ends.
void configure(CURL* h, const LoopbackUrl& target, const CurlList& pinned, const CurlList& headers,
               Transfer& t, const std::optional<std::chrono::milliseconds>& timeout,
               char* error_buffer) {
  set_curl_option(h, CURLOPT_CURLU, target.url.get());
  // With http only, no redirects and no proxy, neither a Location header nor an environment proxy
  // can take the request off the loopback host.
  set_curl_option(h, CURLOPT_PROTOCOLS_STR, "http");
  set_curl_option(h, CURLOPT_FOLLOWLOCATION, 0L);
  set_curl_option(h, CURLOPT_PROXY, "");
  set_curl_option(h, CURLOPT_RESOLVE, pinned.get());
  set_curl_option(h, CURLOPT_HTTPHEADER, headers.get());
  // NOSIGNAL keeps libcurl from using signals for its timeouts, because transfers can run on
  // several threads at once.
  set_curl_option(h, CURLOPT_NOSIGNAL, 1L);
  set_curl_option(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  if (timeout) set_curl_option(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count()));
  set_curl_option(h, CURLOPT_BUFFERSIZE, kChunkBytes);
  set_curl_transfer_callbacks(h, &t, on_head_line, on_body, on_progress, error_buffer);
}

std::optional<std::string> transfer_error(CURLcode rc, const Transfer& t, const char* detail) {
  if (rc == CURLE_OK) return std::nullopt;
  // A stop chosen by a callback takes priority. Otherwise the text in libcurl's error buffer is
  // used when it was filled, else the code's own message.
  if (t.stopped) return t.stopped;
  return "error sending request: " + std::string(*detail ? detail : curl_easy_strerror(rc));
}

// How a connection ends when the server on it ends.
bool is_cut_off(CURLcode rc) {
  // COULDNT_CONNECT is included because a sidecar that has just ended no longer accepts
  // connections on its port.
  return rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR ||
         rc == CURLE_PARTIAL_FILE || rc == CURLE_COULDNT_CONNECT;
}

// One sending of the request, its events streamed as they come.
struct Attempt {
  FetchResponse response;
  std::optional<std::string> error;
  bool head_sent = false;  // the page has had the answer's head
  bool cut_off = false;    // the connection broke off, as it does when the server ends
};

Attempt send(app::EventSink& events, const FetchRequest& request, const std::string& method,
             const LoopbackUrl& target, const std::string& bearer_token,
             const std::atomic<bool>& cancelled) {
  const CurlList pinned = pinned_localhost(target.port);
  const CurlList headers = header_lines(request, bearer_token);
  Transfer t{request.request_id, events, cancelled};
  const CurlEasy handle = new_curl_easy();
  char detail[CURL_ERROR_SIZE] = "";
  configure(handle.get(), target, pinned, headers, t, request.timeout, detail);
  set_method(handle.get(), method, request.body);
  const CURLcode rc = curl_easy_perform(handle.get());
  // An exception caught in a callback is rethrown here, after libcurl has returned.
  if (t.fault) std::rethrow_exception(t.fault);
  // cut_off is false when a callback stopped the transfer, so a cancel or a size limit never leads
  // to a retry.
  return Attempt{std::move(t.response), transfer_error(rc, t, detail), t.head_sent,
                 !t.stopped && is_cut_off(rc)};
}

struct SidecarEnd {
  bool restarted = false;                // it had ended, and one runs again
  std::optional<std::string> failure{};  // it had ended, and none could be started
};

SidecarEnd sidecar_end(const SidecarAccess& sidecar, pid_t served) {
  // Without restart_if_ended nothing is looked into. A CommandError thrown by it becomes the
  // failure text instead of escaping.
  if (!sidecar.restart_if_ended) return {};
  try {
    return {sidecar.restart_if_ended(served)};
  } catch (const CommandError& e) {
    return {false, e.what()};
  }
}

// Once: the answer had begun when the sidecar ended. Twice: it ended again under the request sent
// once more.
std::string stopped_text(int attempt) {
  return attempt == 1 ? services::stopped_while_answering_text()
                      : services::stopped_under_request_text();
}

}  // namespace

SidecarAccess supervised_sidecar(Poisonable<services::RuntimeConfig>& config,
                                 services::SidecarSupervisor& sidecar) {
  // port_now reads the config on each call, so before_use answers the port as it stands after any
  // restart.
  const auto port_now = [&config] {
    return config.with([](const services::RuntimeConfig& c) { return c.sidecar_port; });
  };
  // Port and token are copied now. The lambdas capture `config` and `sidecar` by reference, so
  // both must outlive the returned access.
  SidecarAccess access = config.with([](const services::RuntimeConfig& c) {
    return SidecarAccess{c.sidecar_port, c.sidecar_token};
  });
  access.before_use = [&sidecar, port_now] {
    sidecar.ensure_running();
    return port_now();
  };
  access.listened_on = [&sidecar](uint16_t port) { return sidecar.has_listened_on(port); };
  access.pid = [&sidecar] { return sidecar.pid(); };
  access.restart_if_ended = [&sidecar](pid_t served) { return sidecar.restart_if_ended(served); };
  return access;
}

FetchRequest FetchRequest::from_args(const commands::Args& args) {
  FetchRequest request;
  request.request_id = args.required<std::string>("requestId");
  request.method = args.optional_or<std::string>("method", "GET");
  request.url = args.required<std::string>("url");
  const Json headers = args.optional_or<Json>("headers", Json::object());
  if (!headers.is_object())
    throw CommandError("invalid args `headers` for command `" + args.command() +
                       "`: expected an object of texts");
  for (const auto& [name, value] : headers.items()) {
    if (!value.is_string())
      throw CommandError("invalid args `headers` for command `" + args.command() + "`: header " +
                         name + " is not a text");
    request.headers.emplace_back(name, value.get<std::string>());
  }
  request.body = args.optional<std::string>("body");
  // timeoutMs is read as uint32_t, which allows up to about 49.7 days.
  if (auto ms = args.optional<uint32_t>("timeoutMs"))
    request.timeout = std::chrono::milliseconds(*ms);
  return request;
}

OrderedJson FetchResponse::to_json() const {
  return OrderedJson{{"status", status},
                     {"statusText", status_text},
                     {"headers", headers_json(headers)},
                     {"bodyBytes", body_bytes}};
}

// Keeps a request findable by `cancel` while it runs; one request per id.
class LoopbackFetcher::Registration {
 public:
  Registration(LoopbackFetcher& owner, const std::string& id) : owner_(owner), id_(id) {
    std::lock_guard lock(owner_.mutex_);
    // The same shared flag is stored in the map and kept here, so cancel can set it while send
    // reads it. A duplicate id throws before anything is sent, and the destructor then does not
    // run, so the first request's entry is left in place.
    if (!owner_.running_.emplace(id_, cancelled_).second)
      refuse("a request with id " + id_ + " is already running");
  }
  ~Registration() {
    std::lock_guard lock(owner_.mutex_);
    owner_.running_.erase(id_);
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  const std::atomic<bool>& cancelled() const { return *cancelled_; }

 private:
  LoopbackFetcher& owner_;
  const std::string id_;
  const std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

FetchResponse LoopbackFetcher::fetch(const FetchRequest& request, const SidecarAccess& sidecar) {
  const std::string method = checked_method(request.method);
  check_request(request, method);
  LoopbackUrl target = parse_loopback_url(request.url);
  // A request counts as going to the sidecar when it targets the current port or any port the
  // sidecar used before. Only such requests get the token and the retry.
  const bool to_sidecar =
      target.port == sidecar.port || (sidecar.listened_on && sidecar.listened_on(target.port));
  if (to_sidecar) follow_sidecar(target, sidecar);
  const Registration registration(*this, request.request_id);
  for (int attempt = 1;; ++attempt) {
    // The pid is taken before each send, so restart_if_ended is asked about the process that
    // served this attempt.
    const std::optional<pid_t> served = to_sidecar && sidecar.pid ? sidecar.pid() : std::nullopt;
    Attempt sent = send(events_, request, method, target,
                        to_sidecar ? sidecar.token : std::string(), registration.cancelled());
    if (sent.error && served && sent.cut_off) {
      const SidecarEnd end = sidecar_end(sidecar, *served);
      // The answer has not begun on the page: the request goes again whole.
      if (end.restarted && attempt == 1 && !sent.head_sent) {
        follow_sidecar(target, sidecar);
        continue;
      }
      // If the sidecar still runs, being neither restarted nor failed, libcurl's own error stands.
      if (end.restarted || end.failure) sent.error = end.failure.value_or(stopped_text(attempt));
    }
    // Every attempt that is not retried ends with this event, whether it succeeded or failed.
    events_.emit("http-fetch-end", OrderedJson{{"requestId", request.request_id},
                                               {"bodyBytes", sent.response.body_bytes},
                                               {"error", optional_member(sent.error)}});
    if (sent.error) throw CommandError(*sent.error);
    return sent.response;
  }
}

bool LoopbackFetcher::cancel(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(request_id);
  if (found == running_.end()) return false;
  *found->second = true;
  return true;
}

}  // namespace kestrova::shell
