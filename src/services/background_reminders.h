#pragma once
// The daily job that shows due reminders while the program is closed. It can
// only read a plain database, so it is installed while `kestrova.db` begins
// with the plain SQLite header and removed otherwise. Nothing here fails: every
// outcome is one "[bg_reminders] " line on standard error. Files live under
// $HOME; without a usable HOME nothing is installed or removed.
#include <filesystem>
#include <optional>

namespace kestrova::services {

// launchd agents on macOS, systemd user units elsewhere.
enum class JobScheduler { kLaunchd, kSystemd };

// Decided by the running kernel, so one build serves both.
JobScheduler job_scheduler_of_this_system();

// None when HOME is unset, empty, relative or not UTF-8.
std::optional<std::filesystem::path> reminder_script_path(JobScheduler scheduler);
std::optional<std::filesystem::path> reminder_plist_path();
std::optional<std::filesystem::path> reminder_unit_dir();

// True when the file opens and its first 16 bytes are "SQLite format 3\0".
bool has_plain_sqlite_header(const std::filesystem::path& file);

// Writes the script and the scheduler's files for the library in `data_dir`
// and (re)loads the job, or removes the job when the library is not plain.
// Waits for the scheduler's commands.
void install_background_reminders(const std::filesystem::path& data_dir,
                                  JobScheduler scheduler = job_scheduler_of_this_system());

// Unloads the job and deletes its files; a job never installed is no error.
void uninstall_background_reminders(JobScheduler scheduler = job_scheduler_of_this_system());

}  // namespace kestrova::services
