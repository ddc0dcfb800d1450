// An alert slot in a radio started as in the field (the PERS start-up's own
// decision, whose power-up selection leaves conventional entry 0 selected) on
// the factory codeplug, whose slot 0 is the radio's push-to-talk source: the
// user interface's alert request 0x1C71 reaches the PERS task, the slot walks
// to active and its job selects hardware profile 0 and posts its session
// command through the request gate to the CP task, whose conventional route
// keys the channel and answers on the air; the off ends the transmission and
// frees the request slot, and no supervision stops the radio.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/request_services.h"
#include "tests/doubles/calls/alert_service_taps.h"
#include "tests/doubles/calls/slot_jobs_tap.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "tests/storage/codeplug_build.h"
#include "tests/doubles/calls/session_recorder.h"

namespace alert_end_to_end_test {

using Bytes = std::vector<uint8_t>;

struct AlertHeard {
  char task;  // 'P' the PERS task, 'C' the CP task
  uint16_t id;
  Bytes body;  // PERS messages: from byte 8
};
std::vector<AlertHeard> g_alertHeard;
std::vector<uint32_t> g_alertProfiles;  // the profile word of each CP 0x183B the job machine sent
std::vector<Bytes> g_alertCommands;     // the bodies of the CP 0x1804 the gate sent
std::vector<uint8_t> g_alertIntervals;  // byte 8 of each CP 0x1803 the alert service sent

bool AlertFollowed(uint16_t id) {
  switch (id) {
    case 0x1C71:
    case 0x1C70:
    case 0x2C05:
    case 0x0C0A:
    case 0x0C0B:
    case 0x0C09:
    case 0x1803:
    case 0x1804:
    case 0x183b:
      return true;
    default:
      return false;
  }
}

class AlertEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootAsInTheField({});  // the factory codeplug as it is
    if (HasFatalFailure()) return;
    // The request services as their start runs them once the codeplug is
    // open (the alert service, the job machines, the gate).
    if (slotjob_TestView().state < 0) {
      RunOnTask(TASK_PERS, [] { pers_RequestServicesStart(); });
      tk::RunFor(200);
    }
    ASSERT_EQ(pers_GetMode(), static_cast<uint32_t>(PERS_MODE_RADIO_LOCATION));
    ASSERT_EQ(slotjob_TestView().state, 0);
    call_SessionTestForceReselect(true, CALL_RESELECT_DONE);  // the selection re-applied at once
    g_alertHeard.clear();
    g_alertProfiles.clear();
    g_alertCommands.clear();
    g_alertIntervals.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (AlertFollowed(id)) g_alertHeard.push_back({'P', id, {b, b + n}});
    });
    cp_RouteTap([](uint16_t id, const char*) {
      if (AlertFollowed(id)) g_alertHeard.push_back({'C', id, {}});
    });
    RunOnTask(TASK_PERS, [] {
      slotjob_TestSendTap([](const TaskMessage* m) {
        g_alertProfiles.push_back(sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 8));
      });
      pers_RequestGateSendTap([](const TaskMessage* m) {
        const auto* b = reinterpret_cast<const uint8_t*>(m);
        if (m->id == 0x1804) g_alertCommands.emplace_back(b + 8, b + m->size);
      });
      alert_SetSendTap([](uint32_t task, const TaskMessage* m) {
        if (task == TASK_CP && m->id == 0x1803) g_alertIntervals.push_back(reinterpret_cast<const uint8_t*>(m)[8]);
      });
    });
    tk::RunFor(5);
  }
  void TearDown() override {
    cp_RouteTap(nullptr);
    pers_MessageTap(nullptr);
    if (tk::LastFatal() == nullptr) {
      RunOnTask(TASK_PERS, [] {
        slotjob_TestSendTap(nullptr);
        pers_RequestGateSendTap(nullptr);
        alert_SetSendTap(nullptr);
      });
      tk::RunFor(5);
    }
    slotjob_TestReset();  // its supervision timer lives in this machine's heap
    tk::MachineTest::TearDown();
  }
  // The user interface's request: this node's port 0 to itself, command 0,
  // slot 0, no origin filter, sub-flag selector 0.
  static void Request(uint8_t on) {
    alignas(8) uint8_t m[28] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1C71, 0};
    m[8] = m[10] = sys_LocalNodeId();
    m[16] = on;
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
  }
  static std::vector<std::string> Ids() {
    std::vector<std::string> out;
    for (const AlertHeard& h : g_alertHeard) {
      char t[8];
      snprintf(t, sizeof t, "%c%04X", h.task, h.id);
      out.push_back(t);
    }
    return out;
  }
  static const Bytes* Last(uint16_t id) {
    for (auto it = g_alertHeard.rbegin(); it != g_alertHeard.rend(); ++it)
      if (it->task == 'P' && it->id == id) return &it->body;
    return nullptr;
  }
};

TEST_F(AlertEndToEndTest, JobKeysTheConventionalChannelUntilTheOff) {
  Request(1);
  tk::RunFor(500);
  // The job selects profile 0 and posts its session command (word 0, kind
  // 0) through the gate; the conventional route keys the channel and
  // answers the job's slot on the air (0x0C0B). No slot report: the job
  // holds the slot while the key is down.
  EXPECT_EQ(g_alertProfiles, (std::vector<uint32_t>{0}));
  ASSERT_EQ(g_alertCommands.size(), 1u);
  EXPECT_EQ(sys_GetBe32(g_alertCommands[0].data()), 0u);
  const uint8_t slot = g_alertCommands[0][4];
  ASSERT_NE(Last(0x0C0B), nullptr);
  EXPECT_EQ(Last(0x0C0B)->at(0), slot);
  EXPECT_EQ(cp_ConvMachineView().state, CONV_TRANSMITTING);
  EXPECT_EQ(Last(0x2C05), nullptr);
  ASSERT_NE(Last(0x1C70), nullptr);
  EXPECT_EQ(sys_GetBe32(Last(0x1C70)->data() + 16), 2u) << "first activation";
  EXPECT_EQ(g_alertIntervals, (std::vector<uint8_t>{1}));
  // Held 10 s: still on the air, no supervision stops the radio.
  tk::RunFor(10'000);
  EXPECT_EQ(cp_ConvMachineView().state, CONV_TRANSMITTING);
  ASSERT_EQ(tk::LastFatal(), nullptr);

  // The off: the job re-sends its command as the stop record (0x1806), the
  // transmission ends (0x0C09 to the slot), the channel listens again and
  // the request slot is free; the last off is reported (code 3).
  g_alertHeard.clear();
  Request(0);
  EXPECT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 2'000), KERN_RUN_CONDITION);
  tk::RunFor(100);
  ASSERT_NE(Last(0x0C09), nullptr);
  EXPECT_EQ(Last(0x0C09)->at(0), slot);
  EXPECT_FALSE(pers_RequestSlotsActive());
  ASSERT_NE(Last(0x1C70), nullptr);
  EXPECT_EQ(sys_GetBe32(Last(0x1C70)->data() + 16), 3u);
  EXPECT_EQ(g_alertIntervals, (std::vector<uint8_t>{1, 0}));
  tk::RunFor(SLOTJOB_WAIT_MS);
  EXPECT_EQ(slotjob_TestView().state, 0);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace alert_end_to_end_test
