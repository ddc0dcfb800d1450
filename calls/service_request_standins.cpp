#include "calls/service_request_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallServiceRequestFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

std::string Args(uint8_t node, uint8_t port, uint16_t channel, uint32_t value) {
  return std::to_string(node) + " " + std::to_string(port) + " " + std::to_string(channel) + " " +
         std::to_string(value);
}

void Answer(CallServiceDone done, uint8_t node, uint8_t port) {
  if (!g.answer || done == nullptr) return;
  CallServiceRecord r = {};
  r.kind = g.kind;
  r.code = g.code;
  r.node = node;
  r.port = port;
  done(&r, g.kind, g.code);
}

}  // namespace

CallServiceRequestFake* call_ServiceRequestFake() { return &g; }
void call_ServiceRequestStandinsTestReset() { g = {}; }

void call_ServiceRequestA(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value) {
  PLACEHOLDER("call_ServiceRequestA");
  Record("call_ServiceRequestA " + Args(node, port, channel, value));
  Answer(done, node, port);
}

uint32_t call_ServiceRequestB(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value) {
  PLACEHOLDER("call_ServiceRequestB");
  Record("call_ServiceRequestB " + Args(node, port, channel, value));
  if (g.startedB != 0) Answer(done, node, port);
  return g.startedB;
}

void call_ServiceRequestC(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value) {
  PLACEHOLDER("call_ServiceRequestC");
  Record("call_ServiceRequestC " + Args(node, port, channel, value));
  Answer(done, node, port);
}

void call_ServiceRequestE(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b) {
  PLACEHOLDER("call_ServiceRequestE");
  Record("call_ServiceRequestE " + Args(node, port, channel, a) + " " + std::to_string(b));
  Answer(done, node, port);
}

void call_SelectAddress(uint8_t node, uint8_t port, uint16_t address, uint32_t flag) {
  PLACEHOLDER("call_SelectAddress");
  Record("call_SelectAddress " + Args(node, port, address, flag));
}
