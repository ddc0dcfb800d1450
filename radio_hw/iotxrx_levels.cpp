#include "radio_hw/iotxrx_levels.h"

#include "platform/hal/hal.h"

void iotxrx_LoadRfLevelTables() { PLACEHOLDER("iotxrx_LoadRfLevelTables"); }
