#include "trunking/trk_activity_check.h"

#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"

bool trk_ActivityCheckApplies() {
  PLACEHOLDER("trk_ActivityCheckApplies");
  const uint32_t mode = cp_SharedStateGet()->LinkMode;
  return mode == 1 || mode == 2;
}
