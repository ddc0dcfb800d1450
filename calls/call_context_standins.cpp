#include "calls/call_context_standins.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallContextFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

CallContextFake* call_ContextFake() { return &g; }
void call_ContextStandinsTestReset() { g = {}; }

void call_ArbiterReevaluate() {
  PLACEHOLDER("call_ArbiterReevaluate");
  Record("call_ArbiterReevaluate");
}

uint32_t call_GetChannelModeValue(uint16_t, uint32_t) {
  PLACEHOLDER("call_GetChannelModeValue");
  return g.mode_value;
}

void call_SetCurrentMode(uint32_t mode) {
  PLACEHOLDER("call_SetCurrentMode");
  Record("call_SetCurrentMode " + std::to_string(mode));
}

void call_ClearCurrentMode(uint32_t mode) {
  PLACEHOLDER("call_ClearCurrentMode");
  Record("call_ClearCurrentMode " + std::to_string(mode));
}

bool call_MsgEmergencyAdvance() {
  PLACEHOLDER("call_MsgEmergencyAdvance");
  Record("call_MsgEmergencyAdvance");
  return g.emergency_advance;
}
