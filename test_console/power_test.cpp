#include "test_console/power_test.h"

namespace {
bool g_running;  // set only by tests
}  // namespace

bool cctm_IsPowerTestRunning() { return g_running; }

void cctm_PowerTestSetForTest(bool running) { g_running = running; }
