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
