/*
 * Installs or removes a scheduled job that runs a reminder script: a launchd agent on macOS, a
 * systemd user timer elsewhere. Installing first checks that the database file has a plain SQLite
 * header; when it does not, any earlier job is removed instead. Each script, plist or unit file is
 * replaced atomically before the scheduler is told to load it. Only a refused systemd enable fails
 * the install; other refusals only warn. Failures while installing are caught and reported on
 * stderr. All paths derive from HOME, and without a usable HOME nothing is installed or removed.
 */
#include "services/background_reminders.h"

#include <fcntl.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "db/database_file.h"
#include "platform/process.h"
#include "services/reminder_job_files.h"
#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/utf8.h"
#include "utils/uuid.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

// The script must be executable for the scheduler to run it; the plist and the units only need to
// be readable.
constexpr fs::perms kScriptPerms = fs::perms(0755);
constexpr fs::perms kFilePerms = fs::perms(0644);

void report(const std::string& line) { std::fprintf(stderr, "[bg_reminders] %s\n", line.c_str()); }

// How the lines name the job, so that each says what this system really has.
struct JobWording {
  std::string job;
  std::string install_failed;
};

JobWording wording_of(JobScheduler scheduler) {
  if (scheduler == JobScheduler::kLaunchd) return {"macOS launchd job", "macOS install failed"};
  return {"systemd user timer", "systemd user timer install failed"};
}

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  // A HOME that is unset, not valid UTF-8 or relative gives none, and every path built from it is
  // then none too.
  if (!home || !is_valid_utf8(home)) return std::nullopt;
  fs::path path(home);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::string timer_name() { return std::string(kJobLabel) + ".timer"; }
std::string service_name() { return std::string(kJobLabel) + ".service"; }

// A scheduler reading the file at its hour sees the old text or the new one,
// never half of it.
void replace_file(const fs::path& target, std::string_view text, fs::perms perms) {
  // The temporary file sits beside the target, on the same file system, so the rename replaces the
  // target in one step; the random suffix keeps two writers apart.
  const fs::path temp = fs::path(target).concat(".tmp-" + new_uuid_v4());
  try {
    // O_EXCL ensures this is a new file and never one already there; the final permissions are set
    // only once the text is complete.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    write_all(fd.get(), text.data(), text.size());
    fd.close();
    fs::permissions(temp, perms);
    fs::rename(temp, target);
  } catch (const fs::filesystem_error& e) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw IoError(e.code());
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

void create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw IoError(ec);
}

