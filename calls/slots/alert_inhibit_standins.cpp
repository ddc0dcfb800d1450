#include "calls/slots/alert_inhibit_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
AlertInhibitFake g_fake;
}  // namespace

AlertInhibitFake* alert_InhibitFake() { return &g_fake; }
void alert_InhibitStandinsTestReset() { g_fake = {}; }

void alert_ReloadNetworkInhibit(uint16_t network) {
  PLACEHOLDER("alert_ReloadNetworkInhibit");
  sys_StandinRecord(g_fake, "alert_ReloadNetworkInhibit " + std::to_string(network));
}

uint8_t alert_Kind4On() {
  PLACEHOLDER("alert_Kind4On");
  return g_fake.kind4On;
}
