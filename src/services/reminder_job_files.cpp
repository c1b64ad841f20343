#include "services/reminder_job_files.h"

#include <cstdio>

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell gives every byte its literal meaning, so
// only the quote itself needs care: close, escaped quote, reopen.
std::string shell_single_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// A newline in a comment would end it and turn the rest into commands.
std::string without_control_characters(std::string_view text) {
  std::string clean;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    clean += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  return clean;
}

std::string xml_escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// One word of a unit's command line: C escapes inside double quotes, and the
// unit file's own "%" specifiers and "$" variables doubled so none expands.
std::string systemd_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%' || c == '$') {
      quoted += c;
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Rows come back with unit separators between fields and record separators
// between rows, so a "|" or a newline inside a title stays part of it.
// Today is the system's local date, read once for the query and the day
// counts alike: the engine's date('now') is UTC's, which is another day for
// much of the world every morning or evening. Like MAX_DAYS, it enters the
// query only once checked to be what it must be.
constexpr std::string_view kScriptBody = R"SH(
[ -f "$DB" ] || exit 0

STORAGE_ROOT=$(sqlite3 "$DB" "SELECT value FROM settings WHERE key='storage_root' LIMIT 1;" 2>/dev/null || true)
[ -n "$STORAGE_ROOT" ] || exit 0

ADVANCE_DAYS=$(sqlite3 "$DB" "SELECT value FROM settings WHERE key='reminder_advance_days' LIMIT 1;" 2>/dev/null || echo "[30]")
MAX_DAYS=$(printf '%s\n' "$ADVANCE_DAYS" | tr -d '[] ' | tr ',' '\n' | sort -rn | head -n 1)
case "$MAX_DAYS" in
  ''|*[!0-9]*) MAX_DAYS=30 ;;
esac

TODAY=$(date +%Y-%m-%d)
[[ "$TODAY" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || exit 0

ROWS=$(sqlite3 -separator $'\x1f' -newline $'\x1e' "$DB" "SELECT r.title, r.due_date, a.name, COALESCE(d.filename,'') FROM reminders r JOIN archives a ON a.id = r.archive_id LEFT JOIN documents d ON d.id = r.document_id WHERE r.status NOT IN ('done','dismissed') AND r.is_suggested = 0 AND r.is_rejected = 0 AND (r.status != 'snoozed' OR r.snoozed_until <= '$TODAY') AND a.trashed_at IS NULL AND r.due_date <= date('$TODAY', '+' || $MAX_DAYS || ' days') ORDER BY r.due_date ASC;" 2>/dev/null || true)
[ -n "$ROWS" ] || exit 0

while IFS=$'\x1f' read -r -d $'\x1e' -u 3 TITLE DUE_DATE ARCHIVE_NAME DOC_NAME; do
  [ -n "$TITLE" ] || continue

  DIFF=0
  if command -v python3 >/dev/null 2>&1; then
    DIFF=$(python3 -c 'import sys
from datetime import date
try:
    print((date.fromisoformat(sys.argv[2]) - date.fromisoformat(sys.argv[1])).days)
except Exception:
    print(0)' "$TODAY" "$DUE_DATE" 2>/dev/null || echo 0)
  fi
  [[ "$DIFF" =~ ^-?[0-9]+$ ]] || DIFF=0

  if [ "$DIFF" -lt 0 ]; then
    DAYS=$(( -DIFF ))
    DAYS_LABEL="overdue by $DAYS day"
    [ "$DAYS" -eq 1 ] || DAYS_LABEL="${DAYS_LABEL}s"
  elif [ "$DIFF" -eq 0 ]; then
    DAYS_LABEL="due today"
  else
    DAYS_LABEL="in $DIFF day"
    [ "$DIFF" -eq 1 ] || DAYS_LABEL="${DAYS_LABEL}s"
  fi

  if [ -n "$DOC_NAME" ]; then
    BODY="$DOC_NAME — $DAYS_LABEL"
  else
    BODY="$TITLE ($DAYS_LABEL)"
  fi
  SUBTITLE="$ARCHIVE_NAME"

)SH";

// The texts are the run handler's arguments; the AppleScript source is fixed.
constexpr std::string_view kOsascriptCall =
    R"SH(  osascript -e 'on run argv' -e 'display notification (item 1 of argv) with title "Kestrova" subtitle (item 2 of argv)' -e 'end run' -- "$BODY" "$SUBTITLE"
)SH";

// The body of a desktop notification may be read as markup, so the three
// markup characters are escaped; the summary is always plain text.
constexpr std::string_view kNotifySendCall =
    R"SH(  BODY_TEXT=$(printf '%s' "$BODY" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')
  notify-send --app-name=Kestrova -- "${SUBTITLE:-Kestrova}" "$BODY_TEXT"
)SH";

constexpr std::string_view kScriptEnd = R"SH(done 3<<< "$ROWS"

exit 0
)SH";

}  // namespace

std::string render_reminder_script(const fs::path& db_path, Notifier notifier) {
  const std::string db = db_path.string();
  std::string script =
      "#!/bin/bash\n"
      "# Kestrova background reminder checker\n"
      "# Auto-generated — do not edit manually.\n"
      "# DB: " +
      without_control_characters(db) +
      "\n"
      "\n"
      "set -euo pipefail\n"
      "\n"
      "DB=" +
      shell_single_quoted(db) + "\n";
  script += kScriptBody;
  script += notifier == Notifier::kOsascript ? kOsascriptCall : kNotifySendCall;
  script += kScriptEnd;
  return script;
}

std::string render_reminder_agent_plist(const fs::path& script_path) {
  const std::string label = xml_escaped(kJobLabel);
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>Label</key>
    <string>)" +
         label +
         R"(</string>
    <key>ProgramArguments</key>
    <array>
        <string>/bin/bash</string>
        <string>)" +
         xml_escaped(script_path.string()) + R"(</string>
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
    <string>/tmp/)" +
         label + R"(.log</string>
    <key>StandardErrorPath</key>
    <string>/tmp/)" +
         label + R"(.err</string>
</dict>
</plist>
)";
}

std::string render_reminder_service_unit(const fs::path& script_path) {
  return "[Unit]\n"
         "Description=Kestrova background reminder checker\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=/bin/bash " +
         systemd_quoted(script_path.string()) + "\n";
}

std::string render_reminder_timer_unit() {
  return "[Unit]\n"
         "Description=Daily check for due Kestrova reminders\n"
         "\n"
         "[Timer]\n"
         "OnCalendar=*-*-* 09:00:00\n"
         "Unit=" +
         std::string(kJobLabel) +
         ".service\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

}  // namespace kestrova::services
