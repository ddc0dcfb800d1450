// A booted machine whose IO_HI start has loaded the simulated DSP and started
// the link, plus a helper that runs firmware code in a thread of its own
// (commands block, so they cannot run on the test's driver).
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/board/dsp_model.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_link.h"
#include "tests/doubles/radio_hw/dsp_incoming_tap.h"
#include "tests/core/boot_fixture.h"

class DspTest : public BootedTest {
 protected:
  void SetUp() override {
    used_ = 0;
    dsp_IncomingTestReset();  // entries a previous test installed
    BootedTest::SetUp();
    ASSERT_TRUE(board_DspRunning());
    board_DspClearLogs();
  }
  void TearDown() override {
    dsp_IncomingTap(nullptr);
    BootedTest::TearDown();
  }

  uint32_t used_ = 0;

  // Runs fn in a thread at priority 11 until it returns (or the system stops:
  // the stop is thrown here).
  void InThread(std::function<void()> fn, uint64_t limit_ms = 5'000) {
    static std::function<void()> body;
    static KernThread* thread;
    static KernThreadObj objs[64];  // one per call: kern_Init frees them all
    ASSERT_LT(used_, 64u);
    body = std::move(fn);
    thread = kern_ThreadCreate(&objs[used_++], 11, [](uintptr_t) { body(); }, 0, "dsp-test", nullptr, 0);
    kern_ThreadResume(thread);
    ASSERT_EQ(tk::RunUntil([] { return kern_ThreadState(thread) == KERN_THREAD_EXITED; }, limit_ms),
              KERN_RUN_CONDITION);
  }
};
