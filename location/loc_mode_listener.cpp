#include "location/loc_mode_listener.h"

#include "platform/hal/hal.h"

namespace {
LocModeListener g_listener = nullptr;
uint8_t g_reporting = 0;
}  // namespace

// The location service is not built yet: the listener is kept and never
// called, and the flag stays as set.
void loc_SetModeListener(LocModeListener fn) {
  PLACEHOLDER("loc_SetModeListener");
  g_listener = fn;
}

uint8_t loc_IsReporting() {
  PLACEHOLDER("loc_IsReporting");
  return g_reporting;
}

LocModeListener loc_ModeListenerForTest() { return g_listener; }
void loc_SetReportingForTest(uint8_t on) { g_reporting = on; }
