// The serial data port end to end: a radio started on the factory codeplug
// with the data port on logical port 1, and the test kit's PPP peer (written
// from the RFCs) on that port's line. The peer dials as a modem, negotiates
// LCP and IPCP with lwIP's PPP, pings the radio, has a datagram echoed by a
// socket on the radio, ends the link and negotiates again; taking the port
// away frees the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/bitfield.h"
#include "drivers/serial_port_manager.h"
#include "lwip/memp.h"
#include "lwip/priv/memp_priv.h"
#include "lwip/stats.h"
#include "lwip/udp.h"
#include "netif/ppp/pppos.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/serial_transport.h"
#include "pers/core/pers_routing.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/ppp_peer.h"
#include "radio_hw/event_listeners.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace data_port_link_test {

using PeerBytes = ppp_peer::Bytes;

constexpr uint8_t kLinkPort = 1;
constexpr uint32_t kLinkController = 0;  // UART channel 1
constexpr uint32_t kLinkRadio = 0xC0A80701;
constexpr uint32_t kComputer = 0xC0A80702;
constexpr uint16_t kEchoPort = 7007;

struct Report {
  uint32_t up, source, address;
  bool operator==(const Report&) const = default;
};
std::vector<Report> g_link_reports;
std::vector<uint32_t> g_link_events;
void HearLinkEvent(uint32_t code) {
  if (code >= PD_EVENT_RESTART && code <= PD_EVENT_LINK_UP) g_link_events.push_back(code);
}

// The test's socket on the radio: lwIP's raw UDP, sending back what it gets.
udp_pcb* g_echo;
void Echo(void*, udp_pcb* pcb, pbuf* p, const ip_addr_t* from, u16_t port) {
  (void)udp_sendto(pcb, p, from, port);
  pbuf_free(p);
}

}  // namespace data_port_link_test

// lwIP's PPP control block pool (declared in its ppp.c).
extern "C" const struct memp_desc memp_PPP_PCB;

namespace data_port_link_test {

uint32_t PppUnitsInUse() { return memp_PPP_PCB.stats->used; }
// lwIP's pool counters outlive a machine (its pools are rebuilt at each
// boot, their counts are not): what an earlier test left.
uint32_t g_units_before_boot;
uint32_t PppUnitsOfThisBoot() { return PppUnitsInUse() - g_units_before_boot; }

class DataPortLinkTest : public tk::MachineTest {
 protected:
  void Boot(const PeerBytes& own_address) {
    g_units_before_boot = PppUnitsInUse();
    BootAsInTheField({{{0x1EC00, 0}, kLinkPort}, {{PD_FIELD_ENABLE, 0}, 1}}, {{{PD_FIELD_LOCAL, 0}, own_address}});
    ASSERT_FALSE(HasFatalFailure());
    board_SerialSetInstant(true);
    g_link_reports.clear();
    g_link_events.clear();
    RunOnTask(TASK_PERS, [] { (void)path_AddEventListener(HearLinkEvent); });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == PD_MSG_LINK_STATE && n >= 16) g_link_reports.push_back({sys_GetBe32(b + 4), sys_GetBe32(b + 8), sys_GetBe32(b + 12)});
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // Probes as a modem and negotiates; the addresses each end took.
  static void Negotiate(tk::PppPeer& peer) {
    peer.Start();
    ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return e.probed(); }, 2'000));
    EXPECT_EQ(peer.engine().connect_line(), "CONNECT 4800");
    ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return e.ipcp_open() || !e.error().empty(); }, 10'000))
        << peer.engine().error();
    ASSERT_TRUE(peer.engine().ipcp_open()) << peer.engine().error();
    tk::RunFor(100);
  }
  // Dials, pings and hangs up: the link went up and the ping was answered.
  static void DialPingHangUp(tk::PppPeer& peer, uint16_t seq) {
    Negotiate(peer);
    peer.engine().Ping(kLinkRadio, seq, {1, 2});
    ASSERT_TRUE(peer.RunUntil(
        [seq](const ppp_peer::Engine& e) { return !e.echo_replies().empty() && e.echo_replies().back().seq == seq; },
        1'000));
    peer.engine().Terminate();
    ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return e.terminated(); }, 2'000));
  }
};

