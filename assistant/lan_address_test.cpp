// Which of the computer's addresses a phone on the same network is told to open.
#include "assistant/lan_address.h"

#include <gtest/gtest.h>

namespace velmo::assistant {
namespace {

// The records are filled in the order name, address, up, loopback.
TEST(LanAddress, APrivateAddressOfAnInterfaceThatIsUp) {
  const NetworkInterface lo{"lo", "127.0.0.1", true, true};
  const NetworkInterface wifi{"wlan0", "192.168.1.20", true, false};
  const NetworkInterface office{"eth0", "10.4.0.7", true, false};
  const NetworkInterface dock{"enx0", "172.20.3.4", true, false};
  const NetworkInterface down{"eth1", "192.168.7.2", false, false};
  const NetworkInterface link_local{"eth2", "169.254.10.1", true, false};
  const NetworkInterface routable{"ppp0", "203.0.113.9", true, false};
  const NetworkInterface not_private{"eth3", "172.32.0.1", true, false};
  struct Case {
    std::vector<NetworkInterface> interfaces;
    std::string chosen;
  };
  for (const auto& [interfaces, chosen] : std::vector<Case>{
           {{lo, wifi}, "192.168.1.20"},
           {{lo, routable, office}, "10.4.0.7"},
           {{dock}, "172.20.3.4"},
           {{lo, down, link_local, not_private}, "172.32.0.1"},
           {{lo, down, link_local}, ""},
           {{}, ""},
       }) {
    EXPECT_EQ(choose_lan_address(interfaces), chosen) << interfaces.size();
  }
}

TEST(LanAddress, ListeningIsCheckedOnTheAddressItself) {
  // Port 0 lets the system pick a free port, so the check cannot collide with a running program.
  EXPECT_TRUE(can_listen_on("127.0.0.2", 0));
  auto bad = can_listen_on("not an address", 0);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("is not a network address"), std::string::npos);
}

}  // namespace
}  // namespace velmo::assistant
