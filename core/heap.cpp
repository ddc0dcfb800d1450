#include "core/heap.h"

#include <cstring>
#include <new>

#include "core/fatal.h"
#include "core/upcalls.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

/// Allocator ///
//
// The arena is handed out from its start up to the break. Every piece below
// the break is a chunk: an 8-byte header {u32 size of the previous chunk,
// u32 size of this chunk | in-use bit}, then the payload; sizes are multiples
// of 8 and the arena is 8-aligned, so every payload is. A free chunk keeps
// the arena offsets of its neighbours on the free list in its first 8 payload
// bytes. Freeing merges a chunk with free neighbours at once, so two free
// chunks are never adjacent. Allocation takes the first free chunk that fits
// (splitting off the rest when it can stand alone), else grows the free
// chunk at the break, else moves the break. Everything runs under the
// scheduler lock.

constexpr uint32_t kArena = SYS_HEAP_ARENA_BYTES;
static_assert(kArena % 8 == 0);
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kMinChunk = 16;  // header and the two free-list links
constexpr uint32_t kUsed = 1;
constexpr uint32_t kNone = 0xFFFFFFFF;

alignas(16) unsigned char g_arena[kArena];
uint32_t g_break;                // arena bytes handed to the allocator
uint32_t g_free_head = kNone;    // free list, most recently freed first
uint32_t g_last = kNone;         // the chunk that ends at the break

uint32_t Get(uint32_t off) {
  uint32_t v;
  std::memcpy(&v, g_arena + off, 4);
  return v;
}
void Put(uint32_t off, uint32_t v) { std::memcpy(g_arena + off, &v, 4); }

uint32_t PrevSize(uint32_t c) { return Get(c); }
uint32_t Size(uint32_t c) { return Get(c + 4) & ~kUsed; }
bool Used(uint32_t c) { return (Get(c + 4) & kUsed) != 0; }
void SetPrevSize(uint32_t c, uint32_t size) { Put(c, size); }
void SetSize(uint32_t c, uint32_t size, bool used) { Put(c + 4, size | (used ? kUsed : 0)); }
uint32_t NextFree(uint32_t c) { return Get(c + 8); }
uint32_t PrevFree(uint32_t c) { return Get(c + 12); }

// The chunk after c tells its size back to c's new size.
void TellNext(uint32_t c) {
  const uint32_t next = c + Size(c);
  if (next < g_break) SetPrevSize(next, Size(c));
}

void FreeLink(uint32_t c) {
  Put(c + 8, g_free_head);
  Put(c + 12, kNone);
  if (g_free_head != kNone) Put(g_free_head + 12, c);
  g_free_head = c;
}

void FreeUnlink(uint32_t c) {
  const uint32_t next = NextFree(c);
  const uint32_t prev = PrevFree(c);
  if (prev != kNone) Put(prev + 8, next); else g_free_head = next;
  if (next != kNone) Put(next + 12, prev);
}

// Takes need bytes of the free chunk c, leaving the rest free when it can be
// a chunk of its own.
void Carve(uint32_t c, uint32_t need) {
  FreeUnlink(c);
  const uint32_t have = Size(c);
  if (have - need >= kMinChunk) {
    const uint32_t rest = c + need;
    SetPrevSize(rest, need);
    SetSize(rest, have - need, false);
    TellNext(rest);
    FreeLink(rest);
    if (g_last == c) g_last = rest;
    SetSize(c, need, true);
  } else {
    SetSize(c, have, true);
  }
}

uint32_t Grow(uint32_t need) {
  if (g_last != kNone && !Used(g_last)) {
    // First fit did not take it, so it is too small: extend it by the rest.
    const uint32_t c = g_last;
    if (sys_HeapArenaExtend(need - Size(c)) == nullptr) return kNone;
    FreeUnlink(c);
    SetSize(c, need, true);
    return c;
  }
  auto* at = static_cast<unsigned char*>(sys_HeapArenaExtend(need));
  if (at == nullptr) return kNone;
  const auto c = static_cast<uint32_t>(at - g_arena);
  SetPrevSize(c, g_last == kNone ? 0 : Size(g_last));
  SetSize(c, need, true);
  g_last = c;
  return c;
}

// Null when the arena cannot hold n more bytes.
void* RawAlloc(uint32_t n) {
  uint32_t need = (n + kChunkHeader + 7) & ~7u;
  if (need < kMinChunk) need = kMinChunk;
  kern_SchedLock();
  uint32_t c = g_free_head;
  while (c != kNone && Size(c) < need) c = NextFree(c);
  if (c != kNone) {
    Carve(c, need);
  } else {
    c = Grow(need);
  }
  kern_SchedUnlock();
  return c == kNone ? nullptr : g_arena + c + kChunkHeader;
}

