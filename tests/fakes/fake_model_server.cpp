// A fake language-model server for tests, speaking the part of Ollama's HTTP
// API that the program and the page use, with deterministic answers. Started
// like the real one: `fake_model_server serve`, listening on OLLAMA_HOST
// ("host:port", default 127.0.0.1:11434). It ends on SIGINT or SIGTERM, and
// by itself when its parent goes, so a crashed test leaves nothing behind.
//
// Where the program depends on it, it is as strict as the real server: it
// refuses to start when an entry of OLLAMA_ORIGINS has no "*" and a scheme
// other than http(s), ws(s), file or a browser extension's; a name without a
// tag means its ":latest", and the list of models shows every name with its
// tag; a pull reports each layer in turn, its first line without `completed`.
//
// FAKE_OLLAMA_SCRIPT may name a JSON file that shapes it; every member is
// optional:
//   "models":           names installed at start (default ["qwen3:8b", "bge-m3"])
//   "reply":            the chat answer (default "echo: " + the last message)
//   "pull_steps":       progress lines of each layer of a pull (default 4)
//   "pull_total":       bytes of a pull's first layer (default 1048576)
//   "pull_layers":      bytes of every layer of a pull (default [pull_total, 4096])
//   "embed_dimensions": length of an embedding (default 64)
//   "record":           file that gets one JSON line per request:
//                       {"method", "path", "body"}
//   "routes":           {"POST /api/chat": behaviour, ...}, where a behaviour
//                       changes how that route answers:
//     "status"            answer this status with "body" (default a JSON error)
//     "body"              answer this text instead of the generated reply
//     "delay_ms"          wait before the reply starts, or only until the
//                         routes in force no longer ask for a delay
//     "chunk_bytes"       send the reply in pieces of this many bytes
//                         (streamed replies are otherwise sent a line a piece)
//     "chunk_delay_ms"    pause between pieces
//     "stall_after_bytes" send this much of the reply, then hold the
//                         connection without ending it for "stall_ms"
//                         (default 60000) or until the server stops
//     "error_line"        cut a streamed reply short with the line
//                         {"error": this text} in its 200 answer, as the real
//                         server does when a stream fails midway; a pull so
//                         cut installs nothing
//     "error_after_lines" the lines sent before that one (default 0)
//     "flood_bytes"       answer 200 with one JSON line whose message content
//                         holds this many bytes, made as it is sent; when the
//                         client hangs up first, "record" gets the line
//                         {"flood_cut_after": bytes sent}
//     "times"             apply to the first n requests of the route only
//   "routes_file":      a file of routes like "routes", read afresh at every
//                       request and used instead while it exists, so a test
//                       can change them once the server answers its probe
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_process.h"
#include "utils/ascii_case.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kCreatedAt = "2024-01-01T00:00:00Z";
constexpr const char* kNdjson = "application/x-ndjson";
constexpr const char* kJson = "application/json";

using fakes::pause_for;

struct Behaviour {
  std::optional<int> status;
  std::optional<std::string> body;
  int64_t delay_ms = 0;
  size_t chunk_bytes = 0;
  int64_t chunk_delay_ms = 0;
  std::optional<size_t> stall_after_bytes;
  int64_t stall_ms = 60000;
  std::optional<int64_t> times;
  std::optional<std::string> error_line;
  size_t error_after_lines = 0;
  std::optional<size_t> flood_bytes;
};

struct Script {
  std::vector<std::string> models = {"qwen3:8b", "bge-m3"};
  std::optional<std::string> reply;
  int pull_steps = 4;
  std::vector<int64_t> pull_layers = {1048576, 4096};
  size_t embed_dimensions = 64;
  std::optional<std::string> record;
  std::map<std::string, Behaviour> routes;
  std::optional<std::string> routes_file;
};

