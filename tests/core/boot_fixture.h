// A machine booted the way the board does it: the boot loader's hand-over,
// the application start, the scheduler, and (for BootedTest) a run until the
// start-up thread has released every task.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_resets.h"

// The statics a real start finds fresh, the loader's hand-over for the way
// the board came out of reset, the start.
// cp_start: the PERS start-up seam: the start message the PERS task sends the
// CP task (0: none, so the CP task stays in its start-up state and drops what
// it does not know), or PERS_CP_START_DECIDE for the real decision.
// cp_radio: whether the CP task's entry starts RF control, the codec flag
// and the path arbiter (tests written before it did boot without).
inline void BootFirmware(uint32_t loader_entry, uint16_t cp_start = 0, bool cp_radio = false) {
  for (const BootReset& r : kBootResets) r.reset();
  pers_CpStartSet(cp_start);
  cp_TaskTestRadioSteps(cp_radio);
  bootldr_Run(loader_entry);
  sys_AppStart();
  // The CP task's entry starts RF control, which needs the band code of the
  // platform name; a machine without boot information (the identity's short
  // default name) gets the factory one.
  if (cp_radio && std::strlen(sys_PlatformName()) < sizeof FACTORY_PLATFORM_NAME - 1)
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
  kern_Start();
}

// Runs a booted machine until the start-up thread has released every task;
// KERN_RUN_CONDITION when it has within ten seconds.
inline KernRunResult RunUntilTasksReleased() {
  return tk::RunUntil([] { return sys_TasksReleased() != 0; }, 10'000);
}

// Runs fn as a deferred call on the given task of a booted machine and
// returns once it has run (a failure if it has not within two seconds).
inline void RunOnTask(uint32_t task, std::function<void()> fn) {
  static std::function<void()> body;
  static bool done;
  body = std::move(fn);
  done = false;
  sys_PostCallNoArgs(task, [](void*) {
    body();
    done = true;
  });
  ASSERT_EQ(tk::RunUntil([] { return done; }, 2'000), KERN_RUN_CONDITION);
}

// Runs a booted machine until the work its start-up left behind has ended:
// the saves the start posted to the PERS task have run, every commit they
// made is durable, and the blocks the start frees late are back. It then
// stops 2 ms after a 10 ms tick, so that a test counting heap blocks or
// timing a window in ticks starts from the same point however long the
// start-up took.
inline void RunUntilStartUpFlashIdle() {
  RunOnTask(TASK_PERS, [] {});
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(tk::RunUntil([] { return !fs_HasUnwrittenChanges() && fs_LbmTestBusy() == 0; }, 600'000),
            KERN_RUN_CONDITION);
  tk::RunFor(200);
  const KernTick tick = kern_RtcTicks();
  ASSERT_EQ(tk::RunUntil([tick] { return kern_RtcTicks() != tick; }, 100), KERN_RUN_CONDITION);
  tk::RunFor(2);
}

class BootedTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::ClearLogs();  // the boot itself is checked by the start-up tests
  }
};
