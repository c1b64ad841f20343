#pragma once
// Keeps the sidecar running for the whole session. A sidecar that has ended
// (killed, or stopped by the kernel when memory ran out) is started again by
// the next request that needs it, on its port if still free and with the same
// token, so one file that brings it down costs one document, not the session.
// Deaths that follow each other closely make the next start wait a growing
// pause, so a sidecar that cannot stay up is not started in a loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/child_process.h"
#include "services/local_services.h"

namespace kestrova::services {

struct SidecarRestartPolicy {
  // A sidecar that ran this long before it ended starts the count afresh.
  std::chrono::milliseconds stable_run{60000};
  // The pause before the second start in a row, doubled for each one after it.
  std::chrono::milliseconds first_pause{1000};
  std::chrono::milliseconds longest_pause{30000};
  // A request waits out a pause this short; a longer one fails it at once.
  std::chrono::milliseconds longest_wait{5000};
};

// Told the port of every start, from within the supervisor's lock.
using SidecarPortSink = std::function<void(uint16_t port)>;

class SidecarSupervisor {
 public:
  SidecarSupervisor() = default;
  SidecarSupervisor(const SidecarSupervisor&) = delete;
  SidecarSupervisor& operator=(const SidecarSupervisor&) = delete;

  // Starts the sidecar (see start_sidecar), tells `on_port` where it
  // listens, and keeps watch over it from then on. When no sidecar could be
  // started there is nothing to watch, and ensure_running does nothing.
  void start(ServiceSettings settings, std::string ollama_url, std::string token,
             SidecarPortSink on_port, SidecarRestartPolicy policy = {});

  // Returns once the sidecar runs, starting it again first when it has ended
  // (its port then goes to the port sink when it changed). Fails with CommandError "The text
  // extraction service stopped and could not be started again." when the new one ends at once, or
  // "The text extraction service stopped {n} times in a row; it will be started again in {s} s. If
  // it keeps stopping, restart Kestrova." during a pause too long to wait out.
  void ensure_running();

  // After a request to the sidecar `served` (its process id when the request
  // began) broke off without its answer: true once that sidecar has ended and
  // one runs again (fails as ensure_running when none can); false when it
  // still runs, so the failure was the request's own.
  bool restart_if_ended(pid_t served);

  // Whether a sidecar of this session listens, or once listened, on `port`:
  // a caller still holding a port the sidecar had to leave is sent on.
  bool has_listened_on(uint16_t port);

  // The running sidecar's process id, if any. Never starts one.
  std::optional<pid_t> pid();

 private:
  using Clock = std::chrono::steady_clock;

  bool has_ended();
  bool ended_within(pid_t served, std::chrono::milliseconds wait);
  void note_end();
  void wait_for_pause();
  void restart();

  std::mutex mutex_;
  ServiceSettings settings_;
  std::string ollama_url_;
  std::string token_;
  SidecarPortSink on_port_;
  SidecarRestartPolicy policy_;
  bool watching_ = false;
  uint16_t port_ = 0;
  std::set<uint16_t> past_ports_;  // left for another after a restart
  std::unique_ptr<platform::ChildProcess> child_;
  Clock::time_point started_at_{};
  int quick_ends_ = 0;  // ends in a row, each after a short run
  Clock::time_point next_start_{};
};

// What a request answers when the sidecar ended under it twice, once more on
// the sidecar started again: "The text extraction service stopped twice while
// it read this file; the file was not read."
std::string stopped_under_request_text();

// What a request answers when the sidecar ended while its answer came, and
// sending it again could repeat what the caller already has: "The text
// extraction service stopped while it answered; it runs again, so try once more."
std::string stopped_while_answering_text();

}  // namespace kestrova::services
