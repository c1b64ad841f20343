#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "figures.h"
#include "measure.h"
#include "support/process_memory.h"
#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"
#include "utils/outside_json.h"

namespace kestrova::bench {
namespace {

// The peak resident memory of process `pid` so far, in bytes.
double peak_resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return static_cast<double>(std::stoull(line.substr(6))) * 1024;
  throw std::runtime_error("no VmHWM for the program");
}

httplib::Result post(const testing::ServeProcess& server, const std::string& command,
                     const std::string& body) {
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(std::chrono::seconds(300));
  client.set_write_timeout(std::chrono::seconds(300));
  return client.Post("/ipc/" + command, {{"Authorization", "Bearer " + server.token()}}, body,
                     "application/json");
}

// How many times its own size the program's memory grows while it answers
// one request of `body` to `command`.
double growth_per_request_byte(const std::string& command, const std::string& body) {
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  if (!post(server, "get_settings", "{}")) throw std::runtime_error("the program did not answer");
  const double before = peak_resident_bytes(server.pid());
  if (!post(server, command, body)) throw std::runtime_error(command + " was not answered");
  const double after = peak_resident_bytes(server.pid());
  server.stop(SIGTERM);
  return (after - before) / static_cast<double>(body.size());
}

// Arguments of about `bytes` whose member `key` is a list of `item` over and over.
std::string list_body(const std::string& key, const std::string& item, size_t bytes) {
  std::string body = "{\"" + key + "\":[" + item;
  body.reserve(bytes + item.size() + 8);
  while (body.size() < bytes) (body += ',') += item;
  return body + "]}";
}

// Arguments of about `bytes` whose member `key` is an object of many short members.
std::string object_body(const std::string& key, size_t bytes) {
  std::string body = "{\"" + key + "\":{";
  body.reserve(bytes + 32);
  for (size_t i = 0; body.size() < bytes; ++i)
    (body += i ? ",\"" : "\"") += std::to_string(i) + "\":0";
  return body + "}}";
}

struct RequestShape {
  std::string label;
  std::string command;
  std::function<std::string(size_t)> body;
};

// The fastest of three runs of `work`, in milliseconds.
double best_ms(const std::function<void()>& work) {
  double best = seconds_of(work);
  for (int i = 0; i < 2; ++i) best = std::min(best, seconds_of(work));
  return best * 1000;
}

// Reading outside JSON in time linear in its size: a wide list of objects,
// beside the library's own reader, which neither bounds nor checks.
Figure wide_list_reading() {
  std::string text = R"({"x":[{})";
  for (int i = 1; i < 640'000; ++i) text += ",{}";
  text += "]}";
  return {.name = "reading a 1.9 MB list of 640,000 objects",
          .value = best_ms([&] { const Json value = read_outside_json(text); }),
          .unit = "ms",
          .reference_name = "the JSON library's plain reader",
          .reference = best_ms([&] { const Json value = Json::parse(text); }),
          .limit = 200.0};
}

// The program's resident memory after big model answers one after another:
// what a long session of them leaves behind.
Figure memory_after_big_answers(const BenchOptions& options) {
  const int answers = options.quick ? 4 : 24;
  testing::TempDir dir, home;
  testing::FakeModelServer model(
      testing::flood_script("POST /api/chat", size_t{7} << 20, dir / "record.jsonl"));
  testing::ServeProcess server(home.path());
  if (!post(server, "set_ollama_base_url", Json{{"url", model.url()}}.dump()))
    throw std::runtime_error("the program did not answer");
  const std::string ask =
      Json{{"model", "qwen3:8b"},
           {"messages", Json::array({{{"role", "user"}, {"content", "Summarise"}}})}}
          .dump();
  for (int i = 0; i < answers; ++i) {
    const auto answer = post(server, "ollama_complete", ask);
    if (!answer || answer->status != 200) throw std::runtime_error("a model answer was refused");
  }
  const double resident_mib =
      static_cast<double>(testing::resident_bytes(server.pid())) / (1 << 20);
  server.stop(SIGTERM);
  return {.name = "resident memory after " + std::to_string(answers) + " model answers of 7 MB",
          .value = resident_mib,
          .unit = "MB",
          .limit = 200.0};
}

}  // namespace

// One large request must not cost the machine many times its size, whatever
// its shape: the program's peak memory while it answers, over what it held
// before. Reading JSON is linear in its size. And big answers one after
// another leave the program small.
std::vector<Figure> request_figures(const BenchOptions& options) {
  const size_t bytes = options.quick ? (size_t{4} << 20) : (size_t{50} << 20);
  const std::string size = options.quick ? "4 MB" : "50 MB";
  const RequestShape shapes[] = {
      {"keyword_search of one long text", "keyword_search",
       [](size_t n) {
         return Json{{"query", std::string(n, 'a')}}.dump();
       }},
      {"search_hits_by_ids of short ids", "search_hits_by_ids",
       [](size_t n) { return list_body("ids", R"("ab")", n); }},
      {"list_all_documents of numbers as ids", "list_all_documents",
       [](size_t n) { return list_body("ids", "1", n); }},
      {"create_chat_conversation of short archive ids", "create_chat_conversation",
       [](size_t n) { return list_body("scopeArchiveIds", R"("a")", n); }},
      {"get_settings with an unused list of objects", "get_settings",
       [](size_t n) { return list_body("unused", "{}", n); }},
      {"get_settings with an unused object of many members", "get_settings",
       [](size_t n) { return object_body("unused", n); }},
  };
  std::vector<Figure> figures;
  for (const auto& shape : shapes) {
    figures.push_back({.name = "memory growth answering a " + size + " " + shape.label,
                       .value = growth_per_request_byte(shape.command, shape.body(bytes)),
                       .unit = "× request",
                       .limit = 4.0});
  }
  figures.push_back(wide_list_reading());
  figures.push_back(memory_after_big_answers(options));
  return figures;
}

}  // namespace kestrova::bench
