#include "drivers/spi_bus.h"

#include "platform/hal/hal.h"

void io_SpiShutdown() { PLACEHOLDER("io_SpiShutdown"); }
