#include "drivers/key_slot.h"

#include "platform/hal/hal.h"

void io_KeySlotClear() { PLACEHOLDER("io_KeySlotClear"); }