TEST_F(DataPortLinkTest, AComputerDialsNegotiatesPingsAndReachesASocketThenNegotiatesAgain) {
  Boot({192, 168, 7, 1});
  EXPECT_EQ(io_PortGetOwner(kLinkPort), PD_PORT_OWNER);
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_NEGOTIATING);
  tk::PppPeer peer(kLinkController, {ppp_peer::Probe::kModem});
  Negotiate(peer);
  EXPECT_EQ(peer.engine().local(), kComputer);
  EXPECT_EQ(peer.engine().remote(), kLinkRadio);
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_UP);
  EXPECT_EQ(g_link_reports, (std::vector<Report>{{1, 1, kComputer}}));

  peer.engine().Ping(kLinkRadio, 1, {1, 2, 3});
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return !e.echo_replies().empty(); }, 1'000));
  EXPECT_EQ(peer.engine().echo_replies()[0].from, kLinkRadio);
  EXPECT_EQ(peer.engine().echo_replies()[0].seq, 1);

  RunOnTask(TASK_CP, [] {
    g_echo = udp_new();
    ASSERT_EQ(udp_bind(g_echo, IP_ANY_TYPE, kEchoPort), ERR_OK);
    udp_recv(g_echo, Echo, nullptr);
  });
  peer.engine().SendUdp(kLinkRadio, kEchoPort, 4000, {'h', 'i'});
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return !e.datagrams().empty(); }, 1'000));
  const ppp_peer::Datagram& d = peer.engine().datagrams()[0];
  EXPECT_EQ(d.source, kLinkRadio);
  EXPECT_EQ(d.source_port, kEchoPort);
  EXPECT_EQ(d.dest_port, 4000);
  EXPECT_EQ(d.data, (PeerBytes{'h', 'i'}));
  RunOnTask(TASK_CP, [] { udp_remove(g_echo); });

  // The computer ends the link: the slot goes back to negotiating on the
  // same port, and a second negotiation succeeds.
  g_link_events.clear();
  peer.engine().Terminate();
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return e.terminated(); }, 2'000));
  // The link's end is taken when it leaves its running phase, not when
  // LCP's terminate timer lets its unit die seconds later.
  EXPECT_EQ(tk::RunUntil([] { return pd_DataPortSlot(kLinkPort)->state == PD_SLOT_NEGOTIATING; }, 200),
            KERN_RUN_CONDITION);
  tk::RunFor(100);
  ASSERT_FALSE(g_link_events.empty());
  EXPECT_EQ(g_link_events.back(), PD_EVENT_RESTART);
  Negotiate(peer);
  EXPECT_EQ(peer.engine().local(), kComputer);
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_UP);
  EXPECT_EQ(peer.engine().bad_frames(), 0u);

  // Taken away: idle, and the link's unit is freed once it is dead.
  io_PortPostEvent(kLinkPort);
  tk::RunFor(10'000);
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_IDLE);
  EXPECT_EQ(PppUnitsInUse(), 0u);
}

// A computer that dials again within half a second of each hang-up, while
// the ended links' units still run out LCP's terminate timer: each dial is
// answered, the pool holds the dying units beside the live one, and once
// they died only the live one is left.
TEST_F(DataPortLinkTest, ARedialWhileTheEndedLinksUnitsStillDieIsAnswered) {
  Boot({192, 168, 7, 1});
  tk::PppPeer peer(kLinkController, {ppp_peer::Probe::kModem});
  for (uint16_t dial = 1; dial <= 3; ++dial) {
    SCOPED_TRACE(testing::Message() << "dial " << dial);
    DialPingHangUp(peer, dial);
    ASSERT_FALSE(HasFatalFailure());
    tk::RunFor(300);
    EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_NEGOTIATING);
    EXPECT_EQ(PppUnitsOfThisBoot(), dial + 1) << "the live unit and the dying ones";
  }
  EXPECT_EQ(std::count(g_link_reports.begin(), g_link_reports.end(), Report{1, 1, kComputer}), 3);
  tk::RunFor(15'000);
  EXPECT_EQ(PppUnitsOfThisBoot(), 1u) << "the dead units went back to the pool";
  DialPingHangUp(peer, 4);
}

