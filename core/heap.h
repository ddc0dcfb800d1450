// System heap. All dynamic memory of the firmware comes from here: blocks live
// in a static arena (RAM by the memory map), never in host malloc memory.
//
// sys_Malloc never returns null: a failed allocation is fatal (size, 0).
// sys_Free ignores null. The caller owns a block until it passes it to
// sys_Free; posting functions document where they take ownership.
#pragma once

#include <cstddef>
#include <cstdint>

void sys_HeapInit();
void* sys_Malloc(uint32_t size);
void sys_Free(void* p);
uint32_t sys_HeapLiveBlocks();
uint32_t sys_HeapLiveBytes();
