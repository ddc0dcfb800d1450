// The network context: registration results with and without a scan holding
// the channel (with the busy and idle-takeover mends), the select and
// deselect messages, prepare per network type, running, hand-over, release,
// the profile area, the status buffer and talkaround.
#include <gtest/gtest.h>

#include <string>

#include "core/bitfield.h"
#include "core/heap.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_task.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/inband_modem.h"
#include "cp/network/service_block.h"
#include "p25/link/link_settings.h"
#include "radio_hw/audio_routes.h"
#include "tests/doubles/cp/network_register_tap.h"
#include "tests/trunking/hunt_tap.h"
#include "trunking/channel_activity.h"
#include "tests/cp/network_fixture.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_network_setup.h"

namespace {

struct Registration {
  uint32_t type;
  const ChannelOwnerOps* ops;
};
std::vector<Registration> g_regs;
uint32_t g_result;

uint32_t Tap(uint32_t type, const ChannelOwnerOps* ops) {
  g_regs.push_back({type, ops});
  return g_result;
}

std::vector<std::string> ConvCalls() {
  std::vector<std::string> out;
  const ConvScanTrace& f = *cp_ConvScanTestTrace();
  for (uint32_t i = 0; i < f.count; ++i)
    if (std::string(f.log[i].op) != "event") out.emplace_back(f.log[i].op);
  return out;
}

class NetworkContextTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    cp_CpStateSet(2);  // running: the scan's CP messages are routed
    g_regs.clear();
    g_result = 0;
    cp_NetworkRegisterTap(Tap);
  }
  void TearDown() override {
    cp_NetworkRegisterTap(nullptr);
    NetworkFixture::TearDown();
  }
  uint32_t Select(uint16_t channel, uint8_t talkaround = 0, const NetSelectParams* p = nullptr) {
    uint32_t r = 0;
    OnCp([&] { r = cp_NetworkChannelSelect(channel, talkaround, p); });
    tk::RunFor(5);
    return r;
  }
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Pers(uint16_t first, uint16_t last) {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
    for (const auto& b : Bodies())
      if (b.first >= first && b.first <= last) out.push_back(b);
    return out;
  }
};

using Bytes4 = std::vector<uint8_t>;