void remove_if_present(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

bool present(const fs::path& file) {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link still counts as present and is
  // removed.
  return fs::exists(fs::symlink_status(file, ec));
}

// For commands whose outcome does not matter, not even whether they ran.
void run_ignoring_outcome(const platform::Argv& argv) {
  try {
    platform::run_captured(argv);
  } catch (const Error&) {
  }
}

std::string error_output(const platform::CapturedOutput& out) {
  std::string text = utf8_lossy(out.stderr_bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Throws when the command cannot run; a refusal only warns, and launchd's
// "already loaded" is no refusal.
void run_warning_on_refusal(const platform::Argv& argv, std::string_view what) {
  const auto out = platform::run_captured(argv);
  if (out.status.success()) return;
  const std::string text = error_output(out);
  // A load refused because the job is already loaded leaves that job running, so it is not warned
  // about.
  if (argv[0] == "launchctl" && text.find("already loaded") != std::string::npos) return;
  report(std::string(what) + " warning: " + text);
}

// For the command that puts the job in place: when the scheduler refuses it,
// nothing was installed, and the caller reports a failure rather than success.
void run_failing_on_refusal(const platform::Argv& argv, std::string_view what) {
  const auto out = platform::run_captured(argv);
  if (!out.status.success()) throw Error(std::string(what) + " refused: " + error_output(out));
}

void write_script(const fs::path& script, const fs::path& db_path, Notifier notifier) {
  create_folder(script.parent_path());
  replace_file(script, render_reminder_script(db_path, notifier), kScriptPerms);
}

fs::path install_launchd_job(const fs::path& db_path) {
  const auto script = reminder_script_path(JobScheduler::kLaunchd);
  const auto plist = reminder_plist_path();
  if (!script || !plist) throw Error("Could not resolve HOME");
  write_script(*script, db_path, Notifier::kOsascript);
  create_folder(plist->parent_path());
  replace_file(*plist, render_reminder_agent_plist(*script), kFilePerms);
  // Unloading first makes launchd read the new plist on the load that follows; it fails harmlessly
  // when nothing was loaded.
  run_ignoring_outcome({"launchctl", "unload", "-w", plist->string()});
  run_warning_on_refusal({"launchctl", "load", "-w", plist->string()}, "launchctl load");
  return *plist;
}

fs::path install_systemd_job(const fs::path& db_path) {
  const auto script = reminder_script_path(JobScheduler::kSystemd);
  const auto units = reminder_unit_dir();
  if (!script || !units) throw Error("Could not resolve HOME");
  write_script(*script, db_path, Notifier::kNotifySend);
  create_folder(*units);
  replace_file(*units / service_name(), render_reminder_service_unit(*script), kFilePerms);
  replace_file(*units / timer_name(), render_reminder_timer_unit(), kFilePerms);
  // daemon-reload makes systemd read the rewritten units before the timer is enabled; --now also
  // starts the timer at once.
  run_warning_on_refusal({"systemctl", "--user", "daemon-reload"}, "systemctl daemon-reload");
  run_failing_on_refusal({"systemctl", "--user", "enable", "--now", timer_name()},
                         "systemctl enable");
  return *units / timer_name();
}

void remove_launchd_job() {
  const auto plist = reminder_plist_path();
  const auto script = reminder_script_path(JobScheduler::kLaunchd);
  if (!plist || !script) return;
  // The plist is unloaded only when it exists, but the script is removed either way.
  if (present(*plist)) {
    run_ignoring_outcome({"launchctl", "unload", "-w", plist->string()});
    remove_if_present(*plist);
  }
  remove_if_present(*script);
  report(wording_of(JobScheduler::kLaunchd).job + " removed.");
}

void remove_systemd_job() {
  const auto units = reminder_unit_dir();
  const auto script = reminder_script_path(JobScheduler::kSystemd);
  if (!units || !script) return;
  const fs::path timer = *units / timer_name();
  const fs::path service = *units / service_name();
  if (present(timer) || present(service)) {
    run_ignoring_outcome({"systemctl", "--user", "disable", "--now", timer_name()});
    remove_if_present(timer);
    remove_if_present(service);
    // A second reload makes systemd drop the units just removed.
    run_ignoring_outcome({"systemctl", "--user", "daemon-reload"});
  }
  remove_if_present(*script);
  report(wording_of(JobScheduler::kSystemd).job + " removed.");
}

}  // namespace

JobScheduler job_scheduler_of_this_system() {
  utsname system{};
  // Example: sysname "Darwin" gives launchd; any other name, or a failed uname, gives systemd.
  if (uname(&system) == 0 && std::strcmp(system.sysname, "Darwin") == 0)
    return JobScheduler::kLaunchd;
  return JobScheduler::kSystemd;
}

std::optional<fs::path> reminder_script_path(JobScheduler scheduler) {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  const fs::path base = scheduler == JobScheduler::kLaunchd
                            ? *home / "Library" / "Application Support"
                            : *home / ".local" / "share";
  // Example: with HOME /home/u and systemd, this gives /home/u/.local/share/<job
  // folder>/check-reminders.sh.
  return base / kJobFolderName / "check-reminders.sh";
}

std::optional<fs::path> reminder_plist_path() {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / "Library" / "LaunchAgents" / (std::string(kJobLabel) + ".plist");
}

std::optional<fs::path> reminder_unit_dir() {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config" / "systemd" / "user";
}

bool has_plain_sqlite_header(const fs::path& file) {
  // Compares the file's first bytes with the plain header; anything else, encrypted or unreadable,
  // counts as not plain.
  return db::read_database_header(file) == db::kPlainDatabaseHeader;
}

void install_background_reminders(const fs::path& data_dir, JobScheduler scheduler) {
  const JobWording wording = wording_of(scheduler);
  if (!has_plain_sqlite_header(data_dir / "kestrova.db")) {
    // No earlier job stays scheduled against a database it cannot read.
    uninstall_background_reminders(scheduler);
    report("Skipped " + wording.job +
           " because the DB is encrypted or unreadable; app-running notifications only.");
    return;
  }
  try {
    const fs::path db_path = data_dir / "kestrova.db";
    const fs::path installed = scheduler == JobScheduler::kLaunchd ? install_launchd_job(db_path)
                                                                   : install_systemd_job(db_path);
    report(wording.job + " installed → " + installed.string());
  } catch (const std::exception& e) {
    report(wording.install_failed + ": " + e.what());
  }
}

void uninstall_background_reminders(JobScheduler scheduler) {
  if (scheduler == JobScheduler::kLaunchd)
    remove_launchd_job();
  else
    remove_systemd_job();
}

}  // namespace kestrova::services
