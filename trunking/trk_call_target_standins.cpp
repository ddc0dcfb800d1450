#include "trunking/trk_call_target_standins.h"

#include <algorithm>
#include <cstring>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkCallTargetFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

TrkCallTargetFake* trk_CallTargetFake() { return &g; }
void trk_CallTargetStandinsTestReset() { g = {}; }

bool trk_UnitCallBusy() {
  PLACEHOLDER("trk_UnitCallBusy");
  return g.busy;
}

void trk_UnitCallAux() {
  PLACEHOLDER("trk_UnitCallAux");
  Record("trk_UnitCallAux");
}

uint8_t trk_GetUnitCallNetworkByte() {
  PLACEHOLDER("trk_GetUnitCallNetworkByte");
  return g.network_byte;
}

uint32_t trk_GetCallMarkHangMs() {
  PLACEHOLDER("trk_GetCallMarkHangMs");
  return g.mark_hang_ms;
}

void trk_PostCallMark(uint8_t on) {
  PLACEHOLDER("trk_PostCallMark");
  Record("trk_PostCallMark " + std::to_string(on));
}
