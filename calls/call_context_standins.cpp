#include "calls/call_context_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallContextFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

CallContextFake* call_ContextFake() { return &g; }
void call_ContextStandinsTestReset() { g = {}; }

bool call_GetSessionSummary(SessionSummary* out) {
  PLACEHOLDER("call_GetSessionSummary");
  if (g.has_summary && out != nullptr) *out = g.summary;
  return g.has_summary;
}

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

uint32_t call_MapContextCode(uint32_t code) {
  switch (code) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 6;
    default:
      return 1;
  }
}

void call_SendChannelContextReport(const CallContextReport& report) {
  PLACEHOLDER("call_SendChannelContextReport");
  Record("call_SendChannelContextReport");
  g.reports.push_back(report);
}

void call_ArbiterReevaluate() {
  PLACEHOLDER("call_ArbiterReevaluate");
  Record("call_ArbiterReevaluate");
}
