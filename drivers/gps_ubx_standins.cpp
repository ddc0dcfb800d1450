#include "drivers/gps_ubx_standins.h"

#include "platform/hal/hal.h"

void io_UbxCfgGnssSend(IoDevice*, uint32_t) { PLACEHOLDER("io_UbxCfgGnssSend"); }
