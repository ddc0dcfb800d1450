// A service's status event lights a lamp, end to end: a radio started into
// PERS mode 2 with a codeplug whose indicator settings record 61 names
// channel 0 (lamp 8), pattern 2, no duration. The CP event 0x0C3E at the
// PERS task makes the PERS side send StatusEvent (4, 0, 0, 1); its copy on
// the engine task raises indication 119 (record 61), which blinks lamp 8 on
// the expander model; 0x0C3D darkens it again.
#include <gtest/gtest.h>

#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/mmi/button_fixture.h"

#include <cstring>

#include "core/node_id.h"
#include "pers/core/pers_startup.h"
#include "pers/status/status_event.h"
#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "platform/board/shared_part_model.h"
#include "storage/factory_codeplug.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "mmi/low/event_records.h"
#include "tests/ui/ui_taps.h"

namespace {

std::vector<std::string> g_raised;  // "on id" of every indication raised

class IndicationsEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    // First start: the codeplug with the fixture's indicator settings.
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    static std::vector<FcValue> values;
    static FcInstance two;
    two = fc_FactoryInstance(2);
    values.assign(two.values, two.values + two.valueCount);
    for (FcValue& v : values) {
      if (v.record != 61) continue;
      if (v.id == 0x20300) v.number = 2;  // pattern: 100 ms on in 1700 ms
      if (v.id == 0x20301) v.number = 0;  // until switched off
      if (v.id == 0x20302) v.number = 0;  // channel 0: lamp 8
    }
    two.values = values.data();
    two.valueCount = static_cast<uint32_t>(values.size());
    for (uint8_t i = 0; i < 4; i++) ASSERT_EQ(BuildCodeplugInstance(i, i == 2 ? two : fc_FactoryInstance(i)), 0u);
    tk::RunFor(500);
    tk::MachineReset();
    // Second start: the real decision takes the radio into PERS mode 2.
    bootldr_PowerUpLetterSet('-');
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    ASSERT_EQ(pers_GetMode(), static_cast<uint32_t>(PERS_MODE_RADIO_LOCATION));
    ui_TestTapsReset();
    SetButtonSlots({{0, {29, 0, 0, 0}}});  // indicator 19's function on button slot 0
    g_raised.clear();
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION) g_raised.push_back(std::to_string(r.on) + " " + std::to_string(r.value));
    });
    TapBoth();
    // The status events reach the engine task through the PERS hub's copy
    // of every 0x1C00-class message.
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      HeardList().push_back({TASK_PERS, id, kern_Now() / KERN_COUNTS_PER_MS, {b, b + n}});
    });
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_NoticesEnable(); });
  }
  void TearDown() override {
    UntapBoth();
    mmi_EventRecordTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static bool Lamp8() { return (board_ExpanderOutput(2) & 0x8) != 0; }
  static std::vector<std::vector<uint8_t>> StatusEvents() {
    std::vector<std::vector<uint8_t>> out;
    for (const Heard& h : HeardOf(TASK_UIMMI_ENGINE, PERS_MSG_STATUS_EVENT))
      out.emplace_back(h.body.begin() + 4, h.body.begin() + 14);
    return out;
  }
  static std::vector<std::pair<uint32_t, uint32_t>> Notices() {  // (indication, off)
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_UI_NOTICE)) {
      EXPECT_EQ(sys_GetBe32(h.body.data() + 4), 1u);
      out.emplace_back(sys_GetBe16(h.body.data() + 12), sys_GetBe32(h.body.data() + 16));
    }
    return out;
  }
};

TEST_F(IndicationsEndToEndTest, StatusEventBlinksLamp8) {
  SendBytes(TASK_PERS, 0x0C3E, {0, 0, 0, 0});
  ASSERT_EQ(tk::RunUntil([] { return Lamp8(); }, 500), KERN_RUN_CONDITION);
  EXPECT_EQ(StatusEvents(), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 4, 0, 0, 0, 0, 0, 1}}));
  // On 100 ms, off 1600 ms, sampled every 50 ms.
  std::vector<int> lit;
  for (int t = 0; t < 36; t++) {
    tk::RunFor(50);
    lit.push_back(Lamp8() ? 1 : 0);
  }
  std::vector<int> want(36, 0);
  want[0] = want[33] = want[34] = 1;
  EXPECT_EQ(lit, want);
  EXPECT_EQ(Notices(), (std::vector<std::pair<uint32_t, uint32_t>>{{119, 0}, {120, 1}}));
  EXPECT_EQ(g_raised, (std::vector<std::string>{"1 119", "1 126"})) << "indication 119, then indicator 19's light";
  const std::vector<std::string>& ui = ui_TestTaps()->calls;
  EXPECT_NE(std::find(ui.begin(), ui.end(), "ui_ShowPopupText 148"), ui.end());

  HeardList().clear();
  SendBytes(TASK_PERS, 0x0C3D, {0, 0, 0, 0});
  tk::RunFor(300);
  EXPECT_EQ(StatusEvents(), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 4, 0, 0, 0, 1, 0, 1}}));
  EXPECT_EQ(Notices(), (std::vector<std::pair<uint32_t, uint32_t>>{{119, 1}, {120, 0}}));
  for (int t = 0; t < 40; t++) {
    tk::RunFor(50);
    EXPECT_FALSE(Lamp8()) << t;
  }
}

}  // namespace
