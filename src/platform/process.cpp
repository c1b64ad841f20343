#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "utils/errors.h"
#include "utils/fd.h"

extern char** environ;

namespace kestrova::platform {

namespace {

// How long a captured run waits for output before it checks whether the
// program has ended while a helper it left behind still holds its streams.
constexpr int kExitCheckIntervalMs = 50;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// The child gets its own copy of an end through dup2.
Pipe make_pipe() {
  const auto [read, write] = open_cloexec_pipe();
  return {Fd(read), Fd(write)};
}

void set_nonblocking(const Fd& fd) {
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
}

class FileActions {
 public:
  FileActions() { check(posix_spawn_file_actions_init(&actions_)); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }

  void dup_onto(const Fd& fd, int target) {
    check(posix_spawn_file_actions_adddup2(&actions_, fd.get(), target));
  }
  void open_null_onto(int target) {
    check(posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_RDONLY, 0));
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  static void check(int rc) {
    if (rc != 0) throw IoError::from_errno(rc);
  }
  posix_spawn_file_actions_t actions_;
};

// The exec family takes `char* const[]` but never writes through it.
std::vector<char*> null_terminated(const std::vector<std::string>& items) {
  std::vector<char*> pointers;
  pointers.reserve(items.size() + 1);
  for (const auto& item : items) pointers.push_back(const_cast<char*>(item.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

pid_t spawn(const Argv& argv, const std::optional<Environment>& env,
            const posix_spawn_file_actions_t* actions) {
  if (argv.empty()) throw IoError::from_errno(EINVAL);
  std::vector<std::string> entries;
  if (env)
    for (const auto& [name, value] : *env) entries.push_back(name + "=" + value);
  const auto args = null_terminated(argv);
  const auto envp = null_terminated(entries);
  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env ? envp.data() : environ);
  if (rc != 0) throw IoError::from_errno(rc);
  return pid;
}

ExitStatus exit_status_of(int raw) {
  if (WIFSIGNALED(raw)) return {std::nullopt, WTERMSIG(raw)};
  return {WEXITSTATUS(raw), std::nullopt};
}

// A started child that is always reaped: by `wait` or `try_wait`, or at the
// latest when the handle goes, which must come after its pipes are closed.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (status_) return;
    try {
      wait();
    } catch (const IoError&) {
    }
  }

  std::optional<ExitStatus> try_wait() { return reap(WNOHANG); }
  ExitStatus wait() { return *reap(0); }

 private:
  std::optional<ExitStatus> reap(int flags) {
    if (status_) return status_;
    int raw = 0;
    pid_t reaped;
    do {
      reaped = waitpid(pid_, &raw, flags);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) throw IoError::from_errno(errno);
    if (reaped == pid_) status_ = exit_status_of(raw);
    return status_;
  }

  pid_t pid_;
  std::optional<ExitStatus> status_;
};

// Writing to a child that has closed its input raises SIGPIPE, which would end
// the whole program. While this lives, the signal is blocked in this thread and
// one that the writes raised is consumed before the old mask comes back.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    was_pending_ = pending();
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_mask_);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;
  ~SigpipeBlocked() {
    int signal = 0;
    if (!was_pending_ && pending()) sigwait(&sigpipe_, &signal);
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

 private:
  static bool pending() {
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, SIGPIPE) == 1;
  }
  sigset_t sigpipe_;
  sigset_t previous_mask_;
  bool was_pending_;
};

// Our ends of the child's three streams, all non-blocking.
struct Streams {
  Fd input;
  std::string_view unsent;
  Fd output;
  Fd error;

  bool any_open() const { return input || output || error; }
};

// Appends what `fd` holds now to `sink`; closes `fd` at its end or on a failure.
void read_available(Fd& fd, std::string& sink) {
  char buffer[64 * 1024];
  while (fd) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      fd.close();
    }
  }
}

// Sends as much of `unsent` as the pipe takes now; closes `fd` once all is sent
// or the child has stopped reading.
void write_available(Fd& fd, std::string_view& unsent) {
  while (fd && !unsent.empty()) {
    const ssize_t n = ::write(fd.get(), unsent.data(), unsent.size());
    if (n >= 0) {
      unsent.remove_prefix(static_cast<size_t>(n));
    } else if (errno == EAGAIN) {
      return;
    } else if (errno != EINTR) {
      fd.close();
    }
  }
  fd.close();
}

// Sleeps until a stream is ready or the interval passes; a failed or
// interrupted poll only shortens the sleep.
void wait_for_streams(const Streams& s) {
  pollfd fds[3];
  nfds_t count = 0;
  if (s.output) fds[count++] = {s.output.get(), POLLIN, 0};
  if (s.error) fds[count++] = {s.error.get(), POLLIN, 0};
  if (s.input) fds[count++] = {s.input.get(), POLLOUT, 0};
  poll(fds, count, kExitCheckIntervalMs);
}

// Feeds the input and collects both outputs, never blocking on one stream
// while the child waits on another, until the child ends.
ExitStatus converse(Child& child, Streams& s, CapturedOutput& out) {
  const SigpipeBlocked no_sigpipe;
  std::optional<ExitStatus> status;
  while (!status && s.any_open()) {
    wait_for_streams(s);
    read_available(s.output, out.stdout_bytes);
    read_available(s.error, out.stderr_bytes);
    write_available(s.input, s.unsent);
    status = child.try_wait();
  }
  // What the child wrote before it ended is still in the pipes.
  read_available(s.output, out.stdout_bytes);
  read_available(s.error, out.stderr_bytes);
  s = Streams{};
  return status ? *status : child.wait();
}

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int raw = 0;
      while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until we exit; it did start,
    // so the caller is not told otherwise.
  }
}

}  // namespace

void spawn_detached(const Argv& argv, const std::optional<Environment>& env) {
  reap_in_background(spawn(argv, env, nullptr));
}

CapturedOutput run_captured(const Argv& argv, const CaptureOptions& options) {
  Pipe output = make_pipe();
  Pipe error = make_pipe();
  std::optional<Pipe> input;
  FileActions actions;
  if (options.stdin_text) {
    input = make_pipe();
    actions.dup_onto(input->read, STDIN_FILENO);
  } else {
    actions.open_null_onto(STDIN_FILENO);
  }
  actions.dup_onto(output.write, STDOUT_FILENO);
  actions.dup_onto(error.write, STDERR_FILENO);

  Child child(spawn(argv, options.env, actions.get()));
  Streams streams{input ? std::move(input->write) : Fd(),
                  options.stdin_text ? std::string_view(*options.stdin_text) : std::string_view(),
                  std::move(output.read), std::move(error.read)};
  // Only the child may hold the other ends, or our reads would never see the end.
  output.write.close();
  error.write.close();
  input.reset();
  for (const Fd* fd : {&streams.input, &streams.output, &streams.error})
    if (*fd) set_nonblocking(*fd);

  CapturedOutput out;
  out.status = converse(child, streams, out);
  return out;
}

}  // namespace kestrova::platform
