#include "drivers/board_profile.h"

#include "platform/hal/hal.h"

void io_BoardSerialInit() { PLACEHOLDER("io_BoardSerialInit"); }