Behaviour behaviour_from(const Json& j) {
  Behaviour b;
  if (j.contains("status")) b.status = j.at("status").get<int>();
  if (j.contains("body")) b.body = j.at("body").get<std::string>();
  b.delay_ms = j.value("delay_ms", int64_t{0});
  b.chunk_bytes = j.value("chunk_bytes", size_t{0});
  b.chunk_delay_ms = j.value("chunk_delay_ms", int64_t{0});
  if (j.contains("stall_after_bytes"))
    b.stall_after_bytes = j.at("stall_after_bytes").get<size_t>();
  b.stall_ms = j.value("stall_ms", int64_t{60000});
  if (j.contains("times")) b.times = j.at("times").get<int64_t>();
  if (j.contains("error_line")) b.error_line = j.at("error_line").get<std::string>();
  b.error_after_lines = j.value("error_after_lines", size_t{0});
  if (j.contains("flood_bytes")) b.flood_bytes = j.at("flood_bytes").get<size_t>();
  return b;
}

Script load_script() {
  Script script;
  const char* path = std::getenv("FAKE_OLLAMA_SCRIPT");
  if (!path || !*path) return script;
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read the script ") + path);
  const Json j = Json::parse(in);
  if (j.contains("models")) script.models = j.at("models").get<std::vector<std::string>>();
  if (j.contains("reply")) script.reply = j.at("reply").get<std::string>();
  script.pull_steps = j.value("pull_steps", 4);
  if (j.contains("pull_total")) script.pull_layers[0] = j.at("pull_total").get<int64_t>();
  if (j.contains("pull_layers"))
    script.pull_layers = j.at("pull_layers").get<std::vector<int64_t>>();
  script.embed_dimensions = j.value("embed_dimensions", size_t{64});
  if (j.contains("record")) script.record = j.at("record").get<std::string>();
  if (j.contains("routes"))
    for (const auto& [route, behaviour] : j.at("routes").items())
      script.routes[route] = behaviour_from(behaviour);
  if (j.contains("routes_file")) script.routes_file = j.at("routes_file").get<std::string>();
  return script;
}

// The routes of `path`, or nothing while the file does not exist.
std::optional<std::map<std::string, Behaviour>> routes_from(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  const Json j = Json::parse(in);
  std::map<std::string, Behaviour> routes;
  for (const auto& [route, behaviour] : j.items()) routes[route] = behaviour_from(behaviour);
  return routes;
}

// What a handler answers before the script has its say.
struct Reply {
  int status = 200;
  std::string content_type = kJson;
  std::vector<std::string> pieces;  // sent one by one when streamed
  bool streamed = false;
  // What the last piece announces as done (a pulled model is installed);
  // runs just before that piece goes out, and not at all when it never does.
  std::function<void()> before_last_piece{};
};

Reply json_reply(int status, const Json& body) { return {status, kJson, {body.dump()}, false}; }

Reply error_reply(int status, const std::string& message) {
  return json_reply(status, Json{{"error", message}});
}

Reply ndjson_reply(const std::vector<Json>& lines) {
  Reply reply{200, kNdjson, {}, true};
  for (const auto& line : lines) reply.pieces.push_back(line.dump() + "\n");
  return reply;
}

// "bge-m3" and "bge-m3:latest" are one model; a tag follows the last "/".
std::string with_tag(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto colon = name.rfind(':');
  const bool tagged = colon != std::string::npos && (slash == std::string::npos || colon > slash);
  return tagged ? name : name + ":latest";
}

std::string hex_digest_of(const std::string& text) {
  // Deterministic, not cryptographic: FNV-1a stretched to 64 hex digits.
  std::string out;
  uint64_t h = 1469598103934665603ull;
  for (int round = 0; round < 4; ++round) {
    for (unsigned char c : text + std::to_string(round)) h = (h ^ c) * 1099511628211ull;
    char part[17];
    std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(h));
    out += part;
  }
  return out;
}

uint64_t fnv1a(const std::string& word) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : word) h = (h ^ c) * 1099511628211ull;
  return h;
}

