// Fuzz target of the boot loader's hand-over: the 512-byte area in surviving
// memory as a loader, or a power cut, may leave it, plus the warm-start
// marker; the firmware starts on it without the loader's own layout, the CP
// task started as the simulator starts it. The
// radio must start its tasks whatever it reads; a software reset (a restart
// the hand-over asks for) ends the run, any other stop is a finding.
#include <cstring>

#include "core/boot_params.h"
#include "cp/core/cp_task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/hal/hal.h"

namespace {

// Input: the area from 0x40000000 (up to 512 bytes), then the byte at the
// warm-start marker (0x40000204).
void RunHandover(const uint8_t* data, size_t size) {
  constexpr size_t kArea = BOOT_AREA_LAST - BOOT_AREA_COUNT + 1;
  auto* area = static_cast<uint8_t*>(hal_BootAddr(BOOT_AREA_COUNT));
  memset(area, 0, kArea);
  memcpy(area, data, size < kArea ? size : kArea);
  if (size > kArea) *static_cast<uint8_t*>(hal_BootAddr(0x40000204)) = data[kArea];
  try {
    if (!fz::Boot(0, false, CP_MSG_START_ALTERNATE)) {
      fz::Finding("boot_handover", "boot", "the tasks were not released within 10 s");
      return;
    }
    tk::RunFor(100);
    fz::ReachStarted(CP_MSG_START_ALTERNATE);
  } catch (const tk::FatalStop& stop) {
    if (stop.reason != HAL_RESET_SOFTWARE) fz::StopFinding("boot_handover", "boot", stop);
  }
}

}  // namespace

int kr_FuzzBootHandover(const uint8_t* data, size_t size) {
  fz::RunOnCopy("boot_handover", fz::kPoweredUpWithCodeplug, RunHandover, data, size);
  return 0;
}
