#include "services/sidecar_supervisor.h"

#include <algorithm>
#include <thread>

#include "utils/errors.h"

namespace kestrova::services {

namespace {

using std::chrono::milliseconds;

// A killed process closes its connections before it can be reaped, so a caller
// may hear of the broken connection a moment before the end shows.
constexpr milliseconds kEndShowsWithin{2000};
constexpr milliseconds kEndPollStep{10};

// Whole seconds, rounded up, for a sentence.
std::string seconds_text(milliseconds pause) {
  return std::to_string((pause.count() + 999) / 1000) + " s";
}

// The pause before a start that follows `quick_ends` short runs in a row.
milliseconds pause_after(int quick_ends, const SidecarRestartPolicy& policy) {
  if (quick_ends < 2) return milliseconds(0);
  milliseconds pause = policy.first_pause;
  for (int n = 2; n < quick_ends && pause < policy.longest_pause; ++n) pause *= 2;
  return std::min(pause, policy.longest_pause);
}

}  // namespace

void SidecarSupervisor::start(ServiceSettings settings, std::string ollama_url, std::string token,
                              SidecarPortSink on_port, SidecarRestartPolicy policy) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  ollama_url_ = std::move(ollama_url);
  token_ = std::move(token);
  on_port_ = std::move(on_port);
  policy_ = policy;
  auto started = start_sidecar(settings_, ollama_url_, token_);
  port_ = started.port;
  child_ = std::move(started.child);
  started_at_ = Clock::now();
  watching_ = child_ != nullptr;
  if (on_port_) on_port_(port_);
}

void SidecarSupervisor::ensure_running() {
  std::lock_guard lock(mutex_);
  if (!watching_ || !has_ended()) return;
  if (child_) note_end();  // else the last start failed, and was counted then
  wait_for_pause();
  restart();
}

bool SidecarSupervisor::restart_if_ended(pid_t served) {
  if (!ended_within(served, kEndShowsWithin)) return false;
  ensure_running();
  return true;
}

bool SidecarSupervisor::has_listened_on(uint16_t port) {
  std::lock_guard lock(mutex_);
  return port == port_ || past_ports_.contains(port);
}

std::optional<pid_t> SidecarSupervisor::pid() {
  std::lock_guard lock(mutex_);
  if (has_ended()) return std::nullopt;
  return child_->pid();
}

bool SidecarSupervisor::has_ended() { return !child_ || child_->has_exited(); }

// Polls without holding the lock between looks, so others may restart it meanwhile.
bool SidecarSupervisor::ended_within(pid_t served, milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!watching_) return false;
      if (has_ended() || child_->pid() != served) return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kEndPollStep);
  }
}

// Counts the end of the current child (or of a start that failed) and lets it go.
void SidecarSupervisor::note_end() {
  const auto now = Clock::now();
  quick_ends_ = now - started_at_ < policy_.stable_run ? quick_ends_ + 1 : 1;
  next_start_ = now + pause_after(quick_ends_, policy_);
  settings_.log("[sidecar] Ended after " +
                seconds_text(std::chrono::duration_cast<milliseconds>(now - started_at_)) + " (" +
                std::to_string(quick_ends_) + " short run(s) in a row).");
  child_.reset();
}

// Sleeps out a short pause; the lock stays held, so no one starts another meanwhile.
void SidecarSupervisor::wait_for_pause() {
  const auto left = std::chrono::duration_cast<milliseconds>(next_start_ - Clock::now());
  if (left <= milliseconds(0)) return;
  if (left > policy_.longest_wait)
    throw CommandError("The text extraction service stopped " + std::to_string(quick_ends_) +
                       " times in a row; it will be started again in " + seconds_text(left) +
                       ". If it keeps stopping, restart Kestrova.");
  std::this_thread::sleep_for(left);
}

// On the same port when it is still free, so the page's address stays right.
void SidecarSupervisor::restart() {
  settings_.sidecar_port = port_;
  auto started = start_sidecar(settings_, ollama_url_, token_);
  child_ = std::move(started.child);
  started_at_ = Clock::now();
  if (started.port != port_) {
    past_ports_.insert(port_);
    port_ = started.port;
    if (on_port_) on_port_(port_);
  }
  if (!has_ended()) return;
  note_end();
  throw CommandError("The text extraction service stopped and could not be started again.");
}

std::string stopped_under_request_text() {
  return "The text extraction service stopped twice while it read this file; the file was not "
         "read.";
}

std::string stopped_while_answering_text() {
  return "The text extraction service stopped while it answered; it runs again, so try once more.";
}

}  // namespace kestrova::services
