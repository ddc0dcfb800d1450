#include "calls/emergency/pending_b81b.h"

#include "platform/hal/hal.h"

namespace {
CallSessionPendingFake g_fake;
}  // namespace

CallSessionPendingFake* call_SessionPendingFake() { return &g_fake; }

void call_ExclusiveHoldSessions() {
  PLACEHOLDER("call_ExclusiveHoldSessions");
  g_fake.calls.emplace_back("call_ExclusiveHoldSessions");
}
void call_ExclusiveReleaseSessions() {
  PLACEHOLDER("call_ExclusiveReleaseSessions");
  g_fake.calls.emplace_back("call_ExclusiveReleaseSessions");
}
bool call_ExclusiveHoldRequest() {
  PLACEHOLDER("call_ExclusiveHoldRequest");
  return g_fake.hold_request;
}
bool call_MonitorIsOn(uint16_t) {
  PLACEHOLDER("call_MonitorIsOn");
  return g_fake.monitor_on;
}
