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


uint16_t call_GetCurrentChannel() {
  PLACEHOLDER("call_GetCurrentChannel");
  return g.current_channel;
}

bool call_IsChannelBusy() {
  PLACEHOLDER("call_IsChannelBusy");
  return g.channel_busy;
}

bool call_IsSelectionHeld() {
  PLACEHOLDER("call_IsSelectionHeld");
  return g.selection_held;
}

bool call_IsChannelHeld() {
  PLACEHOLDER("call_IsChannelHeld");
  return g.channel_held;
}

void call_MarkRefresh() {
  PLACEHOLDER("call_MarkRefresh");
  Record("call_MarkRefresh");
}



void call_ArbiterReevaluate() {
  PLACEHOLDER("call_ArbiterReevaluate");
  Record("call_ArbiterReevaluate");
}

void call_SelectionRestore(uint32_t node, uint32_t port, uint16_t address, const CallActivityOps* ops,
                           uint32_t value) {
  PLACEHOLDER("call_SelectionRestore");
  Record("call_SelectionRestore " + std::to_string(node) + " " + std::to_string(port) + " " +
         std::to_string(address) + (ops == nullptr ? " null " : " ops ") + std::to_string(value));
}

void call_SelectionHoldOpen(uint32_t node, uint32_t port) {
  PLACEHOLDER("call_SelectionHoldOpen");
  Record("call_SelectionHoldOpen " + std::to_string(node) + " " + std::to_string(port));
}

uint16_t call_GetCurrentAddress() {
  PLACEHOLDER("call_GetCurrentAddress");
  return g.current_address;
}

uint32_t call_GetChannelModeValue(uint16_t, uint32_t) {
  PLACEHOLDER("call_GetChannelModeValue");
  return g.mode_value;
}

void call_SetCurrentMode(uint32_t mode) {
  PLACEHOLDER("call_SetCurrentMode");
  Record("call_SetCurrentMode " + std::to_string(mode));
}

bool call_MsgEmergencyAdvance() {
  PLACEHOLDER("call_MsgEmergencyAdvance");
  Record("call_MsgEmergencyAdvance");
  return g.emergency_advance;
}
