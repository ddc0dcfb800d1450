// The CP task's spine: boot and start-up, routing per state, the channel-event
// guard, shutdown, the alternate state's special ids and the busy query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "packet_data/accessory/acc_connection.h"
#include "core/bitfield.h"
#include "core/task.h"
#include "cp/scan/channel_sweep.h"
#include "cp/scan/conv_scan.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_units.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/core/shared_state.h"
#include "p25/link/link_settings.h"
#include "platform/board/dsp_model.h"
#include "cp/network/channel_overrides.h"
#include "cp/network/radio_state.h"
#include "p25/p25_cp_handlers.h"
#include "pers/pers_cp_services.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_cp_handlers.h"

namespace {

std::vector<uint8_t> Msg(uint16_t id, std::vector<uint8_t> body = std::vector<uint8_t>(64, 0)) {
  std::vector<uint8_t> m(8 + body.size());
  const uint16_t size = static_cast<uint16_t>(m.size());
  std::memcpy(m.data(), &size, 2);
  std::memcpy(m.data() + 2, &id, 2);
  const uint32_t kind = MSG_KIND_PLAIN;
  std::memcpy(m.data() + 4, &kind, 4);
  std::copy(body.begin(), body.end(), m.begin() + 8);
  return m;
}
TaskMessage* AsMsg(std::vector<uint8_t>& m) { return reinterpret_cast<TaskMessage*>(m.data()); }

// Thrown by the route tap so that a route is seen without its receiver running.
struct RouteTaken {
  std::string name;
};
void ThrowingTap(uint16_t, const char* route) { throw RouteTaken{route}; }

std::vector<std::pair<uint16_t, std::string>> g_routes;
void RecordingTap(uint16_t id, const char* route) { g_routes.emplace_back(id, route); }

struct PersSeen {
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<PersSeen> g_pers;
void PersSink(uint16_t id, const uint8_t* body, uint32_t size) { g_pers.push_back({id, {body, body + size}}); }

bool PersGot(uint16_t id, uint8_t value) {
  return std::any_of(g_pers.begin(), g_pers.end(),
                     [&](const PersSeen& p) { return p.id == id && !p.body.empty() && p.body[0] == value; });
}

// A booted radio whose PERS task sends the start message of the setting.
class CpBoot : public tk::MachineTest {
 protected:
  // The alternate states' start reads the codeplug: those boots find it
  // programmed.
  void Boot(uint16_t start) {
    if (start == CP_MSG_START_ALTERNATE || start == CP_MSG_START_ALTERNATE2)
      BootProgrammed(BOOTLDR_POWER_UP, start, true);
    else
      BootFirmware(BOOTLDR_POWER_UP, start, true);
    pers_MessageTap(PersSink);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
  }
  void SetUp() override {
    tk::MachineTest::SetUp();
    g_routes.clear();
    g_pers.clear();
    pers_StatusModuleTestReset();
    pers_EventFanoutTestSet(false, false);
    cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE);
  }
  void TearDown() override {
    cp_RouteTap(nullptr);
    pers_MessageTap(nullptr);
    pers_CpStartSet(CP_MSG_START);
    tk::MachineTest::TearDown();
  }
  // Posts a message to the CP task and lets it run.
  void Post(std::vector<uint8_t> m) {
    sys_SendCopy(TASK_CP, AsMsg(m));
    tk::RunFor(100);
  }
};

TEST_F(CpBoot, EntryAndStartUpRunOnceInOrderForEachStartMessage) {
  const std::vector<std::string> entry = {};
  const std::vector<std::string> startup = {};
  const std::vector<std::string> alternate = {};
  struct Case {
    uint16_t start;
    uint32_t state;
  };
  for (const Case c : {Case{CP_MSG_START, 2}, Case{CP_MSG_START_ALTERNATE, 3}, Case{CP_MSG_START_ALTERNATE2, 3},
                       Case{0, 1}}) {
    SCOPED_TRACE(c.start);
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    Boot(c.start);
    EXPECT_EQ(cp_CpStateGet(), c.state);
    std::vector<std::string> want = entry;
    if (c.state != 1) want.insert(want.end(), startup.begin(), startup.end());
    if (c.state == 3) want.insert(want.end(), alternate.begin(), alternate.end());
    std::vector<std::string> seen;
    for (const std::string& p : tk::Placeholders())
      if (std::find(entry.begin(), entry.end(), p) != entry.end() ||
          std::find(startup.begin(), startup.end(), p) != startup.end() ||
          std::find(alternate.begin(), alternate.end(), p) != alternate.end())
        seen.push_back(p);
    EXPECT_EQ(seen, want);
    // The alternate state starts with trunking's hook pointers cleared.
    EXPECT_EQ(trk_CpHandlersTestView().hooks_resets, c.state == 3 ? 1u : 0u);
    // The radio operating state starts with no channel in use.
    if (c.state != 1) {
      EXPECT_EQ(cp_RadioStateGet(), CP_RADIO_STATE_NONE);
    }
    // The accessory connection's start-up ran last: the factory codeplug
    // leaves it switched off (field 0x12211 is 0), so it stays off.
    EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_OFF});
    // The conventional start-up ran with the others: mode 0 is the machine.
    EXPECT_EQ(cp_ConvMachineView().initialised, c.state != 1);
    EXPECT_EQ(cp_GetChannelModeOps(0), c.state != 1 ? cp_ConvModeOps() : nullptr);
    // The entry starts the status slots, the output units and the arbiter;
    // the start-up registers the local node with the units.
    EXPECT_TRUE(pers_StatusSlotsEnabled());
    EXPECT_EQ(cp_AudioUnitView(0).state, uint32_t{CP_UNIT_OFF});
    EXPECT_EQ(cp_AudioArbiterView().state, uint32_t{CP_ARB_IDLE});
    EXPECT_EQ(cp_AudioNodeCount(), c.state != 1 ? 1u : 0u);
    // The start-up's DSP flag step ran and sent nothing: this codeplug has
    // instances 0 and 1 only, and the flag goes out only with all four open.
    for (const auto& d : board_DspCommands()) EXPECT_NE(d.opcode, 142u);
  }
}

