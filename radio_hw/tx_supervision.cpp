// Transmitter supervision's measurement hook, run after each bulk ADC sample
// taken for it (drivers/adc.h declares it).
#include "drivers/adc.h"
#include "platform/hal/hal.h"

void iotxrx_SupervisionSampleDone() { PLACEHOLDER("iotxrx_SupervisionSampleDone"); }

#include "radio_hw/iotxrx_tx.h"

void iotxrx_TxOnAirHook() { PLACEHOLDER("iotxrx_TxOnAirHook"); }
