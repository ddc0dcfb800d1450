#include "calls/message_service.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

MessageServiceFake g_machine;

void Record(const std::string& call) { sys_StandinRecord(g_machine, call); }

}  // namespace

MessageServiceFake* call_MessageServiceFake() { return &g_machine; }
void call_MessageServiceTestReset() { g_machine = {}; }

void call_MessageServiceInit() {
  PLACEHOLDER("call_MessageServiceInit");
  Record("call_MessageServiceInit");
}

void call_MessageServiceSubmit(ServiceRequestRecord* request) {
  PLACEHOLDER("call_MessageServiceSubmit");
  Record("call_MessageServiceSubmit " + std::to_string(request != nullptr ? request->priority : 0));
}

void call_MessageServiceCancel(uint32_t flag) {
  PLACEHOLDER("call_MessageServiceCancel");
  Record("call_MessageServiceCancel " + std::to_string(flag));
}

bool call_MessageServiceBusy() {
  PLACEHOLDER("call_MessageServiceBusy");
  return g_machine.busy;
}

bool call_MessageServiceFinishing() {
  PLACEHOLDER("call_MessageServiceFinishing");
  return g_machine.finishing;
}

void call_MessageServiceResult(uint16_t id) {
  PLACEHOLDER("call_MessageServiceResult");
  char text[8];
  snprintf(text, sizeof text, "%04X", id);
  Record(std::string("call_MessageServiceResult ") + text);
}

void call_MessageServiceContinue() {
  PLACEHOLDER("call_MessageServiceContinue");
  Record("call_MessageServiceContinue");
}

bool call_MessageDisplayAllowed(uint16_t channel, const uint8_t*) {
  PLACEHOLDER("call_MessageDisplayAllowed");
  Record("call_MessageDisplayAllowed " + std::to_string(channel));
  return g_machine.display_allowed;
}
