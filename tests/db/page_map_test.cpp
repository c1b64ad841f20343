#include "db/page_map.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrova::db {
namespace {

// A page a share fails to deliver through a map ends the process: a library
// on a network or FUSE drive, or encrypted, is read without one.
TEST(PageMap, MapsOnlyAPlainLibraryOnALocalDrive) {
  struct Case {
    std::string_view name;
    bool keyed;
    bool on_network_or_fuse_drive;
    bool mapped;
  };
  const Case cases[] = {
      {"plain, local drive", false, false, true},
      {"plain, network or FUSE drive", false, true, false},
      {"encrypted, local drive", true, false, false},
      {"encrypted, network or FUSE drive", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maps_library_pages(c.keyed, c.on_network_or_fuse_drive), c.mapped);
  }
  EXPECT_TRUE(maps_library_at(":memory:", false));
  EXPECT_FALSE(maps_library_at(":memory:", true));
}

}  // namespace
}  // namespace kestrova::db
