// A radio booted through the PERS start-up to mode 2 on the factory
// codeplug: a connected device's requests go through the whole PERS routing.
// Action id 1 (code 15) answers result 0 and toggles the alert outputs; key
// 11 (code 2) toggles the transmit power limit, reported as a StatusEvent
// and applied by the CP task; key 10 (code 1) switches category 12 over.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/channel_memories.h"
#include "calls/tx_level_limit.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/services/programmable_actions.h"
#include "pers/status/small_services.h"
#include "pers/status/status_event.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_channel_context.h"

namespace {

struct ActionHeard {
  uint16_t id;
  std::vector<uint8_t> body;  // after the 8-byte head
};
std::vector<ActionHeard> g_actionsHeard;

std::vector<std::vector<uint8_t>> ActionHeardOf(uint16_t id) {
  std::vector<std::vector<uint8_t>> out;
  for (const ActionHeard& h : g_actionsHeard)
    if (h.id == id) out.push_back(h.body);
  return out;
}

// A device request from node 9 port 2 to this node's port 2.
void SendRequest(uint16_t id, uint16_t size, const std::vector<std::pair<uint32_t, uint32_t>>& words) {
  alignas(8) uint8_t b[32] = {};
  *reinterpret_cast<TaskMessage*>(b) = {size, id, 0};
  b[8] = 9;
  b[9] = 2;
  b[10] = sys_LocalNodeId();
  b[11] = 2;
  for (const auto& [at, v] : words) sys_PutBe32(b + at, v);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

}  // namespace

class ActionsEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug(Values());
    if (::testing::Test::HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    g_actionsHeard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_actionsHeard.push_back({id, {b, b + n}}); });
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // Instance 1 values replaced before the start.
  virtual std::map<std::pair<uint32_t, uint16_t>, uint32_t> Values() const { return {}; }
  // The result 0x1D53 gives for a key.
  static uint32_t KeyResult(uint32_t key, uint32_t param1 = 0) {
    g_actionsHeard.clear();
    SendRequest(PERS_MSG_ACTION_KEY_PARAMS, 32, {{16, key}, {24, param1}});
    tk::RunFor(100);
    const auto results = ActionHeardOf(PERS_MSG_ACTION_KEY_RESULT);
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? 0xFFFFFFFF : sys_GetBe32(results[0].data() + 8);
  }
};

// Every network of the factory codeplug lets the user's emergency toggle set
// the flag (0x1C809 set).
class ActionsToggleEndToEndTest : public ActionsEndToEndTest {
 protected:
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> Values() const override {
    return {{{0x1C809, 0}, 1}, {{0x1C809, 1}, 1}, {{0x1C809, 2}, 1}};
  }
};

// Key 52 (code 33) inverts the emergency toggle only where the current
// network's field 0x1C809 allows it; else it fails.
TEST_F(ActionsEndToEndTest, EmergencyToggleNotAllowed) { EXPECT_EQ(KeyResult(52), 2u); }
TEST_F(ActionsToggleEndToEndTest, EmergencyToggleAllowed) { EXPECT_EQ(KeyResult(52), 0u); }

TEST_F(ActionsEndToEndTest, RecordAndKeyRequests) {
  ASSERT_EQ(pers_GetMode(), 2u);
  g_actionsHeard.clear();
  SendRequest(PERS_MSG_ACTION_RUN, 24, {{12, 0x00010000}, {16, 0}});
  tk::RunFor(100);
  const auto results = ActionHeardOf(PERS_MSG_ACTION_RESULT);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (std::vector<uint8_t>{9, 2, sys_LocalNodeId(), 2, 0, 1, 0, 0, 0, 0, 0, 0}));
  const auto toggles = ActionHeardOf(0x2C33);
  ASSERT_EQ(toggles.size(), 1u);
  EXPECT_EQ(toggles[0], (std::vector<uint8_t>{9, 2, 0x04, 0x02}));

  ASSERT_EQ(call_TxLevelView().limit_active, 0);
  g_actionsHeard.clear();
  SendRequest(PERS_MSG_ACTION_KEY, 20, {{12, 11}});
  tk::RunFor(100);
  std::vector<std::vector<uint8_t>> power;
  for (const auto& b : ActionHeardOf(PERS_MSG_STATUS_EVENT))
    if (sys_GetBe32(b.data() + 4) == 11) power.push_back(std::vector<uint8_t>(b.begin() + 4, b.begin() + 14));
  EXPECT_EQ(power, (std::vector<std::vector<uint8_t>>{{0, 0, 0, 11, 0, 0, 0, 0, 0, 1}}));
  EXPECT_EQ(call_TxLevelView().limit_active, 1) << "the CP task applied the limit";
  EXPECT_TRUE(ActionHeardOf(PERS_MSG_ACTION_KEY_RESULT).empty());
  // Again: the limit is switched off, reported with code 1.
  g_actionsHeard.clear();
  SendRequest(PERS_MSG_ACTION_KEY, 20, {{12, 11}});
  tk::RunFor(100);
  EXPECT_EQ(call_TxLevelView().limit_active, 0);
  ASSERT_FALSE(ActionHeardOf(PERS_MSG_STATUS_EVENT).empty());
  EXPECT_EQ(sys_GetBe32(ActionHeardOf(PERS_MSG_STATUS_EVENT).back().data() + 8), 1u);
}