bool is_cjk_ideograph(uint32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

// The code point that starts at text[at] and its length in bytes; a byte
// that starts no well-formed sequence reads as itself.
std::pair<uint32_t, size_t> code_point_at(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 1;
  if (length == 1 || at + length > text.size()) return {lead, 1};
  uint32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  return {c, length};
}

// Hashed bag of words, normalised: texts sharing words point the same way.
// Chinese has no spaces, so each ideograph and each neighbouring pair of
// ideographs counts as a word.
std::vector<double> embed_text(const std::string& text, size_t dimensions) {
  std::vector<double> v(dimensions, 0.0);
  auto add_token = [&](const std::string& token) {
    const uint64_t h = fnv1a(token);
    v[h % dimensions] += (h >> 63) ? -1.0 : 1.0;
  };
  std::string word;
  auto add_word = [&] {
    if (!word.empty()) add_token(word);
    word.clear();
  };
  std::string previous_ideograph;
  for (size_t at = 0; at < text.size();) {
    const auto [c, length] = code_point_at(text, at);
    const std::string character = text.substr(at, length);
    at += length;
    if (is_cjk_ideograph(c)) {
      add_word();
      add_token(character);
      if (!previous_ideograph.empty()) add_token(previous_ideograph + character);
      previous_ideograph = character;
      continue;
    }
    previous_ideograph.clear();
    if (c >= 0x80)
      word += character;
    else if (kestrova::is_ascii_alnum(static_cast<char>(c)))
      word += kestrova::ascii_lower(static_cast<char>(c));
    else
      add_word();
  }
  add_word();
  double norm = 0;
  for (double x : v) norm += x * x;
  if (norm > 0)
    for (double& x : v) x /= std::sqrt(norm);
  return v;
}

// Splits an answer into the pieces a model would stream: words with the
// white space that follows them.
std::vector<std::string> tokens_of(const std::string& text) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    current += c;
    if (c == ' ' || c == '\n') tokens.push_back(std::exchange(current, {}));
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

class FakeOllama {
 public:
  explicit FakeOllama(Script script) : script_(std::move(script)) {
    for (const auto& name : script_.models) install(with_tag(name));
  }

  void route(httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("Ollama is running", "text/plain; charset=utf-8");
    });
    handle(server, "GET", "/api/tags", [this](const Json&) { return tags(); });
    handle(server, "POST", "/api/chat", [this](const Json& body) { return chat(body); });
    handle(server, "POST", "/api/pull", [this](const Json& body) { return pull(body); });
    handle(server, "DELETE", "/api/delete", [this](const Json& body) { return remove(body); });
    handle(server, "POST", "/api/embed", [this](const Json& body) { return embed(body); });
  }

 private:
  using Generator = std::function<Reply(const Json&)>;

  void handle(httplib::Server& server, const std::string& method, const std::string& path,
              Generator generate) {
    auto handler = [this, method, path, generate](const httplib::Request& req,
                                                  httplib::Response& res) {
      record(method, path, req.body);
      const Json body = Json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
      Reply reply = body.is_discarded() ? error_reply(400, "invalid request body") : generate(body);
      const auto behaviour = behaviour_for(method + " " + path);
      if (behaviour) apply(*behaviour, reply);
      if (behaviour) hold(method + " " + path, behaviour->delay_ms);
      if (behaviour && behaviour->flood_bytes) return flood(*behaviour->flood_bytes, res);
      send(std::move(reply), behaviour.value_or(Behaviour{}), res);
    };
    if (method == "GET") server.Get(path, handler);
    if (method == "POST") server.Post(path, handler);
    if (method == "DELETE") server.Delete(path, handler);
  }

  // The routes file's routes while it exists, else the script's own.
  std::map<std::string, Behaviour> routes_in_force() const {
    if (script_.routes_file)
      if (auto routes = routes_from(*script_.routes_file)) return std::move(*routes);
    return script_.routes;
  }

  std::optional<Behaviour> behaviour_for(const std::string& route) {
    std::lock_guard lock(mutex_);
    const auto routes = routes_in_force();
    const auto found = routes.find(route);
    if (found == routes.end()) return std::nullopt;
    const int64_t seen = ++seen_[route];
    if (found->second.times && seen > *found->second.times) return std::nullopt;
    return found->second;
  }

  // Waits `delay_ms` before a reply, or less once the routes no longer ask
  // for the delay, so a test that holds a reply can let it go at once.
  void hold(const std::string& route, int64_t delay_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
    while (std::chrono::steady_clock::now() < until) {
      pause_for(50);
      if (fakes::g_stopping || !still_delayed(route)) return;
    }
  }

  bool still_delayed(const std::string& route) {
    std::lock_guard lock(mutex_);
    const auto routes = routes_in_force();
    const auto found = routes.find(route);
    return found != routes.end() && found->second.delay_ms > 0;
  }

  static void apply(const Behaviour& b, Reply& reply) {
    if (b.status) {
      reply = json_reply(*b.status, Json{{"error", "scripted failure"}});
      if (b.body) reply.pieces = {*b.body};
    } else if (b.body) {
      reply.pieces = {*b.body};
    }
    if (b.error_line) {
      reply.pieces.resize(std::min(reply.pieces.size(), b.error_after_lines));
      reply.pieces.push_back(Json{{"error", *b.error_line}}.dump() + "\n");
      reply.before_last_piece = nullptr;
    }
    if (b.chunk_bytes > 0) {
      std::string whole;
      for (const auto& piece : reply.pieces) whole += piece;
      reply.pieces.clear();
      for (size_t at = 0; at < whole.size(); at += b.chunk_bytes)
        reply.pieces.push_back(whole.substr(at, b.chunk_bytes));
      reply.streamed = true;
    }
    if (b.stall_after_bytes) reply.streamed = true;
  }

  static void send(Reply reply, const Behaviour& b, httplib::Response& res) {
    res.status = reply.status;
    if (!reply.streamed) {
      std::string whole;
      for (const auto& piece : reply.pieces) whole += piece;
      if (reply.before_last_piece) reply.before_last_piece();
      res.set_content(whole, reply.content_type.c_str());
      return;
    }
    auto shared = std::make_shared<Reply>(std::move(reply));
    res.set_chunked_content_provider(
        shared->content_type, [shared, b](size_t, httplib::DataSink& sink) {
          size_t sent = 0;
          for (size_t i = 0; i < shared->pieces.size(); ++i) {
            std::string piece = shared->pieces[i];
            if (b.stall_after_bytes && sent + piece.size() > *b.stall_after_bytes)
              piece.resize(*b.stall_after_bytes - sent);
            else if (i + 1 == shared->pieces.size() && shared->before_last_piece)
              shared->before_last_piece();
            if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
            sent += piece.size();
            if (b.stall_after_bytes && sent >= *b.stall_after_bytes) {
              pause_for(b.stall_ms);
              return false;  // drops the connection without ending the body
            }
            if (i + 1 < shared->pieces.size()) pause_for(b.chunk_delay_ms);
          }
          sink.done();
          return true;
        });
  }

  // One answer of `bytes` bytes of content, made piece by piece as the
  // client takes it, so the fake itself never holds it.
  void flood(size_t bytes, httplib::Response& res) {
    static const std::string kHead = R"({"message":{"role":"assistant","content":")";
    static const std::string kTail = "\"},\"done\":true}\n";
    static const std::string kFiller(64 * 1024, 'x');
    res.status = 200;
    res.set_chunked_content_provider(kNdjson, [this, bytes](size_t, httplib::DataSink& sink) {
      size_t sent = 0;
      const auto put = [&](const char* data, size_t n) {
        if (!sink.write(data, n)) return false;
        sent += n;
        return true;
      };
      bool whole = put(kHead.data(), kHead.size());
      for (size_t left = bytes; whole && left > 0 && !fakes::g_stopping;) {
        const size_t n = std::min(left, kFiller.size());
        whole = put(kFiller.data(), n);
        left -= n;
      }
      if (whole && put(kTail.data(), kTail.size())) {
        sink.done();
        return true;
      }
      write_record(Json{{"flood_cut_after", sent}});
      return false;
    });
  }

  void record(const std::string& method, const std::string& path, const std::string& body) {
    write_record(Json{{"method", method}, {"path", path}, {"body", body}});
  }

  void write_record(const Json& line) {
    if (!script_.record) return;
    std::lock_guard lock(mutex_);
    std::ofstream out(*script_.record, std::ios::app);
    out << line.dump() << "\n";
  }

  bool installed(const std::string& name) {
    std::lock_guard lock(mutex_);
    return std::find(models_.begin(), models_.end(), with_tag(name)) != models_.end();
  }

  void install(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (std::find(models_.begin(), models_.end(), name) == models_.end()) models_.push_back(name);
  }

  // The documented `model`, else the deprecated `name` that the server still reads.
  static std::string model_name(const Json& body) {
    if (body.contains("model") && body["model"].is_string()) return body["model"];
    if (body.contains("name") && body["name"].is_string()) return body["name"];
    return "";
  }

  Reply tags() {
    std::lock_guard lock(mutex_);
    Json models = Json::array();
    for (const auto& name : models_)
      models.push_back({{"name", name},
                        {"model", name},
                        {"modified_at", kCreatedAt},
                        {"size", 1000 + name.size()},
                        {"digest", hex_digest_of(name)}});
    return json_reply(200, Json{{"models", models}});
  }

  Reply chat(const Json& body) {
    const std::string model = model_name(body);
    if (!installed(model))
      return error_reply(404, "model \"" + model + "\" not found, try pulling it first");
    std::string answer;
    if (script_.reply) {
      answer = *script_.reply;
    } else {
      const Json& messages = body.contains("messages") ? body["messages"] : Json::array();
      const std::string last = messages.empty() ? "" : messages.back().value("content", "");
      answer = "echo: " + last;
    }
    auto line = [&](const std::string& content, bool done) {
      Json j{{"model", model},
             {"created_at", kCreatedAt},
             {"message", {{"role", "assistant"}, {"content", content}}},
             {"done", done}};
      if (done) j["done_reason"] = "stop";
      return j;
    };
    if (!body.value("stream", true)) return json_reply(200, line(answer, true));
    std::vector<Json> lines;
    for (const auto& token : tokens_of(answer)) lines.push_back(line(token, false));
    lines.push_back(line("", true));
    return ndjson_reply(lines);
  }

  // Each layer in turn: its first line tells the size without `completed`,
  // the next ones how far it got.
  Reply pull(const Json& body) {
    const std::string given = model_name(body);
    if (given.empty()) return error_reply(400, "missing model name");
    const std::string model = with_tag(given);
    if (!body.value("stream", true)) {
      install(model);
      return json_reply(200, Json{{"status", "success"}});
    }
    std::vector<Json> lines{{{"status", "pulling manifest"}}};
    for (size_t layer = 0; layer < script_.pull_layers.size(); ++layer) {
      const std::string digest = hex_digest_of(model + "#" + std::to_string(layer));
      const int64_t total = script_.pull_layers[layer];
      const Json announced{{"status", "pulling " + digest.substr(0, 12)},
                           {"digest", "sha256:" + digest},
                           {"total", total}};
      lines.push_back(announced);
      for (int step = 1; step <= script_.pull_steps; ++step) {
        Json progress = announced;
        progress["completed"] = total * step / script_.pull_steps;
        lines.push_back(progress);
      }
    }
    lines.push_back({{"status", "verifying sha256 digest"}});
    lines.push_back({{"status", "writing manifest"}});
    lines.push_back({{"status", "success"}});
    Reply reply = ndjson_reply(lines);
    reply.before_last_piece = [this, model] { install(model); };
    return reply;
  }

  Reply remove(const Json& body) {
    const std::string model = model_name(body);
    std::lock_guard lock(mutex_);
    const auto found = std::find(models_.begin(), models_.end(), with_tag(model));
    if (found == models_.end()) return error_reply(404, "model '" + model + "' not found");
    models_.erase(found);
    return {200, kJson, {}, false};
  }

  Reply embed(const Json& body) {
    const std::string model = model_name(body);
    if (!installed(model))
      return error_reply(404, "model \"" + model + "\" not found, try pulling it first");
    std::vector<std::string> inputs;
    const Json input = body.contains("input") ? body["input"] : Json("");
    if (input.is_string())
      inputs.push_back(input);
    else if (input.is_array())
      for (const auto& item : input)
        inputs.push_back(item.is_string() ? item.get<std::string>() : "");
    Json embeddings = Json::array();
    for (const auto& text : inputs)
      embeddings.push_back(embed_text(text, script_.embed_dimensions));
    return json_reply(200, Json{{"model", model}, {"embeddings", embeddings}});
  }

  Script script_;
  std::mutex mutex_;
  std::vector<std::string> models_;
  std::map<std::string, int64_t> seen_;
};

