// The power-up selection in a whole radio on the factory codeplug with its
// real start-up: the mode report posts 0x2814 once; the selection requests
// entry 0 from (4, 2); the CP task is asked for the channel (0x1800), answers
// 0x0C10, the session is active, the channel context is loaded after the
// answer (0x1C84) and the call start 0x184B follows; item 65 holds the
// entry. A second boot with items 58 and 65 written restores that entry; a
// restored P25 trunked entry is granted when its network runs.
#include <gtest/gtest.h>

#include <vector>

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/selection_persistence.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/factory_image.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/calls/session_cp_tap.h"

namespace power_up_selection_end_to_end_test {

using Bytes = std::vector<uint8_t>;
struct Heard {
  uint16_t id;
  Bytes body;  // after the 8-byte head
};
std::vector<Heard> g_heard;  // PERS and CP messages in the order sent

class PowerUpSelectionEndToEndTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    RunOnTask(TASK_PERS, [] {
      if (!nv_BeginUpdate()) return;
      nv_Invalidate(PERS_NV_STARTED);
      for (uint16_t item = CALL_NV_ALTERNATE_LIST; item <= CALL_NV_POWERUP; ++item) nv_Invalidate(item);
      nv_EndUpdate(nullptr);
    });
    tk::RunFor(500);
    pers_MessageTap(nullptr);
    call_SessionCpTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static void Taps() {
    g_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_heard.push_back({id, {b, b + n}}); });
    call_SessionCpTap([](const uint8_t* m, uint32_t n) {
      g_heard.push_back({reinterpret_cast<const TaskMessage*>(m)->id, {m + 8, m + n}});
      return false;  // the CP task answers as in the field
    });
  }
  static void FirstBoot() {
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    for (uint8_t i = 0; i < 4; i++) ASSERT_EQ(BuildCodeplugInstance(i, fc_FactoryInstance(i)), 0u);
    tk::RunFor(500);
    Reboot();
  }
  static void Reboot() {
    tk::MachineReset();
    call_RequestStandinsTestReset();
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    Taps();
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
  }
  // Items 58 (started) and 65 (the selected address) written, then a boot
  // whose power-up selection restores that address first.
  static void RebootToRestore(uint16_t address) {
    RunOnTask(TASK_PERS, [address] {
      ASSERT_TRUE(nv_BeginUpdate());
      const uint8_t started = 1;
      nv_Write(PERS_NV_STARTED, &started, sizeof started);
      nv_Write(CALL_NV_ADDRESS, &address, sizeof address);
      nv_EndUpdate(nullptr);
    });
    tk::RunFor(500);
    Reboot();
  }
  static std::vector<uint16_t> Ids(const std::vector<uint16_t>& wanted) {
    std::vector<uint16_t> out;
    for (const Heard& h : g_heard)
      for (uint16_t w : wanted)
        if (h.id == w) out.push_back(h.id);
    return out;
  }
  static Bytes First(uint16_t id) {
    for (const Heard& h : g_heard)
      if (h.id == id) return h.body;
    return {};
  }
  static uint16_t HeadChannel() {
    uint16_t c = 0xFFFF;
    RunOnTask(TASK_PERS, [&] { c = call_GetHeadChannel(); });
    tk::RunFor(5);
    return c;
  }
};

TEST_F(PowerUpSelectionEndToEndTest, FactoryDefaultThenTheSavedEntryAtTheNextBoot) {
  FirstBoot();
  // One selection per start, after the mode report.
  EXPECT_EQ(Ids({PERS_MSG_MODE_REPORT, 0x2814}), (std::vector<uint16_t>{PERS_MSG_MODE_REPORT, 0x2814}));
  // The channel request, the CP's answer, the context loaded after it; the
  // call start to the CP task.
  EXPECT_EQ(Ids({CALL_CP_CHANNEL_REQUEST, 0x0C10, 0x1C84}),
            (std::vector<uint16_t>{CALL_CP_CHANNEL_REQUEST, 0x0C10, 0x1C84}));
  EXPECT_EQ(Ids({CALL_CP_CHANNEL_REQUEST, CALL_CP_CALL_START}),
            (std::vector<uint16_t>{CALL_CP_CHANNEL_REQUEST, CALL_CP_CALL_START}));
  uint16_t entry = 0;
  uint32_t state = 0;
  RunOnTask(TASK_PERS, [&] {
    entry = cfg_GetEntryChannel(0);
    state = call_GetSessionState(call_GetHeadSession());
  });
  tk::RunFor(5);
  EXPECT_EQ(First(CALL_CP_CHANNEL_REQUEST),
            (Bytes{static_cast<uint8_t>(entry >> 8), static_cast<uint8_t>(entry), 0, 0}));
  EXPECT_EQ(state, CALL_SESS_ACTIVE);
  EXPECT_EQ(HeadChannel(), 0u);
  const Bytes status = First(0x1C84);
  ASSERT_GE(status.size(), 12u);
  EXPECT_EQ(sys_GetBe16(status.data() + 4), 0u) << "channel 0";
  EXPECT_EQ(sys_GetBe32(status.data() + 8), 0u) << "mode 0";
  EXPECT_EQ(First(CALL_CP_CALL_START), (Bytes{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(Ids({0x2C1C}).empty()) << "nothing set the current channel";
  uint16_t saved = 0xFFFF;
  bool stored = false;
  RunOnTask(TASK_PERS, [&] { stored = nv_Read(CALL_NV_ADDRESS, &saved, sizeof saved); });
  tk::RunFor(5);
  EXPECT_TRUE(stored);
  EXPECT_EQ(saved, 0u);

  // Items 58 and 65 written: the next power-up restores entry 1 first.
  RebootToRestore(1);
  EXPECT_EQ(Ids({0x2814}).size(), 1u);
  EXPECT_EQ(HeadChannel(), 1u);
}

// A restored P25 trunked entry: the CP task hands the request to the hunt,
// whose network change answers 0x0C11 and, once the network runs, 0x0C10;
// the session is granted then and loads the trunked context (channel 2,
// reported mode 2, own unit 1 on network 2). Before, nothing answered for a
// trunked channel: the session stayed requesting and the context unloaded.
TEST_F(PowerUpSelectionEndToEndTest, TheRestoredTrunkedEntryIsGrantedWhenItsNetworkRuns) {
  FirstBoot();
  RebootToRestore(2);
  EXPECT_EQ(Ids({CALL_CP_CHANNEL_REQUEST, 0x0C11, 0x0C10, 0x1C84}),
            (std::vector<uint16_t>{CALL_CP_CHANNEL_REQUEST, 0x0C11, 0x0C10, 0x1C84}));
  uint32_t state = 0;
  uint32_t type = 0;
  uint32_t unit = 0;
  uint16_t network = 0xFFFF;
  RunOnTask(TASK_PERS, [&] {
    state = call_GetSessionState(call_GetHeadSession());
    type = trk_GetCurrentNetworkType();
    unit = trk_GetOwnUnitId();
    network = trk_GetCurrentNetworkIndex();
  });
  tk::RunFor(5);
  EXPECT_EQ(HeadChannel(), 2u);
  EXPECT_EQ(state, CALL_SESS_ACTIVE);
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(network, 2u);
  EXPECT_EQ(unit, 1u);
  const Bytes status = First(0x1C84);
  ASSERT_GE(status.size(), 12u);
  EXPECT_EQ(sys_GetBe16(status.data() + 4), 2u) << "channel 2";
  EXPECT_EQ(sys_GetBe32(status.data() + 8), 2u) << "mode 2";
}

}  // namespace power_up_selection_end_to_end_test
