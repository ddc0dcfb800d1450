#include "radio_hw/iotxrx_timing.h"

#include "platform/hal/hal.h"

void iotxrx_TimingMark(uint32_t) { PLACEHOLDER("iotxrx_TimingMark"); }
