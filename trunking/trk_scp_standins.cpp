#include "trunking/trk_scp_standins.h"

#include "platform/hal/hal.h"

void trk_SelectionCallbackSet(TrkSelectionFn) { PLACEHOLDER("trk_SelectionCallbackSet"); }
bool trk_UnitCheckRequest(uint32_t, uint32_t) {
  PLACEHOLDER("trk_UnitCheckRequest");
  return false;
}

