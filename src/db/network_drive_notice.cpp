/*
 * Gives the network-drive notice at most once per library. The notification and the settings row
 * that marks it as given are written inside one savepoint, released only after both writes. Any
 * failure, the check included, is swallowed so that opening carries on.
 */
#include "db/network_drive_notice.h"

#include <string>

#include "db/queries/notification_queries.h"
#include "utils/errors.h"

namespace kestrova::db {

namespace {

bool already_told(const Db& db) {
  Statement st(db, "SELECT 1 FROM settings WHERE key = ?1");
  st.bind(1, std::string(kNetworkDriveNoticeSetting));
  return st.step();
}

}  // namespace

void tell_once_of_network_drive(const Db& db, bool on_network_drive) {
  if (!on_network_drive) return;
  try {
    if (already_told(db)) return;
    Savepoint once(db, "network_drive_notice");
    NewNotification n;
    n.kind = kNetworkDriveNoticeKind;
    n.title = "Your library is on a network drive";
    n.body =
        "Use it on one computer at a time: quit Kestrova on one computer before you start it on "
        "another.";
    insert_notification(db, n);
    execute(db, "INSERT INTO settings (key, value) VALUES (?1, 'said')",
            std::string(kNetworkDriveNoticeSetting));
    once.release();
  } catch (const Error&) {
  }
}

}  // namespace kestrova::db
