// The boot loader stand-in's image slot rule: at each start it picks the
// serial flash's first slot by the slot states and moves a newly committed
// image (state 2) to state 4, so that the firmware started from it can
// accept it; the firmware's own choice of the first slot agrees.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/task.h"
#include "otap/update_targets.h"
#include "platform/board/boot_loader.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/testkit/testkit.h"
#include "tests/core/boot_fixture.h"

namespace {

constexpr uint32_t kLoaderSlotWord[2] = {0x0FFFFC, 0x17FFFC};
constexpr uint32_t kProgramWord = 0x3AFFFC;  // region 8's word (flash 0, copy 0)

uint16_t Peek(uint32_t at) {
  uint8_t b[2];
  board_SpiFlashPeek(at, b, 2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
void Poke(uint32_t at, uint16_t w) {
  const uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
  board_SpiFlashPoke(at, b, 2);
}

// Word of a state (0: erased; s: bit s - 1 the highest clear one).
constexpr uint16_t LoaderWord(uint32_t state) {
  return state == 0 ? 0xFFFF : static_cast<uint16_t>(0xFFFF & ~(1u << (state - 1)));
}

using BootSlotRuleTest = tk::MachineTest;

TEST_F(BootSlotRuleTest, NewImageStartsOnTrialInThePickedSlot) {
  const struct {
    uint32_t c, d;
    bool p;
    uint32_t slot;
    uint16_t c_after, d_after;
  } cases[] = {
      {2, 0, false, 1, 0xFFF1, LoaderWord(0)},        // committed in slot 1: state 4 now
      {7, 2, false, 2, LoaderWord(7), 0xFFF1},        // d = 2 and no ready program-flash copy
      {0, 2, true, 1, LoaderWord(0), LoaderWord(2)},        // d = 2 with a ready program-flash copy: not picked
      {4, 8, false, 1, LoaderWord(4), LoaderWord(8)},       // on trial: nothing to do
      {8, 7, false, 2, LoaderWord(8), LoaderWord(7)},       // c = 8, d = 7: d = 7 is met first
      {0, 0, false, 1, LoaderWord(0), LoaderWord(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c << " " << c.d << " " << c.p);
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    Poke(kLoaderSlotWord[0], LoaderWord(c.c));
    Poke(kLoaderSlotWord[1], LoaderWord(c.d));
    const uint8_t p[2] = {static_cast<uint8_t>(LoaderWord(c.p ? 1 : 0) >> 8), static_cast<uint8_t>(LoaderWord(c.p ? 1 : 0))};
    board_NorPoke(kProgramWord, p, 2);
    tk::MachineReset();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    EXPECT_EQ(bootldr_LastSlot(), c.slot);
    EXPECT_EQ(Peek(kLoaderSlotWord[0]), c.c_after);
    EXPECT_EQ(Peek(kLoaderSlotWord[1]), c.d_after);
    uint32_t picked = 0;
    RunOnTask(TASK_FS_CLIENT, [&picked] { picked = otap_SlotSelect(); });
    EXPECT_EQ(picked + 1, c.slot) << "the firmware's choice";
  }
}

}  // namespace