// Every unit of the pool taken (two by others, two dying after two quick
// hang-ups): the slot's open fails, and it is started again when a dying
// unit is freed, so the next dial is answered without the port being given
// again.
TEST_F(DataPortLinkTest, AnOpenThatFindsThePoolEmptyIsRetriedWhenADyingUnitIsFreed) {
  Boot({192, 168, 7, 1});
  static ppp_pcb* others[2];
  static netif others_if[2];
  RunOnTask(TASK_CP, [] {
    for (int i = 0; i < 2; ++i) {
      others[i] = pppos_create(&others_if[i], [](ppp_pcb*, u8_t*, u32_t len, void*) { return len; },
                               [](ppp_pcb*, int, void*) {}, nullptr);
      ASSERT_NE(others[i], nullptr);
    }
  });
  ASSERT_FALSE(HasFatalFailure());
  tk::PppPeer peer(kLinkController, {ppp_peer::Probe::kModem});
  DialPingHangUp(peer, 1);
  tk::RunFor(300);
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_NEGOTIATING) << "one unit left for the restart";
  tk::ClearLogs();
  DialPingHangUp(peer, 2);
  tk::RunFor(300);
  EXPECT_EQ(PppUnitsOfThisBoot(), uint32_t{MEMP_NUM_PPP_PCB});
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_START_PENDING) << "the pool was empty";
  EXPECT_TRUE(tk::Logged(PD_SLOT_LOG_OPEN_FAILED));
  EXPECT_EQ(tk::RunUntil([] { return pd_DataPortSlot(kLinkPort)->state == PD_SLOT_NEGOTIATING; }, 15'000),
            KERN_RUN_CONDITION);
  DialPingHangUp(peer, 3);
  RunOnTask(TASK_CP, [] {
    for (ppp_pcb* p : others) (void)ppp_free(p);
  });
}

TEST_F(DataPortLinkTest, WithoutItsOwnAddressTheRadioTakesTheOneTheComputerOffers) {
  Boot({0, 0, 0, 0});
  tk::PppPeer peer(kLinkController, {ppp_peer::Probe::kClient, 0xC0A80709});
  peer.Start();
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return e.ipcp_open() || !e.error().empty(); }, 10'000))
      << peer.engine().error();
  EXPECT_EQ(peer.engine().local(), kComputer);
  EXPECT_EQ(peer.engine().remote(), 0xC0A80709u);
}

// A frame on the line as a peer would send it: flag, body with every
// control character, flag and escape escaped, then (when asked) the FCS of
// the body, flag.
PeerBytes Framed(const PeerBytes& body, bool with_fcs) {
  PeerBytes whole = body;
  if (with_fcs) {
    const uint16_t fcs = static_cast<uint16_t>(~ppp_peer::Fcs16(body.data(), body.size()));
    whole.push_back(static_cast<uint8_t>(fcs));
    whole.push_back(static_cast<uint8_t>(fcs >> 8));
  }
  PeerBytes out = {0x7E};
  for (uint8_t b : whole) {
    if (b < 0x20 || b == 0x7D || b == 0x7E) {
      out.push_back(0x7D);
      out.push_back(static_cast<uint8_t>(b ^ 0x20));
    } else {
      out.push_back(b);
    }
  }
  out.push_back(0x7E);
  return out;
}

// lwIP's link counters, before and after each frame.
struct LinkCounts {
  uint32_t recv, drop, lenerr, chkerr;
  bool operator==(const LinkCounts&) const = default;
};
LinkCounts LinkNow() {
  return {lwip_stats.link.recv, lwip_stats.link.drop, lwip_stats.link.lenerr, lwip_stats.link.chkerr};
}
LinkCounts Delta(const LinkCounts& after, const LinkCounts& before) {
  return {after.recv - before.recv, after.drop - before.drop, after.lenerr - before.lenerr,
          after.chkerr - before.chkerr};
}

// An LCP Echo-Request (magic number 0), which an open link answers.
const PeerBytes kEchoRequest = {0xFF, 0x03, 0xC0, 0x21, 0x09, 0x42, 0x00, 0x08, 0, 0, 0, 0};

