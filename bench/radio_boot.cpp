#include "bench/radio_boot.h"

#include "core/startup.h"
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
  board_Init();
  sys_AppStart();
  kern_Start();
  kern_RunUntilPred(Released, nullptr, 10ull * 1000 * KERN_COUNTS_PER_MS);
  kern_RunFor(20 * KERN_COUNTS_PER_MS);
}
