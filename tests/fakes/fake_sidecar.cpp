// A fake sidecar for tests: answers "/ocr", "/parse" and "/health" the way
// the program relies on, with deterministic replies, and misbehaves on
// request. Started like the real one: `fake_sidecar <port>`, on 127.0.0.1,
// with KESTROVA_SIDECAR_TOKEN in its environment; a request without
// "Authorization: Bearer <that token>" gets 401. It ends on SIGINT or
// SIGTERM, and by itself when its parent goes.
//
// FAKE_SIDECAR_SCRIPT may name a JSON file that shapes it; every member is
// optional:
//   "record": file that gets one JSON line per request, token or not:
//             {"method", "path", "authorization", "content_type", "body"}
//   "routes": {"POST /ocr": behaviour, ...}, where a behaviour changes how
//             that route answers:
//     "status"            answer this status (default 200)
//     "body"              answer this text instead of the generated reply
//     "content_type"      of that text (default "application/json")
//     "delay_ms"          wait this long before answering at all
//     "stall_after_bytes" announce the whole body, send this much of it, then
//                         hold the connection for "stall_ms" (default 60000)
//     "times"             apply to the first n requests of the route only
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fake_process.h"

namespace {

using Json = nlohmann::ordered_json;

using fakes::pause_for;

struct Behaviour {
  std::optional<int> status;
  std::optional<std::string> body;
  std::string content_type = "application/json";
  int64_t delay_ms = 0;
  std::optional<size_t> stall_after_bytes;
  int64_t stall_ms = 60000;
  std::optional<int64_t> times;
};

struct Script {
  std::optional<std::string> record;
  std::map<std::string, Behaviour> routes;
};

Behaviour behaviour_from(const Json& j) {
  Behaviour b;
  if (j.contains("status")) b.status = j.at("status").get<int>();
  if (j.contains("body")) b.body = j.at("body").get<std::string>();
  b.content_type = j.value("content_type", b.content_type);
  b.delay_ms = j.value("delay_ms", int64_t{0});
  if (j.contains("stall_after_bytes"))
    b.stall_after_bytes = j.at("stall_after_bytes").get<size_t>();
  b.stall_ms = j.value("stall_ms", b.stall_ms);
  if (j.contains("times")) b.times = j.at("times").get<int64_t>();
  return b;
}

Script load_script() {
  Script script;
  const char* path = std::getenv("FAKE_SIDECAR_SCRIPT");
  if (!path || !*path) return script;
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read the script ") + path);
  const Json j = Json::parse(in);
  if (j.contains("record")) script.record = j.at("record").get<std::string>();
  if (j.contains("routes"))
    for (const auto& [route, behaviour] : j.at("routes").items())
      script.routes[route] = behaviour_from(behaviour);
  return script;
}

std::string text_member(const Json& body, const char* key) {
  return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : "";
}

Json ocr_reply(const Json& body) {
  return Json{{"text", "recognised text of " + text_member(body, "file_path")},
              {"confidence", 0.87},
              {"languages_detected", {"eng", "fra"}},
              {"pages", 2},
              {"page_offsets", {0, 24}},
              {"elapsed_ms", 12}};
}

Json parse_reply(const Json& body) {
  return Json{
      {"text", "parsed text of " + text_member(body, "file_path")},
      {"metadata", {{"file_type", text_member(body, "file_type")}, {"sheets", {"A", "B"}}}}};
}

class FakeSidecar {
 public:
  FakeSidecar(Script script, std::string token)
      : script_(std::move(script)), token_(std::move(token)) {}

  void route(httplib::Server& server) {
    handle(server, "GET", "/health", [](const Json&) { return Json{{"status", "ok"}}; });
    handle(server, "POST", "/ocr", ocr_reply);
    handle(server, "POST", "/parse", parse_reply);
  }

 private:
  using Generator = std::function<Json(const Json&)>;

  void handle(httplib::Server& server, const std::string& method, const std::string& path,
              Generator generate) {
    auto handler = [this, method, path, generate](const httplib::Request& req,
                                                  httplib::Response& res) {
      record(method, path, req);
      if (token_.empty() || req.get_header_value("Authorization") != "Bearer " + token_) {
        res.status = 401;
        res.set_content(R"({"error":"unauthorized"})", "application/json");
        return;
      }
      const Json body = Json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
      if (body.is_discarded()) {
        res.status = 400;
        res.set_content(R"({"error":"invalid JSON"})", "application/json");
        return;
      }
      const Behaviour b = behaviour_for(method + " " + path).value_or(Behaviour{});
      pause_for(b.delay_ms);
      answer(b, b.body.value_or(generate(body).dump()), res);
    };
    if (method == "GET") server.Get(path, handler);
    if (method == "POST") server.Post(path, handler);
  }

  std::optional<Behaviour> behaviour_for(const std::string& route) {
    std::lock_guard lock(mutex_);
    const auto found = script_.routes.find(route);
    if (found == script_.routes.end()) return std::nullopt;
    const int64_t seen = ++seen_[route];
    if (found->second.times && seen > *found->second.times) return std::nullopt;
    return found->second;
  }

  static void answer(const Behaviour& b, const std::string& body, httplib::Response& res) {
    res.status = b.status.value_or(200);
    if (!b.stall_after_bytes) {
      res.set_content(body, b.content_type);
      return;
    }
    const size_t sent = std::min(*b.stall_after_bytes, body.size());
    const int64_t stall_ms = b.stall_ms;
    res.set_content_provider(
        body.size(), b.content_type,
        [body, sent, stall_ms](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset < sent && !sink.write(body.data() + offset, sent - offset)) return false;
          pause_for(stall_ms);
          return false;  // drops the connection before the body is complete
        });
  }

  void record(const std::string& method, const std::string& path, const httplib::Request& req) {
    if (!script_.record) return;
    std::lock_guard lock(mutex_);
    std::ofstream out(*script_.record, std::ios::app);
    out << Json{{"method", method},
                {"path", path},
                {"authorization", req.get_header_value("Authorization")},
                {"content_type", req.get_header_value("Content-Type")},
                {"body", req.body}}
               .dump()
        << "\n";
  }

  Script script_;
  const std::string token_;
  std::mutex mutex_;
  std::map<std::string, int64_t> seen_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
    return 2;
  }
  const pid_t parent = fakes::take_over_stop_signals();

  std::unique_ptr<FakeSidecar> fake;
  int port = 0;
  try {
    const char* token = std::getenv("KESTROVA_SIDECAR_TOKEN");
    fake = std::make_unique<FakeSidecar>(load_script(), token ? token : "");
    port = std::stoi(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake sidecar: %s\n", e.what());
    return 2;
  }
  httplib::Server server;
  fake->route(server);
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "fake sidecar: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // Said as the real one says it: the program waits for this line.
  std::fprintf(stderr, "[sidecar] listening on 127.0.0.1:%d\n", port);
  fakes::serve_until_the_end(server, parent);
  return 0;
}