// Without a start message the task serves only the first-handled ids and
// 0x1805, which answers the PERS task with 0x0C06.
TEST_F(CpBoot, WithoutStartMessageOnlyFirstIdsAndTxEndedAreServed) {
  Boot(0);
  cp_RouteTap(RecordingTap);
  Post(Msg(0x1820));
  Post(Msg(CP_MSG_TX_ENDED));
  EXPECT_EQ(cp_CpStateGet(), 1u);
  EXPECT_TRUE(PersGot(CP_EVT_TX_ENDED, 0));
  EXPECT_EQ(g_routes, (std::vector<std::pair<uint16_t, std::string>>{{0x1820, "drop"}, {0x1805, "sys_SendEvent"}}));
}

TEST_F(CpBoot, ShutdownPerStateAndEraseByte) {
  for (uint32_t state = 1; state <= 4; ++state) {
    for (uint8_t erase = 0; erase <= 1; ++erase) {
      SCOPED_TRACE(testing::Message() << "state " << state << " erase " << int(erase));
      tk::MachineTest::TearDown();
      tk::MachineTest::SetUp();
      // States 2 and 3 come from their start messages: the stops need started modules.
      Boot(state == 2 ? CP_MSG_START : state == 3 ? CP_MSG_START_ALTERNATE : 0);
      if (state == 4) cp_CpStateSet(4);
      ASSERT_EQ(cp_CpStateGet(), state);
      hal_PlaceholdersClear();
      g_pers.clear();
      const ChannelOverride ov = {0, 1, 2, 1, 2};
      ASSERT_TRUE(cp_ChannelOverrideStore(0, &ov));
      std::vector<uint8_t> body(64, 0);
      body[0] = erase;
      Post(Msg(CP_MSG_SHUTDOWN, body));
      EXPECT_EQ(cp_CpStateGet(), 4u);
      EXPECT_TRUE(PersGot(CP_EVT_SHUTDOWN_DONE, 0));
      const bool started = state == 2 || state == 3;
      EXPECT_EQ(cp_ChannelOverrideFind(0, nullptr), !(started && erase != 0)) << "the overrides erased";
      cp_ChannelOverrideTestReset();
      // Afterwards: the first-handled ids still served, everything else dropped.
      hal_PlaceholdersClear();
      g_pers.clear();
      cp_RouteTap(RecordingTap);
      g_routes.clear();
      Post(Msg(CP_MSG_SHUTDOWN, body));
      Post(Msg(CP_MSG_START));
      Post(Msg(0x105d));
      EXPECT_TRUE(PersGot(CP_EVT_SHUTDOWN_DONE, 0));
      EXPECT_FALSE(tk::PlaceholderReached("cp_ChannelOverrideErase"));
      EXPECT_EQ(cp_CpStateGet(), 4u);
      EXPECT_EQ(g_routes, (std::vector<std::pair<uint16_t, std::string>>{
                              {CP_MSG_SHUTDOWN, "shutdown"}, {CP_MSG_START, "drop"}, {0x105d, "call_ObjectMessage"}}));
      cp_RouteTap(nullptr);
    }
  }
}