void RawFree(void* p) {
  kern_SchedLock();
  uint32_t c = static_cast<uint32_t>(static_cast<unsigned char*>(p) - g_arena) - kChunkHeader;
  uint32_t size = Size(c);
  const uint32_t next = c + size;
  if (next < g_break && !Used(next)) {
    FreeUnlink(next);
    size += Size(next);
    if (g_last == next) g_last = c;
  }
  if (c != 0) {
    const uint32_t prev = c - PrevSize(c);
    if (!Used(prev)) {
      FreeUnlink(prev);
      size += Size(prev);
      if (g_last == c) g_last = prev;
      c = prev;
    }
  }
  SetSize(c, size, false);
  TellNext(c);
  FreeLink(c);
  kern_SchedUnlock();
}

/// Tracking ///

constexpr uint32_t kHeader = sizeof(HeapBlockHeader);
static_assert(kHeader % 8 == 0, "the data after the header stays 8-byte aligned");

// Circular lists with a header of the block's own shape as anchor: the live
// list in allocation order, the quarantine newest first.
HeapBlockHeader g_live{0, 0, &g_live, &g_live, 0, 0, 0};
HeapBlockHeader g_quarantine{0, 0, &g_quarantine, &g_quarantine, 0, 0, 0};
HeapCounters g_count;

unsigned char* DataOf(HeapBlockHeader* h) { return reinterpret_cast<unsigned char*>(h) + kHeader; }

void LinkAfter(HeapBlockHeader* anchor, HeapBlockHeader* h) {
  h->prev = anchor;
  h->next = anchor->next;
  anchor->next->prev = h;
  anchor->next = h;
}

void Unlink(HeapBlockHeader* h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
  h->next = nullptr;
  h->prev = nullptr;
}

void FillUnit(unsigned char* at) {
  const uint32_t unit[2] = {SYS_HEAP_FILL_0, SYS_HEAP_FILL_1};
  std::memcpy(at, unit, 8);
}

bool UnitIsFill(const unsigned char* at) {
  const uint32_t unit[2] = {SYS_HEAP_FILL_0, SYS_HEAP_FILL_1};
  return std::memcmp(at, unit, 8) == 0;
}

// The owner's caller: one frame up from the allocating entry's own frame,
// whose return address is the owner. 0 when the walk cannot go there.
uint32_t OwnerCaller(const void* entry_frame, uint32_t owner) {
  uint32_t words[2] = {};
  return hal_BackTrace(entry_frame, words, 2) == 2 && words[0] == owner ? words[1] : 0;
}

[[noreturn]] void OwnerFatal(const HeapBlockHeader* h, uint32_t pc) { sys_Fatal(h->owner, h->owner_caller, pc); }

// The guard byte of a block whose header looks valid; a size that would put
// it outside the arena is as broken as a wrong guard.
bool GuardIntact(HeapBlockHeader* h) {
  unsigned char* data = DataOf(h);
  return h->size < static_cast<size_t>(g_arena + kArena - data) && data[h->size] == SYS_HEAP_GUARD;
}

bool RetireOldest(bool force);

void* Alloc(uint32_t size, uint32_t owner, uint32_t caller) {
  // Checked before the header is added, so that no size near 2^32 can wrap
  // into a small request.
  if (size > kArena) SYS_FATAL(size, 0);
  void* raw = RawAlloc(kHeader + size + 1);
  // The quarantine's blocks lie scattered through the arena: up to its 256
  // KiB of freed memory can leave no single free area large enough for a big
  // block (the location protocol's 33 KB string store) while the arena has
  // room. Its oldest blocks are retired early, with their checks, before the
  // allocation counts as failed; the stop comes only with it empty.
  while (raw == nullptr && RetireOldest(true)) raw = RawAlloc(kHeader + size + 1);
  if (raw == nullptr) SYS_FATAL(size, 0);
  auto* h = new (raw) HeapBlockHeader{owner, caller, nullptr, nullptr, size, 0, SYS_HEAP_MAGIC_LIVE};
  unsigned char* data = DataOf(h);
  if (size >= 8) {
    FillUnit(data);
    FillUnit(data + (size & ~7u) - 8);
  }
  data[size] = SYS_HEAP_GUARD;

  kern_SchedLock();
  g_count.live_blocks++;
  g_count.live_bytes += size;
  if (size > g_count.largest_block) g_count.largest_block = size;
  if (g_count.live_blocks > g_count.highest_blocks) g_count.highest_blocks = g_count.live_blocks;
  if (g_count.live_bytes > g_count.highest_bytes) g_count.highest_bytes = g_count.live_bytes;
  LinkAfter(g_live.prev, h);
  kern_SchedUnlock();
  return data;
}

// A block leaving the quarantine: it must still be exactly as the free left it.
void CheckRetired(HeapBlockHeader* h) {
  const auto* at = reinterpret_cast<unsigned char*>(h);
  if (at < g_arena || at >= g_arena + kArena) SYS_FATAL(hal_DataAddr32(h), 0);
  if (!GuardIntact(h) || h->magic != SYS_HEAP_MAGIC_FREED) OwnerFatal(h, HAL_HERE());
  const unsigned char* data = DataOf(h);
  for (uint32_t u = 0; u < h->size / 8; u++) {
    if (!UnitIsFill(data + 8 * u)) OwnerFatal(h, HAL_HERE());
  }
}

