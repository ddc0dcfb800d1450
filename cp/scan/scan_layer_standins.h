// The scan and conventional router's operations that the call services use:
// the reselect of a channel (0xFFFF none), the list member add (its
// completion is posted to the PERS task with a u32 result) and the hold
// test. The router does not offer them yet: stand-ins with their final names
// (marked PLACEHOLDER) that record their calls in cp_ScanLayerFake; the add
// keeps its completion there so that a test can play the router's answer.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using CpScanAddDoneFn = void (*)(uint32_t result);
struct CpScanMemberAdd {
  uint16_t list;
  uint16_t member;
  uint32_t word;
  CpScanAddDoneFn completion;
};

void cp_ScanLayerReselect(uint16_t channel);
void cp_ScanLayerAddMember(const CpScanMemberAdd& request);
uint8_t cp_ScanLayerHolding();

struct CpScanLayerFake {
  std::vector<std::string> calls;  // "name args" in call order (the hold test is not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  CpScanAddDoneFn add_done;        // the last add's completion
  uint8_t holding;                 // the hold test's answer
};
CpScanLayerFake* cp_ScanLayerFake();
void cp_ScanLayerStandinsTestReset();
