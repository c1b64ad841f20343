#include "sidecar/server.h"

#include <httplib.h>
#include <malloc.h>
#include <sys/socket.h>

#include <cstdio>
#include <semaphore>
#include <stdexcept>
#include <utility>

#include "sidecar/auth.h"
#include "sidecar/extract/extract_handler.h"
#include "sidecar/health.h"
#include "sidecar/ocr/ocr_handler.h"
#include "sidecar/parse/parse_handler.h"
#include "sidecar/reply.h"
#include "sidecar/request_error.h"
#include "sidecar/vector/vector_service.h"
#include "utils/http_server.h"
#include "utils/thread_per_task.h"

namespace kestrova::sidecar {

namespace {

using Handled = httplib::Server::HandlerResponse;

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kJsonType = "application/json";
// Every connection has a thread of its own, so a request never waits behind
// another kind for one: once a fixed pool served them all in turn, and twenty
// callers parsing mail kept a page's OCR waiting two minutes. The callers are
// the program and its page; this bounds what they may hold open.
constexpr ConnectionLimits kConnectionLimits{.per_address = 64, .total = 64};
// Parsing takes a core while it runs: a flood of parse requests takes turns,
// and leaves the rest of the machine to recognition, which its own pool bounds.
constexpr std::ptrdiff_t kParsesAtOnce = 4;
// Text for the vector index is the largest body a caller sends.
constexpr size_t kMaxBodyBytes = 256 << 20;

void answer(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                  kJsonType);
}

void answer_failure(const httplib::Request& req, httplib::Response& res,
                    const std::exception_ptr& fault) {
  const Reply reply = failure_reply(fault);
  try {
    std::rethrow_exception(fault);
  } catch (const RequestError& e) {
    std::fprintf(stderr, "[sidecar] %s %s: %d %s\n", req.method.c_str(), req.path.c_str(),
                 e.status(), e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[sidecar] %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "[sidecar] %s %s failed\n", req.method.c_str(), req.path.c_str());
  }
  answer(res, reply.status, reply.body);
}

// Runs a route's work and answers its JSON, or the failure it ends with.
template <typename Work>
void serve(const httplib::Request& req, httplib::Response& res, Work&& work) {
  try {
    answer(res, 200, work());
  } catch (...) {
    answer_failure(req, res, std::current_exception());
  }
}

// As `serve`, for a route that reads a document: its working memory is freed
// in pieces across the heap, and giving the free pages back once the reply is
// made keeps the next document from stacking on them. Once per document, not
// per page or poll: it costs a few milliseconds.
template <typename Work>
void serve_document(const httplib::Request& req, httplib::Response& res, Work&& work) {
  serve(req, res, std::forward<Work>(work));
  malloc_trim(0);
}

std::string status_text(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "no such route";
    case 413:
      return "request body too large";
    default:
      return "request failed";
  }
}

// One of the few parse turns, held while the object lives.
class ParseTurn {
 public:
  explicit ParseTurn(std::counting_semaphore<>& turns) : turns_(turns) { turns_.acquire(); }
  ~ParseTurn() { turns_.release(); }
  ParseTurn(const ParseTurn&) = delete;
  ParseTurn& operator=(const ParseTurn&) = delete;

 private:
  std::counting_semaphore<>& turns_;
};

std::counting_semaphore<>& parse_turns() {
  static std::counting_semaphore<> turns(kParsesAtOnce);
  return turns;
}

// SO_REUSEADDR alone: SO_REUSEPORT, the library's default, would let another
// program bind the same port and take a share of the requests.
void reuse_address_only(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

SidecarServer::SidecarServer(ServerOptions options)
    : options_(std::move(options)),
      vectors_(std::make_unique<VectorService>(options_.default_ollama_url)),
      server_(std::make_unique<HeadBoundedServer>()) {
  if (options_.token.empty()) throw std::invalid_argument("the sidecar token is empty");
  route();
}

SidecarServer::~SidecarServer() { stop(); }

uint16_t SidecarServer::bind(uint16_t port) {
  const int bound = port == 0                                ? server_->bind_to_any_port(kLoopback)
                    : server_->bind_to_port(kLoopback, port) ? port
                                                             : -1;
  if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  return static_cast<uint16_t>(bound);
}

void SidecarServer::run() { server_->listen_after_bind(); }

void SidecarServer::stop() { server_->stop(); }

bool SidecarServer::running() const { return server_->is_running(); }

void SidecarServer::route() {
  auto& server = *server_;
  server.new_task_queue = [] { return new ThreadPerTask(); };
  server.set_connection_limits(kConnectionLimits);
  server.set_socket_options(reuse_address_only);
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_exception_handler(answer_failure);
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (authorizes(req.get_header_value("Authorization"), options_.token))
      return Handled::Unhandled;
    const Reply refused = error_reply(401, "missing or wrong token");
    answer(res, refused.status, refused.body);
    return Handled::Handled;
  });
  // Routes that match nothing, or bodies over the limit, still answer in the one error shape.
  server.set_error_handler(
      httplib::Server::Handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const Reply reply = error_reply(res.status, status_text(res.status));
        answer(res, reply.status, reply.body);
      }));

  server.Get("/health", [](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [] { return handle_health(); });
  });
  server.Get(R"(/ocr/progress/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [&] { return progress_.current(req.matches[1]).to_json(); });
  });
  server.Post("/ocr", [this](const httplib::Request& req, httplib::Response& res) {
    serve_document(req, res, [&] { return handle_ocr(parse_request_body(req.body), progress_); });
  });
  server.Post("/parse", [](const httplib::Request& req, httplib::Response& res) {
    serve_document(req, res, [&] {
      const auto body = parse_request_body(req.body);
      const ParseTurn turn(parse_turns());
      return handle_parse(body);
    });
  });
  server.Post("/extract", [](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [&] { return handle_extract(parse_request_body(req.body)); });
  });
  server.Post("/vector/store", [this](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [&] { return vectors_->store(parse_request_body(req.body)); });
  });
  server.Post("/vector/search", [this](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [&] { return vectors_->search(parse_request_body(req.body)); });
  });
  server.Post("/vector/delete", [this](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [&] { return vectors_->remove(parse_request_body(req.body)); });
  });
}

}  // namespace kestrova::sidecar
