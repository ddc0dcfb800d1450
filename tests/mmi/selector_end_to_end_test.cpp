// The knob walk end to end in the test kit: the board control line moves
// the 16-position knob on the I/O expander model, the selector driver
// settles and reports, the key link turns the report into 0x1CB9, the
// engine's selectors store the position and PERS hears 0x1C5D {3}.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drivers/position_selector.h"
#include "mmi/engine/accessory_selectors.h"
#include "sim/board_commands.h"
#include "tests/mmi/mmi_fixture.h"

namespace {

std::vector<std::pair<uint32_t, uint8_t>>& StoredPositions() {
  static std::vector<std::pair<uint32_t, uint8_t>> stored;
  return stored;
}

class SelectorEndToEndTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TapBoth();
    StoredPositions().clear();
    mmi_SelectorStoreTap([](uint32_t s, uint8_t p) { StoredPositions().emplace_back(s, p); });
  }
  void TearDown() override {
    mmi_SelectorStoreTap(nullptr);
    UntapBoth();
    BootedTest::TearDown();
  }
};


TEST_F(SelectorEndToEndTest, KnobMovesReachTheEngineAndPers) {
  for (const uint8_t position : {5, 9}) {
    SCOPED_TRACE(int(position));
    StoredPositions().clear();
    HeardList().clear();
    const std::string line = "knob " + std::to_string(position);
    ASSERT_EQ(sim_BoardCommand(line.data(), line.size()), "ok");
    // Nothing before the driver's settle time has passed.
    tk::RunFor(IO_SELECTOR_SETTLE_MS - 20);
    EXPECT_TRUE(StoredPositions().empty());
    tk::RunFor(100);
    EXPECT_EQ(StoredPositions(), (std::vector<std::pair<uint32_t, uint8_t>>{{0, position}}));
    const auto notices = HeardOf(TASK_PERS, MSG_ID_SELECTOR_CHANGE);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].body.size(), 8u);
    EXPECT_EQ(sys_GetBe32(notices[0].body.data() + 4), MMI_SELECTOR_CHANGE_WORD);
  }
}

}  // namespace
