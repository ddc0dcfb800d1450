#include "trunking/trk_context_standins.h"

#include <algorithm>
#include <cstring>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/trk_network_change.h"

namespace {
TrkContextFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

TrkContextFake* trk_ContextFake() { return &g; }
void trk_ContextStandinsTestReset() { g = {}; }

bool trk_GetDataTunnelFlag() {
  PLACEHOLDER("trk_GetDataTunnelFlag");
  return g.data_tunnel;
}

bool trk_GetServiceMaskFlag() {
  PLACEHOLDER("trk_GetServiceMaskFlag");
  return g.service_flag;
}


void trk_DataPathUnitAction(uint16_t a, uint32_t b) {
  PLACEHOLDER("trk_DataPathUnitAction");
  Record("trk_DataPathUnitAction " + Num(a) + " " + Num(b));
}

void trk_MonitorBusyHook() {
  PLACEHOLDER("trk_MonitorBusyHook");
  Record("trk_MonitorBusyHook");
}

void trk_MonitorStartHook() {
  PLACEHOLDER("trk_MonitorStartHook");
  Record("trk_MonitorStartHook");
}

void trk_MonitorEndHook() {
  PLACEHOLDER("trk_MonitorEndHook");
  Record("trk_MonitorEndHook");
}

void trk_MonitorRestoreHook() {
  PLACEHOLDER("trk_MonitorRestoreHook");
  Record("trk_MonitorRestoreHook");
}






