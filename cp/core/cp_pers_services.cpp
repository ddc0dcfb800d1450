#include "cp/core/cp_pers_services.h"

#include "platform/hal/hal.h"

void cp_ConvPathListenerInit() { PLACEHOLDER("cp_ConvPathListenerInit"); }
bool cp_ScanListHasType3(DbInstance*) {
  PLACEHOLDER("cp_ScanListHasType3");
  return false;
}
void cp_SetTestDigitsCallback(CpTestDigitsFn) { PLACEHOLDER("cp_SetTestDigitsCallback"); }
void cp_FillIdentityRecord() { PLACEHOLDER("cp_FillIdentityRecord"); }
void cp_OnEvent0C26() {}
void cp_OnEvent0C27() {}
void cp_RequestServicesStart() { PLACEHOLDER("cp_RequestServicesStart"); }
void cp_RadioStateLeavePost() { PLACEHOLDER("cp_RadioStateLeavePost"); }
void cp_RadioStateEnterPost() { PLACEHOLDER("cp_RadioStateEnterPost"); }

namespace {
uint32_t g_prepares;
uint32_t g_mode_steps;
}  // namespace
void cp_RadioPrepare() {
  PLACEHOLDER("cp_RadioPrepare");
  ++g_prepares;
}
uint32_t cp_RadioPrepareTestCount() { return g_prepares; }

void cp_RadioModeStep() {
  PLACEHOLDER("cp_RadioModeStep");
  ++g_mode_steps;
}
uint32_t cp_RadioModeStepTestCount() { return g_mode_steps; }