// Frames that end before their fields do, each sent on its own to an open
// link: none may stop the radio or reach PPP, each is counted as lwIP counts
// its kind, and the link carries the next good frame.
TEST_F(DataPortLinkTest, ShortAndAbortedFramesAreDroppedAndCountedAndTheLinkRunsOn) {
  Boot({192, 168, 7, 1});
  tk::PppPeer peer(kLinkController, {ppp_peer::Probe::kModem});
  // The frame of the report (FF 03 and the FCS of FF 03: the FCS read as
  // the protocol field) while the link is still negotiating.
  const PeerBytes report = {0x7E, 0xFF, 0x7D, 0x23, 0x7D, 0x3C, 0xC2, 0x7E};
  ASSERT_EQ(report, Framed({0xFF, 0x03}, true));
  LinkCounts before = LinkNow();
  board_SerialFeed(kLinkController, report.data(), report.size());
  tk::RunFor(100);
  EXPECT_EQ(Delta(LinkNow(), before), (LinkCounts{0, 1, 1, 0}));
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_NEGOTIATING);
  Negotiate(peer);
  ASSERT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_UP);

  PeerBytes aborted = Framed(kEchoRequest, true);
  aborted.insert(aborted.end() - 1, 0x7D);
  struct Case {
    const char* what;
    PeerBytes line;
    LinkCounts counted;  // recv, drop, lenerr, chkerr
  };
  const Case cases[] = {
      {"address, control and their FCS (the report's frame)", report, {0, 1, 1, 0}},
      {"the FCS of nothing alone", Framed({}, true), {0, 1, 1, 0}},
      {"a protocol byte whose field takes one FCS byte", Framed({0xFF, 0x03, 0x80}, true), {0, 1, 1, 0}},
      {"address and control only", Framed({0xFF, 0x03}, false), {0, 1, 1, 0}},
      {"the protocol field only", Framed({0xFF, 0x03, 0xC0, 0x21}, false), {0, 1, 0, 1}},
      {"an empty frame between flags (fill, not a frame)", {0x7E, 0x7E}, {0, 0, 0, 0}},
      {"a good echo request ended by an escaped flag", aborted, {0, 1, 0, 0}},
      {"the same echo request whole", Framed(kEchoRequest, true), {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    before = LinkNow();
    board_SerialFeed(kLinkController, c.line.data(), c.line.size());
    tk::RunFor(50);
    EXPECT_EQ(Delta(LinkNow(), before), c.counted);
    EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_UP);
  }

  peer.engine().Ping(kLinkRadio, 2, {4, 5});
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return !e.echo_replies().empty(); }, 1'000));
  EXPECT_EQ(peer.engine().echo_replies().back().seq, 2);
  EXPECT_EQ(pd_DataPortSlot(kLinkPort)->state, PD_SLOT_UP);
}

}  // namespace data_port_link_test

namespace data_port_link_test {

// The peer's own framing against the published check values: FCS-16 of
// "123456789" is 0x906E once complemented, and every control character,
// flag and escape is sent escaped.
TEST(PppPeerFramingTest, FcsAndEscapesFollowTheFramingRules) {
  const char* check = "123456789";
  EXPECT_EQ(static_cast<uint16_t>(~ppp_peer::Fcs16(reinterpret_cast<const uint8_t*>(check), 9)), 0x906E);
  const PeerBytes f = ppp_peer::Frame(0xC021, {0x7E, 0x7D, 0x11, 0x41});
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(f.front(), 0x7E);
  EXPECT_EQ(f.back(), 0x7E);
  const PeerBytes body(f.begin() + 1, f.end() - 1);
  const PeerBytes head = {0xFF, 0x7D, 0x23, 0xC0, 0x21, 0x7D, 0x5E, 0x7D, 0x5D, 0x7D, 0x31, 0x41};
  ASSERT_GE(body.size(), head.size());
  EXPECT_EQ(PeerBytes(body.begin(), body.begin() + static_cast<long>(head.size())), head);
  const uint8_t header[] = {0x45, 0, 0, 0x1C, 0, 1, 0, 0, 64, 1, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
  const uint16_t sum = ppp_peer::InternetChecksum(header, sizeof header);
  uint8_t with[sizeof header];
  std::copy(header, header + sizeof header, with);
  with[10] = static_cast<uint8_t>(sum >> 8);
  with[11] = static_cast<uint8_t>(sum);
  EXPECT_EQ(ppp_peer::InternetChecksum(with, sizeof with), 0) << "a header with its checksum sums to zero";
}

}  // namespace data_port_link_test
