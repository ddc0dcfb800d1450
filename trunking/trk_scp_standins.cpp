#include "trunking/trk_scp_standins.h"

#include "platform/hal/hal.h"

void trk_SelectionCallbackSet(TrkSelectionFn) { PLACEHOLDER("trk_SelectionCallbackSet"); }
bool trk_UnitCheckRequest(uint32_t, uint32_t) {
  PLACEHOLDER("trk_UnitCheckRequest");
  return false;
}
uint32_t trk_StatusValueA() {
  PLACEHOLDER("trk_StatusValueA");
  return 0;
}
uint32_t trk_StatusValueB() {
  PLACEHOLDER("trk_StatusValueB");
  return 0;
}

namespace {
uint32_t g_unit_request;
}  // namespace

void trk_UnitRequest(const uint32_t words[3]) {
  PLACEHOLDER("trk_UnitRequest");
  g_unit_request = words[0];
}
uint32_t trk_UnitRequestLast() { return g_unit_request; }
void trk_SetGuardTimes() { PLACEHOLDER("trk_SetGuardTimes"); }
void trk_SetFastRetry() { PLACEHOLDER("trk_SetFastRetry"); }
void trk_StatusReportSwitchPost(uint8_t, uint8_t, uint8_t) { PLACEHOLDER("trk_StatusReportSwitchPost"); }

