#include "test_console/power_test.h"

#include "platform/hal/hal.h"

namespace {
bool g_running;
}  // namespace

bool cctm_IsPowerTestRunning() {
  PLACEHOLDER("cctm_IsPowerTestRunning");
  return g_running;
}

void cctm_PowerTestSetForTest(bool running) { g_running = running; }
