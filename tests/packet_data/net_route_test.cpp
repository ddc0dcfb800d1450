// Route choice with the radio's interfaces side by side: an air bearer with
// netmask 0 (it holds every address and is the default route), the
// simulator bridge's /30 host link, a wider /16 LAN and a point-to-point
// serial link. The bearer is added last, so lwIP's own order (newest first)
// would take it for every destination; the table says where each packet
// must leave instead.
#include <gtest/gtest.h>

#include <vector>

#include "lwip/def.h"
#include "lwip/ip4.h"
#include "lwip/netif.h"
#include "packet_data/net/net_sockets.h"
#include "platform/testkit/testkit.h"

namespace net_route_test {
namespace {

err_t Drop(netif*, pbuf*, const ip4_addr_t*) { return ERR_OK; }
err_t PointToPointInit(netif* n) {
  n->output = Drop;
  n->mtu = 1500;
  return ERR_OK;
}
err_t BroadcastInit(netif* n) {
  PointToPointInit(n);
  n->flags |= NETIF_FLAG_BROADCAST;
  return ERR_OK;
}

ip4_addr_t A(uint32_t host_order) {
  ip4_addr_t a;
  ip4_addr_set_u32(&a, lwip_htonl(host_order));
  return a;
}

enum Interface { kBearer, kBridge, kLan, kSerial, kNone };

class NetRouteTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    net_StackEnsureStarted();
    Add(&bridge_, 0x0AFE0001, 0xFFFFFFFC, 0, BroadcastInit);  // 10.254.0.1/30, no gateway
    Add(&lan_, 0x0AFE0101, 0xFFFF0000, 0, BroadcastInit);     // 10.254.1.1/16: holds the /30 too
    Add(&serial_, 0xC0A80701, 0xFFFFFFFF, 0xC0A80702, PointToPointInit);  // 192.168.7.1, peer .2
    Add(&bearer_, 0x0A010203, 0, 0, PointToPointInit);        // 10.1.2.3, netmask 0
  }
  void TearDown() override {
    for (netif* n : {&bearer_, &serial_, &lan_, &bridge_}) netif_remove(n);
    tk::MachineTest::TearDown();
  }
  static void Add(netif* n, uint32_t address, uint32_t mask, uint32_t gateway, netif_init_fn init) {
    const ip4_addr_t a = A(address), m = A(mask), g = A(gateway);
    ASSERT_NE(netif_add(n, &a, &m, &g, nullptr, init, netif_input), nullptr);
    netif_set_link_up(n);
    netif_set_up(n);
  }
  Interface Route(uint32_t dest) {
    const ip4_addr_t d = A(dest);
    const ip4_addr_t src = A(0);
    const netif* n = ip4_route_src(&src, &d);
    return n == &bearer_ ? kBearer : n == &bridge_ ? kBridge : n == &lan_ ? kLan : n == &serial_ ? kSerial : kNone;
  }

  netif bearer_{}, bridge_{}, lan_{}, serial_{};
};

TEST_F(NetRouteTest, MostSpecificNetworkThenPointToPointPeerThenTheBearer) {
  struct Case {
    uint32_t dest;
    Interface want;
    const char* why;
  };
  const std::vector<Case> cases = {
      {0x0AFE0002, kBridge, "the /30 holds it and is more specific than the /16 and the bearer"},
      {0x0AFE0003, kBridge, "the /30's last address"},
      {0x0AFE0004, kLan, "just past the /30: the /16"},
      {0x0AFEFFFE, kLan, "the /16's far end"},
      {0x0AFF0000, kBearer, "just past the /16"},
      {0xC0A80702, kSerial, "the serial link's peer"},
      {0xC0A80703, kBearer, "beside the serial peer"},
      {0x0A000001, kBearer, "a server behind the air"},
      {0x08080808, kBearer, "anywhere else"},
  };
  for (const Case& c : cases) EXPECT_EQ(Route(c.dest), c.want) << std::hex << c.dest << ": " << c.why;
}

TEST_F(NetRouteTest, AnInterfaceDownOrWithoutLinkTakesNoPart) {
  netif_set_down(&bridge_);
  EXPECT_EQ(Route(0x0AFE0002), kLan);
  netif_set_link_down(&lan_);
  EXPECT_EQ(Route(0x0AFE0002), kBearer);
  netif_set_down(&serial_);
  EXPECT_EQ(Route(0xC0A80702), kBearer);
  netif_set_up(&bridge_);
  EXPECT_EQ(Route(0x0AFE0002), kBridge);
}

}  // namespace
}  // namespace net_route_test
