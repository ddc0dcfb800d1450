#include "radio_hw/iotxrx_signal.h"

#include "platform/hal/hal.h"

void iotxrx_SignalThresholdsInit() { PLACEHOLDER("iotxrx_SignalThresholdsInit"); }
