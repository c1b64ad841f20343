#include "db/network_drive_notice.h"

#include <gtest/gtest.h>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

int64_t notices(const Db& db) {
  return query_one(db, "SELECT COUNT(*) FROM notifications WHERE kind = 'network_drive'",
                   [](const Statement& st) { return st.int64(0); });
}

TEST(NetworkDriveNotice, IsGivenOnceForALibraryOnANetworkDriveAndNotAfterItIsCleared) {
  testing::TestLibrary library;
  tell_once_of_network_drive(library.db(), false);
  EXPECT_EQ(notices(library.db()), 0);

  tell_once_of_network_drive(library.db(), true);
  tell_once_of_network_drive(library.db(), true);
  EXPECT_EQ(notices(library.db()), 1);

  // Read and cleared by the user: later starts on the share say nothing more.
  execute(library.db(), "DELETE FROM notifications");
  tell_once_of_network_drive(library.db(), true);
  EXPECT_EQ(notices(library.db()), 0);
}

}  // namespace
}  // namespace kestrova::db
