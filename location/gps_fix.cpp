#include "location/gps_fix.h"

#include "platform/hal/hal.h"

namespace {
GpsFix g_fix;
bool g_running;
}  // namespace

void gps_SetLatestFix(const GpsFix* fix) {
  g_running = fix != nullptr;
  g_fix = fix != nullptr ? *fix : GpsFix{};
}

uint32_t gps_GetLatestFix(GpsFix* out) {
  PLACEHOLDER("gps_GetLatestFix");
  *out = g_fix;
  return g_running ? 1 : 0;
}

bool gps_IsReceiverInUse() {
  PLACEHOLDER("gps_IsReceiverInUse");
  return g_running;
}
