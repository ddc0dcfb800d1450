#include "trunking/trk_registration_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkRegistrationStandinsFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

TrkRegistrationStandinsFake* trk_RegistrationStandinsFake() { return &g; }
void trk_RegistrationStandinsTestReset() { g = {}; }

void trk_SendRegistrationStatus() {
  PLACEHOLDER("trk_SendRegistrationStatus");
  Record("trk_SendRegistrationStatus");
}

void trk_SendTrunkedStatus() {
  PLACEHOLDER("trk_SendTrunkedStatus");
  Record("trk_SendTrunkedStatus");
}

void trk_RestartReportTimer() {
  PLACEHOLDER("trk_RestartReportTimer");
  Record("trk_RestartReportTimer");
}

void trk_SiteEventsSiteListState(uint8_t locked, uint32_t source) {
  PLACEHOLDER("trk_SiteEventsSiteListState");
  Record("trk_SiteEventsSiteListState " + std::to_string(locked) + " " + std::to_string(source));
}
