#include "shell/bridge.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <utility>

#include "commands/arg_faults.h"
#include "shell/bridge_auth.h"
#include "shell/event_stream.h"
#include "shell/file_access.h"
#include "utils/http_server.h"

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

using Handled = httplib::Server::HandlerResponse;

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kJsonType = "application/json";
constexpr const char* kTextType = "text/plain; charset=utf-8";
// Every open event stream holds one server thread for as long as it lasts; the
// cap keeps threads free for commands and files.
constexpr size_t kServerThreads = 32;
constexpr size_t kMaxEventStreams = 8;
// Shared by every stream: room for a long answer's tokens and a download's
// chunks while a client catches up or reconnects.
constexpr EventLogLimits kEventLogLimits{.max_frames = 16384, .max_bytes = 16 << 20};
constexpr time_t kIdleConnectionSeconds = 1;
// A stream writing to a client that does not read ends at the write timeout (5 s).
constexpr std::chrono::seconds kStreamEndLimit{10};
// How often a request waiting for its command looks whether the bridge is stopping.
constexpr std::chrono::milliseconds kStopCheck{200};

// A client whose stream ends comes back this soon (ms), naming the last event it read.
constexpr std::string_view kStreamOpened = ": connected\n\nretry: 500\n\n";
constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
constexpr std::string_view kOpenPrintedAddress =
    "Kestrova: open the address that `kestrova --serve` printed when it started; "
    "it carries the access token.\n";

// The body is moved in: the library's set_content copies it, and a written
// list runs to megabytes.
void answer_json_text(httplib::Response& res, int status, std::string json) {
  res.status = status;
  res.body = std::move(json);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", kJsonType);
}

// Results are records that keep their declared key order; any other JSON converts.
void answer_json(httplib::Response& res, int status, const OrderedJson& value) {
  answer_json_text(res, status, value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

void answer_text(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(std::string(text), kTextType);
}

// SO_REUSEADDR alone: the library's default, SO_REUSEPORT, would let a second
// program bind the same port and take a share of this one's callers.
// TCP_NODELAY, which accepted connections inherit: the library writes an
// answer's head and body apart, and without it the body waits for the
// client's delayed acknowledgement of the head, some 40 ms on a connection
// the page keeps alive.
void set_server_socket_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

std::string too_large_text(size_t limit) {
  return "request too large: the limit is " + std::to_string(limit >> 20) + " MiB";
}

// The whole body, or nothing once it passes `limit` or cannot be read; `res`
// then holds the answer. Past the limit the body is read on without being
// kept, as far again, so that the caller can still read the refusal; a body
// longer than that is cut off with the connection.
std::optional<std::string> read_body(const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read, size_t limit) {
  std::string body;
  const auto declared = req.get_header_value<uint64_t>("Content-Length");
  if (declared <= limit) body.reserve(declared);
  bool too_large = false;
  size_t dropped = 0;
  const bool read_whole = read([&](const char* data, size_t length) {
    if (!too_large && length <= limit - body.size()) {
      body.append(data, length);
      return true;
    }
    if (!too_large) std::string().swap(body);
    too_large = true;
    dropped += length;
    return dropped <= limit;
  });
  if (read_whole && !too_large) return body;
  // Some of the body may be left unread, so the connection cannot carry another request.
  res.set_header("Connection", "close");
  if (too_large || res.status == 413)
    answer_json(res, 413, too_large_text(limit));
  else
    answer_json(res, 400, "the request body could not be read");
  return std::nullopt;
}

// Answers travel over loopback, where compressing them gains nothing, and
// the library meets an offer of "br" with its slowest brotli: seconds for a
// list of a few megabytes. So the offer is set aside before anything is
// answered. The request is the server's own, only handed on as const.
void decline_compression(const httplib::Request& req) {
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
}

bool is_api_path(std::string_view path) {
  return path.starts_with("/ipc/") || path == "/events" || path.starts_with("/files/");
}

void answer_unauthorized(const httplib::Request& req, httplib::Response& res) {
  if (is_api_path(req.path)) return answer_json(res, 401, "missing or wrong token");
  answer_text(res, 401, kOpenPrintedAddress);
}

// Where a stream starts: after the event the client read last when it
// reconnects ("Last-Event-ID"), else at the events emitted from now on.
uint64_t stream_start(const httplib::Request& req, const EventLog& log) {
  const std::string last = req.get_header_value("Last-Event-ID");
  uint64_t id = 0;
  const auto [end, fault] = std::from_chars(last.data(), last.data() + last.size(), id);
  if (last.empty() || fault != std::errc() || end != last.data() + last.size())
    return log.last_id();
  return id;
}

// Told to a client that fell so far behind that events it had not read are gone.
std::string missed_events_frame(uint64_t missed) {
  std::fprintf(stderr, "[bridge] an event stream fell %llu events behind what is kept\n",
               static_cast<unsigned long long>(missed));
  return format_event_frame("events-missed", OrderedJson{{"count", missed}});
}

void report_fault(const httplib::Request& req, httplib::Response& res, std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[bridge] %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "[bridge] %s %s failed\n", req.method.c_str(), req.path.c_str());
  }
  answer_json(res, 500, "internal error");
}

}  // namespace

