// The relayed mode state and the timed switch on a booted machine (factory
// codeplug), driven on the PERS task; their messages are watched at the
// point where they are copied into the PERS ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "location/areas/area_actions.h"
#include "location/report/loc_report.h"
#include "pers/pers_post.h"
#include "pers/relay_state.h"
#include "pers/status/status_event.h"
#include "pers/timed_switch.h"
#include "serial_cmd/scp_mode_listener.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

namespace {

std::vector<std::vector<uint8_t>> g_sent;
std::function<void()> g_job;

struct Sent {
  uint16_t id;
  uint32_t a;  // 0x1436: reason; 0x2C14: mode; status event: category
  uint32_t b;  // 0x1436: mode; 0x2C14: location flag; status event: code
  uint32_t c;  // 0x1436: switch on; 0x2C14: count; status event: flag B
  uint16_t p0;
};

Sent Decode(const std::vector<uint8_t>& m) {
  const uint8_t* b = m.data();
  Sent s{reinterpret_cast<const TaskMessage*>(b)->id, 0, 0, 0, 0};
  switch (s.id) {
    case PERS_MSG_RELAY_STATE:
      s = {s.id, sys_GetBe32(b + 8), sys_GetBe32(b + 12), b[16], sys_GetBe16(b + 18)};
      break;
    case PERS_MSG_RELAY_MODE:
      s = {s.id, sys_GetBe32(b + 8), b[12], b[13], sys_GetBe16(b + 14)};
      break;
    case PERS_MSG_STATUS_EVENT:  // category, code, announce
      s = {s.id, sys_GetBe32(b + 12), sys_GetBe32(b + 16), b[21], 0};
      break;
    default:
      break;
  }
  return s;
}

std::vector<uint16_t> Ids() {
  std::vector<uint16_t> ids;
  for (const auto& m : g_sent) ids.push_back(Decode(m).id);
  return ids;
}

class RelaySwitchTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    pers_SetPostTap([](const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      g_sent.emplace_back(b, b + m->size);
    });
    // The status events are built on the heap and sent to the PERS task: the
    // task's tap hears them.
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
      if (id != PERS_MSG_STATUS_EVENT) return;
      std::vector<uint8_t> m(sizeof(TaskMessage) + size, 0);
      reinterpret_cast<TaskMessage*>(m.data())->id = id;
      std::copy(body, body + size, m.begin() + sizeof(TaskMessage));
      g_sent.push_back(m);
    });
    g_sent.clear();
    Reporting(false);
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    pers_MessageTap(nullptr);
    Reporting(false);
    g_job = nullptr;
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> job, uint64_t ms = 50) {
    g_job = std::move(job);
    sys_PostCallNoArgs(TASK_PERS, [](void*) { g_job(); });
    tk::RunFor(ms);
  }
  // The location service's reporting flag: a reporting configuration put in
  // force (an all-zero profile; the engine reads the factory codeplug's GPS
  // fields) or taken away.
  static void Reporting(bool on) {
    if (on) {
      ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    }
    OnPers([on] {
      static const LocReportConfig kProfile{};
      ASSERT_TRUE(loc_ReportConfigure(on ? &kProfile : nullptr));
    });
    ASSERT_EQ(loc_IsReporting(), on ? 1 : 0);
  }
  // Enabled switch with the given interval and relay source and hold, started.
  static void Start(uint32_t interval_ms, uint8_t serial, uint32_t hold_ms) {
    OnPers([=] {
      pers_SwitchInitWith(1, interval_ms, serial, hold_ms);
      pers_SwitchStart();
    });
  }
  static void Location(uint32_t kind, std::initializer_list<uint16_t> params) {
    LocModeEvent e = {};
    e.kind = kind;
    e.flag = 1;
    e.count = static_cast<uint8_t>(params.size());
    std::copy(params.begin(), params.end(), e.parameters);
    ASSERT_NE(loc_SelectionListenerForTest(), nullptr);
    loc_SelectionListenerForTest()(&e);
    tk::RunFor(50);
  }
};

