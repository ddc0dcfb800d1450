#include "storage/boot_info.h"

#include "platform/hal/hal.h"

void nv_ReadBootInfo() { PLACEHOLDER("nv_ReadBootInfo"); }