Bridge::Bridge(const CommandChannel& channel, app::EventHub& events, AssetLookup assets,
               BridgeOptions options)
    : channel_(channel),
      events_(events),
      assets_(std::move(assets)),
      options_(std::move(options)),
      token_(options_.token.empty() ? default_bridge_token() : options_.token),
      server_(std::make_unique<HeadBoundedServer>()),
      event_log_(std::make_unique<EventLog>(kEventLogLimits)) {
  check_bridge_token(token_);
  subscription_ = events_.subscribe(
      [log = event_log_.get()](const std::string& name, const OrderedJson& payload) {
        log->append(name, payload);
      });
  route();
}

Bridge::~Bridge() {
  stop();
  events_.unsubscribe(subscription_);
}

uint16_t Bridge::start() {
  if (listener_.joinable() || stopping_) throw std::logic_error("the bridge starts only once");
  const int port = options_.port == 0 ? server_->bind_to_any_port(kLoopback)
                   : server_->bind_to_port(kLoopback, options_.port) ? options_.port
                                                                     : -1;
  if (port <= 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
  port_ = static_cast<uint16_t>(port);
  listener_ = std::thread([this] {
    server_->listen_after_bind();
    listener_done_ = true;
  });
  // The server ignores stop() until it runs, so a stop right after start must find it running.
  while (!server_->is_running() && !listener_done_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void Bridge::stop() {
  {
    std::unique_lock lock(streams_mutex_);
    stopping_ = true;
    event_log_->close();
    // Each stream ends its response itself; the server's own stop would cut it off midway.
    streams_ended_.wait_for(lock, kStreamEndLimit, [this] { return open_streams_ == 0; });
  }
  if (!listener_.joinable()) return;
  server_->stop();
  listener_.join();
}

std::string Bridge::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

size_t Bridge::open_event_streams() const {
  std::lock_guard lock(streams_mutex_);
  return open_streams_;
}

void Bridge::route() {
  auto& server = *server_;
  server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server.set_socket_options(set_server_socket_options);
  // An idle kept-alive connection holds a server thread, and holds up stop(), this long.
  server.set_keep_alive_timeout(kIdleConnectionSeconds);
  // The page's own address carries its token for a moment: no other address
  // is told where a request came from.
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Cache-Control", "no-store"},
                              {"Referrer-Policy", "same-origin"}});
  server.set_exception_handler(report_fault);
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    decline_compression(req);
    return admit(req, res) ? Handled::Unhandled : Handled::Handled;
  });
  // The library decodes the path once before matching, so the name arrives decoded
  // ("plugin%3Adialog%7Copen" is "plugin:dialog|open") and must not be decoded again.
  // The body is read here rather than by the library, which would keep any
  // chunked or compressed body whole, whatever its size.
  server.set_payload_max_length(options_.max_request_bytes);
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
        if (res.status != 413) return Handled::Unhandled;
        answer_json(res, 413, too_large_text(options_.max_request_bytes));
        return Handled::Handled;
      }));
  server.Post(R"(/ipc/(.+))", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) {
    auto body = read_body(req, res, read, options_.max_request_bytes);
    if (body) answer_command(req.matches[1], std::move(*body), res);
  });
  server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
    open_event_stream(req, res);
  });
  // The library has decoded the path already: the rest is the file's absolute path.
  server.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    answer_file(req.matches[1], res);
  });
  server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    answer_asset(req.path, res);
  });
}

bool Bridge::admit(const httplib::Request& req, httplib::Response& res) const {
  const uint16_t port = port_;
  if (req.get_header_value_count("Host") != 1 || !is_own_host(req.get_header_value("Host"), port)) {
    answer_text(res, 403, "forbidden host\n");
    return false;
  }
  for (size_t i = 0; i < req.get_header_value_count("Origin"); ++i) {
    if (!is_own_origin(req.get_header_value("Origin", i), port)) {
      answer_text(res, 403, "forbidden origin\n");
      return false;
    }
  }
  if (is_api_path(req.path)) {
    if (carries_token(req)) return true;
    answer_unauthorized(req, res);
    return false;
  }
  // The page itself holds nothing of the library, and it must load again on
  // a reload, which brings no token: the page keeps its token and proves it
  // on every call. An address whose token is not this run's is refused, so
  // that an old printed address says it is old.
  if (req.has_param("token") && !same_token(req.get_param_value("token"), token_)) {
    answer_unauthorized(req, res);
    return false;
  }
  return true;
}

