#include "cp/scan/scan_layer_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CpScanLayerFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

CpScanLayerFake* cp_ScanLayerFake() { return &g; }
void cp_ScanLayerStandinsTestReset() { g = {}; }

void cp_ScanLayerReselect(uint16_t channel) {
  PLACEHOLDER("cp_ScanLayerReselect");
  Record("cp_ScanLayerReselect " + Num(channel));
}
void cp_ScanLayerAddMember(const CpScanMemberAdd& request) {
  PLACEHOLDER("cp_ScanLayerAddMember");
  Record("cp_ScanLayerAddMember " + Num(request.list) + " " + Num(request.member) + " " + Num(request.word));
  g.add_done = request.completion;
}
uint8_t cp_ScanLayerHolding() {
  PLACEHOLDER("cp_ScanLayerHolding");
  return g.holding;
}
