#pragma once
// One program per data folder. The claim is an exclusive lock on the file
// "kestrova.lock" in the folder, held through an open file description: the
// kernel drops it when the process ends, however it ends, and the descriptor
// closes on exec, so neither a child nor a restarted image keeps it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "utils/fd.h"

namespace kestrova::platform {

inline constexpr std::string_view kDataFolderLockName = "kestrova.lock";

class DataFolderLock {
 public:
  // Another process holds the folder; `pid` is the one it recorded, when
  // readable, and `ending` whether it said it is ending.
  struct HeldElsewhere {
    std::optional<pid_t> pid;
    bool ending = false;
  };

  // Claims `folder` (which must exist) for this process and records our pid in
  // the lock file. Answers HeldElsewhere when another process has it; a holder
  // that marked itself ending is waited for, up to `wait_for_ending`. A folder
  // where the lock file can neither be made nor opened because nothing may be
  // written there is answered with an empty claim: no write can be lost in it,
  // and start-up reports the folder itself. Throws IoError for other failures.
  static std::variant<DataFolderLock, HeldElsewhere> claim(
      const std::filesystem::path& folder,
      std::chrono::milliseconds wait_for_ending = std::chrono::milliseconds(0));

  // Whether this claim holds the lock (false only for an unwritable folder).
  bool held() const { return fd_.has_value(); }

  // Tells a later start that this program is ending and will let go soon, so
  // that it waits instead of refusing. Best effort, like the recorded pid.
  void mark_ending();

 private:
  explicit DataFolderLock(std::optional<UniqueFd> fd) : fd_(std::move(fd)) {}
  std::optional<UniqueFd> fd_;
};

// The sentence a second start prints when `folder` is in use: switch to the
// other program's window, or, for one that is still ending, start again later.
std::string folder_in_use_message(const std::filesystem::path& folder,
                                  const DataFolderLock::HeldElsewhere& holder);

}  // namespace kestrova::platform
