// Emergency mode and the emergency flag on the trunked network (network 2,
// trunked scope, P25 digital operation on), with the test playing the
// arbiter: the user toggle against field 0x1C809 (flag, 0x1860, unit service
// 6, the 0x1C8A reply's bytes), the service request's results inside and
// outside the 10000 ms window on the virtual clock, trunking event 42018 for
// the selected talkgroup, and start/stop with the scan boost, the group
// override and the event handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "tests/doubles/calls/emergency_taps.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/emergency_mode.h"
#include "tests/doubles/trunking/crypto_entry_tap.h"
#include "tests/pers/emergency_flag_fixture.h"
#include "trunking/group_crypto_state.h"
#include "trunking/selected_group.h"
#include "trunking/activity_links.h"
#include "trunking/site_events.h"
#include "trunking/trk_event_bus.h"
#include "tests/core/boot_resets.h"

namespace {

class EmergencyModeTest : public EmergencyFlagTest {
 protected:
  void SetUp() override {
    EmergencyFlagTest::SetUp();
    Digital(true);
    // The cycle step's entries that emergency mode calls.
    call_EmergencyCycleSetEntryTap([](const char* entry) { L().push_back(entry); });
    // The scan row that the boost raises.
    OnPers([] {
      if (!pers_ActivityRowTestView(ACTIVITY_KIND_SCAN).exists) (void)pers_ActivityRowCreate(ACTIVITY_KIND_SCAN);
    });
    L().clear();
  }
  void TearDown() override {
    call_EmergencyCycleSetEntryTap(nullptr);
    EmergencyFlagTest::TearDown();
  }

  static void Digital(bool on) {
    trk_ChannelContextTestEdit()->contextLoaded = 1;
    trk_ChannelContextTestEdit()->p25Digital = on ? 1 : 0;
  }
  static EmergencyModeView V() { return pers_EmergencyModeTestView(); }
  static Bytes FlagMessage(uint8_t flag) { return {flag, 0, 0, 0}; }
  static void ServiceAnswer(uint32_t value) {
    OnPers([value] {
      const ServiceResult r = {value, 0};
      pers_EmergencyModeServiceResult(&r);
    });
  }
  // Started and armed: the request step has asked the arbiter once.
  static void StartAndArm() {
    OnPers([] { pers_EmergencyModeStart(); });
    OnPers([] { pers_EmergencyModeArm(); });
    ASSERT_EQ(V().state, EMERGENCY_MODE_REQUESTED);
    ASSERT_EQ(Take(), (Strings{"flag 1", "call_ArbiterRequestService 0"}));
  }
  static void Stop() {
    OnPers([] { pers_EmergencyModeStop(); });
    L().clear();
  }
};

// action, the toggle before, field 0x1C809 of the current network -> the
// toggle, the flag (0x1860 and the getter) and unit service 6 (asked when on).
TEST_F(EmergencyModeTest, ToggleTable) {
  struct Case {
    uint32_t action;
    uint8_t before;
    uint32_t allowed;
    uint8_t toggle;
    uint8_t flag;
  };
  const Case cases[] = {
      {1, 0, 1, 1, 1}, {1, 0, 0, 1, 0}, {0, 1, 1, 0, 0}, {0, 1, 0, 0, 0}, {2, 0, 1, 1, 1},
      {2, 1, 1, 0, 0}, {2, 0, 0, 1, 0}, {7, 1, 1, 1, 1}, {7, 1, 0, 1, 0}, {7, 0, 1, 0, 0},
  };
  for (uint32_t allowed : {0u, 1u}) {
    Plan({{{0x1C809, 2}, allowed}});
    for (const Case& c : cases) {
      if (c.allowed != allowed) continue;
      SCOPED_TRACE("action " + std::to_string(c.action) + " before " + std::to_string(c.before) + " allowed " +
                   std::to_string(allowed));
      OnPers([&c] {
        pers_EmergencyModeTestReset();
        if (c.before != 0) pers_EmergencyToggle(1, 0, 0, 0);
      });
      Outbox().clear();
      L().clear();
      OnPers([&c] { pers_EmergencyToggle(c.action, 0x5A, 9, 3); });
      EXPECT_EQ(pers_GetEmergencyToggle(), c.toggle);
      EXPECT_EQ(pers_GetEmergencyFlag(), c.flag);
      EXPECT_EQ(Of(PERS_MSG_EMERGENCY_FLAG), (std::vector<Bytes>{FlagMessage(c.flag)}));
      EXPECT_EQ(Take(), c.flag != 0 ? (Strings{"flag 1", "service6 0 1"}) : Strings{"flag 0"});
      EXPECT_EQ(Of(PERS_MSG_EMERGENCY_TOGGLE_REPLY),
                (std::vector<Bytes>{{9, 3, sys_LocalNodeId(), 2, c.toggle, 0x5A, 0, 0}}));
    }
  }
}

// The location mode's intents 5 and 6 toggle on and off for their sender
// (argument 1); any other action is not a toggle.
TEST_F(EmergencyModeTest, ToggleIntents) {
  Plan({{{0x1C809, 2}, 1}});
  const auto intent = [](uint32_t action) {
    OnPers([action] {
      alignas(8) uint8_t m[16] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, EMERGENCY_MSG_INTENT, 0};
      m[8] = 7;
      m[9] = 4;
      m[10] = sys_LocalNodeId();
      sys_PutBe32(m + 12, action);
      pers_EmergencyToggleRequest(reinterpret_cast<TaskMessage*>(m));
    });
  };
  intent(5);
  EXPECT_EQ(pers_GetEmergencyFlag(), 1);
  intent(2);
  intent(6);
  EXPECT_EQ(pers_GetEmergencyFlag(), 0);
  EXPECT_EQ(Of(PERS_MSG_EMERGENCY_TOGGLE_REPLY),
            (std::vector<Bytes>{{7, 4, sys_LocalNodeId(), 2, 1, 1, 0, 0}, {7, 4, sys_LocalNodeId(), 2, 0, 1, 0, 0}}));
}

