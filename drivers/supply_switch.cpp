#include "drivers/supply_switch.h"

#include "platform/hal/hal.h"

void io_SupplyStart() { PLACEHOLDER("io_SupplyStart"); }
