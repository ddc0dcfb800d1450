#include "calls/call_mode2_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallMode2Fake g_fake;
std::string D(uint32_t v) { return std::to_string(v); }
}  // namespace

CallMode2Fake* call_Mode2Fake() { return &g_fake; }

void call_ArbiterConfigure(const ArbiterConfig* c) {
  PLACEHOLDER("call_ArbiterConfigure");
  sys_StandinRecord(g_fake, "call_ArbiterConfigure " + D(c->a) + " " + D(c->b) + " " + D(c->holdMs) + " " +
                                D(c->guardMs) + " " + D(c->c));
}

void call_Mode2Notify(TaskMessage* m) {
  PLACEHOLDER("call_Mode2Notify");
  sys_StandinRecord(g_fake, "call_Mode2Notify " + sys_StandinId(m));
}
