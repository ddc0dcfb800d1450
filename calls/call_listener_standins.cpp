#include "calls/call_listener_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallListenerFake g;
}  // namespace

CallListenerFake* call_ListenerFake() { return &g; }
void call_ListenerFakeReset() { g = {}; }

void call_AddListener(const CallChangeListener* listener) {
  PLACEHOLDER("call_AddListener");
  sys_StandinRecord(g, "call_AddListener");
  if (listener != nullptr && g.listeners.size() < 16) g.listeners.push_back(listener);
}

void call_ListenerFakeNotify() {
  for (const CallChangeListener* l : g.listeners)
    if (l->fn != nullptr) l->fn();
}
