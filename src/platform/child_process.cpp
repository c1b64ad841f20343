#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "utils/errors.h"
#include "utils/utf8.h"

namespace kestrova::platform {

namespace {

constexpr size_t kPumpBufferBytes = 8 * 1024;
// A child that never ends its line must not make us hold all it writes.
constexpr size_t kMaxLineBytes = 1024 * 1024;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// The child gets its own copies of the ends through dup2.
Pipe make_pipe() {
  const auto [read, write] = open_cloexec_pipe();
  return {UniqueFd(read), UniqueFd(write)};
}

void check_spawn(int rc) {
  if (rc != 0) throw IoError::from_errno(rc);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    check_spawn(posix_spawn_file_actions_init(&actions_));
    check_spawn(posix_spawnattr_init(&attributes_));
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  void dup_onto(const UniqueFd& fd, int target) {
    check_spawn(posix_spawn_file_actions_adddup2(&actions_, fd.get(), target));
  }
  void change_dir(const std::filesystem::path& dir) {
    check_spawn(posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()));
  }
  // We block SIGINT and SIGTERM for the shutdown thread and may ignore
  // SIGPIPE; a service must not inherit either.
  void reset_signals() {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    check_spawn(posix_spawnattr_setsigmask(&attributes_, &none));
    check_spawn(posix_spawnattr_setsigdefault(&attributes_, &all));
    check_spawn(
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The exec family takes `char* const[]` but never writes through it.
std::vector<char*> null_terminated(const std::vector<std::string>& items) {
  std::vector<char*> pointers;
  pointers.reserve(items.size() + 1);
  for (const auto& item : items) pointers.push_back(const_cast<char*>(item.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

pid_t spawn_piped(const ChildOptions& options, const Pipe& out, const Pipe& err) {
  if (options.argv.empty()) throw IoError::from_errno(EINVAL);
  SpawnSetup setup;
  setup.dup_onto(out.write, STDOUT_FILENO);
  setup.dup_onto(err.write, STDERR_FILENO);
  if (!options.working_dir.empty()) setup.change_dir(options.working_dir);
  setup.reset_signals();
  std::vector<std::string> entries;
  for (const auto& [name, value] : options.env) entries.push_back(name + "=" + value);
  const auto args = null_terminated(options.argv);
  const auto envp = null_terminated(entries);
  pid_t pid = 0;
  check_spawn(
      posix_spawn(&pid, args[0], setup.actions(), setup.attributes(), args.data(), envp.data()));
  return pid;
}

// Cuts a byte stream into lines and hands each finished one on, tagged.
class LineCopier {
 public:
  LineCopier(const std::string& name, LineSink sink)
      : prefix_("[" + name + "] "), sink_(std::move(sink)) {}

  void feed(const char* data, size_t size) {
    pending_.append(data, size);
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
      emit(std::string_view(pending_).substr(start, end - start));
    pending_.erase(0, start);
    if (pending_.size() > kMaxLineBytes) finish();
  }

  void finish() {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
  }

 private:
  void emit(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_valid_utf8(line)) sink_(prefix_ + std::string(line));
  }

  std::string prefix_;
  LineSink sink_;
  std::string pending_;
};

// Copies `fd` until its end, or until `stop_fd` is closed: then only what is
// already in the pipe, since a grandchild may hold it open forever.
void pump(UniqueFd fd, int stop_fd, LineCopier copier) {
  char buffer[kPumpBufferBytes];
  bool draining = false;
  for (;;) {
    if (!draining) {
      pollfd fds[2] = {{fd.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents == 0) {
        draining = true;
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
      }
    }
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      copier.feed(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // the end, nothing left to drain, or a failed read
    }
  }
  copier.finish();
}

}  // namespace

void write_line_to_stderr(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

ChildProcess::ChildProcess(const ChildOptions& options) {
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  outputs_.reserve(2);  // nothing may fail between the start and the handle owning it
  pid_ = spawn_piped(options, out, err);
  outputs_.push_back(std::move(out.read));
  outputs_.push_back(std::move(err.read));
  // Only the child may hold the write ends, or the pumps would never see the end.
}

ChildProcess::~ChildProcess() {
  kill_and_wait();
  stop_pumps();
}

void ChildProcess::pump_output(const std::string& name, LineSink sink) {
  Pipe stop = make_pipe();
  stop_read_.emplace(std::move(stop.read));
  stop_write_.emplace(std::move(stop.write));
  for (auto& fd : outputs_)
    pumps_.emplace_back(pump, std::move(fd), stop_read_->get(), LineCopier(name, sink));
  outputs_.clear();
}

bool ChildProcess::has_exited() { return reap(WNOHANG); }

void ChildProcess::kill_and_wait() {
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  reap(0);
}

bool ChildProcess::reap(int flags) {
  if (reaped_) return true;
  int raw = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &raw, flags);
  } while (got < 0 && errno == EINTR);
  // ECHILD: someone reaped it already; the pid is no longer ours to signal.
  if (got == pid_ || (got < 0 && errno == ECHILD)) reaped_ = true;
  if (got == pid_ && WIFEXITED(raw)) exit_code_ = WEXITSTATUS(raw);
  return reaped_;
}

void ChildProcess::stop_pumps() {
  stop_write_.reset();
  for (auto& thread : pumps_) thread.join();
}

}  // namespace kestrova::platform
