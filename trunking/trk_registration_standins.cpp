#include "trunking/trk_registration_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkRegistrationStandinsFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

TrkRegistrationStandinsFake* trk_RegistrationStandinsFake() { return &g; }
void trk_RegistrationStandinsTestReset() { g = {}; }

void trk_HuntOutcome(uint32_t outcome) {
  PLACEHOLDER("trk_HuntOutcome");
  Record("trk_HuntOutcome " + Num(outcome));
}

void trk_HuntDeregistered(uint8_t timedOut) {
  PLACEHOLDER("trk_HuntDeregistered");
  Record("trk_HuntDeregistered " + Num(timedOut));
}

void trk_HuntIdentityChanged(const Sgid& identity) {
  PLACEHOLDER("trk_HuntIdentityChanged");
  Record("trk_HuntIdentityChanged " + Num(identity.group) + " " + Num(identity.systemId) + " " +
         Num(identity.wacnId));
}

void trk_HuntRoamRequest(uint32_t mode) {
  PLACEHOLDER("trk_HuntRoamRequest");
  Record("trk_HuntRoamRequest " + Num(mode));
}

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

bool trk_HoldActive() {
  PLACEHOLDER("trk_HoldActive");
  return g.hold_active;
}
