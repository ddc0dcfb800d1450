#include "drivers/bt_module.h"

#include "core/fault_log.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "platform/hal/hal.h"

void io_BtModuleEnable() {
  uint32_t r = io_DioConfigureOutput(IO_BT_ENABLE_LINE, 1);
  // A second power request finds the line claimed as our output already.
  if (r == IO_DIO_OK || r == IO_DIO_CLAIMED) r = io_DioSetOutput(IO_BT_ENABLE_LINE, 1);
  if (r != IO_DIO_OK) log_Error(IO_BT_LOG_ENABLE, HAL_HERE(), r, IO_BT_ENABLE_LINE);
}

void io_BtModulePowerUp() { io_BtPowerUpSequence(); }
