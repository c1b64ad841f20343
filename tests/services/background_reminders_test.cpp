/*
 * Drives install_background_reminders and uninstall_background_reminders under a private HOME,
 * with stub launchctl and systemctl that append each call's arguments to a log. For each scheduler
 * the tests check which files appear under HOME, the script's text and mode, the scheduler calls
 * in order, and the exact lines on standard error. An unencrypted library gets the job installed.
 * An encrypted, missing, truncated or folder library gets it removed instead. Setup and scheduler
 * failures end as single warning or failure lines.
 */
#include "services/background_reminders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "services/reminder_job_files.h"
#include "support/scoped_env.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::StubPrograms;
using testing::TempDir;
using testing::write_file;

// Splits the text at each newline: for a, newline, b, newline it yields "a" and "b" with no empty
// last item, and a missing file yields no lines.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  if (!fs::exists(file)) return lines;
  std::string text = read_file(file);
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// What each scheduler leaves behind under HOME, and the commands it runs.
struct Scheduler {
  std::string_view name;
  JobScheduler scheduler;
  std::string_view program;
  std::string job;                      // how the "[bg_reminders] " lines name it
  std::vector<std::string_view> files;  // relative to HOME
  // Expected log lines in call order, where {home} stands for the HOME path until with_home fills
  // it in; of files, the first is the script and the last is the one the installed message names.
  std::vector<std::string> install_calls;
  std::vector<std::string> remove_calls;
};

const std::string kPlist = "Library/LaunchAgents/com.kestrova.reminders.plist";
const std::string kTimer = ".config/systemd/user/com.kestrova.reminders.timer";

// A private HOME, a library folder, and stub schedulers that log each call.
class BackgroundReminders : public ::testing::Test {
 protected:
  // Each stub logs its arguments as one line. A load call fails with LOAD_ERROR on standard error
  // when that variable is set. Every other call exits 0, because a case with no match leaves
  // status 0.
  BackgroundReminders() {
    for (const char* program : {"launchctl", "systemctl"})
      stubs.add(program, "printf '%s\\n' \"$*\" >> '" + calls_of(program).string() + "'\n" +
                             "case \"$1\" in load) [ -n \"$LOAD_ERROR\" ] || exit 0;"
                             " printf '%s\\n' \"$LOAD_ERROR\" >&2; exit 1 ;; esac");
  }

  fs::path calls_of(const std::string& program) const { return stubs.record_of(program + ".log"); }

  void make_plain_library() {
    // Opened with no key, so the database is unencrypted; creating a table makes SQLite write the
    // file header.
    db::Db conn = db::open_db((data / "kestrova.db").string(), std::nullopt);
    conn.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  }

  // Install and answer what it wrote on standard error.
  std::string install(JobScheduler scheduler) {
    ::testing::internal::CaptureStderr();
    install_background_reminders(data.path(), scheduler);
    return ::testing::internal::GetCapturedStderr();
  }

  TempDir home;
  // Declared after home, so HOME points at a folder that already exists, and it is set before any
  // test body runs.
  ScopedEnv home_env{"HOME", home.path().string()};
  StubPrograms stubs;
  TempDir data;
};

// Launchd installs by unloading then loading the plist, so a reinstall replaces a loaded job.
// Systemd reloads its units before enabling the timer, and on removal disables it before
// reloading.
const Scheduler kSchedulers[] = {
    {"launchd",
     JobScheduler::kLaunchd,
     "launchctl",
     "macOS launchd job",
     {"Library/Application Support/com.kestrova/check-reminders.sh", kPlist},
     {"unload -w {home}/" + kPlist, "load -w {home}/" + kPlist},
     {"unload -w {home}/" + kPlist}},
    {"systemd",
     JobScheduler::kSystemd,
     "systemctl",
     "systemd user timer",
     {".local/share/com.kestrova/check-reminders.sh",
      ".config/systemd/user/com.kestrova.reminders.service", kTimer},
     {"--user daemon-reload", "--user enable --now com.kestrova.reminders.timer"},
     {"--user disable --now com.kestrova.reminders.timer", "--user daemon-reload"}},
};

// Replaces only the first {home} in each call; 6 is the placeholder's length.
std::vector<std::string> with_home(std::vector<std::string> calls, const fs::path& home) {
  for (auto& call : calls)
    if (auto at = call.find("{home}"); at != std::string::npos) call.replace(at, 6, home.string());
  return calls;
}

