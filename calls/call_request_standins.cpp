#include "calls/call_request_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallRequestFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

CallRequestFake* call_RequestFake() { return &g; }
void call_RequestStandinsTestReset() { g = {}; }

void call_RequestSlotsIdle() {
  PLACEHOLDER("call_RequestSlotsIdle");
  Record("call_RequestSlotsIdle");
}

void call_SessionRequestSlotsIdle() {
  PLACEHOLDER("call_SessionRequestSlotsIdle");
  Record("call_SessionRequestSlotsIdle");
}

uint8_t call_IsBlockingCondition() {
  PLACEHOLDER("call_IsBlockingCondition");
  return g.blocking;
}

