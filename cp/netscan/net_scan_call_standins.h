// The network scan's notices about trunked calls: a call starts (1 for an
// incoming or granted call, 0 for an outgoing dial) and a call has ended.
// The scan has no steps for them yet: stand-ins with their final names
// (marked PLACEHOLDER) that record their calls in pers_ScanCallFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void pers_ScanNoteCall(uint8_t flag);
void pers_ScanResumeAfterCall();

struct PersScanCallFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
};
PersScanCallFake* pers_ScanCallFake();
void pers_ScanCallStandinsTestReset();
