#pragma once
// The texts of the background reminder job: the daily script that shows due
// reminders while the program is closed, and the scheduler files that run it
// (a launchd property list, or a systemd user service and timer). Pure: no
// file is read or written here.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::services {

// Both stay the same from one version to the next, so an installed job is
// found again. The folder name differs from the bundle identifier on purpose.
inline constexpr std::string_view kJobFolderName = "com.kestrova";
inline constexpr std::string_view kJobLabel = "com.kestrova.reminders";

enum class Notifier { kOsascript, kNotifySend };

// The bash script for the library database at `db_path`. Data never becomes
// source: the path is single-quoted, the notification texts reach the
// notifier as arguments of their own.
std::string render_reminder_script(const std::filesystem::path& db_path, Notifier notifier);

// The launchd agent that runs the script at 09:00 every day; strings are
// XML-escaped.
std::string render_reminder_agent_plist(const std::filesystem::path& script_path);

// The systemd user service that runs the script once, and the timer that
// starts it at 09:00 every day.
std::string render_reminder_service_unit(const std::filesystem::path& script_path);
std::string render_reminder_timer_unit();

}  // namespace kestrova::services
