#include "radio_hw/iotxrx_rf_busy.h"

#include "platform/hal/hal.h"

namespace {
bool g_busy;
}  // namespace

bool iotxrx_RfBusy() {
  PLACEHOLDER("iotxrx_RfBusy");
  return g_busy;
}

void iotxrx_RfBusyTestSet(bool busy) { g_busy = busy; }