TEST_F(BackgroundReminders, InstalledForAPlainLibraryAndRemovedForAnEncryptedOne) {
  for (const auto& s : kSchedulers) {
    SCOPED_TRACE(s.name);
    make_plain_library();
    const std::string installed = install(s.scheduler);

    const fs::path script = home / std::string(s.files.front());
    const fs::path last = home / std::string(s.files.back());
    EXPECT_EQ(installed, "[bg_reminders] " + s.job + " installed → " + last.string() + "\n");
    for (const auto file : s.files) EXPECT_TRUE(fs::exists(home / std::string(file))) << file;
    // Masked with perms::all so only permission bits are compared; the script must be 0755.
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::all, fs::perms(0755));
    const Notifier notifier =
        s.scheduler == JobScheduler::kLaunchd ? Notifier::kOsascript : Notifier::kNotifySend;
    EXPECT_EQ(read_file(script), render_reminder_script(data / "kestrova.db", notifier));
    if (s.scheduler == JobScheduler::kLaunchd) {
      EXPECT_EQ(read_file(last), render_reminder_agent_plist(script));
    }
    EXPECT_EQ(lines_of(calls_of(std::string(s.program))), with_home(s.install_calls, home.path()));
    // The log is deleted so the removal below is checked against its own calls only.
    fs::remove(calls_of(std::string(s.program)));

    fs::remove(data / "kestrova.db");
    {
      // Opening with a key gives an encrypted database; the block closes it before install reads
      // the file.
      db::Db encrypted = db::open_db((data / "kestrova.db").string(), "key");
      encrypted.exec("CREATE TABLE t (x)");
    }
    const std::string removed = install(s.scheduler);

    // The job is reported removed first and the skip after it.
    EXPECT_EQ(removed, "[bg_reminders] " + s.job + " removed.\n[bg_reminders] Skipped " + s.job +
                           " because the DB is encrypted or unreadable; app-running "
                           "notifications only.\n");
    for (const auto file : s.files) EXPECT_FALSE(fs::exists(home / std::string(file))) << file;
    EXPECT_EQ(lines_of(calls_of(std::string(s.program))), with_home(s.remove_calls, home.path()));
    fs::remove(data / "kestrova.db");
  }
}

// Each case plants a timer file first, so its absence proves the skip path removed the job. The 15
// bytes stop one short of SQLite's 16-byte header string.
TEST_F(BackgroundReminders, ShortMissingOrFolderLibraryCountsAsUnreadable) {
  struct Case {
    std::string_view name;
    void (*make)(const fs::path& db);
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}},
      {"15 bytes of the header", [](const fs::path& db) { write_file(db, "SQLite format 3"); }},
      {"a folder", [](const fs::path& db) { fs::create_directories(db); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(home / kTimer, "installed earlier");
    c.make(data / "kestrova.db");
    const std::string out = install(JobScheduler::kSystemd);
    EXPECT_NE(out.find("Skipped systemd user timer"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(home / kTimer));
    // remove_all because one case leaves a folder.
    fs::remove_all(data / "kestrova.db");
  }
}

// Any load refusal becomes a warning line before the installed line, except one saying the service
// is already loaded, which is dropped; either way the job counts as installed.
TEST_F(BackgroundReminders, LoadRefusalWarnsUnlessTheJobIsAlreadyLoaded) {
  struct Case {
    std::string_view refusal;
    std::string_view want_warning;
  };
  const Case cases[] = {
      {"Load failed: 5: Input/output error",
       "[bg_reminders] launchctl load warning: Load failed: 5: Input/output error\n"},
      {"service already loaded", ""},
  };
  make_plain_library();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    // The stub sees LOAD_ERROR because it inherits this process's environment.
    ScopedEnv refusal("LOAD_ERROR", std::string(c.refusal));
    const std::string out = install(JobScheduler::kLaunchd);
    EXPECT_EQ(out, std::string(c.want_warning) + "[bg_reminders] macOS launchd job installed → " +
                       (home / kPlist).string() + "\n");
  }
}

// A session without a user bus (a bare SSH login, a container) refuses the
// timer: the log must say so, never that it was installed.
TEST_F(BackgroundReminders, TimerRefusedByTheSessionIsReportedAsNotInstalled) {
  make_plain_library();
  // This stub fails every call: the failed daemon-reload is only a warning, while the failed
  // enable ends the install with a failure line.
  stubs.add("systemctl", "printf '%s\\n' 'Failed to connect to bus: No medium found' >&2; exit 1");
  EXPECT_EQ(install(JobScheduler::kSystemd),
            "[bg_reminders] systemctl daemon-reload warning: Failed to connect to bus: No medium "
            "found\n"
            "[bg_reminders] systemd user timer install failed: systemctl enable refused: Failed "
            "to connect to bus: No medium found\n");
}

TEST_F(BackgroundReminders, InstallFailuresEndInOneLine) {
  make_plain_library();
  {
    // An unset HOME and, below, a relative one are both rejected with the same message; the
    // launchd failure line names macOS rather than the job.
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(install(JobScheduler::kSystemd),
              "[bg_reminders] systemd user timer install failed: Could not resolve HOME\n");
  }
  {
    ScopedEnv relative_home("HOME", "relative/home");
    EXPECT_EQ(install(JobScheduler::kLaunchd),
              "[bg_reminders] macOS install failed: Could not resolve HOME\n");
  }
  // With only stubs on the path and none added, systemctl cannot be started, and the system's
  // not-found text ends the line.
  StubPrograms no_scheduler(/*only_stubs=*/true);
  EXPECT_EQ(install(JobScheduler::kSystemd),
            "[bg_reminders] systemd user timer install failed: No such file or directory (os "
            "error 2)\n");
}

// With no job files present, removal still reports success but calls no scheduler, so the log file
// is never created.
TEST_F(BackgroundReminders, RemovingAJobNeverInstalledRunsNoScheduler) {
  for (const auto& s : kSchedulers) {
    SCOPED_TRACE(s.name);
    ::testing::internal::CaptureStderr();
    uninstall_background_reminders(s.scheduler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[bg_reminders] " + s.job + " removed.\n");
    EXPECT_FALSE(fs::exists(calls_of(std::string(s.program))));
  }
}

}  // namespace
}  // namespace kestrova::services
