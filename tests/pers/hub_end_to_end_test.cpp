// A radio booted through the PERS start-up to mode 2: its radio status
// report every 500 ms reaches the PERS task, and the hub's copy of each
// reaches the MMI engine addressed to the local node's engine port.
#include <gtest/gtest.h>

#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/services/pers_channel_info.h"
#include "platform/board/factory_image.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace {

struct Timed {
  uint64_t ms;
  std::vector<uint8_t> body;  // from byte 8
};
std::vector<Timed> g_status_at_pers;
std::vector<Timed> g_status_at_engine;

}  // namespace

class HubEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug();
    if (::testing::Test::HasFatalFailure()) return;
    g_status_at_pers.clear();
    g_status_at_engine.clear();
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == 0x1C83) g_status_at_pers.push_back({kern_Now() / KERN_COUNTS_PER_MS, {b, b + n}});
    });
    mmi_EngineMessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == 0x1C83) g_status_at_engine.push_back({kern_Now() / KERN_COUNTS_PER_MS, {b, b + n}});
    });
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    mmi_EngineMessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
};

TEST_F(HubEndToEndTest, RadioStatusEvery500Ms) {
  tk::RunFor(2'000);
  ASSERT_EQ(pers_GetMode(), 2u);
  g_status_at_pers.clear();
  g_status_at_engine.clear();
  tk::RunFor(2'020);
  // Four periods; a change of the path state adds a prompt report and starts
  // the period anew, so no two reports are more than a period apart.
  ASSERT_GE(g_status_at_pers.size(), 4u);
  for (size_t i = 1; i < g_status_at_pers.size(); i++)
    EXPECT_LE(g_status_at_pers[i].ms - g_status_at_pers[i - 1].ms, 510u) << i;
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  for (size_t i = 0; i < g_status_at_pers.size(); i++) {
    SCOPED_TRACE(i);
    const auto& pers = g_status_at_pers[i].body;
    ASSERT_EQ(pers.size(), 40u);
    EXPECT_EQ((std::vector<uint8_t>{pers[0], pers[1], pers[2], pers[3]}), (std::vector<uint8_t>{n, p, n, p}));
    EXPECT_EQ(sys_GetBe32(&pers[4]), 0u);
    EXPECT_EQ(sys_GetBe32(&pers[8]), 1u);
    EXPECT_EQ(pers[12], 1);
  }
  // Each report's copy at the engine: the same bytes but the receiver, the
  // local node's engine port (a report still on its way may be missing).
  ASSERT_GE(g_status_at_engine.size() + 1, g_status_at_pers.size());
  for (size_t i = 0; i < g_status_at_engine.size(); i++) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> want = g_status_at_pers[i].body;
    want[3] = PERS_ENGINE_PORT;
    EXPECT_EQ(g_status_at_engine[i].body, want);
  }
}