// ---- Routing sweep -----------------------------------------------------------

// Ids of the routes, transcribed from the routing tables.
const std::set<uint16_t> kFirst = {0x1849, 0x1061, 0x1832, 0x105d, 0x1CC8, 0x1CC9};
const std::set<uint16_t> kRunning = {
    0x0801, 0x0802, 0x0803, 0x0804, 0x1000, 0x1001, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009,
    0x100a, 0x1010, 0x1011, 0x1013, 0x1014, 0x1015, 0x1016, 0x1017, 0x1018, 0x1019, 0x101a, 0x101b, 0x101c,
    0x101d, 0x101e, 0x101f, 0x1020, 0x1021, 0x1022, 0x1023, 0x1024, 0x1025, 0x1026, 0x1027, 0x1028, 0x1029,
    0x102c, 0x102d, 0x1052, 0x1053, 0x1054, 0x1055, 0x1056, 0x1057, 0x105c, 0x105f, 0x1076, 0x1800, 0x1801,
    0x1802, 0x1803, 0x1804, 0x1805, 0x1806, 0x1809, 0x180a, 0x180b, 0x180c, 0x180d, 0x180e, 0x180f, 0x1810,
    0x1811, 0x1812, 0x1814, 0x1815, 0x1816, 0x1817, 0x1819, 0x181a, 0x181b, 0x181c, 0x181d, 0x181e, 0x1820,
    0x1821, 0x1822, 0x1823, 0x1824, 0x1825, 0x1826, 0x1827, 0x1828, 0x1829, 0x182a, 0x182b, 0x182c, 0x182d,
    0x182e, 0x182f, 0x1830, 0x1831, 0x1834, 0x183b, 0x183c, 0x183d, 0x183e, 0x183f, 0x1840, 0x1843, 0x1844,
    0x1845, 0x184a, 0x184b, 0x184c, 0x184e, 0x1850, 0x1851, 0x1852, 0x1853, 0x1854, 0x1855};
const std::set<uint16_t> kAlternate = {
    0x105a, 0x105b, 0x1062, 0x1063, 0x1064, 0x1065, 0x1066, 0x1067, 0x1068, 0x1069, 0x106a, 0x106b, 0x106c,
    0x106d, 0x106e, 0x106f, 0x1070, 0x1072, 0x1800, 0x1802, 0x1816, 0x1857, 0x1858, 0x185a, 0x185b, 0x185c,
    0x185d, 0x185e, 0x1860, 0x1861, 0x1863, 0x1864, 0x1865, 0x1866, 0x1867, 0x1868, 0x1869, 0x186a, 0x186b,
    0x186c, 0x186d, 0x186e, 0x186f, 0x1870, 0x1874, 0x1875, 0x1876, 0x1877};

enum Outcome { ROUTED, DROPPED, FATAL };

Outcome Expected(uint32_t state, uint16_t id) {
  if (kFirst.count(id) != 0) return id == 0x1849 ? DROPPED : ROUTED;
  const uint32_t cls = (id >> 10) + 1u;
  switch (state) {
    case 1: return id == 0x1805 ? ROUTED : DROPPED;
    case 2:
      if (id >= 0x1069 && id <= 0x1070) return DROPPED;  // the packet link's clients: logged
      return kRunning.count(id) != 0 ? ROUTED : FATAL;
    case 3:
      if (id != 0 && cls == 1) return DROPPED;
      return kAlternate.count(id) != 0 || kRunning.count(id) != 0 ? ROUTED : FATAL;
    default: return DROPPED;
  }
}

