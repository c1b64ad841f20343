/*
 * Claims a data folder in two steps: a non-blocking exclusive flock on the lock file, then a
 * holder record through HeldRecord::claim for computers the flock may not reach. A busy flock or a
 * refused record becomes a HeldElsewhere built from the record on disk. claim repeats this every
 * 50 ms while the holder says it is ending, until the deadline. The lock passes ending, confirm,
 * when_lost and taken_by on to its record when it has one. The message functions turn a
 * HeldElsewhere into the sentence the user reads.
 */
#include "platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <thread>

#include "utils/errors.h"

namespace kestrova::platform {

namespace fs = std::filesystem;

namespace {

// These three errors mean that nothing may be written here; they lead to an empty claim instead of
// a thrown IoError.
bool refused_for_writing(int err) { return err == EROFS || err == EACCES || err == EPERM; }

// O_NOFOLLOW refuses a symbolic link at the lock file's name. Only a write refusal falls back to a
// read-only open, and failing that to none.
std::optional<UniqueFd> open_lock_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0) return UniqueFd(fd);
  const int err = errno;
  if (!refused_for_writing(err)) throw IoError::from_errno(err);
  // Read-only: a lock file left by an earlier run still serves to find a holder.
  const int read_only = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (read_only >= 0) return UniqueFd(read_only);
  return std::nullopt;
}

// How often a start waiting for an ending program tries the lock again.
constexpr auto kEndingPoll = std::chrono::milliseconds(50);

// No record gives an empty HeldElsewhere: no pid, not ending, no computer. The computer is set
// only when the record's host or boot id differs from ours.
DataFolderLock::HeldElsewhere held_by(const std::optional<HolderRecord>& record,
                                      const HolderIdentity& me) {
  if (!record) return {};
  DataFolderLock::HeldElsewhere holder{record->who.pid, record->ending, std::nullopt};
  if (!record->who.same_computer(me)) holder.computer = record->who.host;
  return holder;
}

// True once the lock is ours; false while another holds it.
bool try_lock(int fd) {
  // An interrupted flock is retried; EWOULDBLOCK means another process holds it.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw IoError::from_errno(errno);
  }
  return true;
}

using Attempt = std::variant<std::optional<HeldRecord>, DataFolderLock::HeldElsewhere>;

// The flock first, for this computer; then the record, for the others.
Attempt try_claim(const fs::path& folder, int lock_fd, const HolderRules& rules) {
  const fs::path record_file = folder / kDataFolderHolderName;
  // The flock is busy, so the holder record is only judged and read, never written.
  if (!try_lock(lock_fd)) return held_by(judge_holder_record(record_file, rules).record, rules.me);
  try {
    auto claim = HeldRecord::claim(record_file, rules);
    if (auto* held = std::get_if<HeldRecord>(&claim)) return std::optional(std::move(*held));
    ::flock(lock_fd, LOCK_UN);
    return held_by(std::get<HeldRecord::Refused>(claim).holder, rules.me);
  } catch (const IoError& e) {
    if (!refused_for_writing(e.code)) throw;
    // Keeps the flock with no record.
    return std::optional<HeldRecord>();  // nothing can be written: the flock is enough
  }
}

}  // namespace

std::variant<DataFolderLock, DataFolderLock::HeldElsewhere> DataFolderLock::claim(
    const fs::path& folder, std::chrono::milliseconds wait_for_ending, const HolderRules& rules) {
  auto fd = open_lock_file(folder / kDataFolderLockName);
  // Neither open worked, so this is an empty claim: held() is false.
  if (!fd) return DataFolderLock(std::nullopt, std::nullopt);
  const auto deadline = std::chrono::steady_clock::now() + wait_for_ending;
  for (;;) {
    Attempt attempt = try_claim(folder, fd->get(), rules);
    if (auto* record = std::get_if<std::optional<HeldRecord>>(&attempt))
      return DataFolderLock(std::move(fd), std::move(*record));
    const auto& holder = std::get<HeldElsewhere>(attempt);
    // With the default wait of 0 the deadline is already past, so a holder that is ending is
    // answered after one attempt; a wait of 500 ms allows about ten 50 ms polls.
    if (!holder.ending || std::chrono::steady_clock::now() >= deadline) return holder;
    std::this_thread::sleep_for(kEndingPoll);
  }
}

void DataFolderLock::mark_ending() {
  if (record_) record_->mark_ending();
}

ClaimStanding DataFolderLock::confirm() {
  return record_ ? record_->confirm() : ClaimStanding::kHeld;
}

void DataFolderLock::when_lost(std::function<void()> then) {
  if (record_) record_->when_lost(std::move(then));
}

DataFolderLock::HeldElsewhere DataFolderLock::taken_by() const {
  if (!record_) return {};
  // The rules are not kept, so this process's identity is read afresh to decide whether the taker
  // runs on another computer.
  return held_by(record_->taken_by(), HolderIdentity::of_this_process());
}

namespace {

// The computer and the process of `holder`, as far as its record tells them.
std::string where_it_runs(const DataFolderLock::HeldElsewhere& holder) {
  std::string where;
  if (holder.computer) where += " on the computer \"" + *holder.computer + "\"";
  if (holder.pid) where += " (process " + std::to_string(*holder.pid) + ")";
  return where;
}

}  // namespace

std::string folder_in_use_message(const fs::path& folder,
                                  const DataFolderLock::HeldElsewhere& holder) {
  std::string who = holder.ending ? "Kestrova is still closing" : "Kestrova is already running";
  who += where_it_runs(holder);
  // Example: computer "studio", pid 42, not ending gives "Kestrova is already running on the
  // computer "studio" (process 42) with the data folder /lib: quit it there…".
  who += (holder.computer ? " with the data folder " : " on the data folder ") + folder.string();
  if (holder.ending) return who + ": wait a moment, then start it again.";
  if (holder.computer)
    return who +
           ": quit it there before starting it here. A library on a network share can be used "
           "by one computer at a time; if that computer stopped without quitting Kestrova, "
           "start again in a minute.";
  return who + ": switch to that window, or quit it before starting again.";
}

std::string claim_lost_message(const fs::path& folder, const DataFolderLock::HeldElsewhere& taker) {
  std::string says(kClaimLostPrefix);
  // A taker with no readable pid is named only as another program.
  if (taker.pid)
    says += "Kestrova was started" + where_it_runs(taker) + " with the data folder ";
  else
    says += "another program took the data folder ";
  says += folder.string() +
          ". To keep the library whole, nothing more is written to it from here: quit Kestrova on "
          "this computer. A library on a network share can be used by one computer at a time.";
  return says;
}

}  // namespace kestrova::platform
