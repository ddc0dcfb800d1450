#include "radio_hw/iotxrx_cal.h"

#include "platform/hal/hal.h"

uint16_t iotxrx_VcoSensitivityAt(uint32_t) {
  PLACEHOLDER("iotxrx_VcoSensitivityAt");
  return 0;
}