class CpRouting : public BootedTest {
 protected:
  void SetUp() override {
    pers_CpStartSet(0);
    BootedTest::SetUp();
    cp_RouteTap(ThrowingTap);
  }
  void TearDown() override {
    cp_RouteTap(nullptr);
    pers_CpStartSet(CP_MSG_START);
    BootedTest::TearDown();
  }
  // Runs one id in one state; the state is put back afterwards.
  Outcome Run(uint32_t state, uint16_t id, std::string* route = nullptr, uint32_t* info = nullptr) {
    std::vector<uint8_t> m = Msg(id);
    cp_CpStateSet(state);
    Outcome o = DROPPED;
    try {
      tk::detail::BeforeExpectedStop();
      cp_TaskMessage(AsMsg(m));
      ADD_FAILURE() << "no route reported for " << std::hex << id;
    } catch (const RouteTaken& r) {
      o = r.name == "drop" ? DROPPED : ROUTED;
      if (route != nullptr) *route = r.name;
    } catch (const tk::FatalStop& f) {
      o = FATAL;
      if (info != nullptr) {
        info[0] = f.info1;
        info[1] = f.info2;
      }
    }
    cp_CpStateSet(state);
    return o;
  }
};

TEST_F(CpRouting, SweepPerStateAgainstTheRouteLists) {
  std::vector<uint16_t> ids;
  for (uint32_t id = 0; id < 0x2000; ++id) ids.push_back(static_cast<uint16_t>(id));
  for (uint32_t cls = 9; cls <= 64; ++cls) {
    ids.push_back(static_cast<uint16_t>((cls - 1) << 10));
    ids.push_back(static_cast<uint16_t>(((cls - 1) << 10) | 0x3FF));
  }
  for (uint32_t state = 1; state <= 5; ++state) {
    for (const uint16_t id : ids) {
      if (id == CP_MSG_SHUTDOWN) continue;  // changes the state: its own test
      if (state == 1 && (id == CP_MSG_START || id == CP_MSG_START_ALTERNATE || id == CP_MSG_START_ALTERNATE2))
        continue;  // runs the start-up: its own test
      uint32_t info[2] = {};
      const Outcome got = Run(state, id, nullptr, info);
      ASSERT_EQ(got, Expected(state, id)) << "state " << state << " id 0x" << std::hex << id;
      if (got == FATAL) {
        EXPECT_EQ(info[0], id);
        EXPECT_EQ(info[1], state);
      }
    }
  }
  EXPECT_TRUE(tk::Logged(CP_LOG_BAD_STATE));
  EXPECT_TRUE(tk::Logged(CP_LOG_LINK_CLIENT_DROP));
}

TEST_F(CpRouting, EdgeIdsOfTheRoutingLists) {
  uint32_t info[2] = {};
  EXPECT_EQ(Run(2, 0x13FF, nullptr, info), FATAL);
  EXPECT_EQ(info[0], 0x13FFu);
  EXPECT_EQ(info[1], 2u);
  for (const uint32_t state : {2u, 3u}) {
    EXPECT_EQ(Run(state, 0), FATAL);
    EXPECT_EQ(Run(state, 0xFFFF), FATAL);
  }
  EXPECT_EQ(Run(3, 0x0001), DROPPED);
  EXPECT_EQ(Run(2, 0x1065), FATAL);
  std::string route;
  EXPECT_EQ(Run(3, 0x1065, &route), ROUTED);
  EXPECT_EQ(route, "pd_TxSendRequest");
  EXPECT_EQ(Run(1, 0x1820), DROPPED);
  EXPECT_EQ(Run(2, 0x1820, &route), ROUTED);
  EXPECT_EQ(route, "cp_ScanEventMessage");
  EXPECT_EQ(Run(2, 0x1805, &route), ROUTED);
  EXPECT_EQ(route, "cp_AbortChannelModes");
  EXPECT_EQ(Run(3, 0x1800, &route), ROUTED);
  EXPECT_EQ(route, "trk_HandleCpMsg1800");
  // A second start message in a started state has no route.
  EXPECT_EQ(Run(2, CP_MSG_START), FATAL);
  // The signalling tests are dropped on a P25 channel.
  cp_SharedStateModify()->ChannelKind = 2;
  EXPECT_EQ(Run(2, 0x180e), DROPPED);
  cp_SharedStateModify()->ChannelKind = 0;
  EXPECT_EQ(Run(2, 0x180e, &route), ROUTED);
  EXPECT_EQ(route, "cp_SignallingTestMessage");
}

