#include "calls/call_context_standins.h"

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
