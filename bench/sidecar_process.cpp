/*
 * Runs the sidecar binary as a child process for the benchmarks and speaks to it over loopback
 * HTTP with a bearer token. The constructor spawns it with a fresh port as its argument and the
 * token in its environment, then blocks until /health reports OCR ready. post and read send
 * requests, peak_resident_mib samples its memory, and the destructor ends it with SIGTERM and
 * reaps it.
 */
#include "sidecar_process.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/process_memory.h"
#include "support/service_fakes.h"

extern char** environ;

namespace kestrova::bench {

namespace {

constexpr auto kStartBound = std::chrono::seconds(60);
constexpr auto kPollPause = std::chrono::milliseconds(100);

}  // namespace

SidecarProcess::SidecarProcess(const std::filesystem::path& binary)
    : port_(testing::unused_loopback_port()) {
  std::vector<std::string> variables;
  // The child inherits the whole environment of the benchmark, with the token variable added after
  // it.
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  variables.push_back("KESTROVA_SIDECAR_TOKEN=" + token_);
  std::vector<char*> env;
  // These pointers point into `variables`, which must outlive the posix_spawn call.
  for (auto& variable : variables) env.push_back(variable.data());
  env.push_back(nullptr);
  std::string program = binary.string(), port = std::to_string(port_);
  char* argv[] = {program.data(), port.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File descriptor 2 is reopened on /dev/null, so the sidecar's standard error is discarded.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawn returns an error number, not -1, and takes the path as given without searching
  // PATH.
  const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + program);
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  httplib::Client client("127.0.0.1", port_);
  while (std::chrono::steady_clock::now() < deadline) {
    // Until the server listens, Get returns no reply; the loop keeps polling every 100 ms for up
    // to 60 s.
    const auto reply = client.Get("/health", {{"Authorization", "Bearer " + token_}});
    // A 200 is not enough: the body must also show ocr_ready true before the process counts as
    // started.
    if (reply && reply->status == 200 &&
        reply->body.find("\"ocr_ready\":true") != std::string::npos)
      return;
    std::this_thread::sleep_for(kPollPause);
  }
  throw std::runtime_error("the sidecar did not become ready");
}

SidecarProcess::~SidecarProcess() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

int SidecarProcess::post(const std::string& path, const std::string& body) const {
  httplib::Client client("127.0.0.1", port_);
  // A read timeout of 1200 s leaves room for slow OCR under load.
  client.set_read_timeout(std::chrono::seconds(1200));
  const auto reply =
      client.Post(path, {{"Authorization", "Bearer " + token_}}, body, "application/json");
  // No reply, such as a refused connection or a timeout, is reported as status 0.
  return reply ? reply->status : 0;
}

void SidecarProcess::read(const std::filesystem::path& file) const {
  const std::string type = file.extension().string().substr(1);
  // These four types go to /parse with their type named; every other extension goes to /ocr with a
  // null job_id.
  const bool parsed = type == "xlsx" || type == "docx" || type == "eml" || type == "msg";
  const std::string body =
      parsed ? nlohmann::json{{"file_path", file.string()}, {"file_type", type}}.dump()
             : nlohmann::json{{"file_path", file.string()}, {"job_id", nullptr}}.dump();
  if (post(parsed ? "/parse" : "/ocr", body) != 200)
    throw std::runtime_error("reading " + file.string());
}

double SidecarProcess::peak_resident_mib() const {
  const size_t peak = testing::peak_resident_bytes(pid_);
  // A peak of zero is treated as no reading at all.
  if (peak == 0) throw std::runtime_error("no peak memory for the sidecar");
  // Bytes to MiB: 314572800 bytes gives 300.
  return static_cast<double>(peak) / (1 << 20);
}

double peak_after_reading(const std::filesystem::path& binary,
                          const std::vector<std::filesystem::path>& files) {
  // A fresh sidecar for each call, so a peak covers only these files; it is stopped when the
  // function returns.
  const SidecarProcess sidecar(binary);
  for (const auto& file : files) sidecar.read(file);
  return sidecar.peak_resident_mib();
}

}  // namespace kestrova::bench
