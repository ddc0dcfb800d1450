#include "Bluetooth/port/bt_kit_pool.h"

uint32_t bt_FreeKitPoolBlock(void*) { return 0; }
