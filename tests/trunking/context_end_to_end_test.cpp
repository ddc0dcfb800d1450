// The channel context in a whole radio on the factory codeplug: the power-up
// selection loads entry 0 and reports it once the CP task's channel runs (the
// session's grant loads the context), in the running state and at a default
// start; a power-down after a selection runs the shutdown's network change to
// the end of the power-down.
#include <gtest/gtest.h>

#include "calls/indications.h"

#include <string>
#include <vector>

#include "calls/data_support.h"
#include "calls/channel_selection.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/power_down_test_hooks.h"
#include "keymgmt/kmm_key_refs.h"
#include "cp/core/cp_task.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "platform/board/factory_image.h"
#include "radio_hw/event_listeners.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/hunt_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_network_change.h"

namespace {

struct Heard {
  uint16_t id;
  std::vector<uint8_t> body;  // after the 8-byte head
};
std::vector<Heard> g_pers;
std::vector<std::string> g_order;
uint32_t g_final = 0xFFFF;

class ContextEndToEndTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    trk_HuntTestSetInputTap(nullptr);
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // The factory image and codeplug, then a board reset; the second boot with
  // the given start message (PERS_CP_START_DECIDE: the real decision).
  static void Boot(uint32_t cp_start) {
    FirstStartWithFactoryCodeplug();
    if (::testing::Test::HasFatalFailure()) return;
    g_pers.clear();
    g_order.clear();
    call_SelectionTestReset();
    HuntTapCalls() = {};
    HuntTapCalls().log = &g_order;
    HuntTapInto(HuntTapCalls());
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      g_pers.push_back({id, {b, b + n}});
      if (id == PERS_MSG_CHANNEL_STATUS) g_order.push_back("0x1C84");
      if (id == 0x0C10) g_order.push_back("channel running");
    });
    BootFirmware(BOOTLDR_POWER_UP, static_cast<uint16_t>(cp_start), true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
  }
  static std::vector<std::vector<uint8_t>> Sent(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const Heard& h : g_pers)
      if (h.id == id) out.push_back(h.body);
    return out;
  }
  static std::vector<std::string> Only(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& s : g_order)
      for (const std::string& p : prefixes)
        if (s.rfind(p, 0) == 0) out.push_back(s);
    return out;
  }
  static void PathHeard(uint32_t code) { g_order.push_back("path " + std::to_string(code)); }
  static void PowerDown() {
    path_PowerDownTestFinal([](uint32_t mode) { g_final = mode; });
    g_final = 0xFFFF;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      path_AddEventListener(PathHeard);
      path_PowerDownStart(0);
    });
    tk::RunFor(15'000);
  }
};

TEST_F(ContextEndToEndTest, RunningStateLoadsEntryZeroOnceTheChannelRuns) {
  Boot(CP_MSG_START);
  const auto status = Sent(PERS_MSG_CHANNEL_STATUS);
  ASSERT_EQ(status.size(), 1u);
  // Channel 0, mode 0, status word 0x14000, simplex (the factory channel's
  // two frequencies are equal).
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  EXPECT_EQ(status[0], (std::vector<uint8_t>{n, p, n, p, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x40, 0, 0, 0, 0, 0, 0, 1,
                                             0, 0}));
  EXPECT_EQ(Sent(PERS_MSG_CHANNEL_DETAILS).size(), 1u);
  EXPECT_EQ(Sent(CALL_MSG_CONTEXT_REPORT).size(), 1u);
  EXPECT_EQ(Only({"0x1C84", "channel running"}), (std::vector<std::string>{"channel running", "0x1C84"}));
  EXPECT_EQ(trk_GetCurrentNetworkType(), 1);
  EXPECT_EQ(trk_GetCurrentChannelIndex(), 0);

  // The power-down's change in this state: the CP task's running state has
  // no route for the change event, which is not sent; the radio powers off.
  PowerDown();
  EXPECT_EQ(g_final, 0u);
  EXPECT_EQ(HuntTapStops().size(), 1u);
}

TEST_F(ContextEndToEndTest, DefaultStartThenPowerDownRunsTheShutdownChange) {
  Boot(PERS_CP_START_DECIDE);
  // The key tables are loaded at the PERS task's start, before the talkgroup
  // encryption state's start-up reads them.
  EXPECT_EQ(kmm_KeysetState(0x01), KEYSET_ACTIVE);
  EXPECT_EQ(kmm_KeysetState(0xFE), KEYSET_INACTIVE);
  // The power-up selection's session loads entry 0 at its grant.
  EXPECT_EQ(Sent(PERS_MSG_CHANNEL_STATUS).size(), 1u);
  EXPECT_EQ(trk_GetCurrentChannelIndex(), 0);
  EXPECT_EQ(trk_GetCurrentNetworkType(), 1);
  RunOnTask(TASK_PERS, [] { trk_SelectChannel(2, 2, 1, 0, 0, 0); });
  EXPECT_EQ(trk_GetCurrentNetworkType(), 3);
  // The start runs again (a mode-2 restart, the interconnect): the hook
  // stays registered once, so the power-down posts one shutdown change.
  RunOnTask(TASK_PERS, [] {
    trk_ChannelContextInit();
    trk_ChannelContextInit();
  });
  g_order.clear();
  PowerDown();
  ASSERT_EQ(HuntTapStops().size(), 1u);
  EXPECT_EQ(HuntTapStops()[0].kind, 1u);
  EXPECT_GE(HuntTapStops()[0].wait_ms, TRK_NC_MIN_WAIT_MS);
  EXPECT_EQ(Only({"trk_HuntStop", "path"}),
            (std::vector<std::string>{"trk_HuntStop 1 " + std::to_string(HuntTapStops()[0].wait_ms),
                                      "path 3", "path 1"}));
  EXPECT_EQ(g_final, 0u) << "the power-down went on to its end";
  EXPECT_EQ(trk_NetworkChangeState(), TRK_NC_IDLE);
}

}  // namespace
