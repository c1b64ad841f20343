#pragma once
// Holder records as other programs leave them: from another computer, whose
// `flock` this one cannot see, or from a process of this one.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/holder_record.h"

namespace kestrova::testing {

// A computer other than this one, named `host`, running process 4242.
platform::HolderIdentity another_computer(const std::string& host);

// Writes a record naming `who` at `file` and makes its heartbeat `age` old
// by the drive's own clock (the temporary folder's, here).
void write_holder_record(const std::filesystem::path& file, const platform::HolderIdentity& who,
                         std::chrono::seconds age);

// Sets the modification time of `path` to `age` ago.
void make_old(const std::filesystem::path& path, std::chrono::seconds age);

// The pid of a process of this computer that has ended and been reaped.
pid_t pid_of_an_ended_process();

// This computer's boot clock for HolderRules, which a test moves on as a
// sleep of the computer would (the clock a laptop with its lid closed keeps).
class SleepingBootClock {
 public:
  platform::BootClock clock() const;
  void sleep(std::chrono::nanoseconds how_long);

 private:
  std::shared_ptr<std::atomic<std::chrono::nanoseconds::rep>> slept_ =
      std::make_shared<std::atomic<std::chrono::nanoseconds::rep>>(0);
};

// Another computer, named `host`, taking over the record at `file`, which
// the share's clock says nobody has written for two minutes.
std::optional<platform::HeldRecord> take_over_from_another_computer(
    const std::filesystem::path& file, const std::string& host);

}  // namespace kestrova::testing
