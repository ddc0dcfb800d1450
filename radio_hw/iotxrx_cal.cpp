#include "radio_hw/iotxrx_cal.h"

#include "platform/hal/hal.h"

namespace {
bool g_cal_active;
}  // namespace

uint16_t iotxrx_VcoSensitivityAt(uint32_t) {
  PLACEHOLDER("iotxrx_VcoSensitivityAt");
  return 0;
}

void iotxrx_CalActiveSet(bool on) { g_cal_active = on; }
bool iotxrx_CalActive() { return g_cal_active; }
