#pragma once
// A file naming the program that holds something two computers may share (a
// library's data folder, a backup folder being written on a network share),
// where a `flock` may not reach the other computer. The holder refreshes the
// file (its heartbeat) while it lives and removes it when it lets go. Another
// program takes it over only when it is provably stale: on the same computer,
// its process is gone or its pid now names another process; from another
// computer, or unreadable, it has not been written for a bound measured with
// the share's own clock, never this computer's clock against the other's.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrova::platform {

// Who holds: the computer, as a user knows it and as this boot of it, and the
// process, whose start tells it from a later process given the same pid.
struct HolderIdentity {
  std::string host;
  std::string boot_id;
  pid_t pid = 0;
  uint64_t started = 0;  // clock ticks after boot, as /proc/<pid>/stat gives it

  static HolderIdentity of_this_process();
  // Process `pid` of this computer; none once it is gone or a zombie.
  static std::optional<HolderIdentity> of_process(pid_t pid);
  bool same_computer(const HolderIdentity& other) const;
};

struct HolderRecord {
  HolderIdentity who;
  std::string claim;  // one per claim, so a claim tells itself from the next
  uint64_t beat = 0;
  bool ending = false;  // the holder is letting go soon

  std::string text() const;
  // None for a text that is not a whole record.
  static std::optional<HolderRecord> parse(std::string_view text);
};

// The share's time now, read in `folder`; none when it cannot be read there.
using ShareClock =
    std::function<std::optional<std::chrono::nanoseconds>(const std::filesystem::path& folder)>;

// The modification time of a file written in `folder` just now, by the clock
// that stamps every file of that drive (the server's, for a network share).
std::optional<std::chrono::nanoseconds> share_time_now(const std::filesystem::path& folder);

// This computer's time since it booted, sleep included: a laptop whose lid was
// closed sees it jump as far as the share's clock moved meanwhile.
using BootClock = std::function<std::chrono::nanoseconds()>;

std::chrono::nanoseconds boot_time_now();

// How this program sees and keeps records. Tests stand in for another
// computer with another `me`, for a share whose clock differs from ours, and
// for a sleep of this computer.
struct HolderRules {
  HolderIdentity me = HolderIdentity::of_this_process();
  std::chrono::milliseconds beat_every = std::chrono::seconds(10);
  std::chrono::milliseconds stale_after = std::chrono::seconds(60);
  ShareClock share_now = share_time_now;
  BootClock boot_now = boot_time_now;
};

// Whether a holder still holds: its record names its claim, or was found
// naming another claim or none (lost for good), or could not be read.
enum class ClaimStanding { kHeld, kLost, kUnconfirmed };

enum class Standing { kAbsent, kLive, kStale };

struct JudgedRecord {
  Standing standing = Standing::kAbsent;
  std::optional<HolderRecord> record;  // none when absent, unreadable or garbled
  std::string bytes;                   // as read, to take over exactly what was judged
};

JudgedRecord judge_holder_record(const std::filesystem::path& file, const HolderRules& rules);

// Whether `path` (a file or a folder) has not changed for the stale bound by
// the share's clock: what tells an abandoned folder without a record.
bool unchanged_past_bound(const std::filesystem::path& path, const HolderRules& rules);

class HeldRecord {
 public:
  // Another live holder: its record, or none when it cannot be read.
  struct Refused {
    std::optional<HolderRecord> holder;
  };

  // Writes a record for `rules.me` at `file` by exclusive create, taking over a
  // stale record first, and re-reads it to confirm that this claim won a race
  // with other starters. Throws IoError when the folder refuses the file.
  static std::variant<HeldRecord, Refused> claim(const std::filesystem::path& file,
                                                 HolderRules rules = {});
  // Stops the heartbeat and removes the file if it still names this claim.
  ~HeldRecord();
  HeldRecord(HeldRecord&&) noexcept;
  HeldRecord& operator=(HeldRecord&&) = delete;

  // Records that this holder is ending; best effort.
  void mark_ending();
  // Whether the file still names this claim (false once removed or taken over).
  bool still_ours() const;
  // Whether this holder may still write what it holds. Answered without
  // reading the file while no other program can have taken it over since the
  // last beat (under half the stale bound by the boot clock, which runs on
  // through a sleep); else the record is read and beaten now. Once found
  // lost, by this or by the heartbeat, the claim stays lost and is not beaten.
  ClaimStanding confirm();
  // Runs `then` once, on the heartbeat's thread, when the claim is found lost
  // (on this thread if it was already); an empty function calls nothing.
  void when_lost(std::function<void()> then);
  // The record found in place of this claim's; none before the claim is lost
  // or when the file was removed or garbled.
  std::optional<HolderRecord> taken_by() const;

 private:
  struct Beating;
  explicit HeldRecord(std::unique_ptr<Beating> beating);
  std::unique_ptr<Beating> beating_;
};

}  // namespace kestrova::platform
