#include "platform/holder_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/uuid.h"

namespace kestrova::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstLine = "kestrova-holder 1";
constexpr int kClaimAttempts = 5;

std::string first_line_of(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// The start of process `pid` of this boot; none once it is gone or a zombie,
// which holds nothing any more.
std::optional<uint64_t> process_start(pid_t pid) {
  const std::string stat = first_line_of("/proc/" + std::to_string(pid) + "/stat");
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  // After the name: the state (field 3), then fields 4 to 21; field 22 is the start.
  std::string_view rest = std::string_view(stat).substr(name_end + 1);
  for (int field = 3; field <= 22; ++field) {
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const auto end = std::min(rest.find(' '), rest.size());
    const std::string_view value = rest.substr(0, end);
    if (field == 3 && value == "Z") return std::nullopt;
    if (field == 22) {
      uint64_t ticks = 0;
      if (std::from_chars(value.data(), value.data() + value.size(), ticks).ec != std::errc())
        return std::nullopt;
      return ticks;
    }
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

// A line break in a host name would end its record line early.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

template <class Number>
bool parse_number(std::string_view text, Number& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

struct ReadRecord {
  std::string bytes;
  std::chrono::nanoseconds written{};
};

std::chrono::nanoseconds modified(const struct stat& st) {
  return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
}

// The record read from the start of `fd`; IoError when it cannot be read.
ReadRecord read_record_from(int fd) {
  ReadRecord read;
  char buffer[1024];
  while (read.bytes.size() < 4096) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(read.bytes.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError::from_errno(errno);
    }
    read.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) throw IoError::from_errno(errno);
  read.written = modified(st);
  return read;
}

// None when there is no file; IoError when it cannot be read.
std::optional<ReadRecord> read_record_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw IoError::from_errno(errno);
  }
  const UniqueFd owned(fd);
  return read_record_from(owned.get());
}

// What the file says now: not `readable` when it cannot be read, no record
// when it is gone or garbled.
struct Reading {
  bool readable = true;
  std::optional<HolderRecord> record;
};

Reading read_holder(const fs::path& file) {
  try {
    const auto read = read_record_file(file);
    if (!read) return {};
    return {true, HolderRecord::parse(read->bytes)};
  } catch (const IoError&) {
    return {false, std::nullopt};
  }
}

// The claims this process holds now: a record naming this very process is
// live only through one of them (a restarted image, or a claim let go, left
// the others).
std::mutex& live_claims_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& live_claims() {
  static std::set<std::string> claims;
  return claims;
}
bool is_live_claim(const std::string& claim) {
  const std::lock_guard guard(live_claims_mutex());
  return live_claims().count(claim) > 0;
}
void set_live_claim(const std::string& claim, bool live) {
  const std::lock_guard guard(live_claims_mutex());
  if (live)
    live_claims().insert(claim);
  else
    live_claims().erase(claim);
}

Standing standing_on_this_computer(const HolderRecord& record, const HolderRules& rules) {
  const HolderIdentity& who = record.who;
  if (who.pid == rules.me.pid && who.started == rules.me.started)
    return is_live_claim(record.claim) ? Standing::kLive : Standing::kStale;
  return process_start(who.pid) == who.started ? Standing::kLive : Standing::kStale;
}

bool untouched_since(std::chrono::nanoseconds written, const fs::path& folder,
                     const HolderRules& rules) {
  const auto now = rules.share_now(folder);
  // Without the share's time nothing is proven.
  return now && *now - written > rules.stale_after;
}

// False when the file exists already; IoError for any other failure.
bool create_exclusively(const fs::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw IoError::from_errno(errno);
  }
  try {
    UniqueFd owned(fd);
    write_all(owned.get(), text.data(), text.size());
    owned.close();
  } catch (const IoError&) {
    ::unlink(file.c_str());  // a record cut short would hold the name for the stale bound
    throw;
  }
  return true;
}

// Rewrites the record through `fd` in place, never leaving it empty for a reader.
bool rewrite(int fd, std::string_view text) {
  if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return false;
  return ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

bool names_claim(const std::optional<HolderRecord>& record, const std::string& claim) {
  return record && record->claim == claim;
}

bool names_claim(const fs::path& file, const std::string& claim) {
  return names_claim(read_holder(file).record, claim);
}

// Removes the judged record, under a guard that only one starter can make:
// under it nobody else removes or replaces the record, so a record still
// holding the judged bytes is still the stale one. A guard whose starter died
// mid-way is removed once it is stale itself.
void take_over(const fs::path& file, const JudgedRecord& judged, const std::string& claim,
               const HolderRules& rules) {
  fs::path guard = file;
  guard += ".takeover";
  if (!create_exclusively(guard, claim)) {
    if (unchanged_past_bound(guard, rules)) ::unlink(guard.c_str());
    return;
  }
  try {
    const auto now = read_record_file(file);
    if (now && now->bytes == judged.bytes) ::unlink(file.c_str());
  } catch (const IoError&) {
  }
  ::unlink(guard.c_str());
}

}  // namespace

