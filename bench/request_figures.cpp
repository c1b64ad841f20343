#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "figures.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova::bench {
namespace {

// The peak resident memory of process `pid` so far, in bytes.
double peak_resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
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
// one request of `bytes` whose text is the argument `key` of `command`.
double growth_per_request_byte(const std::string& command, const Json& other_args,
                               const std::string& key, size_t bytes) {
  testing::TempDir home;
  testing::ServeProcess server(home.path());
  if (!post(server, "get_settings", "{}")) throw std::runtime_error("the program did not answer");
  const double before = peak_resident_bytes(server.pid());
  Json args = other_args;
  args[key] = std::string(bytes, 'a');
  const std::string body = args.dump();
  args = nullptr;
  if (!post(server, command, body)) throw std::runtime_error(command + " was not answered");
  const double after = peak_resident_bytes(server.pid());
  server.stop(SIGTERM);
  return (after - before) / static_cast<double>(body.size());
}

}  // namespace

// One large request must not cost the machine many times its size: the
// program's peak memory while it answers, over what it held before.
std::vector<Figure> request_figures(const BenchOptions& options) {
  const size_t bytes = options.quick ? (size_t{4} << 20) : (size_t{50} << 20);
  const std::string size = options.quick ? "4 MB" : "50 MB";
  return {{.name = "memory growth answering a " + size + " keyword_search",
           .value = growth_per_request_byte("keyword_search", Json::object(), "query", bytes),
           .unit = "× request",
           .limit = 4.0}};
}

}  // namespace kestrova::bench
