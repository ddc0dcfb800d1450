#include "trunking/trk_registration_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkRegistrationStandinsFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
std::string Site(uint32_t wacn, uint16_t system, uint16_t rfss, uint16_t site, uint32_t state) {
  return Num(wacn) + " " + Num(system) + " " + Num(rfss) + " " + Num(site) + " " + Num(state);
}
}  // namespace

TrkRegistrationStandinsFake* trk_RegistrationStandinsFake() { return &g; }
void trk_RegistrationStandinsTestReset() { g = {}; }

void trk_RecordAcquisition(uint32_t wacn, uint16_t system, uint16_t rfss, uint16_t site, uint32_t state) {
  PLACEHOLDER("trk_RecordAcquisition");
  Record("trk_RecordAcquisition " + Site(wacn, system, rfss, site, state));
}

void trk_RecordSecondaryAcquisition(uint32_t wacn, uint16_t system, uint16_t rfss, uint16_t site, uint32_t state) {
  PLACEHOLDER("trk_RecordSecondaryAcquisition");
  Record("trk_RecordSecondaryAcquisition " + Site(wacn, system, rfss, site, state));
}

uint32_t trk_SystemClass(uint16_t, uint32_t) {
  PLACEHOLDER("trk_SystemClass");
  return g.system_class;
}

uint32_t trk_SystemRegistrationOption(uint16_t, uint32_t) {
  PLACEHOLDER("trk_SystemRegistrationOption");
  return g.registration_option;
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