std::chrono::nanoseconds boot_time_now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

HolderIdentity HolderIdentity::of_this_process() {
  return of_process(::getpid()).value_or(HolderIdentity{});
}

std::optional<HolderIdentity> HolderIdentity::of_process(pid_t pid) {
  const auto started = process_start(pid);
  if (!started) return std::nullopt;
  return HolderIdentity{one_line(host_name()), first_line_of("/proc/sys/kernel/random/boot_id"),
                        pid, *started};
}

bool HolderIdentity::same_computer(const HolderIdentity& other) const {
  return !boot_id.empty() && host == other.host && boot_id == other.boot_id;
}

std::string HolderRecord::text() const {
  return std::string(kFirstLine) + "\nhost=" + one_line(who.host) +
         "\nboot=" + one_line(who.boot_id) + "\npid=" + std::to_string(who.pid) +
         "\nstarted=" + std::to_string(who.started) + "\nclaim=" + claim +
         "\nbeat=" + std::to_string(beat) + "\nstate=" + (ending ? "ending" : "running") + "\n";
}

std::optional<HolderRecord> HolderRecord::parse(std::string_view text) {
  if (!text.starts_with(kFirstLine) || !text.ends_with('\n')) return std::nullopt;
  HolderRecord record;
  int fields = 0;
  text.remove_prefix(kFirstLine.size() + 1);
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    bool read = true;
    if (key == "host")
      record.who.host = value;
    else if (key == "boot")
      record.who.boot_id = value;
    else if (key == "pid")
      read = parse_number(value, record.who.pid) && record.who.pid > 0;
    else if (key == "started")
      read = parse_number(value, record.who.started);
    else if (key == "claim")
      record.claim = value;
    else if (key == "beat")
      read = parse_number(value, record.beat);
    else if (key == "state")
      record.ending = value == "ending";
    else
      continue;  // a later version's field
    if (!read) return std::nullopt;
    ++fields;
  }
  if (fields != 7 || record.claim.empty()) return std::nullopt;
  return record;
}

std::optional<std::chrono::nanoseconds> share_time_now(const fs::path& folder) {
  const fs::path probe = folder / (".kestrova-clock-" + new_uuid_v4());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  std::optional<std::chrono::nanoseconds> now;
  {
    UniqueFd owned(fd);
    struct stat st;
    if (::write(owned.get(), "t", 1) == 1 && ::fstat(owned.get(), &st) == 0) now = modified(st);
  }
  ::unlink(probe.c_str());
  return now;
}

JudgedRecord judge_holder_record(const fs::path& file, const HolderRules& rules) {
  JudgedRecord judged;
  std::optional<ReadRecord> read;
  try {
    read = read_record_file(file);
  } catch (const IoError&) {
    judged.standing = Standing::kLive;  // unreadable: nothing proves it stale
    return judged;
  }
  if (!read) return judged;
  judged.bytes = read->bytes;
  judged.record = HolderRecord::parse(read->bytes);
  if (judged.record && judged.record->who.same_computer(rules.me))
    judged.standing = standing_on_this_computer(*judged.record, rules);
  else
    judged.standing = untouched_since(read->written, file.parent_path(), rules) ? Standing::kStale
                                                                                : Standing::kLive;
  return judged;
}

bool unchanged_past_bound(const fs::path& path, const HolderRules& rules) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return untouched_since(modified(st), S_ISDIR(st.st_mode) ? path : path.parent_path(), rules);
}

struct HeldRecord::Beating {
  fs::path file;
  HolderRules rules;
  std::mutex mutex;  // guards `record`, `confirmed_at`, `taken` and the writes
  HolderRecord record;
  // When the last write that found the record ours began, by the boot clock.
  std::chrono::nanoseconds confirmed_at{};
  std::optional<HolderRecord> taken;
  std::atomic<bool> lost{false};  // set under `wake_mutex`, so the heartbeat cannot miss it
  std::mutex wake_mutex;
  std::condition_variable_any woken;
  std::mutex told_mutex;  // guards `on_lost` and `told`
  std::function<void()> on_lost;
  bool told = false;
  std::jthread thread;

  // The caller holds `mutex`.
  ClaimStanding found_lost(std::optional<HolderRecord> instead) {
    taken = std::move(instead);
    {
      const std::lock_guard wake(wake_mutex);
      lost = true;
    }
    woken.notify_all();
    return ClaimStanding::kLost;
  }

