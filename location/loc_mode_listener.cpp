#include "location/loc_mode_listener.h"

#include "platform/hal/hal.h"

namespace {
uint8_t g_reporting = 0;
}  // namespace

// The reporting flag stays as set.

uint8_t loc_IsReporting() {
  PLACEHOLDER("loc_IsReporting");
  return g_reporting;
}

void loc_SetReportingForTest(uint8_t on) { g_reporting = on; }
