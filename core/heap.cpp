#include "core/heap.h"

#include <cstring>

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

// Static-arena allocator: first fit over an implicit list of blocks, each with
// a 16-byte header {size of the whole block, used flag}; neighbours coalesce on
// free. The arena is static data, so every block is RAM by the memory map.
namespace {

constexpr uint32_t kArenaBytes = 646144;
constexpr uint32_t kHeader = 16;

struct Block {
  uint64_t size;  // whole block, header included, multiple of 16
  uint64_t used;
};

alignas(16) unsigned char g_arena[kArenaBytes];
bool g_ready;
uint32_t g_live_blocks;
uint32_t g_live_bytes;

Block* At(uint64_t off) { return reinterpret_cast<Block*>(g_arena + off); }

void Reset() {
  Block* b = At(0);
  b->size = kArenaBytes;
  b->used = 0;
  g_live_blocks = 0;
  g_live_bytes = 0;
  g_ready = true;
}

}  // namespace

void sys_HeapInit() {
  PLACEHOLDER("sys_HeapInit");
  kern_SchedLock();
  Reset();
  kern_SchedUnlock();
}

void* sys_Malloc(uint32_t size) {
  PLACEHOLDER("sys_Malloc");
  const uint64_t need = (static_cast<uint64_t>(size) + kHeader + 15) & ~uint64_t{15};
  if (need > kArenaBytes) sys_Fatal(size, 0, HAL_CALLER());
  kern_SchedLock();
  if (!g_ready) Reset();
  for (uint64_t off = 0; off < kArenaBytes; off += At(off)->size) {
    Block* b = At(off);
    if (b->used || b->size < need) continue;
    if (b->size - need >= 2 * kHeader) {
      Block* rest = At(off + need);
      rest->size = b->size - need;
      rest->used = 0;
      b->size = need;
    }
    b->used = size + 1;  // requested size + 1, so a 0-byte block still reads as used
    g_live_blocks++;
    g_live_bytes += size;
    kern_SchedUnlock();
    return g_arena + off + kHeader;
  }
  kern_SchedUnlock();
  sys_Fatal(size, 0, HAL_CALLER());
}

void sys_Free(void* p) {
  PLACEHOLDER("sys_Free");
  if (p == nullptr) return;
  auto* c = static_cast<unsigned char*>(p);
  if (c < g_arena + kHeader || c >= g_arena + kArenaBytes || (c - g_arena) % 16 != 0)
    sys_Fatal(hal_DataAddr32(p), 0, HAL_CALLER());
  kern_SchedLock();
  // Walk from the start: finds the block, checks it is live and merges it with
  // a free predecessor and successor.
  uint64_t prev = UINT64_MAX;
  const uint64_t target = static_cast<uint64_t>(c - g_arena) - kHeader;
  uint64_t off = 0;
  while (off < target) {
    prev = off;
    off += At(off)->size;
  }
  Block* b = At(off);
  if (off != target || !b->used) {
    kern_SchedUnlock();
    sys_Fatal(hal_DataAddr32(p), 0, HAL_CALLER());
  }
  g_live_blocks--;
  g_live_bytes -= static_cast<uint32_t>(b->used - 1);
  b->used = 0;
  const uint64_t next = off + b->size;
  if (next < kArenaBytes && !At(next)->used) b->size += At(next)->size;
  if (prev != UINT64_MAX && !At(prev)->used) At(prev)->size += b->size;
  kern_SchedUnlock();
}

uint32_t sys_HeapLiveBlocks() { return g_live_blocks; }
uint32_t sys_HeapLiveBytes() { return g_live_bytes; }
