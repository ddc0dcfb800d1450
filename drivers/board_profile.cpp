#include "drivers/board_profile.h"

#include "drivers/serial_irq.h"

void io_BoardSerialInit() { io_SerialIrqInit(); }