// Retires the oldest quarantined block when `force` or the quarantine is
// above its limit; false when it retired none.
bool RetireOldest(bool force) {
  kern_SchedLock();
  HeapBlockHeader* oldest = g_quarantine.prev;
  if (oldest == &g_quarantine || !(g_count.quarantine_bytes > SYS_HEAP_QUARANTINE_LIMIT || force)) {
    kern_SchedUnlock();
    return false;
  }
  g_count.quarantine_full = 1;
  g_count.quarantine_bytes -= oldest->size + SYS_HEAP_BLOCK_COST;
  Unlink(oldest);
  kern_SchedUnlock();
  CheckRetired(oldest);  // already unlinked: no one else reaches it
  RawFree(oldest);
  return true;
}

// Retires the oldest quarantined blocks while the quarantine is above its
// limit, and once per call after it has first been reached, so that it stays
// near the limit.
void ReleaseQuarantine() {
  bool once = g_count.quarantine_full != 0;
  while (RetireOldest(once)) once = false;
}

void Free(void* p) {
  if (p == nullptr) return;
  auto* data = static_cast<unsigned char*>(p);
  if (data < g_arena + kChunkHeader + kHeader || data >= g_arena + kArena ||
      (data - g_arena) % 8 != 0) {
    SYS_FATAL(hal_DataAddr32(p), 0);
  }
  auto* h = reinterpret_cast<HeapBlockHeader*>(data - kHeader);
  if (h->magic == SYS_HEAP_MAGIC_FREED) OwnerFatal(h, HAL_HERE());  // freed twice
  if (h->magic != SYS_HEAP_MAGIC_LIVE) OwnerFatal(h, HAL_HERE());
  if (!GuardIntact(h)) OwnerFatal(h, HAL_HERE());
  if (g_count.live_blocks == 0 || h->size > g_count.live_bytes) SYS_FATAL(0, 0);

  kern_SchedLock();
  g_count.live_blocks--;
  g_count.live_bytes -= h->size;
  Unlink(h);
  kern_SchedUnlock();

  h->magic = SYS_HEAP_MAGIC_FREED;
  for (uint32_t u = 0; u < h->size / 8; u++) FillUnit(data + 8 * u);

  kern_SchedLock();
  LinkAfter(&g_quarantine, h);
  g_count.quarantine_bytes += h->size + SYS_HEAP_BLOCK_COST;
  kern_SchedUnlock();

  ReleaseQuarantine();
}

}  // namespace

void sys_HeapInit() {
  kern_SchedLock();
  g_break = 0;
  g_free_head = kNone;
  g_last = kNone;
  g_live.next = g_live.prev = &g_live;
  g_quarantine.next = g_quarantine.prev = &g_quarantine;
  g_count = HeapCounters{};
  kern_SchedUnlock();
}

// The public entries take the owner words from their own frame, so each must
// be a real call with a frame of its own.
__attribute__((noinline)) void* sys_Malloc(uint32_t size) {
  const uint32_t owner = HAL_CALLER();
  return Alloc(size, owner, OwnerCaller(__builtin_frame_address(0), owner));
}

__attribute__((noinline)) void* sys_AllocObject(uint32_t size) {
  const uint32_t owner = HAL_CALLER();
  return Alloc(size, owner, OwnerCaller(__builtin_frame_address(0), owner));
}

__attribute__((noinline)) void* sys_Calloc(uint32_t count, uint32_t size) {
  const uint32_t owner = HAL_CALLER();
  const uint64_t total = static_cast<uint64_t>(count) * size;
  if (total > 0xFFFFFFFFu) SYS_FATAL(count, size);
  void* p = Alloc(static_cast<uint32_t>(total), owner, OwnerCaller(__builtin_frame_address(0), owner));
  std::memset(p, 0, static_cast<size_t>(total));
  return p;
}

void sys_Free(void* p) { Free(p); }

void sys_FreeObject(void* p) { Free(p); }

void sys_FreePooled(void* p) {
  if (p != nullptr && bt_FreeKitPoolBlock(p) != 0) return;
  Free(p);
}

void* sys_HeapArenaExtend(uint32_t bytes) {
  if (kern_SchedLockCount() == 0) SYS_FATAL(hal_DataAddr32(g_arena + g_break), 0);
  if (bytes > kArena - g_break) return nullptr;
  void* at = g_arena + g_break;
  g_break += bytes;
  return at;
}

uint32_t sys_HeapLiveBlocks() { return g_count.live_blocks; }
uint32_t sys_HeapLiveBytes() { return g_count.live_bytes; }
const HeapCounters* sys_HeapCounters() { return &g_count; }
