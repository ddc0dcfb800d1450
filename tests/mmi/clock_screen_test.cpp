// The clock's date entry screen on the running screens: the fields in the
// date order, a day beyond its month refused with popup 912, and a valid
// date sent to the PERS task as 0x1D04 and confirmed by its 0x1D05
// (popup 479).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/position/clock_screen.h"

namespace {

class ClockScreenTest : public ScreensUpTest {
 protected:
  void SetUp() override {
    ScreensUpTest::SetUp();
    Run([] { ui_ClockTestReset(); });
    popups().clear();
    ui_PopupTapSet([](const PopupMessage& m, const char*) { popups().push_back(m.request.textId); });
    TapBoth();
  }
  void TearDown() override {
    ui_PopupTapSet(nullptr);
    UntapBoth();
    ScreensUpTest::TearDown();
  }
  static std::vector<uint32_t>& popups() {
    static std::vector<uint32_t> p;
    return p;
  }
  // Opens the date entry with the clock set to the date (day-first order).
  void OpenDateEntry(ClockDate date) {
    static ClockDate d;
    d = date;
    Run([] {
      ui_ClockSet(TimeOfDay{10, 20, 0}, ClockDate{d.day, d.month, static_cast<uint16_t>(d.year - 2000), 0});
      ASSERT_NE(ui_ScreenOpen(nullptr, 288, 0), nullptr);
    });
    tk::RunFor(20);
  }
  void Keys(std::vector<uint32_t> codes) {
    for (uint32_t c : codes) (void)Press(c);
    tk::RunFor(20);
  }
};

TEST_F(ClockScreenTest, RefusesDaysBeyondTheMonthAndSendsValidDates) {
  struct Case {
    ClockDate start;
    std::vector<uint32_t> keys;  // after the open: field steps, then 14s
    bool refused;
    std::vector<uint8_t> date;   // day, month, year of the 0x1D04 sent
  } cases[] = {
      // 30 April, day up: 31 April.
      {{30, 4, 2024, 0}, {15, 14, 14, 14}, true, {}},
      // 28 February 2023, day up: 29 February 2023.
      {{28, 2, 2023, 0}, {15, 14, 14, 14}, true, {}},
      // 28 February 2024, day up: 29 February 2024.
      {{28, 2, 2024, 0}, {15, 14, 14, 14}, false, {29, 2, 24}},
      // Year down from 2000 wraps to 2099.
      {{1, 1, 2000, 0}, {14, 14, 16, 14}, false, {1, 1, 99}},
  };
  for (const Case& c : cases) {
    popups().clear();
    HeardList().clear();
    OpenDateEntry(c.start);
    Keys(c.keys);
    const auto sent = HeardOf(TASK_PERS, MSG_ID_CLOCK_SET);
    if (c.refused) {
      EXPECT_EQ(popups(), (std::vector<uint32_t>{912}));
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_FALSE(sent.empty());
      const std::vector<uint8_t>& b = sent[0].body;  // from byte 8
      EXPECT_EQ(sys_GetBe32(b.data() + 4), 1u) << "kind 1: the date";
      EXPECT_EQ((std::vector<uint8_t>{b[12], b[13], b[15]}), c.date);
      // The PERS task's clock took it and answered 0x1D05 with 1.
      EXPECT_EQ(popups(), (std::vector<uint32_t>{479}));
    }
    Run([] {
      ui_HomeReturnSchedule();
      ui_HomeReturnFlush();
    });
    tk::RunFor(20);
  }
}

}  // namespace
