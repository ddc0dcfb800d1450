// The timed supervision machines on a booted radio (factory codeplug with a
// configured 0x1D7 record), walked on the virtual clock: what they send to
// the PERS task is heard through its tap and consumed before routing, so an
// alarm's emergency intent is seen, not carried out.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "location/loc_pers_reporting.h"
#include "pers/core/pers_routing.h"
#include "pers/core/sys_messages.h"
#include "pers/trunked/supervision.h"
#include "platform/kernel/kernel.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/unit_services_send.h"

namespace supervision_test {

using Bytes = std::vector<uint8_t>;
using Values = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;

struct SupHeard {
  uint16_t id;
  Bytes body;  // from byte 8
};
std::vector<SupHeard> g_heard;

const std::set<uint16_t> kSupSent = {SUP_MSG_ENABLE,      SUP_MSG_STATE,         SUP_MSG_PROGRESS,
                                  SUP_MSG_CONFIG,      SUP_MSG_TILT_ANGLES,   SUP_MSG_CHANNEL_ALARM,
                                  0x1C88,              SUP_EVT_ACTION_RETRIES};

// Mode 1 (always on), inactivity only, emergency intent: A's main period
// 10 s, pre-alert 5 s, repeat 2 s, three retries; B's 6 s and 3 s.
Values Config(const Values& over) {
  Values v = {{{0x1D700, 0}, 1}, {{0x1D701, 0}, 0},  {{0x1D702, 0}, 2},  {{0x1D704, 0}, 10},
              {{0x1D705, 0}, 5}, {{0x1D707, 0}, 6},  {{0x1D708, 0}, 3},  {{0x1D70B, 0}, 2},
              {{0x1D70C, 0}, 3}, {{0x1D70D, 0}, 0},  {{0x1D70E, 0}, 0}};
  for (const auto& [k, val] : over) v[k] = val;
  return v;
}

class SupervisionTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    pers_MessageTap(nullptr);
    loc_PreFilterTestSet(nullptr);
    tk::MachineTest::TearDown();
  }

  // A fresh radio configured with holdOnAlarm and any service.
  void Start(const Values& over = {}, uint8_t hold_on_alarm = 0, uint8_t any_service = 1) {
    FirstStartWithFactoryCodeplug(Config(over));
    if (HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    g_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (kSupSent.count(id) != 0) g_heard.push_back({id, {b, b + n}});
    });
    loc_PreFilterTestSet([](uint16_t id) { return kSupSent.count(id) != 0; });
    tk::ClearLogs();
    static uint8_t hold, any;
    hold = hold_on_alarm;
    any = any_service;
    Pers([] { sup_Reset(hold, any); });
  }
  void Restart(const Values& over, uint8_t hold_on_alarm = 0) {
    pers_MessageTap(nullptr);
    loc_PreFilterTestSet(nullptr);
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    Start(over, hold_on_alarm);
  }

  static void Pers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(20);
  }
  static SupView V() { return sup_TestView(); }
  static std::vector<Bytes> Of(uint16_t id) {
    std::vector<Bytes> out;
    for (const SupHeard& h : g_heard)
      if (h.id == id) out.push_back(h.body);
    return out;
  }
  static uint32_t Word(const Bytes& body, uint32_t at) { return sys_GetBe32(body.data() + at - 8); }
  // The combined states reported, in order.
  static std::vector<uint32_t> Reported() {
    std::vector<uint32_t> out;
    for (const Bytes& b : Of(SUP_MSG_STATE)) out.push_back(Word(b, 12));
    return out;
  }
  static void SysMessage(uint16_t id, uint32_t word12) {
    static Bytes b;
    b.assign(32, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {16, id, 0};
    sys_PutBe32(b.data() + 12, word12);
    Pers([] { pers_SysMessage(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static void UserEnable(uint8_t wanted, uint32_t requester) {
    static Bytes b;
    b.assign(20, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {20, 0x1C5E, 0};
    b[12] = wanted;
    sys_PutBe32(b.data() + 16, requester);
    Pers([] { sup_Message1C5E(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static void Respond(uint32_t response) {
    static Bytes b;
    b.assign(16, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {16, 0x1C5D, 0};
    sys_PutBe32(b.data() + 12, response);
    Pers([] { sup_Message1C5D(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static Bytes Intent(uint32_t action) {
    const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
    return {3, 0, n, p, 0, 0, 0, static_cast<uint8_t>(action)};
  }
};

// Main period, pre-alert, alarm with the emergency intent (action 0); the
// progress in the alarm state counts twice its 20 s. A disable there is
// refused. With holdOnAlarm each activity of kind 1 repeats the alarm
// (state 4, 2 s, then the intent again), at most `retries` (3) times: the
// fourth returns the machine to its main period.
TEST_F(SupervisionTest, InactivityWalkAlarmsAndRepeatsAtMostRetriesTimes) {
  Start({}, 1);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  EXPECT_EQ(Reported(), (std::vector<uint32_t>{1}));
  tk::RunFor(9'900);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  tk::RunFor(200);
  EXPECT_EQ(V().stateA, SUP_PRE_ALERT);
  tk::RunFor(5'050);
  EXPECT_EQ(V().stateA, SUP_ALARM);
  EXPECT_EQ(Of(0x1C88), (std::vector<Bytes>{Intent(0)}));
  EXPECT_EQ(V().lastProgress, 1998u);
  ASSERT_FALSE(Of(SUP_MSG_PROGRESS).empty());
  EXPECT_EQ(sys_GetBe16(Of(SUP_MSG_PROGRESS).back().data() + 4), 1998u);
  EXPECT_EQ(Word(Of(SUP_MSG_PROGRESS).back(), 16), 40u);

  Pers([] { sup_Request(0, 7); });
  ASSERT_FALSE(Of(SUP_MSG_ENABLE).empty());
  EXPECT_EQ(Word(Of(SUP_MSG_ENABLE).back(), 12), SUP_ENABLE_REFUSED);
  EXPECT_EQ(Word(Of(SUP_MSG_ENABLE).back(), 16), 7u);
  EXPECT_EQ(V().enabled, 1u);
  EXPECT_EQ(V().stateA, SUP_ALARM);

  g_heard.clear();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("activity " + std::to_string(i + 1));
    Pers([] { sup_Message2C26(1, 0); });
    tk::RunFor(2'100);
  }
  EXPECT_EQ(Reported(), (std::vector<uint32_t>{4, 3, 4, 3, 4, 3, 1}));
  EXPECT_EQ(Of(0x1C88).size(), 3u);
  EXPECT_EQ(V().stateA, SUP_MAIN);
}

// The expiry of A's main period is queued while the PERS task is busy, and
// a tilt-hold tick then restarts the period: the queued expiry is dropped
// and counted, and the pre-alert comes a full period after the restart.
TEST_F(SupervisionTest, ExpiryQueuedBeforeTheRestartIsDropped) {
  Start();
  tk::RunFor(9'950);
  Pers([] {
    kern_ThreadDelay(100);  // the 10 s expiry falls in here: its event is queued
    sup_Event2002();
  });
  tk::RunFor(500);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  EXPECT_EQ(V().staleExpiries, 1u);
  tk::RunFor(9'200);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  tk::RunFor(500);
  EXPECT_EQ(V().stateA, SUP_PRE_ALERT);
}

// Each alarm action, deferred by 0x1C72 {1}: nothing at the alarm, the
// action when 0x1C72 {0} arrives.
TEST_F(SupervisionTest, DeferredActionRunsAtTheEndOfTheDeferral) {
  const uint8_t n = sys_LocalNodeId();
  struct Case {
    uint32_t action;
    uint16_t id;
    Bytes body;
  };
  const Case cases[] = {
      {0, 0x1C88, {}},
      {1, 0x1C88, {}},
      {2, SUP_MSG_CHANNEL_ALARM, {}},
      {3, SUP_EVT_ACTION_RETRIES, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.action));
    Restart({{{0x1D701, 0}, c.action}});
    Pers([] { sup_Message1C72On(); });
    tk::RunFor(15'100);
    EXPECT_EQ(V().stateA, SUP_ALARM);
    EXPECT_EQ(V().actionPending, 1u);
    EXPECT_TRUE(Of(c.id).empty());
    Pers([] { sup_Message1C72Off(); });
    ASSERT_EQ(Of(c.id).size(), 1u);
    const Bytes body = Of(c.id)[0];
    if (c.action <= 1) {
      EXPECT_EQ(body, Intent(c.action == 0 ? 0 : 4));
    }
    if (c.action == 2) {
      ASSERT_EQ(body.size(), 24u);
      EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), (Bytes{n, 0, 0, 0}));
      EXPECT_EQ(Word(body, 12), 12u);
      EXPECT_EQ(Bytes(body.begin() + 10, body.end()), Bytes(14, 0));
    }
    if (c.action == 3) {
      EXPECT_EQ(body[0], 3u) << "the retries";
    }
    EXPECT_EQ(V().actionPending, 0u);
  }
}

// 0x1C87 {3} suspends both machines (0x1C5F {1000, 0}; an expiry is not
// acted upon), 0x1C89 {2} resumes and the main period starts again.
TEST_F(SupervisionTest, SuspendAndResumeAroundTheEmergencyMessages) {
  Start();
  tk::RunFor(5'000);
  g_heard.clear();
  SysMessage(0x1C87, 3);
  EXPECT_EQ(V().stateA, SUP_SUSPENDED);
  EXPECT_FALSE(V().timerA);
  ASSERT_FALSE(Of(SUP_MSG_PROGRESS).empty());
  EXPECT_EQ(sys_GetBe16(Of(SUP_MSG_PROGRESS)[0].data() + 4), 1000u);
  EXPECT_EQ(Word(Of(SUP_MSG_PROGRESS)[0], 16), 0u);
  Pers([] { sup_Event2001(0); });
  tk::RunFor(20'000);
  EXPECT_EQ(V().stateA, SUP_SUSPENDED);
  SysMessage(0x1C89, 2);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  EXPECT_EQ(V().held, 0u);
  tk::RunFor(9'900);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  tk::RunFor(200);
  EXPECT_EQ(V().stateA, SUP_PRE_ALERT);
  EXPECT_EQ(Reported(), (std::vector<uint32_t>{5, 1, 2}));
}

// Both machines (`machines` 4, accelerometer flag 0): tilted arms B, whose
// period runs; upright puts A back and B off and starts the tilt-hold
// ticks, which keep A in its main period while the radio stays upright.
TEST_F(SupervisionTest, TiltReportsWithBothMachines) {
  Start({{{0x1D702, 0}, 4}});
  ASSERT_EQ(Of(SUP_MSG_TILT_ANGLES).size(), 1u);
  EXPECT_EQ(Word(Of(SUP_MSG_TILT_ANGLES)[0], 12), 0u);
  EXPECT_EQ(sys_GetBe16(Of(SUP_MSG_TILT_ANGLES)[0].data() + 8), 0x3C2D);
  Pers([] { sup_Message2C5E(2); });
  EXPECT_EQ(V().stateB, SUP_MAIN);
  EXPECT_TRUE(V().timerB);
  tk::RunFor(6'100);
  EXPECT_EQ(V().stateB, SUP_PRE_ALERT);
  Pers([] { sup_Message2C5E(1); });
  EXPECT_EQ(V().tiltArmed, 0u);
  EXPECT_EQ(V().stateB, SUP_OFF);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  EXPECT_TRUE(V().tiltHoldRunning);
  tk::RunFor(25'000);
  EXPECT_EQ(V().stateA, SUP_MAIN) << "the ticks restart the main period";
  Pers([] { sup_Message2C5E(2); });
  EXPECT_FALSE(V().tiltHoldRunning);
  EXPECT_EQ(V().stateB, SUP_MAIN);
}

// Configuration by mode and enable default: mode 0 leaves both off and
// answers a user enable with "not configured"; mode 2 takes the default or
// persistent variable 98.
TEST_F(SupervisionTest, ResetByModeAndEnableDefault) {
  struct Case {
    const char* name;
    uint32_t mode, enableDefault;
    uint8_t saved;  // variable 98 before the configuration
    uint8_t enabled;
  };
  const Case cases[] = {
      {"mode 0", 0, 1, 1, 0},
      {"mode 1", 1, 0, 0, 1},
      {"mode 2 off", 2, 0, 1, 0},
      {"mode 2 on", 2, 1, 0, 1},
      {"mode 2 saved on", 2, 2, 1, 1},
      {"mode 2 saved off", 2, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart({{{0x1D700, 0}, c.mode}, {{0x1D70E, 0}, c.enableDefault}});
    static uint8_t saved;
    saved = c.saved;
    Pers([] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(98, &saved, 1);
      nv_EndUpdate(nullptr);
      sup_Reset(0, 1);
    });
    EXPECT_EQ(V().enabled, c.enabled);
    EXPECT_EQ(V().stateA, c.enabled != 0 ? SUP_MAIN : SUP_OFF);
    EXPECT_EQ(V().aEnabled, c.mode != 0 ? 1u : 0u);
    const Bytes config = Of(SUP_MSG_CONFIG).back();
    EXPECT_EQ(Word(config, 12), c.mode);
    EXPECT_EQ(Word(config, 24), c.mode != 0 ? 10'000u : 0u);
    EXPECT_EQ(config[29 - 8], c.enabled);
    uint8_t v98 = 0;
    (void)nv_Read(98, &v98, 1);
    if (c.mode == 2) {
      EXPECT_EQ(v98, c.enabled);
    }
    if (c.mode == 0) {
      g_heard.clear();
      UserEnable(1, 0);
      ASSERT_EQ(Of(SUP_MSG_ENABLE).size(), 1u);
      EXPECT_EQ(Word(Of(SUP_MSG_ENABLE)[0], 12), SUP_ENABLE_NOT_CONFIGURED);
      EXPECT_EQ(V().enabled, 0u);
    }
  }
}

// A user enable and disable in mode 2: the reports carry the requester and
// variable 98 follows.
TEST_F(SupervisionTest, UserEnableAndDisable) {
  Start({{{0x1D700, 0}, 2}});
  EXPECT_EQ(V().enabled, 0u);
  UserEnable(1, 9);
  EXPECT_EQ(V().enabled, 1u);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  EXPECT_TRUE(V().progressRunning);
  UserEnable(0, 9);
  EXPECT_EQ(V().enabled, 0u);
  EXPECT_EQ(V().stateA, SUP_OFF);
  EXPECT_FALSE(V().progressRunning);
  UserEnable(0, 9);
  std::vector<std::pair<uint32_t, uint32_t>> reports;
  for (const Bytes& b : Of(SUP_MSG_ENABLE)) reports.push_back({Word(b, 12), Word(b, 16)});
  EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {1, 9}, {0, 9}, {0, 9}}));
  uint8_t v98 = 1;
  (void)nv_Read(98, &v98, 1);
  EXPECT_EQ(v98, 0u);
}

// Out-of-range codeplug values are logged and the configuration goes on: a
// zero main period, an angle selector of 4 (selector 0's angles are sent).
TEST_F(SupervisionTest, OutOfRangeCodeplugValuesAreLogged) {
  Start({{{0x1D702, 0}, 3}, {{0x1D704, 0}, 0}, {{0x1D70D, 0}, 4}});
  EXPECT_TRUE(tk::Logged(PERS_LOG_SUP_ZERO_PERIOD));
  EXPECT_TRUE(tk::Logged(PERS_LOG_SUP_ANGLES));
  ASSERT_EQ(Of(SUP_MSG_TILT_ANGLES).size(), 1u);
  EXPECT_EQ(Word(Of(SUP_MSG_TILT_ANGLES)[0], 12), 1u) << "machines 3 arm the accelerometer";
  EXPECT_EQ(sys_GetBe16(Of(SUP_MSG_TILT_ANGLES)[0].data() + 8), 0x3C2D);
  EXPECT_EQ(V().configured, 1u);
  EXPECT_EQ(V().profileA[SUP_MAIN], 0u);
}

// The user's responses: 3 in the pre-alert acknowledges (the main period
// again), 4 holds the machine, 5 releases it; in the alarm state the
// responses are not taken.
TEST_F(SupervisionTest, UserResponses) {
  Start();
  tk::RunFor(10'100);
  ASSERT_EQ(V().stateA, SUP_PRE_ALERT);
  Respond(3);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  EXPECT_TRUE(V().timerA);
  Respond(4);
  EXPECT_EQ(V().stateA, SUP_USER_HELD);
  EXPECT_FALSE(V().timerA);
  tk::RunFor(20'000);
  EXPECT_EQ(V().stateA, SUP_USER_HELD);
  Respond(5);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  tk::RunFor(15'100);
  ASSERT_EQ(V().stateA, SUP_ALARM);
  Respond(0);
  EXPECT_EQ(V().stateA, SUP_ALARM);
  EXPECT_EQ(Reported(), (std::vector<uint32_t>{1, 2, 1, 6, 1, 2, 3}));
}

// Without the any-service argument the served flag 0x11509 of the current
// channel's network decides: a channel outside the table has no service
// (0x1C60 {6, 1}, the main period becomes state 7), a served one brings the
// machine back to its main period (0x1C60 {5, 1}).
TEST_F(SupervisionTest, ChannelServiceCheck) {
  Start({{{0x11509, 0}, 1}, {{0x11509, 1}, 1}, {{0x11509, 2}, 1}}, 0, 0);
  EXPECT_EQ(V().stateA, SUP_MAIN);
  g_heard.clear();
  Pers([] { sup_SetChannel(0xFFFF); });
  EXPECT_EQ(V().stateA, SUP_NO_SERVICE);
  EXPECT_FALSE(V().timerA);
  Pers([] { sup_SetChannel(0); });
  EXPECT_EQ(V().stateA, SUP_MAIN);
  EXPECT_TRUE(V().timerA);
  std::vector<uint32_t> codes;
  for (const Bytes& b : Of(SUP_MSG_ENABLE)) codes.push_back(Word(b, 12));
  EXPECT_EQ(codes, (std::vector<uint32_t>{SUP_SERVICE_UNAVAILABLE, SUP_SERVICE_AVAILABLE}));
  EXPECT_EQ(Reported(), (std::vector<uint32_t>{7, 1}));
}

// The unit status service's call-backs: a start without the service (field
// 0x11547 off) counts as forced activity of kind 1, which repeats the
// alarm of a machine in state 3.
TEST_F(SupervisionTest, UnitStatusStartWithoutServiceIsActivity) {
  Start();
  tk::RunFor(15'100);
  ASSERT_EQ(V().stateA, SUP_ALARM);
  Pers([] { trk_SubmitUnitService(0, 12, 0, 0, 0, 0, 0, sys_LocalNodeId(), sys_LocalPortId()); });
  EXPECT_EQ(V().stateA, SUP_REPEAT);
  EXPECT_EQ(V().held, 0u);
}

}  // namespace supervision_test
