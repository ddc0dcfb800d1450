// Whether a pointer lies in the program's data or code, by the platform's
// memory map. The message and timer checks use these on every post.
//
// Data: the initialised and zero-initialised static data (which hold the
// heap arena, the rings and the static pools), the thread stacks and the
// surviving memory. Code: the program text.
#pragma once

#include <cstdint>

uint32_t sys_IsDataAddress(const void* p);  // 1 inside data, else 0
uint32_t sys_IsCodeAddress(const void* p);  // 1 inside the program text, else 0
