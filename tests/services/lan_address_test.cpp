#include "services/lan_address.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::services {
namespace {

// The address is the source the system would use towards the probe; when no
// route leads there (a broadcast address refuses a plain UDP connect) the
// socket stays unbound.
TEST(LanAddress, IsTheSourceAddressTowardsTheProbeOrTheUnboundOne) {
  struct Case {
    std::string probe;
    std::string want;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"255.255.255.255", "0.0.0.0"},
      {"not an address", "0.0.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe);
    EXPECT_EQ(discover_lan_address(c.probe), c.want);
  }
}

}  // namespace
}  // namespace kestrova::services
