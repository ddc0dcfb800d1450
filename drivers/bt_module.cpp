#include "drivers/bt_module.h"

#include "drivers/dio.h"
#include "drivers/io_expander.h"

void io_BtModuleEnable() {
  // Line 4 is an input line of the digital I/O table (its pin is shared with
  // the board's inputs), so the module's enable drives the pin directly.
  io_PinSet(IO_BT_ENABLE_PIN);
  io_PinMakeOutput(IO_BT_ENABLE_PIN);
}

void io_BtModulePowerUp() { io_BtPowerUpSequence(); }