// Key 94 (code 48) stores the current session's channel in a memory row;
// a row above 15 fails.
TEST_F(ActionsEndToEndTest, StoreTheSessionChannel) {
  SessionSummary s = {};
  ASSERT_NE(call_GetSessionSummary(&s), 0) << "a conventional session on the selected channel";
  ASSERT_EQ(s.trunked, 0);
  for (uint8_t row : {4, 16}) {
    g_actionsHeard.clear();
    SendRequest(PERS_MSG_ACTION_KEY_PARAMS, 32, {{16, 94}, {20, static_cast<uint32_t>(row) << 24}});
    tk::RunFor(100);
    const auto results = ActionHeardOf(PERS_MSG_ACTION_KEY_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(sys_GetBe32(results[0].data() + 8), row == 4 ? 0u : 2u);
  }
  EXPECT_EQ(call_GetChannelMemory(4), s.address);
}

// Key 21 (code 12) starts an emergency of kind 1; while it runs every action
// is refused, a further emergency request too (kind 1 takes none).
TEST_F(ActionsEndToEndTest, EmergencyGate) {
  ASSERT_FALSE(call_EmergencyIsBusy());
  EXPECT_EQ(KeyResult(21, 1), 0u);
  ASSERT_TRUE(call_EmergencyIsBusy());
  ASSERT_EQ(call_EmergencyKindGet(), 1u);
  EXPECT_EQ(KeyResult(26), 1u) << "code 15";
  EXPECT_TRUE(ActionHeardOf(0x2C33).empty());
  EXPECT_EQ(KeyResult(21, 0), 1u) << "code 12 during a kind-1 emergency";
}

// Key 10 (code 1) switches category 12 over only with a tracked plain
// network (network 0; network 2 is trunked) and the selection free; each switch is stored in variable 57
// (1: off) and reported as a category 12 StatusEvent.
TEST_F(ActionsEndToEndTest, Category12FromAKey) {
  auto category12 = [] {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& b : ActionHeardOf(PERS_MSG_STATUS_EVENT))
      if (sys_GetBe32(b.data() + 4) == 12) out.push_back(std::vector<uint8_t>(b.begin() + 8, b.begin() + 14));
    return out;
  };
  ASSERT_EQ(pers_Category12State(), 0u);
  EXPECT_EQ(KeyResult(10), 1u) << "no network tracked";
  call_NetworkTrackingTestSet(true, 2);
  EXPECT_EQ(KeyResult(10), 1u) << "network 2 is trunked: not plain";
  call_NetworkTrackingTestSet(true, trk_GetCurrentNetworkIndex());
  call_SetSelectionHeld();
  EXPECT_EQ(KeyResult(10), 1u) << "selection held";
  EXPECT_TRUE(category12().empty());
  call_ClearSelectionHeld();
  EXPECT_EQ(KeyResult(10), 0u);
  EXPECT_EQ(pers_Category12State(), 1u);
  EXPECT_EQ(category12(), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0, 1, 1}}));
  EXPECT_EQ(KeyResult(10), 0u);
  EXPECT_EQ(pers_Category12State(), 0u);
  EXPECT_EQ(category12(), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 1, 1, 1}}));
}
