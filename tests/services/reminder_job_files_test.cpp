/*
 * Tests the reminder job files. The main subject is the bash script that render_reminder_script
 * produces, which is run for real against a freshly migrated SQLite library. The launchd plist and
 * the systemd service unit are also checked. The ReminderScript fixture builds the library,
 * inserts reminders dated relative to today, and replaces the notifier with a stub that logs its
 * arguments. It then reads that log back as the body and subtitle of each notification. Tests that
 * need python3 skip without it, and one puts only chosen tools on PATH to see the script's
 * behaviour without python3.
 */
#include "services/reminder_job_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/schema.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/scoped_time_zone.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "utils/time.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScopedTimeZone;
using testing::StubPrograms;
using testing::TempDir;

// One notification as the tests compare it: the body and its subtitle. In every expected value
// here, the subtitle is the archive's name.
struct Shown {
  std::string body;
  std::string subtitle;
  bool operator==(const Shown&) const = default;
};

// Lets gtest print a Shown when an expectation on it fails.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.body << " | " << s.subtitle << "}";
}

std::string date_in_days(int days) {
  // The UTC calendar date that many days from now, negative for the past; the fixture's TZ=UTC
  // makes it the script's local date too.
  return format_utc_date(Clock::now() + std::chrono::days(days));
}

