/*
 * Builds holder records and clocks as other processes or computers would leave them. It writes a
 * record for a foreign host and ages it by file time, and finds the pid of a process that has
 * already ended. It also offers a boot clock a test advances by hand, and makes a claim as another
 * computer over an existing record.
 */
#include "support/holder_records.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace kestrova::testing {

platform::HolderIdentity another_computer(const std::string& host) {
  // The boot name is built from `host`, so two hosts' identities differ.
  return {host, "a-boot-of-" + host, 4242, 1000};
}

void write_holder_record(const std::filesystem::path& file, const platform::HolderIdentity& who,
                         std::chrono::seconds age) {
  write_file(file, platform::HolderRecord{who, "claim-of-" + who.host, 7, false}.text());
  // Aging must follow the write, since writing sets the modification time to now.
  make_old(file, age);
}

void make_old(const std::filesystem::path& path, std::chrono::seconds age) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  // Access and modification times both move back by `age` from the system's real-time clock.
  times[0].tv_sec -= age.count();
  times[1] = times[0];
  // AT_SYMLINK_NOFOLLOW ages a link itself rather than what it points to.
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot age " + path.string());
}

pid_t pid_of_an_ended_process() {
  char* argv[] = {const_cast<char*>("true"), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0)
    throw std::runtime_error("cannot start true");
  // Reaping the child means the pid names no live process when returned, though the system may
  // reuse it later.
  waitpid(pid, nullptr, 0);
  return pid;
}

platform::BootClock SleepingBootClock::clock() const {
  // The lambda holds its own copy of `slept_`, so a later `sleep` also moves clocks made earlier,
  // and those clocks outlive the SleepingBootClock.
  return [slept = slept_] {
    return platform::boot_time_now() + std::chrono::nanoseconds(slept->load());
  };
}

// An atomic add, so a clock may be read on another thread while the test sleeps.
void SleepingBootClock::sleep(std::chrono::nanoseconds how_long) { *slept_ += how_long.count(); }

std::optional<platform::HeldRecord> take_over_from_another_computer(
    const std::filesystem::path& file, const std::string& host) {
  platform::HolderRules rules;
  rules.me = another_computer(host);
  rules.beat_every = std::chrono::hours(1);
  rules.share_now =
      [file](const std::filesystem::path&) -> std::optional<std::chrono::nanoseconds> {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    // The share's time is the file's modification time plus two minutes, so the record always
    // looks two minutes old; a file that cannot be read gives no time.
    return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::minutes(2);
  };
  auto claim = platform::HeldRecord::claim(file, rules);
  // Any outcome of `claim` other than a held record yields std::nullopt.
  if (auto* held = std::get_if<platform::HeldRecord>(&claim)) return std::move(*held);
  return std::nullopt;
}

}  // namespace kestrova::testing