TEST_F(CpRouting, ChannelEventGuard) {
  struct Guarded {
    uint32_t state;
    uint16_t id;
    const char* first;
    const char* other;
    bool clears;
  };
  const Guarded guarded[] = {
      {2, 0x1804, "cp_ForwardChannelEvent", "cp_ConvRequestMessage", true},
      {2, 0x1806, "cp_StopActiveChannelMode", "cp_ConvStopRequest", false},
      {2, 0x180a, "pd_BridgeSend", "cp_OnModemSendRequest", true},
      {3, 0x1816, "pd_BridgeOpen", "cp_OnModemNop", true},
  };
  for (const Guarded& g : guarded) {
    for (uint32_t type = 0; type <= 6; ++type) {
      for (uint32_t active = 0; active <= 1; ++active) {
        for (uint32_t capable = 0; capable <= 1; ++capable) {
          SCOPED_TRACE(testing::Message() << std::hex << g.id << std::dec << " type " << type << " active "
                                          << active << " capable " << capable);
          RadioSharedState* s = cp_SharedStateModify();
          s->NetworkType = type;
          s->DigitalActive = active;
          s->DigitalCapable = capable;
          const bool digital_net = type == 2 || type == 6;
          const bool cleared = digital_net && capable == 0 && g.clears;
          const bool first = type == 0 || type == 3 || (digital_net && active == 1 && !cleared);
          std::string route;
          ASSERT_EQ(Run(g.state, g.id, &route), ROUTED);
          EXPECT_EQ(route, first ? g.first : g.other);
          EXPECT_EQ(cp_SharedStateGet()->DigitalActive, cleared ? 0u : active);
        }
      }
    }
  }
}

TEST_F(CpRouting, BusyQueryOverItsInputs) {
  struct Case {
    uint32_t sweep, stopped, fanout, mode, activity, suspended;
    uint8_t busy;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1}, {1, 1, 1, 0, 0, 0, 1},
      {0, 0, 0, 1, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    cp_ChannelSweepTestStateSet(c.sweep == 0 ? CP_SWEEP_IDLE : c.stopped != 0 ? CP_SWEEP_STOPPED : CP_SWEEP_RUNNING);
    cp_ConvScanTestStateSet(c.mode != 0 ? 1 : 0);  // a scan runs outside state 0
    cp_ConvScanTestActivitySet({static_cast<uint16_t>(c.activity != 0 ? 3 : SCAN_NONE), 0, 0}, {SCAN_NONE, 0, 0});
    cp_ConvScanTestSuspendedSet(static_cast<uint8_t>(c.suspended));
    pers_EventFanoutTestSet(c.fanout != 0, c.fanout != 0);
    EXPECT_EQ(cp_IsBusy(), c.busy) << c.sweep << c.stopped << c.fanout << c.mode << c.activity << c.suspended;
  }
}

// ---- The alternate state's special ids ----------------------------------------

class CpAlternate : public CpBoot {
 protected:
  void SetUp() override {
    CpBoot::SetUp();
    Boot(CP_MSG_START_ALTERNATE);
    ASSERT_EQ(cp_CpStateGet(), 3u);
  }
  static std::vector<uint8_t> U32Body(uint32_t v) {
    std::vector<uint8_t> b(8, 0);
    sys_PutBe32(b.data(), v);
    return b;
  }
};

TEST_F(CpAlternate, TestCallParametersWriteThenRead) {
  std::vector<uint8_t> b(28, 0);
  b[0] = 1;
  const uint16_t v16[] = {0x123, 0x234, 0x3456};
  for (int i = 0; i < 3; ++i) sys_PutBe16(&b[2 + 2 * i], v16[i]);
  sys_PutBe32(&b[8], 0x00ABCDEF);
  sys_PutBe32(&b[12], 0x00123456);
  const uint16_t rest[] = {0x90, 0x5A5A, 0x84, 0x4321, 0xBEEF};
  for (int i = 0; i < 5; ++i) sys_PutBe16(&b[16 + 2 * i], rest[i]);
  cp_SharedStateModify()->NacOverride = 0xFFFF;
  Post(Msg(MSG_ID_TEST_CALL_PARAMS, b));
  std::vector<uint8_t> read(28, 0);
  g_pers.clear();
  Post(Msg(MSG_ID_TEST_CALL_PARAMS, read));
  std::vector<uint8_t> want = b;
  want[0] = 0;
  ASSERT_EQ(g_pers.size(), 1u);
  EXPECT_EQ(g_pers[0].id, CP_MSG_TEST_CALL_REPLY);
  EXPECT_EQ(g_pers[0].body, want);
  // An override replaces both NACs on read.
  cp_SharedStateModify()->NacOverride = 0x2F7;
  g_pers.clear();
  Post(Msg(MSG_ID_TEST_CALL_PARAMS, read));
  ASSERT_EQ(g_pers.size(), 1u);
  EXPECT_EQ(sys_GetBe16(&g_pers[0].body[2]), 0x2F7);
  EXPECT_EQ(sys_GetBe16(&g_pers[0].body[4]), 0x2F7);
  EXPECT_EQ(cp_SharedStateGet()->TxNacCopy, 0x123);
}

