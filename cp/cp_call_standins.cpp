#include "cp/cp_call_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CpCallFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

CpCallFake* cp_CallFake() { return &g; }
void cp_CallStandinsTestReset() { g = {}; }

void cp_PostEmergencyFlag(uint8_t flag) {
  PLACEHOLDER("cp_PostEmergencyFlag");
  Record("cp_PostEmergencyFlag " + std::to_string(flag));
}

void cp_PostCallToneSetup(uint8_t on) {
  PLACEHOLDER("cp_PostCallToneSetup");
  Record("cp_PostCallToneSetup " + std::to_string(on));
}

void cp_PostCallToneStop() {
  PLACEHOLDER("cp_PostCallToneStop");
  Record("cp_PostCallToneStop");
}

void cp_MonitorTxNotify(uint8_t begin) {
  PLACEHOLDER("cp_MonitorTxNotify");
  Record("cp_MonitorTxNotify " + std::to_string(begin));
}

void cp_PostRefresh() {
  PLACEHOLDER("cp_PostRefresh");
  Record("cp_PostRefresh");
}
