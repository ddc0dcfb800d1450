#include "trunking/trk_pers_services.h"

#include "platform/hal/hal.h"

void trk_UnitServicesStartupHook() { PLACEHOLDER("trk_UnitServicesStartupHook"); }
void trk_UnitServicesReset() { PLACEHOLDER("trk_UnitServicesReset"); }
void trk_UnitServicesStep() { PLACEHOLDER("trk_UnitServicesStep"); }
bool trk_IsRegistrationPending() {
  PLACEHOLDER("trk_IsRegistrationPending");
  return false;
}
bool trk_GetReportedServiceMode() {
  PLACEHOLDER("trk_GetReportedServiceMode");
  return false;
}
bool trk_UsesSecondServiceFlag() {
  PLACEHOLDER("trk_UsesSecondServiceFlag");
  return false;
}
void trk_UnitServiceOff() { PLACEHOLDER("trk_UnitServiceOff"); }
void trk_UnitServiceOn() { PLACEHOLDER("trk_UnitServiceOn"); }
void trk_UnitSubServiceSet(uint32_t) { PLACEHOLDER("trk_UnitSubServiceSet"); }
uint32_t trk_UnitServiceStateA() {
  PLACEHOLDER("trk_UnitServiceStateA");
  return 0;
}
uint32_t trk_UnitServiceStateB() {
  PLACEHOLDER("trk_UnitServiceStateB");
  return 0;
}
