// An emergency in a radio started as in the field (the PERS start-up's own
// decision, whose power-up selection leaves conventional entry 0 selected and
// listening) on the factory codeplug: the user interface's intent 0x1C88
// (action 0) runs the whole procedure through the PERS dispatch, the request
// gate and the CP task's answer, the type-31 activity and the placeholder
// steps back to idle; a second intent while the channel step runs aborts it.
// With cycles in the profile, the cycle's session command meets the
// conventional channel's refusal and the procedure waits for the cancel.
#include <gtest/gtest.h>

#include "cp/core/cp_task.h"
#include "cp/network/selected_channel.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/trk_channel_context.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "calls/activity_stack.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_cycle.h"
#include "calls/emergency/emergency_exit.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/call_requests.h"
#include "calls/data_path.h"
#include "calls/service_requests.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/status/request_services.h"
#include "tests/storage/codeplug_build.h"
#include "tests/doubles/calls/session_recorder.h"

namespace emergency_end_to_end_test {

struct HeardMessage {
  char task;  // 'P' the PERS task, 'C' the CP task
  uint16_t id;
  std::vector<uint8_t> body;
  bool operator==(const HeardMessage&) const = default;
};
std::vector<HeardMessage> g_heard;

// The ids the test follows: the PERS task's emergency messages and the CP
// answer, the CP task's emergency requests.
bool Followed(uint16_t id) {
  switch (id) {
    case 0x1C87:
    case 0x1C89:
    case 0x0C0D:
    case 0x141A:
    case 0x1414:
    case 0x1805:
    case 0x1802:
    case 0x1804:
    case 0x0C0A:
      return true;
    default:
      return false;
  }
}

// The CP task's running state (entered only on the 0x1837 start seam) stops
// the radio on the emergency flag's 0x1860, which only its alternate state
// routes: these tests boot the real start-up, which never sends 0x1837.
class EmergencyEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    Pers().clear();
    BootAsInTheField(Instance1());
    if (HasFatalFailure()) return;
    // The radio modes' request services, as their start runs them once the
    // codeplug is open (the gate with its policy, the emergency machines).
    if (call_EmergencyState() < 0) {
      RunOnTask(TASK_PERS, [] { pers_RequestServicesStart(); });
      tk::RunFor(200);
    }
    ASSERT_EQ(call_EmergencyState(), 0);
    call_SessionTestForceReselect(true, CALL_RESELECT_DONE);  // the selection re-applied at once
    g_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      Pers().push_back(id);
      if (Followed(id)) g_heard.push_back({'P', id, {b, b + n}});
    });
    cp_RouteTap([](uint16_t id, const char*) {
      if (Followed(id)) g_heard.push_back({'C', id, {}});
    });
  }
  // Values of codeplug instance 1 over the factory ones.
  virtual std::map<std::pair<uint32_t, uint16_t>, uint32_t> Instance1() const { return {}; }
  void TearDown() override {
    cp_RouteTap(nullptr);
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static std::vector<uint16_t>& Pers() {
    static std::vector<uint16_t> ids;
    return ids;
  }
  // The alarm's data request (request code 30) runs in the service request
  // arbiter.
  static bool AlarmRequestRuns() {
    const ServiceRequestRecord* r = call_ServiceSlot(SVC_CLASS_DATA);
    return r != nullptr && static_cast<const DataRequestPayload*>(r->payload)->code == 30;
  }
  static size_t PersCount(uint16_t id) { return static_cast<size_t>(std::count(Pers().begin(), Pers().end(), id)); }
  // The intent as the user interface sends it: this node's port 0 to itself.
  static void Intent(uint32_t action) {
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, EMERGENCY_MSG_INTENT, 0};
    m[8] = m[10] = sys_LocalNodeId();
    sys_PutBe32(m + 12, action);
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
  }
  // The conventional mode's own abort, which answers 0x0C0D.
  static void ConventionalModeAborts() {
    RunOnTask(TASK_CP, [] { cp_ConvAbort(); });
  }
  static std::vector<std::string> Ids() {
    std::vector<std::string> out;
    for (const HeardMessage& h : g_heard) {
      char t[8];
      snprintf(t, sizeof t, "%c%04X", h.task, h.id);
      out.push_back(t);
    }
    return out;
  }
};