TEST_F(RelaySwitchTest, FactoryCodeplugStartsBothOff) {
  EXPECT_EQ(pers_SwitchIsEnabled(), 0);
  EXPECT_EQ(pers_RelayNotLapsed(), 1u);
  OnPers([] { pers_SwitchOff(0); });
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(RelaySwitchTest, LocationKind3StoresMode3AndReportsTheChange) {
  Start(60'000, 0, 0);
  g_sent.clear();
  Location(3, {11, 22, 33});
  ASSERT_EQ(Ids(), (std::vector<uint16_t>{PERS_MSG_RELAY_STATE, PERS_MSG_RELAY_MODE}));
  const Sent st = Decode(g_sent[0]);
  EXPECT_EQ(st.a, PERS_RELAY_REASON_CHANGE);
  EXPECT_EQ(st.b, 3u);
  EXPECT_EQ(st.c, 1u) << "the switch's on state";
  EXPECT_EQ(st.p0, 11);
  const Sent md = Decode(g_sent[1]);
  EXPECT_EQ(md.a, 3u);
  EXPECT_EQ(md.b, 1u) << "location flag";
  EXPECT_EQ(md.c, 3u);
  uint8_t block[48];
  nv_Read(PERS_RELAY_NV_ITEM, block, sizeof block);
  EXPECT_EQ(sys_GetBe32(block), 3u);
  EXPECT_EQ(block[4], 3);
  EXPECT_EQ(sys_GetBe16(block + 6 + 4), 33);

  g_sent.clear();
  Location(3, {11, 22, 33});
  EXPECT_TRUE(g_sent.empty()) << "the same event again sends nothing";
}

// With the reporting flag, the same state again touches only the hold:
// restarted with the serial source (restart-on-change), stopped with the
// location source. A 30 s hold then reports mode 8 and mode 0 with 0xFFFF.
TEST_F(RelaySwitchTest, HoldRestartsOrStopsAndLapses) {
  Reporting(true);
  for (uint8_t serial : {1, 0}) {
    SCOPED_TRACE(int(serial));
    Start(0, serial, 30'000);
    const uint16_t p = 5;
    OnPers([&] { pers_RelayStateSet(2, 1, &p); });
    tk::RunFor(20'000);
    g_sent.clear();
    OnPers([&] { pers_RelayStateSet(2, 1, &p); });
    EXPECT_TRUE(g_sent.empty());
    tk::RunFor(15'000);  // 20 s after the first change, 15 s after the repeat
    if (serial == 0) {
      tk::RunFor(60'000);
      EXPECT_TRUE(g_sent.empty()) << "the hold was stopped";
      EXPECT_EQ(pers_RelayNotLapsed(), 1u);
      continue;
    }
    EXPECT_TRUE(g_sent.empty()) << "the hold was restarted";
    tk::RunFor(15'000);
    ASSERT_EQ(Ids(), (std::vector<uint16_t>{PERS_MSG_RELAY_STATE, PERS_MSG_RELAY_MODE}));
    EXPECT_EQ(Decode(g_sent[0]).b, 8u);
    EXPECT_EQ(Decode(g_sent[1]).a, 0u);
    EXPECT_EQ(Decode(g_sent[1]).p0, 0xFFFF);
    EXPECT_EQ(pers_RelayNotLapsed(), 0u);
  }
}

TEST_F(RelaySwitchTest, SerialModeCommandSelector1GivesMode4) {
  Start(0, 1, 0);
  ASSERT_NE(scp_ModeListenerForTest(), nullptr);
  g_sent.clear();
  const ScpModeCommand c = {1, 1234};
  scp_ModeListenerForTest()(&c);
  tk::RunFor(50);
  ASSERT_EQ(Ids(), (std::vector<uint16_t>{PERS_MSG_RELAY_STATE, PERS_MSG_RELAY_MODE}));
  EXPECT_EQ(Decode(g_sent[1]).a, 4u);
  EXPECT_EQ(Decode(g_sent[1]).c, 1u);
  EXPECT_EQ(Decode(g_sent[1]).p0, 1234);
}

// The status events of the switch: (code, flag B) in order.
std::vector<std::pair<uint32_t, uint32_t>> StatusEvents() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& m : g_sent) {
    const Sent s = Decode(m);
    if (s.id == PERS_MSG_STATUS_EVENT && s.a == PERS_SWITCH_STATUS_CATEGORY) out.emplace_back(s.b, s.c);
  }
  return out;
}

TEST_F(RelaySwitchTest, SwitchOffReturnsAfterTheIntervalAndActivityRestartsIt) {
  Start(60'000, 0, 0);
  ASSERT_EQ(pers_SwitchIsOn(), 1);
  g_sent.clear();
  OnPers([] { pers_SwitchOff(0); });
  EXPECT_EQ(pers_SwitchIsOn(), 0);
  EXPECT_EQ(StatusEvents(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
  tk::RunFor(40'000);
  alignas(8) uint8_t activity[16] = {};
  reinterpret_cast<TaskMessage*>(activity)->size = sizeof activity;
  OnPers([&] { pers_SwitchActivity(reinterpret_cast<TaskMessage*>(activity)); });
  tk::RunFor(40'000);
  EXPECT_EQ(pers_SwitchIsOn(), 0) << "activity restarted the full interval";
  tk::RunFor(20'000);
  EXPECT_EQ(pers_SwitchIsOn(), 1);
  EXPECT_EQ(StatusEvents(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {0, 1}}));

  // An off request: flag B 1, no automatic return, its value in 0x1437.
  g_sent.clear();
  const PersSwitchRequest r = {0, 0, 7};
  pers_SwitchRequestPost(&r);
  tk::RunFor(120'000);
  EXPECT_EQ(pers_SwitchIsOn(), 0);
  EXPECT_EQ(StatusEvents(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
  // The off value goes out in 0x1437 (the status event is heard later, when
  // the PERS task takes it from its ring).
  const auto off = std::find_if(g_sent.rbegin(), g_sent.rend(), [](const std::vector<uint8_t>& m) {
    return Decode(m).id == PERS_MSG_SWITCH_OFF_VALUE;
  });
  ASSERT_NE(off, g_sent.rend());
  EXPECT_EQ(sys_GetBe16(off->data() + 8), 7);
}

TEST_F(RelaySwitchTest, SwitchOff2SuspendsUntilResume) {
  Start(60'000, 0, 0);
  OnPers([] { pers_SwitchOff(2); });
  EXPECT_EQ(pers_SwitchIsSuspended(), 1);
  tk::RunFor(120'000);
  EXPECT_EQ(pers_SwitchIsOn(), 0);
  uint32_t refused = 9, resumed = 9;
  OnPers([&] { refused = pers_SwitchResume(0); });
  EXPECT_EQ(refused, 1u);
  EXPECT_EQ(pers_SwitchIsOn(), 0);
  OnPers([&] { resumed = pers_SwitchResume(1); });
  EXPECT_EQ(resumed, 0u);
  EXPECT_EQ(pers_SwitchIsOn(), 1);
  EXPECT_EQ(pers_SwitchIsSuspended(), 0);
}

// A radio whose codeplug instance 1 is missing keeps running with both off.
class RelaySwitchNoCodeplugTest : public tk::MachineTest {};

TEST_F(RelaySwitchNoCodeplugTest, BothStayOffAndStartLogs) {
  ResetRelaySwitch();
  pers_SwitchInit();
  pers_SwitchStart();
  pers_RelayStart();
  pers_SwitchOff(0);
  EXPECT_EQ(pers_SwitchIsEnabled(), 0);
  EXPECT_EQ(pers_SwitchIsOn(), 0);
  std::vector<uint32_t> lines;
  for (const auto& r : tk::Logs()) lines.push_back(r.line);
  EXPECT_EQ(lines, (std::vector<uint32_t>{PERS_SWITCH_LOG_NO_CODEPLUG, PERS_RELAY_LOG_NO_CODEPLUG,
                                          PERS_RELAY_LOG_NOT_INIT}));
}

// The start-up's port assignment starts the interval service: a field start
// on a codeplug whose switch is enabled finds it enabled with its interval.
class RelaySwitchFieldStartTest : public tk::MachineTest {};

TEST_F(RelaySwitchFieldStartTest, ThePortAssignmentStartsTheIntervalService) {
  BootAsInTheField({{{PERS_SWITCH_ENABLE_FIELD, 0}, 1}, {{PERS_SWITCH_INTERVAL_FIELD, 0}, 30}});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(pers_SwitchIsEnabled(), 1);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
