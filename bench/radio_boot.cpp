#include "bench/radio_boot.h"

#include "core/startup.h"
#include "core/upcalls.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {
bool Released(void*) { return sys_TasksReleased() != 0; }
}  // namespace

void bench_BootRadio() {
  static bool booted = false;
  if (booted) return;
  booted = true;
  kern_Init(KERN_CLOCK_VIRTUAL);
  hal_SurvivingPowerUp();
  // As in the simulator: nothing reads the models' test logs.
  board_ModelLogsKeep(false);
  board_Init();
  // The bench measures the message paths: the CP task neither starts the
  // radio hardware of a board without boot information nor gets a start message.
  cp_TaskTestRadioSteps(false);
  pers_CpStartSet(0);
  sys_AppStart();
  kern_Start();
  kern_RunUntilPred(Released, nullptr, 10ull * 1000 * KERN_COUNTS_PER_MS);
  kern_RunFor(20 * KERN_COUNTS_PER_MS);
}