TEST_F(EmergencyEndToEndTest, IntentRunsTheProcedureToIdle) {
  // The selection's session has put the CP task in the conventional mode,
  // whose abort (0x1805) answers 0x0C0D itself.
  Intent(0);
  tk::RunFor(500);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C1805", "P1C87", "P1C89", "P0C0D", "P141A", "C1802", "P1414", "P1C89"}));
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  ASSERT_EQ(g_heard.size(), 8u);
  EXPECT_EQ(g_heard[1].body, (std::vector<uint8_t>{n, 0, n, p, 0, 0, 0, 0}));
  EXPECT_EQ(g_heard[2].body,
            (std::vector<uint8_t>{n, 0, n, p, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}));
  // The end: code 2, word 4 (the alarm on the class-7 channel ended
  // acknowledged); a second later the CP's emergency off.
  EXPECT_EQ(g_heard[7].body,
            (std::vector<uint8_t>{n, 0, n, p, 0, 0, 0, 2, 0, 16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}));
  tk::RunFor(EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(call_EmergencyState(), 0);
  EXPECT_EQ(call_EmergencyChannelState(), 0u);
  tk::RunFor(7'000);  // no supervision stop, nothing more
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(Ids().back(), "C1802");
  EXPECT_EQ(g_heard.size(), 9u);
}

TEST_F(EmergencyEndToEndTest, SecondIntentInTheChannelStepAborts) {
  Intent(0);
  ASSERT_EQ(tk::RunUntil([] { return PersCount(0x1C87) == 1; }, 500), KERN_RUN_CONDITION);
  Intent(0);
  ConventionalModeAborts();
  tk::RunFor(500 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(PersCount(0x1414), 0u);
  EXPECT_EQ(call_EmergencyState(), 0);
  EXPECT_EQ(call_EmergencyChannelState(), 0u);
  EXPECT_EQ(call_EmergencyTeardownState(), 0);
  EXPECT_FALSE(tk::PlaceholderReached("call_EmergencyAlarmStart"));
  tk::RunFor(7'000);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// Profile 0 with two counted cycles (pause 1 s, active 2 s) on a channel
// whose network (subtype 2) takes the alarm's data request; the channel has
// no transmit frequency (field 0x1050F 0), so its keying is refused.
class EmergencyCyclesEndToEndTest : public EmergencyEndToEndTest {
 protected:
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> Instance1() const override {
    return {{{0x13507, 0}, 2}, {{0x13508, 0}, 2}, {{0x13509, 0}, 1}, {{0x1350A, 0}, 2}, {{0x11527, 0}, 2},
            {{0x1050F, 0}, 0}};
  }
  // The code and word of the last status 0x1C89 heard.
  static std::pair<uint32_t, uint32_t> LastStatus() {
    for (auto it = g_heard.rbegin(); it != g_heard.rend(); ++it)
      if (it->id == 0x1C89) return {sys_GetBe32(it->body.data() + 4), sys_GetBe32(it->body.data() + 12)};
    return {~0u, ~0u};
  }
};

// Intent action 1 (kind 1): the channel step, the alarm's data request
// (answered sent), its retry wait ending the alarm, then the cycle, whose
// session command 0x1804 the receive-only conventional channel refuses
// (0x0C0A {slot, 0, 0x100}): the cycle is not counted and waits its pause in state 12, arming
// again after each pause, until the user's cancel tears the procedure down;
// the exit reports code 2 (word 0: cancelled) and a second later the CP's
// emergency off 0x1802.
TEST_F(EmergencyCyclesEndToEndTest, RefusedCyclesWaitForTheCancel) {
  // The data path's outgoing call set-up played by the test (started and
  // held) on the radio's base call session, so the alarm's request runs
  // until the test ends it as sent.
  static constexpr DataPathOutgoingCalls kHeld = {
      [](const SessionSlotParams*, uint32_t, const OutgoingCallOps*) { return true; }, [] { return true; },
      [] { return true; }};
  RunOnTask(TASK_PERS, [] {
    msg_DataPathTestOutgoing(&kHeld);
    uint32_t handle = 0;
    if (!call_HasHeadSession()) (void)call_OpenSession(3, 4, 2, 0, &handle, nullptr, 0, 0, 0);
  });
  Intent(1);
  ASSERT_EQ(tk::RunUntil([] { return AlarmRequestRuns(); }, 2'000), KERN_RUN_CONDITION);
  RunOnTask(TASK_PERS, [] {
    call_DataRequestEnd(0, 0);
    msg_DataCallReset();
    msg_DataPathReset();
    msg_DataPathTestOutgoing(nullptr);
  });
  ASSERT_EQ(tk::RunUntil([] { return call_EmergencyCycleTestView().state == 12; }, 3'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C1805", "P1C87", "P1C89", "P0C0D", "P141A", "C1802", "P1414", "C1804",
                                             "P1C89", "P0C0A"}));
  ASSERT_EQ(g_heard.size(), 10u);
  EXPECT_EQ(g_heard[1].body[7], 1) << "kind 1";
  EXPECT_EQ(sys_GetBe32(g_heard[8].body.data() + 4), 3u) << "the cycle's status";
  std::vector<uint8_t> refusal = {call_EmergencyCycleTestView().requestSlot, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t flags = 0x100;
  std::memcpy(refusal.data() + 4, &flags, sizeof flags);  // host order, as the CP task writes it
  EXPECT_EQ(g_heard[9].body, refusal);
  EXPECT_EQ(call_EmergencyCycleTestView().cycles, 0u) << "a refused cycle is not counted";
  EXPECT_FALSE(AlarmRequestRuns()) << "one data request";

  tk::RunFor(4'000);  // refused again after each pause; the procedure stays
  EXPECT_EQ(call_EmergencyState(), 9);
  EXPECT_EQ(call_EmergencyCycleTestView().state, 12u);
  EXPECT_EQ(LastStatus().first, 3u);

  Intent(2);
  tk::RunFor(500 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(call_EmergencyState(), 0);
  EXPECT_EQ(call_EmergencyCycleTestView().state, 0u);
  EXPECT_EQ(call_EmergencyTeardownState(), 0);
  EXPECT_EQ(LastStatus(), (std::pair<uint32_t, uint32_t>{2, 0}));
  const std::vector<std::string> ids = Ids();
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(ids.end() - 2, ids.end()), (std::vector<std::string>{"P1C89", "C1802"}));
  const size_t heard = g_heard.size();
  tk::RunFor(7'000);  // no supervision stop, nothing more
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(g_heard.size(), heard);
}

}  // namespace emergency_end_to_end_test
