// Call processing posts that the trunked unit-to-unit call, the telephone
// interconnect, the call mark and the radio unit monitor make to the CP
// task: the current trunked call's emergency flag, the call tone module's
// set-up and stop and the physical channel's monitor transmission notices. Their
// CP-side owners are not built yet: stand-ins with their final names
// (marked PLACEHOLDER) that record their calls in cp_CallFake.
//
// Any task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The emergency flag of the current trunked call.
void cp_PostEmergencyFlag(uint8_t flag);
// On loads the call tone module for the pending trunked channel; off stops it.
void cp_PostCallToneSetup(uint8_t on);
void cp_PostCallToneStop();
// The physical channel's monitor transmission: 1 began, 0 ended.
void cp_MonitorTxNotify(uint8_t begin);
// Posts the CP task's refresh step (a deferred call without argument).
void cp_PostRefresh();

struct CpCallFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
};
CpCallFake* cp_CallFake();
void cp_CallStandinsTestReset();