TEST_F(NetworkContextTest, RegistrationResults) {
  Build({});
  struct Case {
    uint32_t result;
    uint32_t scan;     // 0 none, 1 conventional scan roaming, 2 vote scan holds the channel
    uint16_t pers_id;  // 0: none
    Bytes4 pers_body;
    std::vector<std::string> scan_calls;  // the CP message reaching the conventional scan
    uint16_t pending_after;
  };
  const Case cases[] = {
      {0, 0, CP_MSG_CHANNEL_REGISTERED, {}, {}, 7},
      {0, 1, 0, {}, {}, 7},
      {0, 2, 0, {}, {}, 7},
      {1, 0, CP_MSG_CHANNEL_REFUSED, {0, 0, 0, 0}, {}, 3},
      {2, 0, CP_MSG_CHANNEL_REFUSED, {0, 0, 0, 1}, {}, 3},
      // A scan holds the channel: a refusal re-tunes (0x1028 {0}), a busy
      // refusal reports the channel change done (0x1029 {1}).
      {1, 1, 0, {}, {"retune"}, 3},
      {2, 1, 0, {}, {"tune_complete"}, 3},
      {2, 2, 0, {}, {}, 3},  // to the vote session (below)
      // A takeover refused while idle is a refusal like 1.
      {3, 0, CP_MSG_CHANNEL_REFUSED, {0, 0, 0, 0}, {}, 3},
      {3, 1, 0, {}, {"retune"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "result " << c.result << " scan " << c.scan);
    OnCp([] { cp_NetworkContextTestReset(); });
    cp_NetworkRegisterTap(Tap);
    cp_ConvScanTestReset();
    cp_ConvScanTestStateSet(c.scan == 1 ? 5 : 0);  // landed on a candidate: the scan holds the channel
    if (c.scan == 2) {
      (void)cp_VoteSessionTestCreate(1);  // a session holding the channel
    } else {
      cp_VoteSessionTestFree();
    }
    g_result = 0;
    ASSERT_EQ(Select(3), 0u);
    Bodies().clear();
    cp_ConvScanTestReset();
    cp_ConvScanTestStateSet(c.scan == 1 ? 5 : 0);
    g_regs.clear();
    g_result = c.result;
    EXPECT_EQ(Select(7), c.result == 3 ? 1u : c.result);
    ASSERT_EQ(g_regs.size(), 1u);
    EXPECT_EQ(g_regs[0].type, 0u);
    EXPECT_EQ(cp_NetworkPendingGet(nullptr), c.pending_after);
    const auto pers = Pers(0x0C10, 0x0C12);
    if (c.pers_id == 0) {
      EXPECT_TRUE(pers.empty());
    } else {
      ASSERT_EQ(pers.size(), 1u);
      EXPECT_EQ(pers[0].first, c.pers_id);
      EXPECT_EQ(pers[0].second, c.pers_body);
    }
    EXPECT_EQ(ConvCalls(), c.scan_calls);
    if (c.scan == 2 && c.result == 2) {
      const VoteScanTrace& v = *cp_VoteScanTestTrace();
      ASSERT_GE(v.count, 1u);
      EXPECT_STREQ(v.log[v.count - 1].op, "route");
      EXPECT_EQ(v.log[v.count - 1].arg, 0x1029u);
    }
    cp_VoteSessionTestFree();
  }
  EXPECT_TRUE(tk::Logged(CP_LOG_NET_TAKEOVER_IDLE));
  cp_ConvScanTestStateSet(0);
  g_result = 4;
  EXPECT_FATAL(Select(7), 4u, 7u);
}

TEST_F(NetworkContextTest, DeselectAndSelectMessages) {
  // Network 1 is a P25 trunked system: a deselect with its pair pending
  // registers nothing.
  Build({{{0x1C800, 1}, 3}});
  OnCp([] { cp_PendingChannelSet(1, 1); });
  EXPECT_EQ(Select(0xFFFF), 0u);
  EXPECT_TRUE(g_regs.empty());
  OnCp([] { cp_PendingChannelSet(1, 0); });
  EXPECT_EQ(Select(0xFFFF), 0u);
  ASSERT_EQ(g_regs.size(), 1u);
  EXPECT_EQ(g_regs[0].type, 1u) << "a takeover";
  g_regs.clear();
  // 0x1800 {channel 0, flag 1, talkaround 1}: the transmit-event flag is
  // cleared, the selection goes through the trunking layer's request.
  cp_PhysChannel().tx_event = 1;
  struct {
    TaskMessage head;
    uint8_t body[4];
  } m = {{12, CP_MSG_CHANNEL_SELECT, MSG_KIND_PLAIN}, {0, 0, 1, 1}};
  OnCp([&] { cp_OnChannelSelectMessage(&m.head); });
  EXPECT_EQ(cp_TxEventFlagGet(), 0);
  ASSERT_EQ(g_regs.size(), 1u);
  EXPECT_EQ(g_regs[0].type, 0u);
  uint8_t talkaround = 0;
  EXPECT_EQ(cp_NetworkPendingGet(&talkaround), 0u);
  EXPECT_EQ(talkaround, 1);
  EXPECT_EQ(trk_ChannelActivityTestView().channel, 0u) << "trunking's channel activity record reset for the channel";
  // Without the flag the transmit-event flag stays.
  cp_PhysChannel().tx_event = 1;
  m.body[2] = 0;
  OnCp([&] { cp_OnChannelSelectMessage(&m.head); });
  EXPECT_EQ(cp_TxEventFlagGet(), 1);
  // 0x1801 deselects.
  g_regs.clear();
  OnCp([&] {
    TaskMessage d = {8, CP_MSG_CHANNEL_DESELECT, MSG_KIND_PLAIN};
    cp_OnChannelDeselectMessage(&d);
  });
  ASSERT_EQ(g_regs.size(), 1u);
  EXPECT_EQ(g_regs[0].type, 1u);
  EXPECT_EQ(cp_NetworkPendingGet(nullptr), 0xFFFFu);
}

TEST_F(NetworkContextTest, TrunkedChannelRequestGoesToTheHunt) {
  Build({{{0x1C800, 1}, 3}});
  OnCp([] {
    HuntTapInto(HuntTapCalls());
    HuntTapCalls().calls.clear();
    cp_NetworkSelectRequest(1, 0);
  });
  EXPECT_TRUE(g_regs.empty());
  EXPECT_EQ(HuntTapCalls().calls, (std::vector<std::string>{"trk_HuntSelectChannel 1 1"}));
  // The hunt asks for the trunked network's change itself: the channel
  // request sequencer carries it, so a conventional select waits behind it
  // and registers its channel once the change has ended.
  OnCp([] { EXPECT_EQ(trk_ChannelRequestView().current.client, trk_NetworkChangeOps()); });
  OnCp([] { cp_NetworkSelectRequest(0, 0); });
  EXPECT_TRUE(g_regs.empty());
  ASSERT_EQ(tk::RunUntil([] { return !g_regs.empty(); }, 2'000), KERN_RUN_CONDITION);
  tk::RunFor(100);
  EXPECT_EQ(g_regs.size(), 1u);
}

// The placeholders prepare reaches, in the order first reached.
std::vector<std::string> Steps(const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const std::string& p : tk::Placeholders())
    if (std::find(keep.begin(), keep.end(), p) != keep.end()) out.push_back(p);
  return out;
}

// Entry 18 of each mode-1 route table.
std::vector<AudioRoute*> Route18s() {
  std::vector<AudioRoute*> out;
  for (AudRouteTable t : {AUD_TABLE_M1V2B, AUD_TABLE_M1V1, AUD_TABLE_M1V0}) {
    uint32_t n = 0;
    AudioRoute* r = ioapas_RouteTable(t, &n);
    if (r != nullptr && n > 18) out.push_back(&r[18]);
  }
  return out;
}

TEST_F(NetworkContextTest, PreparePerNetworkType) {
  const std::vector<std::string> keep = {"pers_StatusProfileSet", "cp_SibtModemModeSet", "pers_StatusCountersSet"};
  struct Case {
    uint16_t channel;
    uint32_t type;     // of network 1
    uint32_t subtype;  // raw sub-type of network 0
    std::vector<std::string> steps;
    uint32_t state;          // the radio operating state afterwards
    bool link_init = false;  // the P25 link initialised (its settings reset)
  };
  const Case cases[] = {
      {1,
       0,
       0,
       {"pers_StatusProfileSet", "pers_StatusCountersSet"},
       5,
       true},
      {1,
       3,
       0,
       {"pers_StatusProfileSet", "pers_StatusCountersSet"},
       5,
       true},
      {0,
       0,
       0,
       {"cp_InbandRoutesRelease", "pers_StatusProfileSet",
        "cp_SibtModemModeSet", "pers_StatusCountersSet"},
       0},
      // A sub-type 6 channel prepares without a stop.
      {0,
       0,
       6,
       {"cp_InbandRoutesRelease", "pers_StatusProfileSet",
        "cp_SibtModemModeSet", "pers_StatusCountersSet"},
       6},
      {1, 4, 0, {"pers_StatusCountersSet"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " type " << c.type);
    Build({{{0x1C800, 1}, c.type}, {{0x11527, 0}, c.subtype}});
    OnCp([] {
      cp_NetworkContextTestReset();
      cp_NetworkRecordTestReset();
      cp_RadioStateTestReset();
    });
    cp_NetworkRegisterTap(Tap);
    g_result = 0;
    ASSERT_EQ(Select(c.channel), 0u);
    hal_PlaceholdersClear();
    pers_StatusModuleTestReset();
    uint32_t rule = 9;
    // The in-band routes' release is seen by the tone test's mode-1 route 18
    // it switches off (in the table of the board's variant).
    std::vector<uint8_t> saved;
    OnCp([&saved] {
      for (AudioRoute* r : Route18s()) {
        saved.push_back(r->enabled);
        r->enabled = 1;
      }
    });
    // The modem's mode set is seen by the mode it keeps (the record's 0).
    OnCp([&] {
      p25_TxSetLowSpeedData(7);
      cp_NetworkSelectionSet(&CP_SCAN_RX_DEFAULT);
      cp_SibtModemModeSet(99);
      NetworkRecord* r = cp_NetworkRecordBuild();
      cp_NetworkOwnerPrepare(&r->conv.base);
      cp_NetworkRecordRelease(&r->conv.base);
      rule = cp_ActivityMonitorView().settings.rule;
    });
    EXPECT_EQ(rule, 0u) << "the record's (unscanned) receive configuration applied";
    std::vector<std::string> placeholders = c.steps;
    uint32_t routes_on = 0;
    OnCp([&routes_on, &saved] {
      size_t i = 0;
      for (AudioRoute* r : Route18s()) {
        routes_on += r->enabled;
        r->enabled = saved[i++];
      }
    });
    const auto release = std::find(placeholders.begin(), placeholders.end(), "cp_InbandRoutesRelease");
    EXPECT_EQ(routes_on, Route18s().size() - (release != placeholders.end() ? 1 : 0));
    if (release != placeholders.end()) placeholders.erase(release);
    const auto mode_set = std::find(placeholders.begin(), placeholders.end(), "cp_SibtModemModeSet");
    EXPECT_EQ(cp_ModemModeGet(), mode_set != placeholders.end() ? 0u : 99u);
    if (mode_set != placeholders.end()) placeholders.erase(mode_set);
    // The status module's steps, from what it keeps.
    std::vector<std::string> steps = Steps(keep);
    const PersStatusModuleView status = pers_StatusModuleView();
    if (status.profiles != 0) steps.push_back("pers_StatusProfileSet");
    if (status.counters[1] != 0) steps.push_back("pers_StatusCountersSet");
    EXPECT_EQ(steps, placeholders);
    EXPECT_EQ(p25_TxGetLowSpeedData(), c.link_init ? P25_LOW_SPEED_RESET : 7);
    EXPECT_EQ(cp_RadioStateView().current, c.state);
    EXPECT_EQ(tk::Logged(CP_LOG_NET_TYPE), c.type == 4);
    const InbandServiceBlock* b = cp_InbandServiceBlock();
    ASSERT_NE(b->status_buffer, nullptr);
    EXPECT_EQ(sys_GetBe32(b->status_buffer + 80), 0x00200000u);
    EXPECT_EQ(b->status_buffer[CP_STATUS_PENDING_OFFSET], 0);
  }
  // The trunked system's channel never is simplex; the conventional one is.
  EXPECT_EQ(cp_SharedStateGet()->NacOverride, 0xFFFF);
}

TEST_F(NetworkContextTest, ProfileAreaOrderAndRefusal) {
  Build({{{0x14800, 0}, 1},
         {{0x14801, 0}, 2},
         {{0x14802, 0}, 3},
         {{0x14803, 0}, 4},
         {{0x14804, 0}, 5},
         {{0x14805, 0}, 6},
         {{0x14806, 0}, 7},
         {{0x03604, 0}, 8},
         {{0x14301, 0}, 1}});
  NetProfile p{};
  OnCp([&] {
    cp_NetProfileLoad(1, &p);
    cp_NetProfileApply(&p);
  });
  ASSERT_EQ(p.present, 1);
  const PersStatusModuleView status = pers_StatusModuleView();
  EXPECT_EQ((std::vector<uint16_t>(status.profile, status.profile + 9)),
            (std::vector<uint16_t>{1, 2, 3, 5, 8, 4, 6, 7, 1}));
  // No profile with the network's key: present 0, nothing else written.
  Build({{{0x11526, 1}, 9}});
  NetProfile q;
  std::memset(&q, 0xAB, sizeof q);
  OnCp([&] { cp_NetProfileLoad(1, &q); });
  EXPECT_EQ(q.present, 0);
  EXPECT_EQ(q.f14800, 0xABABu);
  pers_StatusModuleTestRefuse(true);
  EXPECT_FATAL(OnCp([&] { cp_NetProfileApply(&p); }), 0u, 0x3604u);
  pers_StatusModuleTestRefuse(false);
}

TEST_F(NetworkContextTest, RunningHandoverAndRelease) {
  Build({});
  static int running;
  static int handover;
  running = handover = 0;
  static const NetSelectParams params = {[] { running++; },
                                         [](ChannelOwnerDoneFn) -> uint32_t {
                                           handover++;
                                           return 0;
                                         }};
  ASSERT_EQ(Select(0, 0, &params), 0u);
  Bodies().clear();
  OnCp([] { cp_NetworkOwnerRunning(nullptr); });
  tk::RunFor(5);
  EXPECT_EQ(running, 1);
  ASSERT_EQ(Pers(0x0C10, 0x0C10).size(), 1u);
  // While a scan holds the channel the scan hears 0x1029 {0} instead.
  cp_ConvScanTestReset();
  cp_ConvScanTestStateSet(5);
  Bodies().clear();
  OnCp([] { cp_NetworkOwnerRunning(nullptr); });
  tk::RunFor(5);
  EXPECT_TRUE(Pers(0x0C10, 0x0C10).empty());
  EXPECT_EQ(ConvCalls(), std::vector<std::string>{"tune_complete"});
  cp_ConvScanTestStateSet(0);
  // Hand-over asks the previous selection's parameters.
  ASSERT_EQ(Select(1), 0u);
  uint32_t done = 9;
  OnCp([&] {
    cp_PendingChannelSet(1, 1);
    cp_ActivityMonitorArm();
    done = cp_NetworkOwnerHandover(nullptr, nullptr);
  });
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(handover, 1);
  bool armed = true;
  OnCp([&] { armed = cp_ActivityMonitorArmed(); });
  EXPECT_FALSE(armed);
  uint16_t net = 0;
  OnCp([&] { (void)cp_PendingChannelGet(&net); });
  EXPECT_EQ(net, CP_NO_PENDING);
  // Release with nothing selected any more reports 0x0C10 and frees.
  g_result = 0;
  ASSERT_EQ(Select(0xFFFF), 0u);
  Bodies().clear();
  OnCp([] {
    NetworkRecord* r = static_cast<NetworkRecord*>(sys_Malloc(sizeof(NetworkRecord)));
    std::memset(r, 0, sizeof *r);
    cp_NetworkRecordRelease(&r->conv.base);
  });
  tk::RunFor(5);
  EXPECT_EQ(Pers(0x0C10, 0x0C10).size(), 1u);
  EXPECT_TRUE(tk::Logged(CP_LOG_NET_RELEASE_SELF)) << "a record without self reference";
}

TEST_F(NetworkContextTest, Talkaround) {
  Build({});
  ASSERT_EQ(Select(0), 0u);
  OnCp([] {
    NetworkRecord* r = cp_NetworkRecordBuild();
    sys_Free(r);
    cp_SetRxFrequency(451'000'000);
    cp_SetTxFrequency(460'000'000);
  });
  static std::vector<uint32_t> statuses;
  static uint16_t channel;
  statuses.clear();
  auto result = [](const TalkaroundResult* r) {
    statuses.push_back(r->status);
    channel = r->record.channel;
  };
  cp_TalkaroundRequest(0, result);
  tk::RunFor(5);
  ASSERT_EQ(statuses, std::vector<uint32_t>{0});
  EXPECT_EQ(channel, 0u);
  EXPECT_EQ(cp_GetTxFrequency(), 451'000'000u);
  EXPECT_EQ(trk_TalkaroundGet(), 1u);
  // While the channel mode is busy the switch answers status 1 and keeps the
  // state, both ways.
  static uint8_t busy;
  static const ChannelModeOps kBusyMode = [] {
    ChannelModeOps o{};
    o.linked = CP_MODE_NONE;
    o.busy = []() -> uint8_t { return busy; };
    return o;
  }();
  busy = 1;
  OnCp([] {
    cp_SetChannelModeOps(3, &kBusyMode);
    cp_OnChannelModeEvent(3, CP_MODE_SELECTED, 0);
  });
  for (const uint32_t mode : {1u, 0u}) {
    SCOPED_TRACE(mode);
    statuses.clear();
    cp_TalkaroundRequest(mode, result);
    tk::RunFor(5);
    EXPECT_EQ(statuses, std::vector<uint32_t>{1});
    EXPECT_EQ(cp_GetTxFrequency(), 451'000'000u);
    EXPECT_EQ(trk_TalkaroundGet(), 1u);
  }
  busy = 0;
  cp_TalkaroundRequest(1, result);
  tk::RunFor(5);
  EXPECT_EQ(cp_GetTxFrequency(), 451'000'000u) << "the last built record's transmit frequency";
  EXPECT_EQ(trk_TalkaroundGet(), 0u);
}

}  // namespace
