#include "drivers/board_bringup.h"

#include "platform/hal/hal.h"

void io_BoardPowerDown() { PLACEHOLDER("io_BoardPowerDown"); }
