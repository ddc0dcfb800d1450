#include "trunking/registration_requests.h"

#include "platform/hal/hal.h"

void trk_RegInstall(RegResultFn) { PLACEHOLDER("trk_RegInstall"); }
void trk_RegUninstall() { PLACEHOLDER("trk_RegUninstall"); }
RegDoneFn trk_RegSendUnitRegistration(RegDoneFn done, const OwnSuid&) {
  PLACEHOLDER("trk_RegSendUnitRegistration");
  return done;
}
RegDoneFn trk_RegSendGroupAffiliation(RegDoneFn done, uint32_t, const TrkHomeIdentity&) {
  PLACEHOLDER("trk_RegSendGroupAffiliation");
  return done;
}
RegDoneFn trk_RegSendAffiliationQueryResponse(RegDoneFn done, uint32_t, uint16_t, uint16_t) {
  PLACEHOLDER("trk_RegSendAffiliationQueryResponse");
  return done;
}
RegDoneFn trk_RegSendLocationRegistration(RegDoneFn done, const OwnSuid&, uint32_t, uint16_t, uint16_t, uint16_t,
                                          uint8_t) {
  PLACEHOLDER("trk_RegSendLocationRegistration");
  return done;
}
RegDoneFn trk_RegSendDeregistration(RegDoneFn done, const OwnSuid&) {
  PLACEHOLDER("trk_RegSendDeregistration");
  return done;
}
void trk_RegCancel() { PLACEHOLDER("trk_RegCancel"); }
uint32_t trk_AuthStart(const TrkEvent*, uint8_t, AuthResultFn) {
  PLACEHOLDER("trk_AuthStart");
  return AUTH_RESULT_NO_KEY;
}
void trk_AuthReportStatus() { PLACEHOLDER("trk_AuthReportStatus"); }
void trk_AuthChannelChanged(uint16_t) { PLACEHOLDER("trk_AuthChannelChanged"); }
bool trk_AuthMatchesIdentity(uint32_t, uint16_t, uint32_t) {
  PLACEHOLDER("trk_AuthMatchesIdentity");
  return false;
}
void trk_RegTestReset() {}
uint32_t trk_RegTestFactor() { return 0; }
uint32_t trk_RegTestTimerRemainingMs() { return 0; }
uint32_t trk_AuthTestStatus() { return 0; }
uint32_t trk_AuthTestState() { return 0; }
bool trk_AuthTestSecretsClear() { return true; }
