// Test kit: the machine kit (machine.h) as a GoogleTest fixture, one machine
// per test, and the checks that a statement ends in a stop.
#pragma once

#include <gtest/gtest.h>

#include "platform/testkit/machine.h"

namespace tk {

// Per test: kern_Init(KERN_CLOCK_VIRTUAL) with the kit's kernel fatal handler,
// board_Init(), hal_SurvivingPowerUp(), the log/fatal sinks and the reset hook
// installed, the placeholder table cleared, back traces allowed on the driver
// stack. The scheduler is not started (kern_Start) and no system tick runs
// (board_StartSystemTick or the firmware's clock set-up): a test does what
// its firmware start-up would do. TearDown resets the kernel (freeing every
// thread), checks that no thread and no registered RAM range is left, and
// removes the sinks and hooks.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace tk

// Passes when statement ends in a fatal stop (HAL_RESET_FATAL) with the two
// information words, whether the stop happens on the driver or inside a
// firmware thread during a tk::Run* call in statement. A statement with
// top-level commas needs an extra pair of parentheses.
#define EXPECT_FATAL(statement, want1, want2) \
  TK_EXPECT_STOP_(statement, HAL_RESET_FATAL, true, want1, want2)

// Passes when statement ends in a board reset for reason (a HalResetReason).
#define EXPECT_BOARD_RESET(statement, reason) TK_EXPECT_STOP_(statement, reason, false, 0, 0)

#define TK_EXPECT_STOP_(statement, why, check_info, want1, want2)                                       \
  do {                                                                                                \
    bool tk_stopped_ = false;                                                                         \
    ::tk::detail::BeforeExpectedStop();                                                               \
    try {                                                                                             \
      statement;                                                                                      \
    } catch (const ::tk::FatalStop& tk_stop_) {                                                       \
      tk_stopped_ = true;                                                                             \
      EXPECT_EQ(tk_stop_.reason, static_cast<uint32_t>(why)) << tk_stop_.what();                       \
      if (check_info) {                                                                               \
        EXPECT_EQ(tk_stop_.info1, static_cast<uint32_t>(want1)) << tk_stop_.what();                    \
        EXPECT_EQ(tk_stop_.info2, static_cast<uint32_t>(want2)) << tk_stop_.what();                    \
      }                                                                                               \
    }                                                                                                 \
    if (!tk_stopped_) ADD_FAILURE() << "expected a stop (reason " << (why) << ") from: " #statement; \
  } while (0)
