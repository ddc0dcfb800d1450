#include "location/loc_io_standins.h"

#include "platform/hal/hal.h"

namespace {
LocIoCallback g_callback;
}  // namespace

void loc_IoCallbackSet(LocIoCallback callback) {
  PLACEHOLDER("loc_IoCallbackSet");
  g_callback = callback;
}

LocIoCallback loc_IoCallbackKept() { return g_callback; }
void loc_IoStandinsTestReset() { g_callback = nullptr; }
