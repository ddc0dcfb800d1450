#include "calls/call_request_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallRequestFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

CallRequestFake* call_RequestFake() { return &g; }
void call_RequestStandinsTestReset() { g = {}; }

void call_ResetCallFeatures() {
  PLACEHOLDER("call_ResetCallFeatures");
  Record("call_ResetCallFeatures");
}
void call_FeatureStateReset() { call_ResetCallFeatures(); }

void call_ChangeTimer(uint16_t channel, uint32_t form) {
  PLACEHOLDER("call_ChangeTimer");
  Record("call_ChangeTimer " + Num(channel) + " " + Num(form));
}

uint8_t call_IsHeldChannel(uint16_t) {
  PLACEHOLDER("call_IsHeldChannel");
  return g.held_channel;
}

