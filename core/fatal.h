// Fatal stop: the one routine for conditions that must never happen.
//
// sys_Fatal never returns. info1 and info2 describe the case (each module
// documents its pair); pc is the code word of the failing check, usually
// HAL_CALLER() or HAL_HERE(). Information words that carry a data pointer use
// its 32-bit form from the memory map (hal_DataAddr32).
#pragma once

#include <cstdint>

[[noreturn]] void sys_Fatal(uint32_t info1, uint32_t info2, uint32_t pc);
