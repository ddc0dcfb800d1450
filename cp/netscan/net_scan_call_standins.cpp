#include "cp/netscan/net_scan_call_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersScanCallFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

PersScanCallFake* pers_ScanCallFake() { return &g; }
void pers_ScanCallStandinsTestReset() { g = {}; }

void pers_ScanNoteCall(uint8_t flag) {
  PLACEHOLDER("pers_ScanNoteCall");
  Record("pers_ScanNoteCall " + std::to_string(flag));
}

void pers_ScanResumeAfterCall() {
  PLACEHOLDER("pers_ScanResumeAfterCall");
  Record("pers_ScanResumeAfterCall");
}
