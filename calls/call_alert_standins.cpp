#include "calls/call_alert_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallAlertFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

CallAlertFake* call_AlertFake() { return &g; }
void call_AlertStandinsTestReset() { g = {}; }

void call_ServiceRequestD(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b) {
  PLACEHOLDER("call_ServiceRequestD");
  Record("call_ServiceRequestD " + std::to_string(node) + " " + std::to_string(port) + " " + std::to_string(channel) +
         " " + std::to_string(a) + " " + std::to_string(b));
  if (g.holdServiceRequest || done == nullptr) return;
  CallServiceRecord r = {};
  r.node = node;
  r.port = port;
  done(&r, 0, 0);
}