// The first `name` on the search path, for tools the script needs when the
// stub folder is the whole PATH.
std::optional<fs::path> find_tool(const std::string& name) {
  // An unset PATH is read as empty and yields nothing. Directories are tried in order, and the
  // first executable match wins.
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(path, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The interpreter itself rather than a version manager's shim in front of it,
// which would take seconds for every reminder; none without python3.
std::optional<fs::path> python3_executable() {
  // Kept in a static so the interpreter is asked only once per test run.
  static const std::optional<fs::path> found = []() -> std::optional<fs::path> {
    if (!find_tool("python3")) return std::nullopt;
    const auto out =
        platform::run_captured({"python3", "-c", "import sys; print(sys.executable, end='')"});
    // A failed run or empty output counts as having no python3.
    if (!out.status.success() || out.stdout_bytes.empty()) return std::nullopt;
    return fs::path(out.stdout_bytes);
  }();
  return found;
}

// A plain library with one live archive "Home" and one trashed archive, whose
// script runs with the notifier stubbed and in UTC, so that the UTC dates the
// tests write are the script's local ones.
class ReminderScript : public ::testing::Test {
 protected:
  void SetUp() override { make_library(dir / "library"); }

  void make_library(const fs::path& data_dir) {
    // The hostile-text test calls this again with another folder, after which db_path and conn
    // point at the new library.
    fs::create_directories(data_dir);
    db_path = data_dir / "kestrova.db";
    conn = db::open_db(db_path.string(), std::nullopt);
    db::run_migrations(conn);
    // Migrations create the tables and settings rows these statements rely on. storage_root is set
    // non-empty, 'gone' is trashed, and the two documents give reminders a filename to show.
    conn.exec(R"(
      UPDATE settings SET value = '/srv/documents' WHERE key = 'storage_root';
      INSERT INTO archives (id, name, type, created_at, updated_at)
        VALUES ('home', 'Home', 'person', '2024-01-01', '2024-01-01'),
               ('gone', 'Gone', 'person', '2024-01-01', '2024-01-01');
      UPDATE archives SET trashed_at = '2024-02-01T00:00:00+00:00' WHERE id = 'gone';
      INSERT INTO documents (id, filename, relative_path, file_type, file_hash, uploaded_at)
        VALUES ('tax', 'tax.pdf', 'home/tax.pdf', 'pdf', 'h1', '2024-01-01'),
               ('lease', 'lease.pdf', 'home/lease.pdf', 'pdf', 'h2', '2024-01-01');
    )");
  }

  // One reminder row, with its due and snooze dates given in days from today. The defaults
  // describe an open reminder in Home that is neither suggested nor rejected.
  struct Reminder {
    std::string title;
    int due_in_days;
    std::string archive_id = "home";
    std::optional<std::string> document_id = std::nullopt;
    std::string status = "open";
    std::optional<int> snoozed_until_in_days = std::nullopt;
    int is_suggested = 0;
    int is_rejected = 0;
  };

  void add(const Reminder& r) {
    const auto snoozed = r.snoozed_until_in_days
                             ? std::optional<std::string>(date_in_days(*r.snoozed_until_in_days))
                             : std::nullopt;
    // ?1 fills both the id and the title column, so the title also serves as the id.
    db::execute(
        conn,
        "INSERT INTO reminders (id, archive_id, document_id, type, title, due_date, status, "
        "snoozed_until, is_suggested, is_rejected, created_at) "
        "VALUES (?1, ?2, ?3, 'custom', ?1, ?4, ?5, ?6, ?7, ?8, '2024-01-01')",
        r.title, r.archive_id, r.document_id, date_in_days(r.due_in_days), r.status, snoozed,
        r.is_suggested, r.is_rejected);
  }

  // Each call of the notifier appends its argument count and arguments,
  // NUL-terminated, so newlines in a text survive.
  void stub_notifier(StubPrograms& stubs, Notifier notifier, bool with_python = true) {
    const std::string name = notifier == Notifier::kOsascript ? "osascript" : "notify-send";
    // Each notifier logs to its own file, so runs with both notifiers on one StubPrograms keep
    // their logs apart.
    log = stubs.record_of(name + ".calls");
    stubs.add(name, "printf '%s\\0' \"$#\" \"$@\" >> '" + log.string() + "'");
    // The python3 link is made at most once per stub folder, since a second create_symlink on the
    // same name throws.
    if (!with_python || fs::exists(stubs.dir() / "python3")) return;
    if (const auto python = python3_executable())
      fs::create_symlink(*python, stubs.dir() / "python3");
  }

  std::vector<Shown> run_script(Notifier notifier) {
    const fs::path script = dir / "check-reminders.sh";
    testing::write_file(script, render_reminder_script(db_path, notifier));
    // The script must exit successfully even when it shows nothing; what it showed comes only from
    // the log.
    const auto out = platform::run_captured({"/bin/bash", script.string()});
    EXPECT_TRUE(out.status.success()) << out.stderr_bytes;
    return shown(notifier);
  }

  std::vector<Shown> shown(Notifier notifier) const {
    std::vector<std::string> fields;
    std::stringstream in(fs::exists(log) ? read_file(log) : "");
    for (std::string field; std::getline(in, field, '\0');) fields.push_back(field);
    std::vector<Shown> calls;
    // Each call is logged as a count followed by that many arguments. For example, fields
    // "3","x","y","z" make one call of three arguments and move at on by 4. osascript takes the
    // body then the subtitle last, while notify-send takes the subtitle just before the body.
    for (size_t at = 0; at < fields.size();) {
      const size_t count = std::stoul(fields[at]);
      const std::vector<std::string> args(fields.begin() + at + 1, fields.begin() + at + 1 + count);
      at += 1 + count;
      if (notifier == Notifier::kOsascript)
        calls.push_back({args.at(count - 2), args.at(count - 1)});
      else
        calls.push_back({args.at(count - 1), args.at(count - 2)});
    }
    return calls;
  }

  // Members are destroyed in reverse order, so conn is closed before dir removes the folder.
  TempDir dir;
  fs::path db_path;
  db::Db conn;
  fs::path log;
  // Applies to the test and to the script it starts, so UTC dates from date_in_days match the
  // script's local dates.
  ScopedEnv utc{"TZ", "UTC"};
};

const Notifier kBothNotifiers[] = {Notifier::kOsascript, Notifier::kNotifySend};

std::string name_of(Notifier n) { return n == Notifier::kOsascript ? "osascript" : "notify-send"; }

TEST_F(ReminderScript, ShowsDueRemindersWithDayLabelsInDueOrder) {
  if (!python3_executable()) GTEST_SKIP() << "python3 is not installed";
  add({.title = "Car", .due_in_days = 1});
  add({.title = "Insurance", .due_in_days = -3});
  add({.title = "Lease", .due_in_days = 2, .document_id = "lease"});
  add({.title = "Tax", .due_in_days = -1, .document_id = "tax"});
  add({.title = "Passport", .due_in_days = 0});
  add({.title = "Visa", .due_in_days = 60});  // inside the 90 days of the default setting
  // Its snooze ended yesterday, so it shows again with its due date.
  add({.title = "Woken", .due_in_days = 5, .status = "snoozed", .snoozed_until_in_days = -1});
  // never shown
  add({.title = "Far", .due_in_days = 120});
  add({.title = "Done", .due_in_days = 0, .status = "done"});
  add({.title = "Dismissed", .due_in_days = 0, .status = "dismissed"});
  add({.title = "Dozing", .due_in_days = 0, .status = "snoozed", .snoozed_until_in_days = 3});
  add({.title = "Suggested", .due_in_days = 0, .is_suggested = 1});
  add({.title = "Rejected", .due_in_days = 0, .is_rejected = 1});
  add({.title = "Trashed", .due_in_days = 0, .archive_id = "gone"});

  // Sorted from most overdue to furthest ahead. A count of 1 takes the singular "day", and
  // document reminders show the filename and a dash instead of the title.
  const std::vector<Shown> want = {
      {"Insurance (overdue by 3 days)", "Home"},
      {"tax.pdf — overdue by 1 day", "Home"},
      {"Passport (due today)", "Home"},
      {"Car (in 1 day)", "Home"},
      {"lease.pdf — in 2 days", "Home"},
      {"Woken (in 5 days)", "Home"},
      {"Visa (in 60 days)", "Home"},
  };
  StubPrograms stubs;
  stub_notifier(stubs, Notifier::kNotifySend);
  EXPECT_EQ(run_script(Notifier::kNotifySend), want);
}

// Sydney's rules written out, so the test needs no zone database.
constexpr std::string_view kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";

// At 09:00 in Sydney, UTC's date is still the day before. The stubbed clock
// stands at that hour on the day after today's UTC date: the engine's own
// clock, which no stub reaches, then reads the UTC date of the stubbed moment.
TEST_F(ReminderScript, CountsFromTheLocalDateEastOfUtc) {
  if (!python3_executable()) GTEST_SKIP() << "python3 is not installed";
  // On the stubbed day, Sydney's local date is one ahead of today's UTC date. Due day 0 is
  // therefore overdue by one day, and Woken's snooze ends on the local today. Dozing's snooze ends
  // the day after, so it stays hidden. Day 91 is 90 local days ahead and still shown, while day 92
  // is past the horizon.
  const std::string local_today = date_in_days(1);
  add({.title = "Overdue", .due_in_days = 0});
  add({.title = "Woken", .due_in_days = 1, .status = "snoozed", .snoozed_until_in_days = 1});
  add({.title = "Dozing", .due_in_days = 1, .status = "snoozed", .snoozed_until_in_days = 2});
  add({.title = "Horizon", .due_in_days = 91});  // 90 days after the local today
  add({.title = "Beyond", .due_in_days = 92});

  const auto real_date = find_tool("date");
  ASSERT_TRUE(real_date);
  ScopedTimeZone sydney{std::string(kSydney)};
  StubPrograms stubs;
  // Every date call in the script reports 09:00 Sydney time on local_today, with the script's own
  // arguments appended.
  stubs.add("date", "exec '" + real_date->string() + "' -d 'TZ=\"" + std::string(kSydney) + "\" " +
                        local_today + " 09:00' \"$@\"");
  stub_notifier(stubs, Notifier::kNotifySend);
  const std::vector<Shown> want = {
      {"Overdue (overdue by 1 day)", "Home"},
      {"Woken (due today)", "Home"},
      {"Horizon (in 90 days)", "Home"},
  };
  EXPECT_EQ(run_script(Notifier::kNotifySend), want);
}

TEST_F(ReminderScript, LooksAsFarAheadAsTheLargestAdvanceDay) {
  struct Case {
    std::string_view name;
    std::optional<std::string> setting;
    bool shows_60_days_ahead;
  };
  // The horizon is the largest number in the list, and spaces are allowed. A missing setting, or
  // one that is not a list of numbers, gives a horizon too short to reach 60 days.
  const Case cases[] = {
      {"largest of the list", "[7,90,30]", true},
      {"blanks in the list", "[7, 90]", true},
      {"setting missing", std::nullopt, false},
      {"not a list of numbers", "[soon]", false},
  };
  add({.title = "Visa", .due_in_days = 60});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no setting and adds its own, and a new StubPrograms per case gives a
    // fresh log.
    db::execute(conn, "DELETE FROM settings WHERE key = 'reminder_advance_days'");
    if (c.setting)
      db::execute(conn, "INSERT INTO settings (key, value) VALUES ('reminder_advance_days', ?1)",
                  *c.setting);
    StubPrograms stubs;
    stub_notifier(stubs, Notifier::kOsascript);
    EXPECT_EQ(run_script(Notifier::kOsascript).size(), c.shows_60_days_ahead ? 1u : 0u);
  }
}

TEST_F(ReminderScript, WithoutPython3EveryReminderIsDueToday) {
  add({.title = "Insurance", .due_in_days = -3});
  add({.title = "Lease", .due_in_days = 2, .document_id = "lease"});
  std::vector<fs::path> tools;
  // Only the stub folder is on PATH, so these tools are linked in by hand. python3 is left out, so
  // the script runs without it.
  for (const char* tool : {"sqlite3", "tr", "sort", "head", "date", "sed"}) {
    const auto found = find_tool(tool);
    ASSERT_TRUE(found) << tool;
    tools.push_back(*found);
  }
  StubPrograms stubs(/*only_stubs=*/true);
  for (const auto& tool : tools) fs::create_symlink(tool, stubs.dir() / tool.filename());
  for (const Notifier notifier : kBothNotifiers) {
    SCOPED_TRACE(name_of(notifier));
    stub_notifier(stubs, notifier, /*with_python=*/false);
    const std::vector<Shown> want = {{"Insurance (due today)", "Home"},
                                     {"lease.pdf — due today", "Home"}};
    EXPECT_EQ(run_script(notifier), want);
  }
}

TEST_F(ReminderScript, NoStorageRootOrNoDatabaseShowsNothing) {
  add({.title = "Passport", .due_in_days = 0});
  StubPrograms stubs;
  stub_notifier(stubs, Notifier::kOsascript);
  // An empty storage_root on its own is enough for nothing to be shown.
  db::execute(conn, "UPDATE settings SET value = '' WHERE key = 'storage_root'");
  EXPECT_TRUE(run_script(Notifier::kOsascript).empty());

  // The connection is replaced by an empty one before the file is deleted. The script must then
  // still succeed against a missing database.
  conn = db::Db();
  fs::remove(db_path);
  EXPECT_TRUE(run_script(Notifier::kOsascript).empty());
}

// Quotes, command substitutions, backquotes, markup and a newline, in the
// library's folder name, the archive's name and the reminder's title.
TEST_F(ReminderScript, HostileTextIsShownAsTextAndRunsNothing) {
  const fs::path marker = dir / "ran";
  const std::string hostile =
      "it's \"$(touch " + marker.string() + ")\" `touch " + marker.string() + "` <b>&\nsecond line";
  // A second library in a folder named with the hostile text, so the database path itself contains
  // it.
  make_library(dir / hostile);
  db::execute(conn, "UPDATE archives SET name = ?1 WHERE id = 'home'", "O'Brien " + hostile);
  add({.title = hostile, .due_in_days = 0});

  struct Case {
    Notifier notifier;
    std::string want_body;
  };
  // osascript must receive the text unchanged. notify-send gets <, > and & as entities in the
  // body, while the subtitle stays raw in both cases.
  const Case cases[] = {
      {Notifier::kOsascript, hostile + " (due today)"},
      {Notifier::kNotifySend, "it's \"$(touch " + marker.string() + ")\" `touch " +
                                  marker.string() + "` &lt;b&gt;&amp;\nsecond line (due today)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name_of(c.notifier));
    StubPrograms stubs;
    stub_notifier(stubs, c.notifier);
    const std::vector<Shown> want = {{c.want_body, "O'Brien " + hostile}};
    EXPECT_EQ(run_script(c.notifier), want);
    // The marker file shows whether any command substitution in the text was executed.
    EXPECT_FALSE(fs::exists(marker));
  }
}

TEST(ReminderAgentPlist, NamesTheScriptAndTheDailyHourWithEscapedStrings) {
  // &, < and > in the path must come out as &amp;, &lt; and &gt;. The plist also fixes a daily run
  // at 9:00, with RunAtLoad false.
  const std::string plist = render_reminder_agent_plist("/Users/a&b/<x>/check-reminders.sh");
  EXPECT_EQ(plist, R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>Label</key>
    <string>com.kestrova.reminders</string>
    <key>ProgramArguments</key>
    <array>
        <string>/bin/bash</string>
        <string>/Users/a&amp;b/&lt;x&gt;/check-reminders.sh</string>
    </array>
    <key>StartCalendarInterval</key>
    <dict>
        <key>Hour</key>
        <integer>9</integer>
        <key>Minute</key>
        <integer>0</integer>
    </dict>
    <key>RunAtLoad</key>
    <false/>
    <key>StandardOutPath</key>
    <string>/tmp/com.kestrova.reminders.log</string>
    <key>StandardErrorPath</key>
    <string>/tmp/com.kestrova.reminders.err</string>
</dict>
</plist>
)");
}

TEST(ReminderServiceUnit, QuotesTheScriptPathSoNothingInItExpands) {
  // The path is quoted for the unit file: % becomes %%, $ becomes $$, " becomes \", and the
  // backslash is doubled. So "%h" turns into "%%h" and "$HOME" into "$$HOME".
  const std::string unit =
      render_reminder_service_unit("/home/a b/%h $HOME \"q\" \\/check-reminders.sh");
  EXPECT_NE(unit.find("ExecStart=/bin/bash \"/home/a b/%%h $$HOME \\\"q\\\" "
                      "\\\\/check-reminders.sh\"\n"),
            std::string::npos)
      << unit;
}

}  // namespace
}  // namespace kestrova::services