// Start: activity interface shut, boost 24, state 1, flag on (alert condition
// 8 cleared, override applied), one event-42018 handle even when started
// twice. Stop: boost back to 12, flag off, override removed, handle freed.
TEST_F(EmergencyModeTest, StartAndStop) {
  OnPers([] {
    alert_TestReset();
    alert_SessionCondition(0);
  });
  OnPers([] { trk_OpenActivityLinks(); });
  const uint32_t opens_before = trk_ActivityLinksTestView().rowCreations;
  // The talkgroup override, seen through the encryption state's tap.
  static uint32_t applies;
  static uint32_t removes;
  applies = removes = 0;
  trk_GroupCryptoTestTap([](const char* call) {
    const std::string c = call;
    if (c == "trk_GroupOverrideApply") ++applies;
    if (c == "trk_GroupOverrideRemove") ++removes;
  });
  OnPers([] { pers_EmergencyModeStart(); });
  const uint16_t handle = V().handle;
  OnPers([] { pers_EmergencyModeStart(); });
  EXPECT_EQ(V().state, EMERGENCY_MODE_STARTED);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(V().handle, handle) << "subscribed once";
  EXPECT_EQ(pers_ActivityRowTestView(ACTIVITY_KIND_SCAN).priority, ACTIVITY_PRIORITY_SCAN_BOOST);
  EXPECT_EQ(pers_GetEmergencyFlag(), 1);
  EXPECT_EQ(applies, 2u);
  EXPECT_EQ(trk_ActivityLinksTestView().linksOpen, 0) << "the activity interface is shut";
  EXPECT_EQ(trk_ActivityLinksTestView().rowCreations, opens_before) << "not restarted";

  OnPers([] { pers_EmergencyModeStop(); });
  EXPECT_EQ(V().state, EMERGENCY_MODE_IDLE);
  EXPECT_EQ(V().handle, 0);
  EXPECT_FALSE(trk_EventHandleIsValid(handle));
  EXPECT_EQ(pers_ActivityRowTestView(ACTIVITY_KIND_SCAN).priority, ACTIVITY_PRIORITY_SCAN);
  EXPECT_EQ(pers_GetEmergencyFlag(), 0);
  EXPECT_EQ(removes, 1u);
  trk_GroupCryptoTestTap(nullptr);
  EXPECT_EQ(Of(PERS_MSG_EMERGENCY_FLAG), (std::vector<Bytes>{FlagMessage(1), FlagMessage(1), FlagMessage(0)}));
  EXPECT_EQ(Outbox().front().task, static_cast<uint32_t>(TASK_CP));
  EXPECT_EQ(alert_Conditions(), ALERT_CONDITION_2) << "only condition 8 is cleared";
}

