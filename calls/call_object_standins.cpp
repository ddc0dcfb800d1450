#include "calls/call_object_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallObjectFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

CallObjectFake* call_ObjectFake() { return &g; }
void call_ObjectStandinsTestReset() { g = {}; }

void call_ObjectsSetAddress(uint16_t address) {
  PLACEHOLDER("call_ObjectsSetAddress");
  Record("call_ObjectsSetAddress " + Num(address));
}
void call_ObjectsNoAddress() {
  PLACEHOLDER("call_ObjectsNoAddress");
  Record("call_ObjectsNoAddress");
}
void call_ObjectsLinkedClose(uint32_t reason) {
  PLACEHOLDER("call_ObjectsLinkedClose");
  Record("call_ObjectsLinkedClose " + Num(reason));
}
void call_RefreshRequestState() {
  PLACEHOLDER("call_RefreshRequestState");
  Record("call_RefreshRequestState");
}
void call_DataPathSetChannel(uint16_t channel, uint8_t service) {
  PLACEHOLDER("call_DataPathSetChannel");
  Record("call_DataPathSetChannel " + Num(channel) + " " + Num(service));
}
bool call_GetPendingAddress(uint16_t* out) {
  PLACEHOLDER("call_GetPendingAddress");
  if (g.pending && out != nullptr) *out = g.pending_address;
  return g.pending;
}
