#pragma once
// A library on a network share must be used by one computer at a time: the
// user is told so once, through a notification, the first time the library
// opens from such a drive.
#include <string_view>

#include "db/sqlite.h"

namespace kestrova::db {

inline constexpr std::string_view kNetworkDriveNoticeKind = "network_drive";
// Set once the notice is given, so that it is given only once.
inline constexpr std::string_view kNetworkDriveNoticeSetting = "network_drive_notice";

// Adds the notice when `on_network_drive` and it was never given. A failure
// is survived: the notice is tried again at the next start.
void tell_once_of_network_drive(const Db& db, bool on_network_drive);

}  // namespace kestrova::db