// Never a cookie: a browser sends the cookies of 127.0.0.1 to every port
// there, to whatever program listens on it.
bool Bridge::carries_token(const httplib::Request& req) const {
  const std::string authorization = req.get_header_value("Authorization");
  const auto bearer = bearer_token(authorization);
  return bearer && same_token(*bearer, token_);
}

void Bridge::answer_command(const std::string& name, std::string body, httplib::Response& res) {
  // A page that sees a command answered takes the program for back and running.
  if (stopping_) return answer_json(res, 503, "Kestrova is shutting down");
  const OrderedJson not_found = command_not_found_text(name);
  if (!channel_.knows(name)) return answer_json(res, 404, not_found);
  JsonFaults faults;
  Json args = Json::object();
  try {
    if (!body.empty()) args = read_json_noting_faults(body, faults, commands::kMaxArgumentValues);
  } catch (const JsonReadError&) {
    return answer_json(res, 400, "invalid JSON arguments for command " + name);
  }
  std::string().swap(body);  // the arguments hold the text now; a large body goes at once
  if (auto refusal = commands::args_fault_text(name, faults))
    return answer_json(res, 400, *refusal);

  auto reply = std::make_shared<std::promise<app::CommandResult>>();
  auto result = reply->get_future();
  const bool known = channel_.invoke(
      name, std::move(args), [reply](app::CommandResult r) { reply->set_value(std::move(r)); });
  if (!known) return answer_json(res, 404, not_found);
  while (result.wait_for(kStopCheck) != std::future_status::ready) {
    if (stopping_) return answer_json(res, 503, "Kestrova is shutting down");
  }
  app::CommandResult answer = result.get();
  if (!answer.ok) return answer_json(res, 400, answer.error);
  answer_json_text(res, 200, answer.written ? std::move(*answer.written) : answer.value_text());
}

void Bridge::open_event_stream(const httplib::Request& req, httplib::Response& res) {
  if (!add_stream()) return answer_json(res, 503, "too many event streams");
  auto position = std::make_shared<uint64_t>(stream_start(req, *event_log_));
  auto opened = std::make_shared<bool>(false);
  res.set_chunked_content_provider(
      "text/event-stream",
      [log = event_log_.get(), position, opened, keep_alive = options_.keep_alive](
          size_t, httplib::DataSink& sink) {
        // A first comment shows the client the stream is open.
        if (!std::exchange(*opened, true))
          return sink.write(kStreamOpened.data(), kStreamOpened.size());
        auto batch = log->take(*position, keep_alive);
        if (!batch) {
          sink.done();
          return true;
        }
        *position = batch->last_id;
        if (batch->missed > 0) batch->frames.insert(0, missed_events_frame(batch->missed));
        const std::string_view text =
            batch->frames.empty() ? kKeepAlive : std::string_view(batch->frames);
        return sink.write(text.data(), text.size());
      },
      [this](bool) { remove_stream(); });
}

bool Bridge::add_stream() {
  std::lock_guard lock(streams_mutex_);
  if (open_streams_ >= kMaxEventStreams) return false;
  ++open_streams_;
  return true;
}

void Bridge::remove_stream() {
  std::lock_guard lock(streams_mutex_);
  if (--open_streams_ == 0) streams_ended_.notify_all();
}

void Bridge::answer_asset(const std::string& path, httplib::Response& res) const {
  const auto asset = page_response(assets_, path);
  if (!asset) return answer_text(res, 404, "not found\n");
  if (asset->is_html && !options_.content_security_policy.empty())
    res.set_header("Content-Security-Policy", options_.content_security_policy);
  res.status = 200;
  res.set_content(asset->bytes, asset->mime);
}

void Bridge::answer_file(const std::string& path, httplib::Response& res) const {
  if (path.find('\0') != std::string::npos) return answer_json(res, 404, "file not found");
  const fs::path wanted = path.starts_with('/') ? fs::path(path) : fs::path("/" + path);
  // A library that cannot be read (locked, not opened) has no storage root.
  std::array<fs::path, 1> roots;
  try {
    if (options_.storage_root) roots[0] = options_.storage_root();
  } catch (const std::exception&) {
  }
  const auto file = permitted_file(wanted, roots);
  if (!file) return answer_json(res, 404, "file not found");
  auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
  std::error_code error;
  const auto size = fs::file_size(*file, error);
  if (!*stream || error) return answer_json(res, 404, "file not found");
  res.status = 200;
  res.set_content_provider(
      static_cast<size_t>(size), served_content_type(file->filename().string()),
      [stream](size_t offset, size_t length, httplib::DataSink& sink) {
        std::array<char, 64 * 1024> buffer;
        stream->seekg(static_cast<std::streamoff>(offset));
        stream->read(buffer.data(), static_cast<std::streamsize>(std::min(length, buffer.size())));
        const auto got = stream->gcount();
        return got > 0 && sink.write(buffer.data(), static_cast<size_t>(got));
      });
}

}  // namespace kestrova::shell