// The result of the service request in state 3.
TEST_F(EmergencyModeTest, ResultTable) {
  struct Case {
    uint32_t value;
    uint32_t state;
    Strings log;
  };
  const Case cases[] = {
      {2, EMERGENCY_MODE_PROCEED, {"call_SessionProceed"}},
      {1, EMERGENCY_MODE_FAILED, {"call_SessionAbort"}},
      {3, EMERGENCY_MODE_FAILED, {"call_SessionAbort"}},
      {0, EMERGENCY_MODE_FAILED, {"call_SessionAbort"}},
      {4, EMERGENCY_MODE_REQUESTED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    Stop();
    StartAndArm();
    ServiceAnswer(c.value);
    EXPECT_EQ(V().state, c.state);
    EXPECT_EQ(Take(), c.log);
  }
}

// Value 5 inside the running window: armed again and asked again 200 ms
// later, as often as it comes; once the window has run out, value 5 aborts.
TEST_F(EmergencyModeTest, BusyRetriedInsideTheWindowOnly) {
  StartAndArm();
  EXPECT_TRUE(V().window_running);
  for (int i = 0; i < 3; ++i) {
    ServiceAnswer(5);
    EXPECT_EQ(V().state, EMERGENCY_MODE_ARMED);
    EXPECT_TRUE(V().retry_exists);
    tk::RunFor(EMERGENCY_MODE_RETRY_MS - 30);
    EXPECT_EQ(Take(), Strings{}) << "not before 200 ms";
    tk::RunFor(40);
    EXPECT_EQ(V().state, EMERGENCY_MODE_REQUESTED);
    EXPECT_FALSE(V().retry_exists);
    EXPECT_EQ(Take(), (Strings{"call_ArbiterRequestService 0"}));
  }
  ServiceAnswer(2);
  EXPECT_EQ(V().state, EMERGENCY_MODE_PROCEED);
  Stop();
  StartAndArm();
  tk::RunFor(EMERGENCY_MODE_WINDOW_MS - 30);
  EXPECT_TRUE(V().window_running);
  tk::RunFor(40);
  EXPECT_FALSE(V().window_exists) << "the window is deleted by its expiry";
  ServiceAnswer(5);
  EXPECT_EQ(V().state, EMERGENCY_MODE_FAILED);
  EXPECT_EQ(Take(), (Strings{"call_SessionAbort"}));
}

// A result while armed is ignored; one after the stop reaches the failure
// path (kept as specified: the cycle step ignores an abort when idle).
TEST_F(EmergencyModeTest, ResultsOutsideTheRequest) {
  StartAndArm();
  ServiceAnswer(5);
  ServiceAnswer(2);
  EXPECT_EQ(V().state, EMERGENCY_MODE_ARMED) << "state 2 ignores results";
  Stop();
  tk::RunFor(EMERGENCY_MODE_RETRY_MS);
  EXPECT_EQ(Take(), Strings{}) << "the retry after the stop asks nothing";
  ServiceAnswer(2);
  EXPECT_EQ(V().state, EMERGENCY_MODE_FAILED);
  EXPECT_EQ(Take(), (Strings{"call_SessionAbort"}));
}

// Without P25 digital operation the arm proceeds at once, without a
// request; outside trunked scope no window runs.
TEST_F(EmergencyModeTest, ArmWithoutDigitalProceedsAtOnce) {
  Digital(false);
  OnPers([] { pers_EmergencyModeStart(); });
  OnPers([] { pers_EmergencyModeArm(); });
  EXPECT_EQ(Take(), (Strings{"flag 1", "call_SessionProceed"}));
  EXPECT_EQ(V().state, EMERGENCY_MODE_STARTED);
  EXPECT_TRUE(V().window_running);
  OnPers([] { pers_EmergencyModeWithdraw(); });
  EXPECT_EQ(Take(), (Strings{"call_ArbiterWithdrawService 0"}));
}

// Event 42018 through the bus: the selected talkgroup while the emergency
// procedure is busy sends one cancel intent; another talkgroup, or an idle
// procedure, nothing.
TEST_F(EmergencyModeTest, GroupEventCancelsABusyEmergency) {
  OnPers([] { pers_EmergencyModeStart(); });
  const uint16_t selected = trk_GetSelectedGroupId();
  struct Case {
    uint16_t group;
    bool busy;
    size_t intents;
  };
  const Case cases[] = {{selected, true, 1}, {static_cast<uint16_t>(selected + 1), true, 0}, {selected, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("group " + std::to_string(c.group) + " busy " + std::to_string(c.busy));
    OnPers([&c] {
      ResetCallEmergency();  // not started: busy
      if (!c.busy) call_EmergencyStart();
    });
    Outbox().clear();
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, EMERGENCY_MODE_GROUP_EVENT);
    trk_EventWrite(&e, TRK_EV_PAYLOAD, 4, 0xFFFFFD);  // the bus delivers 42018 only so addressed
    trk_EventWrite(&e, 40, 2, c.group);
    FromCp([e] { trk_EventDispatch(&e); });
    tk::RunFor(5);
    const std::vector<Bytes> intents = Of(EMERGENCY_MSG_INTENT);
    ASSERT_EQ(intents.size(), c.intents);
    if (c.intents != 0) {
      EXPECT_EQ(intents[0], (Bytes{sys_LocalNodeId(), 0, sys_LocalNodeId(), 0, 0, 0, 0, 2}));
    }
  }
  OnPers([] { ResetCallEmergency(); });
}

}  // namespace
