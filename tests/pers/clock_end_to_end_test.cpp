// A radio booted through the PERS start-up to mode 2 on the factory
// codeplug, its clock chip holding a time: a clock request 0x1D02 {0}
// reaching the PERS task is answered with 0x1D03 carrying the chip's time,
// and the hub copies the report to the MMI engine; a text received at that
// time is reported (0x1D5C) with the same date and time forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calls/arbiter/message_lists.h"
#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "drivers/rtc.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/status/clock_messages.h"
#include "platform/board/rtc_chip_model.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace {

std::vector<std::vector<uint8_t>> g_reports_at_pers;
std::vector<std::vector<uint8_t>> g_reports_at_engine;
std::vector<std::vector<uint8_t>> g_views_at_pers;

uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

}  // namespace

class ClockEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug();
    if (::testing::Test::HasFatalFailure()) return;
    // Tuesday 15 December 2026, 01:02:03, the oscillator running.
    const uint8_t regs[] = {Bcd(3), Bcd(2), Bcd(1), Bcd(15), 2, Bcd(12), Bcd(26)};
    for (uint32_t i = 0; i < sizeof regs; ++i) board_RtcChipSetRegister(2 + i, regs[i]);
    g_reports_at_pers.clear();
    g_reports_at_engine.clear();
    g_views_at_pers.clear();
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == PERS_MSG_CLOCK_REPORT) g_reports_at_pers.emplace_back(b, b + n);
      if (id == MSGLIST_MSG_VIEW) g_views_at_pers.emplace_back(b, b + n);
    });
    mmi_EngineMessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == PERS_MSG_CLOCK_REPORT) g_reports_at_engine.emplace_back(b, b + n);
    });
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    mmi_EngineMessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // 0x1D02 {0} from the engine's node to the PERS task.
  void SendClockRequest() {
    RunOnTask(TASK_PERS, [] {
      alignas(8) uint8_t m[20] = {};
      *reinterpret_cast<TaskMessage*>(m) = {20, PERS_MSG_CLOCK_REQUEST, 0};
      m[8] = sys_LocalNodeId();
      m[9] = 4;
      m[10] = sys_LocalNodeId();
      sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
    });
  }
};

TEST_F(ClockEndToEndTest, ClockRequestAnsweredWithTheChipsTime) {
  tk::RunFor(2'000);
  ASSERT_EQ(pers_GetMode(), 2u);
  SendClockRequest();
  tk::RunFor(100);
  ASSERT_EQ(g_reports_at_pers.size(), 1u);
  const std::vector<uint8_t>& r = g_reports_at_pers[0];  // from byte 8
  ASSERT_EQ(r.size(), 24u);
  EXPECT_EQ(r[4], 1) << "hour";
  EXPECT_EQ(r[5], 2) << "minute";
  EXPECT_GE(r[6], 5) << "the two seconds of the run have passed";
  EXPECT_LE(r[6], 8);
  EXPECT_EQ((std::vector<uint8_t>(r.begin() + 8, r.begin() + 16)), (std::vector<uint8_t>{15, 12, 0, 26, 0, 0, 0, 2}));
  EXPECT_EQ(r[20], 1) << "valid";
  ASSERT_EQ(g_reports_at_engine.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(g_reports_at_engine[0].begin() + 4, g_reports_at_engine[0].end()),
            std::vector<uint8_t>(r.begin() + 4, r.end()))
      << "the same report at the engine";
}

TEST_F(ClockEndToEndTest, AReceivedTextCarriesTheClockReportsDateAndTime) {
  tk::RunFor(2'000);
  ASSERT_EQ(pers_GetMode(), 2u);
  // Stamped as the text service stamps a received text, and a clock request
  // in the same instant.
  RunOnTask(TASK_PERS, [] {
    auto* text = static_cast<char*>(sys_Malloc(3));
    std::memcpy(text, "hi", 3);
    call_StoreReceivedMessage(text, 0x2345, 0, 0, static_cast<uint32_t>(io_RtcGetTime(nullptr)), 1);
  });
  SendClockRequest();
  tk::RunFor(200);
  ASSERT_EQ(g_reports_at_pers.size(), 1u);
  ASSERT_EQ(g_views_at_pers.size(), 1u);
  const std::vector<uint8_t>& clock = g_reports_at_pers[0];  // from byte 8
  const std::vector<uint8_t>& view = g_views_at_pers[0];
  ASSERT_EQ(view.size(), 380u);
  EXPECT_EQ(view[372], 1) << "time known";
  EXPECT_EQ(std::vector<uint8_t>(view.begin() + 360, view.begin() + 363),
            std::vector<uint8_t>(clock.begin() + 4, clock.begin() + 7))
      << "hour, minute, second";
  EXPECT_EQ(std::vector<uint8_t>(view.begin() + 364, view.begin() + 372),
            std::vector<uint8_t>(clock.begin() + 8, clock.begin() + 16))
      << "day, month, year, weekday";
}
