/*
 * Starts the built program, optionally behind a launcher, with a private environment and its
 * stdout on a pipe. It reads one line from that pipe within a time limit and parses the port and
 * token out of it. The pipe is then closed, and only pid_, port_ and token_ remain. stop signals
 * the program (the launcher's first child when there is a launcher), reaps pid_ and sets it to -1,
 * so the destructor kills only a child that nobody stopped.
 */
#include "support/server_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/build_paths.h"

// The process's own environment, which the child receives minus the three replaced entries.
extern char** environ;

namespace kestrova::testing {

namespace {

// The program installs a per-user job under HOME and XDG_CONFIG_HOME: both
// point into the test's own folder so no test touches the real account.
std::vector<std::string> private_environment(const std::filesystem::path& home) {
  // Entries starting with these prefixes are dropped, so the child never sees two values for one
  // variable.
  const std::string_view replaced[] = {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    bool keep = true;
    for (auto prefix : replaced) keep = keep && !entry.starts_with(prefix);
    if (keep) env.emplace_back(entry);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + home.string());
  // Example: with home /tmp/t the child gets HOME=/tmp/t, XDG_DATA_HOME=/tmp/t and
  // XDG_CONFIG_HOME=/tmp/t/.config.
  env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  return env;
}

// Reads one byte at a time up to the newline, so nothing after the line is taken from the pipe.
// The poll timeout is recomputed from one deadline each round, so the whole line is bounded by
// `limit` however slowly the bytes arrive. A read of 0 bytes means every writer closed the pipe,
// that is, the program ended.
std::string read_line(int fd, std::chrono::seconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (line.empty() || line.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
      throw std::runtime_error("kestrova printed no address line in time");
    char c;
    if (read(fd, &c, 1) != 1) throw std::runtime_error("kestrova ended before its address line");
    line += c;
  }
  return line;
}

// The port and token of "Kestrova is serving at http://127.0.0.1:PORT/?token=T\n",
// or nothing for any other line.
std::optional<std::pair<int, std::string>> parse_address_line(std::string_view line) {
  constexpr std::string_view kStart = "Kestrova is serving at http://127.0.0.1:";
  constexpr std::string_view kTokenAt = "/?token=";
  if (!line.starts_with(kStart) || !line.ends_with('\n')) return std::nullopt;
  // Cuts the prefix and the trailing newline: "...127.0.0.1:8123/?token=ab12\n" leaves
  // "8123/?token=ab12", which splits into "8123" and "ab12".
  line = line.substr(kStart.size(), line.size() - kStart.size() - 1);
  const size_t token_at = line.find(kTokenAt);
  if (token_at == std::string_view::npos) return std::nullopt;
  const std::string_view port = line.substr(0, token_at);
  const std::string_view token = line.substr(token_at + kTokenAt.size());
  const auto all_of = [](std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
  };
  // At most five digits keeps std::stoi from overflowing; an empty port or token fails all_of.
  if (port.size() > 5 || !all_of(port, "0123456789") || !all_of(token, "0123456789abcdef"))
    return std::nullopt;
  return std::pair(std::stoi(std::string(port)), std::string(token));
}

// The first child the kernel lists for `pid`, if any.
std::optional<pid_t> only_child(pid_t pid) {
  const std::string id = std::to_string(pid);
  // The kernel's whitespace-separated list of the main thread's children; only the first entry is
  // read.
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
}

}  // namespace

ServeProcess::ServeProcess(const std::filesystem::path& data_home,
                           const std::vector<std::string>& launcher)
    : launched_(!launcher.empty()) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the pipe's write end becomes stdout and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = kestrova_program().string();
  std::vector<std::string> args = launcher;
  for (const char* arg : {program.c_str(), "--serve", "--port", "0"}) args.emplace_back(arg);
  auto env = private_environment(data_home);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // posix_spawnp searches PATH for argv[0], so a launcher given by bare name such as "strace" is
  // found.
  const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that read sees end-of-file as soon as the child exits,
  // instead of waiting out the whole limit.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }
  // A constructor that throws runs no destructor: the child is ended here, or
  // it would outlive the test and hold ctest's output pipe open.
  std::string line;
  try {
    line = read_line(out[0], std::chrono::seconds(120));
  } catch (...) {
    close(out[0]);
    stop(SIGKILL);
    throw;
  }
  close(out[0]);
  const auto address = parse_address_line(line);
  if (!address) {
    stop(SIGKILL);
    throw std::runtime_error("unexpected line: " + line);
  }
  port_ = address->first;
  token_ = address->second;
}

int ServeProcess::stop(int signal) {
  // -1 marks a process already stopped or never started, so a second stop, or the destructor after
  // one, does nothing.
  if (pid_ <= 0) return -1;
  // Under a launcher the signal goes to the program, its child; if no child is listed yet, the
  // launcher itself gets the signal.
  const auto child = launched_ ? only_child(pid_) : std::nullopt;
  kill(child.value_or(pid_), signal);
  int status = 0;
  // Always reaps pid_, which is the launcher when there is one, so the status reported is the
  // launcher's.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // Example: a child ended by SIGKILL (9) answers 137, as a shell would.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) stop(SIGKILL);
}

}  // namespace kestrova::testing
