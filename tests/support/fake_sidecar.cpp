/*
 * Starts the fake sidecar program as a child process on a loopback port and waits until its
 * authorized "/health" check answers. It hands the child a script file that also names a log, to
 * which the child appends each request it receives as one JSON line. `requests` reads that log
 * back line by line, and `requests_to` filters it by path. The temporary folder holds both files
 * for the object's life.
 */
#include "support/fake_sidecar.h"

#include <httplib.h>

#include <sstream>
#include <stdexcept>

#include "support/service_fakes.h"

namespace kestrova::testing {

namespace {

bool answers_health(uint16_t port) {
  httplib::Client client("127.0.0.1", port);
  // Short timeouts keep each probe brief, since `eventually` repeats it while the child starts.
  client.set_connection_timeout(std::chrono::milliseconds(200));
  client.set_read_timeout(std::chrono::milliseconds(500));
  const auto res =
      client.Get("/health", {{"Authorization", std::string("Bearer ") + kFakeSidecarToken}});
  return res && res->status == 200;
}

}  // namespace

FakeSidecar::FakeSidecar(const std::string& script, uint16_t port)
    : port_(port ? port : unused_loopback_port()) {
  Json shaped = Json::parse(script);
  // Adds the log path to the script, replacing any "record" the caller gave.
  shaped["record"] = (dir_ / "requests.jsonl").string();
  write_file(dir_ / "script.json", shaped.dump());
  child_ = std::make_unique<platform::ChildProcess>(
      platform::ChildOptions{{kFakeSidecar.string(), std::to_string(port_)},
                             {{"KESTROVA_SIDECAR_TOKEN", kFakeSidecarToken},
                              {"FAKE_SIDECAR_SCRIPT", (dir_ / "script.json").string()}},
                             {}});
  child_->pump_output("fake-sidecar", platform::write_line_to_stderr);
  // `has_exited` is checked again after the wait because a child that died also ends the wait;
  // only a live child that answered passes.
  if (!eventually([&] { return child_->has_exited() || answers_health(port_); }) ||
      child_->has_exited())
    throw std::runtime_error("the fake sidecar did not start on " + std::to_string(port_));
}

std::vector<Json> FakeSidecar::requests() const {
  std::vector<Json> requests;
  // Before the first request is logged the file may not exist, which yields an empty list.
  if (!std::filesystem::exists(dir_ / "requests.jsonl")) return requests;
  std::istringstream lines(read_file(dir_ / "requests.jsonl"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) requests.push_back(Json::parse(line));
  return requests;
}

std::vector<Json> FakeSidecar::requests_to(const std::string& path) const {
  std::vector<Json> found;
  for (const auto& request : requests())
    if (request.at("path") == path) found.push_back(request);
  return found;
}

}  // namespace kestrova::testing
