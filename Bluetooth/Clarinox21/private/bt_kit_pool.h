// The Bluetooth stack's own block pool, as the core heap sees it.
//
// bt_FreeKitPoolBlock takes p back into the stack's pool when p is one of its
// blocks and returns 1; otherwise it leaves p alone and returns 0, and the
// caller (sys_FreePooled) frees it to the heap. Until the stack and its pool
// exist, no pointer lies in the pool.
#pragma once

#include <cstdint>

uint32_t bt_FreeKitPoolBlock(void* p);
