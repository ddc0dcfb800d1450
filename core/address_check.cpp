#include "core/address_check.h"

#include "platform/hal/hal.h"

uint32_t sys_IsDataAddress(const void* p) { return hal_IsDataAddress(p) ? 1 : 0; }

uint32_t sys_IsCodeAddress(const void* p) { return hal_IsCodeAddress(p) ? 1 : 0; }
