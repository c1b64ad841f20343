/*
 * Builds the strace command line used as a ServeProcess launcher and reads its log back into the
 * calls that returned 0. Lines that strace splits when threads interleave are joined per thread
 * before parsing. Each call keeps its quoted path names (for renames and unlinks) or the path -y
 * prints beside its descriptor.
 */
#include "support/syscall_trace.h"

#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kestrova::testing {
namespace {

constexpr std::string_view kUnfinished = " <unfinished ...>";

// The strings strace writes between double quotes, in order.
std::vector<std::string> quoted(std::string_view args) {
  std::vector<std::string> found;
  // Example: `AT_FDCWD</d>, "a.tmp", AT_FDCWD</d>, "a"` yields "a.tmp" then "a".
  for (size_t open = args.find('"'); open != std::string_view::npos;) {
    const size_t close = args.find('"', open + 1);
    if (close == std::string_view::npos) break;
    found.emplace_back(args.substr(open + 1, close - open - 1));
    open = args.find('"', close + 1);
  }
  return found;
}

// "7</path/of/file>": the path `-y` writes beside a descriptor.
std::vector<std::string> descriptor_path(std::string_view args) {
  // Spans from the first '<' to the last '>': "7</d/a.db>" gives "/d/a.db".
  const size_t open = args.find('<');
  const size_t close = args.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return {std::string(args.substr(open + 1, close - open - 1))};
}

// "name(args) = 0" of one whole call; none for a call that failed. A resumed
// call's result is padded: "<... fsync resumed>)              = 0".
std::optional<TracedCall> parse_call(pid_t thread, std::string_view call) {
  const size_t open = call.find('(');
  const size_t equals = call.rfind(" = ");
  if (open == std::string_view::npos || equals == std::string_view::npos || equals < open)
    return std::nullopt;
  // Steps back over the padding to the closing parenthesis of the argument list.
  const size_t result = call.find_last_not_of(' ', equals);
  if (result == std::string_view::npos || call[result] != ')' || result < open) return std::nullopt;
  // Only a result starting with 0 counts, so "= -1 ENOENT" is dropped.
  if (!call.substr(equals + 3).starts_with("0")) return std::nullopt;
  TracedCall traced{thread, std::string(call.substr(0, open)), {}};
  const std::string_view args = call.substr(open + 1, result - open - 1);
  // unlinkat also prints a descriptor path, but its quoted name is the one kept.
  const bool names_paths = traced.name.starts_with("rename") || traced.name.starts_with("unlink");
  traced.paths = names_paths ? quoted(args) : descriptor_path(args);
  return traced;
}

}  // namespace

std::vector<std::string> flush_and_rename_tracer(const std::filesystem::path& log) {
  const std::string traced = "trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat";
  // -f follows threads and children and puts the pid first on each line, -y prints descriptor
  // paths, -s 4096 keeps long paths whole, and signal=none keeps signal lines out of the log.
  return {"strace", "-f",   "-qq", "-y",          "-s", "4096",
          "-e",     traced, "-e",  "signal=none", "-o", log.string()};
}

std::vector<TracedCall> read_traced_calls(const std::filesystem::path& log) {
  std::ifstream in(log);
  if (!in) throw std::runtime_error("cannot read the trace " + log.string());
  std::vector<TracedCall> calls;
  std::map<pid_t, std::string> unfinished;  // a thread's call that another thread's lines cut
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const pid_t thread = std::stoi(line.substr(0, space));
    std::string_view rest = std::string_view(line).substr(space + 1);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    if (rest.ends_with(kUnfinished)) {
      unfinished[thread] = std::string(rest.substr(0, rest.size() - kUnfinished.size()));
      continue;
    }
    std::string whole(rest);
    if (rest.starts_with("<... ")) {
      const size_t resumed = rest.find("resumed>");
      if (resumed == std::string_view::npos) continue;
      // Example: "12 fsync(7</f> <unfinished ...>" followed by "12 <... fsync resumed>) = 0" joins
      // as "fsync(7</f>) = 0"; 8 is the length of "resumed>".
      whole = unfinished[thread] + std::string(rest.substr(resumed + 8));
      unfinished.erase(thread);
    }
    if (auto call = parse_call(thread, whole)) calls.push_back(std::move(*call));
  }
  return calls;
}

}  // namespace kestrova::testing
