// The Bluetooth stack's memory pool: one static region of 256 KiB, 8-byte
// aligned, carved only forward by the stack's private-heap grow hook. The
// stack keeps what it carved in its own allocator and reuses freed blocks
// from there; nothing ever goes back to the pool except by a reset, which
// the stack asks for once, when it starts (bths_Init runs the first reset
// slot).
//
// Hooks (bt_PoolHooksInstall writes them into the stack's slots in the
// order check, grow, reset, reset):
// - bt_PoolCheck(p): p below the pool or at or past its end stops the
//   system (BT_POOL_FATAL_POINTER, offset of p from the pool's start).
// - bt_PoolGrow(size): the current bump pointer; the pointer advances by
//   size rounded up to 8. An advance past the end stops the system
//   (BT_POOL_FATAL_EXHAUSTED, rounded size).
// - bt_PoolReset(): the bump pointer back to the first byte.
//
// bt_FreeKitPoolBlock (declared with core's other needs, core/upcalls.h) is
// what sys_FreePooled asks first: a block inside the pool goes to the
// stack's allocator (bths_MemFree) and the answer is 1; any other pointer
// is left alone and the answer is 0.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

constexpr uint32_t BT_POOL_SIZE = 262144;
constexpr uint32_t BT_POOL_ALIGN = 8;

enum : uint32_t {
  BT_POOL_FATAL_POINTER = 0x19101001,
  BT_POOL_FATAL_EXHAUSTED = 0x19101002,
};

void bt_PoolCheck(void* p);
void* bt_PoolGrow(uint32_t size);
void bt_PoolReset();
void bt_PoolHooksInstall();

// Bytes carved so far (tests and the console's memory view).
uint32_t bt_PoolUsed();