  // Rewrites the record with the next beat while it still names this claim.
  // It is read and rewritten through one descriptor, so that a record another
  // program put in its place is never overwritten, then read again by name,
  // so that a record replaced meanwhile is not taken for this one.
  ClaimStanding beat(bool ending) {
    const std::lock_guard guard(mutex);
    if (lost) return ClaimStanding::kLost;
    const auto began = rules.boot_now();
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? found_lost(std::nullopt) : ClaimStanding::kUnconfirmed;
    const UniqueFd owned(fd);
    std::optional<HolderRecord> now;
    try {
      now = HolderRecord::parse(read_record_from(owned.get()).bytes);
    } catch (const IoError&) {
      return ClaimStanding::kUnconfirmed;
    }
    if (!names_claim(now, record.claim)) return found_lost(std::move(now));
    record.beat += 1;
    record.ending = record.ending || ending;
    if (!rewrite(owned.get(), record.text())) return ClaimStanding::kUnconfirmed;
    Reading after = read_holder(file);
    if (!after.readable) return ClaimStanding::kUnconfirmed;
    if (!names_claim(after.record, record.claim)) return found_lost(std::move(after.record));
    confirmed_at = began;
    return ClaimStanding::kHeld;
  }

  // Another program takes the record over only once it has not been written
  // for the stale bound; half of it leaves room for clocks that drift apart.
  ClaimStanding confirm() {
    if (lost) return ClaimStanding::kLost;
    {
      const std::lock_guard guard(mutex);
      if (rules.boot_now() - confirmed_at < rules.stale_after / 2) return ClaimStanding::kHeld;
    }
    return beat(false);
  }

  void tell_lost() {
    const std::lock_guard guard(told_mutex);
    told = true;
    if (on_lost) on_lost();
  }

  void when_lost(std::function<void()> then) {
    const std::lock_guard guard(told_mutex);
    on_lost = std::move(then);
    if (told && on_lost) on_lost();
  }

  void start() {
    thread = std::jthread([this](std::stop_token stop) {
      std::unique_lock lock(wake_mutex);
      while (!woken.wait_for(lock, stop, rules.beat_every, [this] { return lost.load(); })) {
        if (stop.stop_requested()) return;
        lock.unlock();
        (void)beat(false);
        lock.lock();
      }
      lock.unlock();
      if (!stop.stop_requested()) tell_lost();
    });
  }

  ~Beating() {
    if (thread.joinable()) {
      thread.request_stop();
      thread.join();
    }
    if (!lost && names_claim(file, record.claim)) ::unlink(file.c_str());
    set_live_claim(record.claim, false);
  }
};

std::variant<HeldRecord, HeldRecord::Refused> HeldRecord::claim(const fs::path& file,
                                                                HolderRules rules) {
  auto beating = std::make_unique<Beating>();
  beating->file = file;
  beating->record = {rules.me, new_uuid_v4(), 0, false};
  beating->rules = std::move(rules);
  const HolderRecord& mine = beating->record;
  set_live_claim(mine.claim, true);
  std::optional<HolderRecord> last_seen;
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    beating->confirmed_at = beating->rules.boot_now();
    try {
      (void)create_exclusively(file, mine.text());
    } catch (const IoError&) {
      set_live_claim(mine.claim, false);
      throw;
    }
    // Re-read: a starter racing for the same stale record may have won.
    if (names_claim(file, mine.claim)) {
      beating->start();
      return HeldRecord(std::move(beating));
    }
    const JudgedRecord judged = judge_holder_record(file, beating->rules);
    last_seen = judged.record;
    if (judged.standing == Standing::kLive) break;
    if (judged.standing == Standing::kStale) take_over(file, judged, mine.claim, beating->rules);
  }
  set_live_claim(mine.claim, false);
  return Refused{last_seen};
}

HeldRecord::HeldRecord(std::unique_ptr<Beating> beating) : beating_(std::move(beating)) {}
HeldRecord::HeldRecord(HeldRecord&&) noexcept = default;
HeldRecord::~HeldRecord() = default;

void HeldRecord::mark_ending() {
  if (beating_) (void)beating_->beat(true);
}

bool HeldRecord::still_ours() const {
  return beating_ && names_claim(beating_->file, beating_->record.claim);
}

ClaimStanding HeldRecord::confirm() {
  return beating_ ? beating_->confirm() : ClaimStanding::kLost;
}

void HeldRecord::when_lost(std::function<void()> then) {
  if (beating_) beating_->when_lost(std::move(then));
}

std::optional<HolderRecord> HeldRecord::taken_by() const {
  if (!beating_) return std::nullopt;
  const std::lock_guard guard(beating_->mutex);
  return beating_->taken;
}

}  // namespace kestrova::platform