TEST_F(CpAlternate, TestOverridesApplyInOrderAndOffOnFFFF) {
  std::vector<uint8_t> b(10, 0);
  const uint16_t v[] = {10, 0xFFFF, 30, 40, 0xFFFF};  // a, b, c, d, e
  for (int i = 0; i < 5; ++i) sys_PutBe16(&b[2 * i], v[i]);
  p25_LinkSettingsTestReset();
  p25_TestCmd223Apply(1, 9);
  Post(Msg(0x185c, b));
  const P25TestOverrides* o = p25_TestOverrides();
  // 224 on after 221 (0) leaves the override frame type at 3.
  EXPECT_EQ(o->frame_type, 3u);
  EXPECT_EQ(p25_DspParam106View().cache, 48u) << "220 on with 10 ms";
  EXPECT_EQ(o->ldu1_on, 1u);
  EXPECT_EQ(o->ldu1_count, 30u);
  EXPECT_EQ(o->new_header.on, 1u);
  EXPECT_EQ(o->new_header.count, 40u);
  EXPECT_EQ(o->terminators.on, 0u) << "0xFFFF switches 223 off";
}

// 0x185b stores the one-shot link control; 0x185e's low-speed data word goes
// through the link settings.
TEST_F(CpAlternate, OneShotLinkControlAndLowSpeedWord) {
  p25_LinkSettingsTestReset();
  std::vector<uint8_t> lc(11);
  for (uint8_t i = 0; i < 11; ++i) lc[i] = static_cast<uint8_t>(0xA0 + i);
  Post(Msg(0x185b, lc));
  EXPECT_EQ(p25_TxState()->one_shot_flag, P25_SLOT_STORED);
  EXPECT_EQ(std::vector<uint8_t>(p25_TxState()->one_shot_lc, p25_TxState()->one_shot_lc + 11), lc);
  std::vector<uint8_t> b(28, 0);
  b[0] = 1;
  sys_PutBe16(&b[18], 7);
  Post(Msg(MSG_ID_TEST_CALL_PARAMS, b));
  EXPECT_EQ(p25_TxGetLowSpeedData(), 7u);
  std::vector<uint8_t> read(28, 0);
  g_pers.clear();
  Post(Msg(MSG_ID_TEST_CALL_PARAMS, read));
  ASSERT_EQ(g_pers.size(), 1u);
  EXPECT_EQ(sys_GetBe16(&g_pers[0].body[18]), 7u);
}

TEST_F(CpAlternate, SharedStateWritesAndTrunkingRequests) {
  Post(Msg(0x1867, U32Body(0x10293)));
  Post(Msg(0x1868, U32Body(0x2A4)));
  EXPECT_EQ(cp_SharedStateGet()->TxNacCopy, 0x0293);
  EXPECT_EQ(cp_SharedStateGet()->RxNac, 0x2A4);
  Post(Msg(0x1869, U32Body(0x777)));
  EXPECT_EQ(cp_SharedStateGet()->OwnUnitId, 0x777u);
  Post(Msg(0x186a, U32Body(2)));
  EXPECT_EQ(cp_SharedStateGet()->ForcedMode, 2u);
  Post(Msg(0x186b, U32Body(3)));
  EXPECT_TRUE(tk::Logged(CP_LOG_FORCED_MODE));
  Post(Msg(0x186b, U32Body(1)));
  EXPECT_EQ(trk_ConfigGetOwnUnitId(), 0x777u);
  EXPECT_EQ(trk_ForcedModeTestGet(), 1);
}

}  // namespace