constexpr const char* kOriginSchemes[] = {"http://",
                                          "https://",
                                          "ws://",
                                          "wss://",
                                          "file://",
                                          "chrome-extension://",
                                          "moz-extension://",
                                          "safari-extension://",
                                          "ms-browser-extension://"};

// Refuses OLLAMA_ORIGINS the way the real server does at start: every entry
// without a "*" must begin with a scheme it knows.
void check_origins() {
  const char* value = std::getenv("OLLAMA_ORIGINS");
  std::istringstream entries(value ? value : "");
  for (std::string entry; std::getline(entries, entry, ',');) {
    entry.erase(0, entry.find_first_not_of(" \t"));
    entry.erase(entry.find_last_not_of(" \t") + 1);
    if (entry.empty() || entry.find('*') != std::string::npos) continue;
    const bool known = std::any_of(std::begin(kOriginSchemes), std::end(kOriginSchemes),
                                   [&](const char* scheme) { return entry.starts_with(scheme); });
    if (!known)
      throw std::runtime_error(
          "bad origin: origins must contain '*' or include http://,https://,"
          "chrome-extension://,safari-extension://,moz-extension://,"
          "ms-browser-extension://,ws://,wss://,file:// (" +
          entry + ")");
  }
}

std::pair<std::string, int> listen_address() {
  std::string host = "127.0.0.1";
  int port = 11434;
  std::string value = std::getenv("OLLAMA_HOST") ? std::getenv("OLLAMA_HOST") : "";
  if (value.starts_with("http://")) value.erase(0, 7);
  const auto colon = value.rfind(':');
  if (colon == std::string::npos) {
    if (!value.empty()) host = value;
  } else {
    if (colon > 0) host = value.substr(0, colon);
    port = std::stoi(value.substr(colon + 1));
  }
  return {host, port};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) != "serve") {
    std::fprintf(stderr, "usage: %s serve\n", argv[0]);
    return 2;
  }
  const pid_t parent = fakes::take_over_stop_signals();

  std::unique_ptr<FakeOllama> fake;
  std::pair<std::string, int> address;
  try {
    check_origins();
    fake = std::make_unique<FakeOllama>(load_script());
    address = listen_address();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake model server: %s\n", e.what());
    return 2;
  }
  httplib::Server server;
  fake->route(server);
  if (!server.bind_to_port(address.first.c_str(), address.second)) {
    std::fprintf(stderr, "fake model server: cannot listen on %s:%d\n", address.first.c_str(),
                 address.second);
    return 1;
  }
  std::fprintf(stderr, "fake model server listening on %s:%d\n", address.first.c_str(),
               address.second);
  fakes::serve_until_the_end(server, parent);
  return 0;
}
