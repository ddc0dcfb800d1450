// Tracking heap. All dynamic memory of the firmware comes from here.
//
// Every block records who allocated it (the code word of the sys_Malloc call
// site and of its caller), carries a magic word and one guard byte after its
// data, is filled with a known pattern, and sits on a list of live blocks. A
// freed block is not reused at once: it is pattern-filled and held in a
// quarantine of up to SYS_HEAP_QUARANTINE_LIMIT bytes, and when it finally
// leaves, the heap checks that nobody wrote into it after the free. Every
// violation is fatal with the owner's code words, so the crash record names
// the allocating call site.
//
// Underneath is the heap's own allocator (first fit with coalescing, 8-byte
// aligned) inside one static arena of SYS_HEAP_ARENA_BYTES, which is RAM by
// the memory map. It takes its space from the arena through
// sys_HeapArenaExtend, only under the scheduler lock.
//
// Ownership: sys_Malloc, sys_Calloc and sys_AllocObject never return null (a
// failure is fatal (size, 0)); the caller owns the block until it passes it
// to sys_Free (or sys_FreeObject, sys_FreePooled). sys_Free ignores null.
//
// The lists and counters change only under the scheduler lock; allocation
// may happen with the lock already held (posting a deferred call).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t SYS_HEAP_ARENA_BYTES = 646144;
constexpr uint16_t SYS_HEAP_MAGIC_LIVE = 0xC1E5;
constexpr uint16_t SYS_HEAP_MAGIC_FREED = 0xF1EA;
constexpr uint8_t SYS_HEAP_GUARD = 0x9E;
constexpr uint32_t SYS_HEAP_FILL_0 = 0x0C562163;  // the fill pattern: one 8-byte unit of two words
constexpr uint32_t SYS_HEAP_FILL_1 = 0xAE2B0D39;
// What a block is counted as in the quarantine: the target's 24-byte header
// and the guard byte. On the host the header holds native links and is
// larger, so a block takes more than this from the allocator.
constexpr uint32_t SYS_HEAP_BLOCK_COST = 25;
constexpr uint32_t SYS_HEAP_QUARANTINE_LIMIT = 0x40000;  // bytes (256 KiB), counted as size + 25

// In front of the data of every block; the guard byte follows the data.
struct HeapBlockHeader {
  uint32_t owner;         // code word of the return address of the allocating call
  uint32_t owner_caller;  // code word one frame further up, 0 when the walk finds none
  HeapBlockHeader* next;  // live list or quarantine list
  HeapBlockHeader* prev;
  uint32_t size;          // bytes requested by the caller
  uint16_t spare;
  uint16_t magic;         // SYS_HEAP_MAGIC_LIVE or SYS_HEAP_MAGIC_FREED
};

// The heap's counters, all u32 so that the crash dump can copy them as words.
struct HeapCounters {
  uint32_t live_blocks;
  uint32_t live_bytes;
  uint32_t quarantine_bytes;  // each block counted as size + SYS_HEAP_BLOCK_COST
  uint32_t quarantine_full;   // 1 once the quarantine has passed its limit
  uint32_t highest_blocks;    // high marks of live_blocks and live_bytes
  uint32_t highest_bytes;
  uint32_t largest_block;     // largest size ever requested
};

// Zeroes the counters and empties both lists and the arena. Called first by
// the application start; every block handed out before is forgotten.
void sys_HeapInit();

void* sys_Malloc(uint32_t size);
// count x size zero-filled bytes; a product above 32 bits is fatal (count, size).
void* sys_Calloc(uint32_t count, uint32_t size);
void sys_Free(void* p);
// The allocation and release used for objects: the same as sys_Malloc and sys_Free.
void* sys_AllocObject(uint32_t size);
void sys_FreeObject(void* p);
// For pointers that may come from the Bluetooth stack's own pool: offers p to
// that pool first, frees it to the heap when the pool does not take it.
void sys_FreePooled(void* p);

// The allocator's arena extension: the next bytes of the arena, or null when
// they are not there (out of memory). Fatal (arena break, 0) without the
// scheduler lock held.
void* sys_HeapArenaExtend(uint32_t bytes);

uint32_t sys_HeapLiveBlocks();
uint32_t sys_HeapLiveBytes();
const HeapCounters* sys_HeapCounters();
