#pragma once
// One program per data folder. The claim is twofold: an exclusive `flock` on
// the file "kestrova.lock" in the folder, which the kernel drops when the
// process ends however it ends, and a holder record "kestrova.holder" naming
// this computer and process, for the computers that share the folder over a
// network, where the `flock` may not reach (see HeldRecord). Descriptors
// close on exec, so neither a child nor a restarted image keeps the claim.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/holder_record.h"
#include "utils/fd.h"

namespace kestrova::platform {

inline constexpr std::string_view kDataFolderLockName = "kestrova.lock";
inline constexpr std::string_view kDataFolderHolderName = "kestrova.holder";

class DataFolderLock {
 public:
  // Another process holds the folder; `pid` is the one it recorded, when
  // readable, `ending` whether it said it is ending, and `computer` the name
  // of the other computer it runs on (none on this one).
  struct HeldElsewhere {
    std::optional<pid_t> pid;
    bool ending = false;
    std::optional<std::string> computer;
  };

  // Claims `folder` (which must exist) for this process. Answers
  // HeldElsewhere when another process has it, here or on another computer;
  // a holder that marked itself ending is waited for, up to `wait_for_ending`.
  // A folder where the lock file can neither be made nor opened because
  // nothing may be written there is answered with an empty claim: no write
  // can be lost in it, and start-up reports the folder itself. Throws IoError
  // for other failures.
  static std::variant<DataFolderLock, HeldElsewhere> claim(
      const std::filesystem::path& folder,
      std::chrono::milliseconds wait_for_ending = std::chrono::milliseconds(0),
      const HolderRules& rules = {});

  // Whether this claim holds the lock (false only for an unwritable folder).
  bool held() const { return fd_.has_value(); }

  // Tells a later start that this program is ending and will let go soon, so
  // that it waits instead of refusing. Best effort.
  void mark_ending();

  // Whether this program may still write in the folder (HeldRecord::confirm);
  // a claim without a record has nothing another computer could take over.
  ClaimStanding confirm();
  // Runs `then` once, on the heartbeat's thread, when another program is
  // found to have taken the folder over (HeldRecord::when_lost).
  void when_lost(std::function<void()> then);
  // Who took the folder over, once it is lost, as a refused start names a holder.
  HeldElsewhere taken_by() const;

 private:
  DataFolderLock(std::optional<UniqueFd> fd, std::optional<HeldRecord> record)
      : record_(std::move(record)), fd_(std::move(fd)) {}
  // The record goes after the flock it stands beside: a start that finds the
  // flock held always finds the record that names the holder (ending, when it
  // said so), never the moment between the two.
  std::optional<HeldRecord> record_;
  std::optional<UniqueFd> fd_;
};

// The sentence a second start prints when `folder` is in use: switch to the
// other program's window or quit it on the other computer, or, for one that
// is still ending, start again later.
std::string folder_in_use_message(const std::filesystem::path& folder,
                                  const DataFolderLock::HeldElsewhere& holder);

// The sentence once another program took `folder` over while this one was
// away (asleep, or cut off from the share): this one writes nothing more to
// the library and is to be quit. It begins with kClaimLostPrefix.
std::string claim_lost_message(const std::filesystem::path& folder,
                               const DataFolderLock::HeldElsewhere& taker);

inline constexpr std::string_view kClaimLostPrefix =
    "The library was taken over while this computer was away: ";

}  // namespace kestrova::platform
