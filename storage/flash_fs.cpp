#include "storage/flash_fs.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"
#include "storage/flash_fs_test_hooks.h"

// Volume block (block 0 of partition 6, big-endian):
//
//   OFFSET  SIZE  FIELD
//   0       16    label "ZADA_V4_VOL", zero-padded
//   16      4     block count (3177); 0 marks a volume to be reformatted
//   20      12    not used (zeros)
//   32      2     first file entry block (0: no files)
//   34      4     free-block list size: 512 per listed block; bit 0 is the
//                 index-pending flag
//   38      474   index area of the free-block list
//
// File entry block:
//
//   0       32    name, zero-terminated when shorter than 32 characters
//   32      2     next entry block (0: last)
//   34      4     file size in bytes
//   38      474   inline data (below 475 bytes) or 237 u16 block numbers
//
// Index levels: below 475 bytes the data is inline (level 0); up to 121344
// bytes the entry names up to 237 data blocks (level 1); beyond, the entry
// names up to 237 index blocks of 256 data-block numbers each (level 2). The
// free-block list is kept like a file whose data blocks are the free blocks,
// with the volume block as its entry; it is used last in, first out.
//
// Example: a fresh volume's block 0 starts
//   5A 41 44 41 5F 56 34 5F 56 4F 4C 00 00 00 00 00  00 00 0C 69 ...
//   (label, count 3177) and at 32: 00 00 (no files), 00 06 33 ... (the list).

namespace {

constexpr char kLabel[] = "ZADA_V4_VOL";
constexpr uint32_t kLabelSize = 16;
constexpr uint32_t kOffCount = 16;
constexpr uint32_t kOffFirst = 32;
constexpr uint32_t kOffLink = 32;
constexpr uint32_t kOffSize = 34;
constexpr uint32_t kOffArea = 38;
constexpr uint32_t kEntrySlots = 237;
static_assert(kOffArea + 2 * kEntrySlots == FS_BLOCK_SIZE, "an entry's block-number slots fill its block");
constexpr uint32_t kIndexSlots = 256;
constexpr uint32_t kRuLimit = 2500;
constexpr uint32_t kErrLimit = 8;
constexpr uint32_t kReserved = kRuLimit + kErrLimit + 1;  // the volume block counted with the fixed classes
constexpr uint32_t kChainMax = FS_VOLUME_BLOCKS;         // bound on any chain walk
constexpr uint32_t kSizeMax = kEntrySlots * kIndexSlots * FS_BLOCK_SIZE;  // largest size two levels can index

constexpr const char* kPrefixes[FS_QUOTA_CLASSES] = {"ru/", "err/", ""};

// A block-number list: a file's index or the free-block list. z is the
// allocated size (0 at level 0, else a multiple of 512); pending is the
// index-pending flag.
struct List {
  uint16_t entry;
  uint32_t z;
  bool pending;
  bool is_free;  // the free list's blocks carry no data to move
};

struct Volume {
  bool mounted;
  bool needs_format;
  bool formatting;
  bool engine_busy;           // a version is requested or held
  bool requests_started;      // fs_StartRequests ran
  uint32_t blocks;            // partition blocks
  uint16_t first;             // first entry
  uint32_t free_size;         // free list size with the pending flag
  FsRequest* head;
  FsRequest* tail;
  LbmVersion* version;        // the writable version of the request in progress
  LbmRequest lbm;
  uint32_t used[FS_QUOTA_CLASSES];
  uint32_t limit[FS_QUOTA_CLASSES];
  uint32_t unfinished;        // commits not yet durable
  uint32_t posted;            // requests posted, not yet in the FIFO
  uint32_t pending_status;    // status of the request in progress
  FsFile* pending_file;       // create: the new handle
  KernSem block_sem;
  LbmBlockRef* block_ref;
  uint32_t block_status;
};
Volume g;

// Test hooks (flash_fs_test_hooks.h): an armed failure status per request
// kind (0: none) and the read counter.
uint32_t g_fail_next[FS_KIND_RENAME + 1];
FsTestReads g_reads;

// The armed failure of kind, disarmed as it is taken; 0 when none.
uint32_t TakeFailure(uint32_t kind) {
  if (kind > FS_KIND_RENAME) return FS_OK;
  const uint32_t s = g_fail_next[kind];
  g_fail_next[kind] = FS_OK;
  return s;
}


uint32_t Level(uint32_t size) { return size <= FS_INLINE_MAX ? 0 : size <= FS_LEVEL1_MAX ? 1 : 2; }

// The allocated size a list works on for a file of size bytes.
uint32_t AllocOf(uint32_t size) { return Level(size) == 0 ? 0 : (size + FS_BLOCK_SIZE - 1) / FS_BLOCK_SIZE * FS_BLOCK_SIZE; }

uint32_t ClassOf(const char* name) {
  for (uint32_t c = 0; c < FS_QUOTA_CLASSES; c++) {
    const size_t n = std::strlen(kPrefixes[c]);
    if (std::strncmp(name, kPrefixes[c], n) == 0) return c;
  }
  return FS_QUOTA_CLASSES - 1;
}

// The name of a path as stored: at most 32 bytes, zero-padded.
void NameField(const char* path, uint8_t out[FS_NAME_SIZE]) {
  std::memset(out, 0, FS_NAME_SIZE);
  for (uint32_t i = 0; i < FS_NAME_SIZE && path[i] != '\0'; i++) out[i] = static_cast<uint8_t>(path[i]);
}

// ---- Block access ----------------------------------------------------------------

void Rd(LbmVersion* v, uint32_t block, uint32_t off, uint32_t len, void* dst);

uint16_t ReadU16(LbmVersion* v, uint32_t block, uint32_t off) {
  uint8_t b[2];
  Rd(v, block, off, 2, b);
  return sys_GetBe16(b);
}
uint32_t ReadU32(LbmVersion* v, uint32_t block, uint32_t off) {
  uint8_t b[4];
  Rd(v, block, off, 4, b);
  return sys_GetBe32(b);
}

void OnBlock(uint32_t status, LbmBlockRef* ref, void*) {
  g.block_status = status;
  g.block_ref = ref;
  kern_SemPost(&g.block_sem);
}

// In the FILESYSTEM task: waits for the block buffer (the call-back comes
// through the DATABASE task). False when the manager has no room.
bool PutDirect(uint32_t block, uint32_t off, uint32_t len, const void* src) {
  if (len == 0) return true;
  if (block >= g.blocks || off + len > FS_BLOCK_SIZE) SYS_FATAL(block, off + len);
  g.block_ref = nullptr;
  fs_LbmGetBlockForWrite(g.version, static_cast<uint16_t>(block), nullptr, OnBlock);
  kern_SemWait(&g.block_sem);
  if (g.block_status != LBM_STATUS_OK || g.block_ref == nullptr) return false;
  LbmBlockRef* ref = g.block_ref;
  if (src == nullptr) {
    std::memset(fs_LbmBlockData(ref) + off, 0xFF, len);
  } else {
    fs_LbmBlockWrite(ref, static_cast<uint16_t>(off), static_cast<uint16_t>(len), src);
  }
  fs_LbmReleaseBlock(&ref);
  return true;
}

// The engine's block cache: a request reads and changes its blocks here and
// each changed block goes to a block buffer once, when the request ends (or
// when the line is needed for another block). Formatting attaches 3176
// blocks to the free list; through the cache that costs one buffer per
// touched block instead of one per attach.
constexpr uint32_t kCacheLines = 8;
struct CacheLine {
  bool used;
  bool dirty;
  uint16_t block;
  uint32_t age;
  uint8_t data[FS_BLOCK_SIZE];
};
CacheLine g_cache[kCacheLines];
uint32_t g_cache_clock;

void CacheReset() {
  for (CacheLine& l : g_cache) l.used = false;
}

bool CacheWrite(CacheLine& l) {
  if (!l.dirty) return true;
  if (!PutDirect(l.block, 0, FS_BLOCK_SIZE, l.data)) return false;
  l.dirty = false;
  return true;
}

bool CacheFlush() {
  for (CacheLine& l : g_cache) {
    if (l.used && !CacheWrite(l)) return false;
  }
  return true;
}

void CacheDrop(uint32_t block) {
  for (CacheLine& l : g_cache) {
    if (l.used && l.block == block) l.used = false;
  }
}

// The line holding block, loaded through the writable version; null when an
// evicted line could not be written.
CacheLine* CacheLoad(uint32_t block) {
  if (block >= g.blocks) SYS_FATAL(block, 0);
  CacheLine* victim = &g_cache[0];
  for (CacheLine& l : g_cache) {
    if (l.used && l.block == block) {
      l.age = ++g_cache_clock;
      return &l;
    }
    if (!l.used) {
      victim = &l;
    } else if (victim->used && l.age < victim->age) {
      victim = &l;
    }
  }
  if (victim->used && !CacheWrite(*victim)) return nullptr;
  victim->used = true;
  victim->dirty = false;
  victim->block = static_cast<uint16_t>(block);
  victim->age = ++g_cache_clock;
  fs_LbmRead(g.version, static_cast<uint16_t>(block), 0, FS_BLOCK_SIZE, victim->data);
  return victim;
}

// Reads through the cache when v is the engine's version.
void Rd(LbmVersion* v, uint32_t block, uint32_t off, uint32_t len, void* dst) {
  if (v != nullptr && v == g.version) {
    if (off + len > FS_BLOCK_SIZE) SYS_FATAL(block, off + len);
    const CacheLine* l = CacheLoad(block);
    if (l != nullptr) {
      std::memcpy(dst, l->data + off, len);
      return;
    }
  }
  fs_LbmRead(v, static_cast<uint16_t>(block), static_cast<uint16_t>(off), static_cast<uint16_t>(len), dst);
}

bool Put(uint32_t block, uint32_t off, uint32_t len, const void* src) {
  if (len == 0) return true;
  if (off + len > FS_BLOCK_SIZE) SYS_FATAL(block, off + len);
  CacheLine* l = CacheLoad(block);
  if (l == nullptr) return false;
  if (src == nullptr) {
    std::memset(l->data + off, 0xFF, len);
  } else {
    std::memcpy(l->data + off, src, len);
  }
  l->dirty = true;
  return true;
}

// The block reads 0xFF in the version until written again.
void MarkFree(uint32_t block) {
  CacheDrop(block);
  fs_LbmMarkBlockFree(g.version, static_cast<uint16_t>(block));
}

bool Put16(uint32_t block, uint32_t off, uint32_t v) {
  uint8_t b[2];
  sys_PutBe16(b, v);
  return Put(block, off, 2, b);
}
bool Put32(uint32_t block, uint32_t off, uint32_t v) {
  uint8_t b[4];
  sys_PutBe32(b, v);
  return Put(block, off, 4, b);
}

// Copies the 474-byte area between an entry and a block.
bool CopyArea(uint32_t from, uint32_t from_off, uint32_t to, uint32_t to_off) {
  uint8_t area[FS_INLINE_MAX];
  Rd(g.version, from, from_off, FS_INLINE_MAX, area);
  return Put(to, to_off, FS_INLINE_MAX, area);
}

// ---- Lists ------------------------------------------------------------------------

uint16_t EntrySlot(LbmVersion* v, uint32_t entry, uint32_t i) { return ReadU16(v, entry, kOffArea + 2 * i); }

// A list with allocated size z is indexed in two levels beyond 121344 bytes,
// and also at exactly 121344 bytes while the index-pending flag is set: the
// 237 first-level slots have then already moved into the first index block.
bool TwoLevels(uint32_t z, bool pending) { return z > FS_LEVEL1_MAX || (z == FS_LEVEL1_MAX && pending); }

// Adds block b at the end of the list.
bool Attach(List& l, uint16_t b) {
  const uint32_t k = l.z / FS_BLOCK_SIZE;
  if (l.pending) {
    const uint16_t idx = EntrySlot(g.version, l.entry, k / kIndexSlots);
    if (!Put16(idx, 2 * (k % kIndexSlots), b)) return false;
    l.pending = false;
    l.z += FS_BLOCK_SIZE;
    return true;
  }
  if (l.z == 0) {  // level 0 -> 1: the inline data moves into the block
    if (!l.is_free && !CopyArea(l.entry, kOffArea, b, 0)) return false;
    if (!Put16(l.entry, kOffArea, b)) return false;
    l.z = FS_BLOCK_SIZE;
    return true;
  }
  if (l.z == FS_LEVEL1_MAX) {  // level 1 -> 2: the 237 slots move into the first index block
    if (!CopyArea(l.entry, kOffArea, b, 0)) return false;
    if (!Put16(l.entry, kOffArea, b)) return false;
    l.pending = true;
    return true;
  }
  if (Level(l.z) == 2 && k % kIndexSlots == 0) {  // a new index block
    if (!Put16(l.entry, kOffArea + 2 * (k / kIndexSlots), b)) return false;
    l.pending = true;
    return true;
  }
  if (Level(l.z) == 1) {
    if (!Put16(l.entry, kOffArea + 2 * k, b)) return false;
  } else {
    const uint16_t idx = EntrySlot(g.version, l.entry, k / kIndexSlots);
    if (!Put16(idx, 2 * (k % kIndexSlots), b)) return false;
  }
  l.z += FS_BLOCK_SIZE;
  return true;
}

// Removes the last block of the list into *b (attaching undone in reverse).
// False when the list is empty or a buffer was refused.
bool Detach(List& l, uint16_t* b) {
  if (l.pending) {
    const uint32_t k = l.z / FS_BLOCK_SIZE;
    const uint16_t idx = EntrySlot(g.version, l.entry, l.z == FS_LEVEL1_MAX ? 0 : k / kIndexSlots);
    if (l.z == FS_LEVEL1_MAX && !CopyArea(idx, 0, l.entry, kOffArea)) return false;
    l.pending = false;
    *b = idx;
    return true;
  }
  if (l.z == 0) return false;
  const uint32_t k = l.z / FS_BLOCK_SIZE - 1;
  if (Level(l.z) == 1) {
    *b = EntrySlot(g.version, l.entry, k);
    if (k == 0) {
      if (!l.is_free && !CopyArea(*b, 0, l.entry, kOffArea)) return false;
      l.z = 0;
      return true;
    }
    l.z -= FS_BLOCK_SIZE;
    return true;
  }
  const uint16_t idx = EntrySlot(g.version, l.entry, k / kIndexSlots);
  *b = ReadU16(g.version, idx, 2 * (k % kIndexSlots));
  l.z -= FS_BLOCK_SIZE;
  if (k % kIndexSlots == 0 || Level(l.z) == 1) l.pending = true;
  return true;
}

List FreeList() { return {0, g.free_size & ~1u, (g.free_size & 1u) != 0, true}; }
void SetFreeList(const List& l) { g.free_size = l.z | (l.pending ? 1u : 0u); }

// Takes a block from the free list (LIFO); it reads 0xFF until written.
bool TakeFree(uint16_t* b) {
  List fl = FreeList();
  if (!Detach(fl, b)) return false;
  SetFreeList(fl);
  MarkFree(*b);
  return true;
}

bool GiveFree(uint16_t b) {
  MarkFree(b);
  List fl = FreeList();
  if (!Attach(fl, b)) return false;
  SetFreeList(fl);
  return true;
}

// ---- Entries ----------------------------------------------------------------------

bool NameIs(LbmVersion* v, uint32_t entry, const uint8_t name[FS_NAME_SIZE]) {
  uint8_t stored[FS_NAME_SIZE];
  Rd(v, entry, 0, FS_NAME_SIZE, stored);
  return std::memcmp(stored, name, FS_NAME_SIZE) == 0;
}

// Finds path in the chain of version v: its entry (0: none) and predecessor
// (0: the volume block).
uint32_t Find(LbmVersion* v, uint32_t first, const char* path, uint32_t* prev) {
  uint8_t name[FS_NAME_SIZE];
  NameField(path, name);
  uint32_t before = 0;
  uint32_t e = first;
  for (uint32_t n = 0; e != 0 && e < g.blocks && n < kChainMax; n++) {
    if (NameIs(v, e, name)) {
      if (prev != nullptr) *prev = before;
      return e;
    }
    before = e;
    e = ReadU16(v, e, kOffLink);
    hal_CpuRelax();
  }
  return 0;
}

uint32_t LastEntry() {
  uint32_t last = 0;
  uint32_t e = g.first;
  for (uint32_t n = 0; e != 0 && e < g.blocks && n < kChainMax; n++) {
    last = e;
    e = ReadU16(g.version, e, kOffLink);
  }
  return last;
}

// Returns every block of the file but its entry to the free list.
bool Empty(uint32_t entry) {
  List f{static_cast<uint16_t>(entry), AllocOf(ReadU32(g.version, entry, kOffSize)), false, false};
  while (f.z != 0 || f.pending) {
    uint16_t b;
    if (!Detach(f, &b)) return false;
    if (!GiveFree(b)) return false;
    hal_CpuRelax();
  }
  return Put32(entry, kOffSize, 0);
}

bool Unlink(uint32_t entry, uint32_t prev) {
  const uint16_t next = ReadU16(g.version, entry, kOffLink);
  if (prev == 0) {
    g.first = next;
    return true;
  }
  return Put16(prev, kOffLink, next);
}

bool DeleteEntry(uint32_t entry, uint32_t prev) {
  uint8_t name[FS_NAME_SIZE + 1] = {};
  Rd(g.version, entry, 0, FS_NAME_SIZE, name);
  const uint32_t blocks = fs_BlocksOf(ReadU32(g.version, entry, kOffSize));
  if (!Unlink(entry, prev)) return false;
  if (!Empty(entry)) return false;
  if (!GiveFree(static_cast<uint16_t>(entry))) return false;
  const uint32_t c = ClassOf(reinterpret_cast<const char*>(name));
  g.used[c] = g.used[c] >= blocks ? g.used[c] - blocks : 0;
  return true;
}

// Extends the file to size bytes: false with status 5 when there is no room.
bool Extend(uint32_t entry, const char* name, uint32_t size) {
  const uint32_t old = ReadU32(g.version, entry, kOffSize);
  if (size <= old) return true;
  const uint32_t c = ClassOf(name);
  const uint32_t need = fs_BlocksOf(size);
  const uint32_t have = fs_BlocksOf(old);
  if (g.limit[c] < need + g.used[c] - have) return false;
  List f{static_cast<uint16_t>(entry), AllocOf(old), false, false};
  while (f.z < size && !(size <= FS_INLINE_MAX)) {
    uint16_t b;
    if (!TakeFree(&b)) return false;
    if (!Attach(f, b)) return false;
    hal_CpuRelax();
  }
  if (!Put32(entry, kOffSize, size)) return false;
  g.used[c] += need - have;
  return true;
}

// Where byte offset of a file of that size lies: its block, the offset in
// that block, and the bytes left in the block from there. An index slot that
// points outside the volume (a damaged file) is not followed: the block
// given back is that slot's value, which callers refuse as outside the volume.
uint32_t Locate(LbmVersion* v, uint32_t entry, uint32_t size, uint32_t offset, uint32_t* block, uint32_t* off) {
  if (Level(size) == 0) {
    *block = entry;
    *off = kOffArea + offset;
    return FS_INLINE_MAX - offset;
  }
  const uint32_t k = offset / FS_BLOCK_SIZE;
  *off = offset % FS_BLOCK_SIZE;
  if (Level(size) == 1) {
    *block = EntrySlot(v, entry, k);
  } else {
    const uint32_t index = EntrySlot(v, entry, k / kIndexSlots);
    *block = index < g.blocks ? ReadU16(v, index, 2 * (k % kIndexSlots)) : index;
  }
  return FS_BLOCK_SIZE - *off;
}

// Copies length bytes of a file from *offset on, advancing *offset. Stops
// with false at a block outside the volume (a damaged file), given in *bad.
bool CopyOut(LbmVersion* v, uint32_t entry, uint32_t size, uint32_t* offset, uint32_t length, uint8_t* dst,
             uint32_t* bad) {
  while (length != 0) {
    uint32_t block;
    uint32_t off;
    const uint32_t room = Locate(v, entry, size, *offset, &block, &off);
    if (block >= g.blocks) {
      *bad = block;
      return false;
    }
    const uint32_t n = length < room ? length : room;
    fs_LbmRead(v, static_cast<uint16_t>(block), static_cast<uint16_t>(off), static_cast<uint16_t>(n), dst);
    dst += n;
    *offset += n;
    length -= n;
    hal_CpuRelax();
  }
  return true;
}

// Writes length bytes (0xFF when data is null) at offset of a file whose
// allocation covers them.
bool WriteData(uint32_t entry, uint32_t size, uint32_t offset, uint32_t length, const uint8_t* data) {
  while (length != 0) {
    uint32_t block;
    uint32_t off;
    const uint32_t room = Locate(g.version, entry, size, offset, &block, &off);
    const uint32_t n = length < room ? length : room;
    if (!Put(block, off, n, data)) return false;
    offset += n;
    length -= n;
    if (data != nullptr) data += n;
    hal_CpuRelax();
  }
  return true;
}

// ---- Quotas -----------------------------------------------------------------------

void Recount(LbmVersion* v, bool enforce) {
  for (uint32_t c = 0; c < FS_QUOTA_CLASSES; c++) g.used[c] = 0;
  g.limit[0] = kRuLimit;
  g.limit[1] = kErrLimit;
  g.limit[2] = g.blocks - kReserved;
  uint32_t prev = 0;
  uint32_t e = g.first;
  for (uint32_t n = 0; e != 0 && e < g.blocks && n < kChainMax; n++) {
    char name[FS_NAME_SIZE + 1] = {};
    Rd(v, e, 0, FS_NAME_SIZE, name);
    const uint32_t size = ReadU32(v, e, kOffSize);
    const uint32_t next = ReadU16(v, e, kOffLink);
    const uint32_t c = ClassOf(name);
    const uint32_t blocks = fs_BlocksOf(size);
    if (enforce && g.used[c] + blocks > g.limit[c]) {
      g.used[c] += blocks;  // DeleteEntry takes them off again
      if (!DeleteEntry(e, prev)) SYS_FATAL(e, c);
    } else {
      g.used[c] += blocks;
      prev = e;
    }
    e = next;
    hal_CpuRelax();
  }
}

// ---- Volume check -----------------------------------------------------------------

// The volume as found at mount is walked once before anything trusts it:
// every list slot, index block and chain link must name a block of the
// volume other than block 0, used once only (which also ends a looping
// chain), every size must be one the index can hold, and the free list's
// index-pending flag must stand where attaching can leave it. A volume that
// fails is damaged and is formatted, as one with a wrong label is; without
// the walk one bad byte stopped every start in the mount clean-up.
uint8_t g_used[(FS_VOLUME_BLOCKS + 7) / 8];

bool Claim(uint32_t b) {
  if (b == 0 || b >= g.blocks) return false;
  const uint8_t bit = static_cast<uint8_t>(1u << (b % 8));
  if ((g_used[b / 8] & bit) != 0) return false;
  g_used[b / 8] |= bit;
  return true;
}

// The blocks of a list (a file's index or the free list): its data slots
// and its index blocks. 0 when they are all claimed, else the first bad one
// (or 1 for a size the index cannot hold).
uint32_t ClaimList(LbmVersion* v, uint32_t entry, uint32_t z, bool pending) {
  const uint32_t data = (z + FS_BLOCK_SIZE - 1) / FS_BLOCK_SIZE;
  if (!TwoLevels(z, pending)) {
    if (data > kEntrySlots) return 1;
    for (uint32_t k = 0; k < data; k++) {
      const uint32_t b = EntrySlot(v, entry, k);
      if (!Claim(b)) return b == 0 ? 1 : b;
    }
    return 0;
  }
  const uint32_t index_blocks = pending ? data / kIndexSlots + 1 : (data + kIndexSlots - 1) / kIndexSlots;
  if (index_blocks > kEntrySlots) return 1;
  for (uint32_t i = 0; i < index_blocks; i++) {
    const uint32_t idx = EntrySlot(v, entry, i);
    if (!Claim(idx)) return idx == 0 ? 1 : idx;
    for (uint32_t k = i * kIndexSlots; k < data && k < (i + 1) * kIndexSlots; k++) {
      const uint32_t b = ReadU16(v, idx, 2 * (k % kIndexSlots));
      if (!Claim(b)) return b == 0 ? 1 : b;
    }
    hal_CpuRelax();
  }
  return 0;
}

// 0 when the volume is consistent, else the block (or 1) where it is not.
uint32_t CheckVolume(LbmVersion* v) {
  if (g.blocks > FS_VOLUME_BLOCKS) SYS_FATAL(g.blocks, FS_VOLUME_BLOCKS);
  std::memset(g_used, 0, sizeof g_used);
  const uint32_t list = ReadU32(v, 0, kOffSize);
  const uint32_t z = list & ~1u;
  const bool pending = (list & 1u) != 0;
  if (z % FS_BLOCK_SIZE != 0 || z > kSizeMax) return 1;
  // The flag is set only at the step to two levels and when a new index block
  // was attached at the start of a 256-slot run.
  if (pending && !(z == FS_LEVEL1_MAX || (z > FS_LEVEL1_MAX && (z / FS_BLOCK_SIZE) % kIndexSlots == 0))) return 1;
  uint32_t bad = ClaimList(v, 0, z, pending);
  if (bad != 0) return bad;
  uint32_t e = ReadU16(v, 0, kOffFirst);
  while (e != 0) {
    if (!Claim(e)) return e;
    const uint32_t size = ReadU32(v, e, kOffSize);
    if (size > kSizeMax) return e;
    bad = ClaimList(v, e, AllocOf(size), false);
    if (bad != 0) return bad;
    e = ReadU16(v, e, kOffLink);
    hal_CpuRelax();
  }
  return 0;
}

void LoadVolume(LbmVersion* v) {
  g.first = ReadU16(v, 0, kOffFirst);
  g.free_size = ReadU32(v, 0, kOffSize);
}

// ---- Engine -----------------------------------------------------------------------

void StartEngine();
void Complete(uint32_t status);

void OnDurableInTask(void*) {
  {
    KernSchedLockGuard lock;
    g.unfinished--;
  }
  Complete(g.pending_status);
}

void OnDurable(void*) {
  // In the DATABASE task: the completion runs in the FILESYSTEM task.
  sys_PostCallNoArgs(TASK_FILESYSTEM, OnDurableInTask);
}

void OnFormatDurableInTask(void*) {
  {
    KernSchedLockGuard lock;
    g.unfinished--;
    g.needs_format = false;
    g.formatting = false;
  }
  g.engine_busy = false;
  StartEngine();
}

void OnFormatDurable(void*) { sys_PostCallNoArgs(TASK_FILESYSTEM, OnFormatDurableInTask); }

void CommitThen(LbmCommitFn fn) {
  {
    KernSchedLockGuard lock;
    g.unfinished++;
  }
  fs_LbmCommitVersion(g.version, fn, nullptr);
  fs_LbmRelease(&g.version);
}

bool WriteVolumeFields() {
  uint8_t f[6];
  sys_PutBe16(f, g.first);
  sys_PutBe32(f + 2, g.free_size);
  uint8_t now[6];
  Rd(g.version, 0, kOffFirst, 6, now);
  if (std::memcmp(now, f, 6) == 0) return true;
  return Put(0, kOffFirst, 6, f);
}

void Format() {
  CacheReset();
  fs_LbmMarkAllBlocksFree(g.version);
  g.first = 0;
  g.free_size = 0;
  Recount(g.version, false);
  for (uint32_t b = 1; b < g.blocks; b++) {
    if (!GiveFree(static_cast<uint16_t>(b))) SYS_FATAL(b, 0);
  }
  uint8_t head[kOffArea] = {};
  std::memcpy(head, kLabel, sizeof kLabel - 1);
  sys_PutBe32(head + kOffCount, g.blocks);
  sys_PutBe16(head + kOffFirst, 0);
  sys_PutBe32(head + kOffSize, g.free_size);
  if (!Put(0, 0, kOffArea, head) || !CacheFlush()) SYS_FATAL(0, 1);
  CommitThen(OnFormatDurable);
}

// Executes the head request in the writable version: FS_OK (committing),
// or a status after which the version is discarded.
uint32_t Execute(FsRequest* r) {
  const uint32_t injected = TakeFailure(r->kind);
  if (injected != FS_OK) return injected;
  switch (r->kind) {
    case FS_KIND_CREATE: {
      uint32_t prev = 0;
      uint32_t e = Find(g.version, g.first, r->path, &prev);
      const uint32_t c = ClassOf(r->path);
      if (e != 0) {
        const uint32_t blocks = fs_BlocksOf(ReadU32(g.version, e, kOffSize));
        if (!Empty(e)) return FS_NO_SPACE;
        g.used[c] -= blocks - 1;
      } else {
        if (g.limit[c] < g.used[c] + 1) return FS_NO_SPACE;
        uint16_t b;
        if (!TakeFree(&b)) return FS_NO_SPACE;
        uint8_t head[kOffArea];
        NameField(r->path, head);
        sys_PutBe16(head + kOffLink, 0);
        sys_PutBe32(head + kOffSize, 0);
        if (!Put(b, 0, kOffArea, head)) return FS_NO_SPACE;
        const uint32_t last = LastEntry();
        if (last == 0) {
          g.first = b;
        } else if (!Put16(last, kOffLink, b)) {
          return FS_NO_SPACE;
        }
        g.used[c] += 1;
        e = b;
      }
      if (r->reserve != 0 && !Extend(e, r->path, r->reserve)) return FS_NO_SPACE;
      FsFile* f = fs_NewHandle();
      f->entry = e;
      f->size = ReadU32(g.version, e, kOffSize);
      Rd(g.version, e, 0, FS_NAME_SIZE, f->name);
      g.pending_file = f;
      return FS_OK;
    }
    case FS_KIND_WRITE: {
      FsFile* f = r->file;
      char name[FS_NAME_SIZE + 1] = {};
      Rd(g.version, f->entry, 0, FS_NAME_SIZE, name);
      const uint32_t end = r->offset + r->length;
      if (end < r->offset) return FS_NO_SPACE;
      if (!Extend(f->entry, name, end)) return FS_NO_SPACE;
      const uint32_t size = ReadU32(g.version, f->entry, kOffSize);
      f->size = size;
      if (!WriteData(f->entry, size, r->offset, r->length, static_cast<const uint8_t*>(r->data))) return FS_NO_SPACE;
      return FS_OK;
    }
    case FS_KIND_DELETE: {
      uint32_t prev = 0;
      const uint32_t e = Find(g.version, g.first, r->path, &prev);
      if (e == 0) return FS_NOT_FOUND;
      if (!DeleteEntry(e, prev)) return FS_NO_SPACE;
      return FS_OK;
    }
    case FS_KIND_RENAME: {
      uint32_t prev = 0;
      const uint32_t target = Find(g.version, g.first, r->new_path, &prev);
      if (target != 0 && !DeleteEntry(target, prev)) return FS_NO_SPACE;
      const uint32_t e = Find(g.version, g.first, r->path, &prev);
      if (e == 0) return FS_NOT_FOUND;
      const uint32_t from = ClassOf(r->path);
      const uint32_t to = ClassOf(r->new_path);
      const uint32_t blocks = fs_BlocksOf(ReadU32(g.version, e, kOffSize));
      if (from != to) {
        if (g.limit[to] < g.used[to] + blocks) return FS_NO_SPACE;
        g.used[from] -= blocks;
        g.used[to] += blocks;
      }
      uint8_t name[FS_NAME_SIZE];
      NameField(r->new_path, name);
      if (!Put(e, 0, FS_NAME_SIZE, name)) return FS_NO_SPACE;
      return FS_OK;
    }
    case FS_KIND_CLEANUP: {
      if ((g.free_size & ~1u) == 0 && (g.free_size & 1u) == 0) return FS_NOT_FOUND;  // nothing to clean: discard
      // Free blocks hold no flash units. The list's index blocks hold the
      // list itself and stay.
      List fl = FreeList();
      const uint32_t data = fl.z / FS_BLOCK_SIZE;
      for (uint32_t k = 0; k < data; k++) {
        uint16_t b;
        if (!TwoLevels(fl.z, fl.pending)) {
          b = EntrySlot(g.version, 0, k);
        } else {
          const uint16_t idx = EntrySlot(g.version, 0, k / kIndexSlots);
          b = ReadU16(g.version, idx, 2 * (k % kIndexSlots));
        }
        MarkFree(b);
        hal_CpuRelax();
      }
      Recount(g.version, true);
      return FS_OK;
    }
    case FS_KIND_FLUSH:
      return FS_OK;
    case FS_KIND_INVALIDATE:
      return Put32(0, kOffCount, 0) ? FS_OK : FS_NO_SPACE;
    default:
      SYS_FATAL(r->kind, 0);
  }
}

void ExecuteInTask(void* args) {
  uint32_t status;
  LbmVersion* version;
  std::memcpy(&status, args, sizeof status);
  std::memcpy(&version, static_cast<uint8_t*>(args) + sizeof status, sizeof version);
  if (status != LBM_STATUS_OK || version == nullptr) SYS_FATAL(status, 0);
  g.version = version;
  if (g.formatting) return Format();
  FsRequest* r = g.head;
  if (r == nullptr) SYS_FATAL(0, 0);
  g.pending_file = nullptr;
  CacheReset();
  uint32_t s = Execute(r);
  if (s == FS_OK && (!WriteVolumeFields() || !CacheFlush())) s = FS_NO_SPACE;
  if (s == FS_OK) {
    g.pending_status = FS_OK;
    CommitThen(OnDurable);
    return;
  }
  // Nothing of the request stays: the volume is as before it.
  CacheReset();
  fs_LbmDiscardVersion(&g.version);
  if (g.pending_file != nullptr) fs_Close(&g.pending_file);
  LbmVersion* latest = fs_LbmOpenPartition(FS_PARTITION);
  LoadVolume(latest);
  Recount(latest, false);
  fs_LbmRelease(&latest);
  Complete(r->kind == FS_KIND_CLEANUP ? FS_OK : s);
}

void OnGrant(LbmRequest*, uint32_t status, LbmVersion* version) {
  // In the DATABASE task: the engine runs in the FILESYSTEM task.
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_FILESYSTEM, ExecuteInTask, sizeof status + sizeof version));
  std::memcpy(a, &status, sizeof status);
  std::memcpy(a + sizeof status, &version, sizeof version);
  sys_PostCommit(TASK_FILESYSTEM);
}

void RequestVersion() {
  g.engine_busy = true;
  g.lbm = {nullptr, nullptr, FS_PARTITION, OnGrant};
  fs_LbmRequestVersion(&g.lbm);
}

void StartEngine() {
  if (g.engine_busy || g.head == nullptr || g.needs_format || !g.mounted) return;
  RequestVersion();
}

void Complete(uint32_t status) {
  FsRequest* r;
  {
    KernSchedLockGuard lock;
    r = g.head;
    g.head = r->next;
    if (g.head == nullptr) g.tail = nullptr;
    r->next = nullptr;
  }
  g.engine_busy = false;
  FsFile* f = g.pending_file;
  g.pending_file = nullptr;
  switch (r->kind) {
    case FS_KIND_CREATE:
      if (r->create_done != nullptr) r->create_done(status, status == FS_OK ? f : nullptr, r, r->arg);
      break;
    case FS_KIND_CLEANUP:
      break;
    case FS_KIND_FLUSH:
      if (r->flush_done != nullptr) r->flush_done(r, r->arg);
      break;
    default:
      if (r->done != nullptr) r->done(status, r, r->arg);
      break;
  }
  StartEngine();
}

void AppendInTask(void* args) {
  FsRequest* r;
  std::memcpy(&r, args, sizeof r);
  bool was_empty;
  {
    KernSchedLockGuard lock;
    g.posted--;
    was_empty = g.head == nullptr;
    r->next = nullptr;
    if (g.tail == nullptr) {
      g.head = r;
    } else {
      g.tail->next = r;
    }
    g.tail = r;
  }
  if (was_empty && r->kind != FS_KIND_CLEANUP) StartEngine();
}

uint32_t Post(FsRequest* r, uint32_t kind) {
  if (!g.mounted) return FS_NOT_MOUNTED;
  if (kind <= FS_KIND_RENAME && g_fail_next[kind] == FS_NOT_MOUNTED) return TakeFailure(kind);
  r->kind = kind;
  KernSchedLockGuard lock;
  // Counted until appended, so a power-down check right after posting sees it.
  g.posted++;
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_FILESYSTEM, AppendInTask, sizeof r));
  std::memcpy(a, &r, sizeof r);
  sys_PostCommit(TASK_FILESYSTEM);
  return FS_OK;
}

void StartInTask(void*) {
  if (g.needs_format) {
    g.formatting = true;
    RequestVersion();
    return;
  }
  StartEngine();
}

// The entry's size re-read from the latest version.
struct Reader {
  LbmVersion* v;
  Reader() : v(fs_LbmOpenPartition(FS_PARTITION)) {}
  ~Reader() {
    if (v != nullptr) fs_LbmRelease(&v);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
};

}  // namespace

// ---- Start ------------------------------------------------------------------------

void fs_Mount() {
  // Once per start, in the FILESYSTEM task entry; the statics are set up
  // here so a start finds the same state however the last run ended.
  g = Volume{};
  kern_SemInit(&g.block_sem, 0);
  LbmVersion* v = fs_LbmOpenPartition(FS_PARTITION);
  if (v == nullptr) SYS_FATAL(FS_PARTITION, 0);
  g.blocks = fs_LbmGetBlockCount(FS_PARTITION);
  uint8_t label[kLabelSize];
  fs_LbmRead(v, 0, 0, kLabelSize, label);
  uint8_t want[kLabelSize] = {};
  std::memcpy(want, kLabel, sizeof kLabel - 1);
  const uint32_t count = ReadU32(v, 0, kOffCount);
  g.needs_format = std::memcmp(label, want, kLabelSize) != 0 || count != g.blocks;
  g.limit[0] = kRuLimit;
  g.limit[1] = kErrLimit;
  g.limit[2] = g.blocks - kReserved;
  if (!g.needs_format) {
    const uint32_t bad = CheckVolume(v);
    if (bad != 0) {
      log_Error(FS_LOG_VOLUME_DAMAGED, HAL_HERE(), bad, 0);
      g.needs_format = true;
    }
  }
  if (!g.needs_format) {
    LoadVolume(v);
    // The clean-up waits in the FIFO for fs_StartRequests.
    static FsRequest cleanup;
    cleanup = {};
    cleanup.kind = FS_KIND_CLEANUP;
    g.head = g.tail = &cleanup;
  }
  fs_LbmRelease(&v);
  g.mounted = true;
}

void fs_StartRequests() {
  // The start-up thread and, on the crash path, the dump saver both call it;
  // only the first call counts.
  if (!g.mounted || g.requests_started) return;
  g.requests_started = true;
  sys_PostCallNoArgs(TASK_FILESYSTEM, StartInTask);
}

uint32_t fs_ClientReady() { return g.mounted ? 0 : 1; }

uint32_t fs_ClientWaitReady() {
  // The FILESYSTEM task mounts in its entry, which ends before the later
  // tasks' entries start: nothing to wait for after that.
  return fs_ClientReady();
}

bool fs_HasUnwrittenChanges() {
  KernSchedLockGuard lock;
  return g.head != nullptr || g.posted != 0 || g.unfinished != 0 || g.formatting;
}

// ---- Reading ----------------------------------------------------------------------

uint32_t fs_Open(FsFile** out, const char* path) {
  if (!g.mounted) return FS_NOT_MOUNTED;
  if (g.needs_format) return FS_NOT_FOUND;
  Reader rd;
  const uint32_t e = Find(rd.v, ReadU16(rd.v, 0, kOffFirst), path, nullptr);
  if (e == 0) return FS_NOT_FOUND;
  FsFile* f = fs_NewHandle();
  f->entry = e;
  f->size = ReadU32(rd.v, e, kOffSize);
  fs_LbmRead(rd.v, static_cast<uint16_t>(e), 0, FS_NAME_SIZE, f->name);
  *out = f;
  return FS_OK;
}

bool fs_Exists(const char* path) {
  if (!g.mounted || g.needs_format) return false;
  Reader rd;
  return Find(rd.v, ReadU16(rd.v, 0, kOffFirst), path, nullptr) != 0;
}

uint32_t fs_Read(FsFile* file, uint32_t offset, uint32_t length, void* destination) {
  const uint32_t pc = HAL_CALLER();
  if (!g.mounted) return FS_NOT_MOUNTED;
  if (file == nullptr || file->entry == 0 || file->entry >= g.blocks) sys_Fatal(0, 0, pc);
  g_reads.calls++;
  if (length > g_reads.largest) g_reads.largest = length;
  g_reads.bytes += length;
  Reader rd;
  const uint32_t e = file->entry;
  const uint32_t size = ReadU32(rd.v, e, kOffSize);
  fs_LbmRead(rd.v, static_cast<uint16_t>(e), 0, FS_NAME_SIZE, file->name);
  file->size = size;
  if (offset == FS_AT_POSITION) {
    offset = file->position;
    file->position += length;
  }
  if (offset > size || length > size - offset) sys_Fatal(offset, length, pc);
  uint32_t bad;
  if (!CopyOut(rd.v, e, size, &offset, length, static_cast<uint8_t*>(destination), &bad)) {
    log_Error(FS_LOG_FILE_DAMAGED, pc, e, bad);
    return FS_NOT_FOUND;
  }
  return FS_OK;
}

bool fs_ReadChecked(FsFile* file, uint32_t offset, uint32_t max, void* destination, uint32_t* got) {
  *got = 0;
  if (!g.mounted || g.needs_format || file == nullptr || file->entry == 0 || file->entry >= g.blocks) return false;
  Reader rd;
  const uint32_t e = file->entry;
  uint8_t name[FS_NAME_SIZE];
  fs_LbmRead(rd.v, static_cast<uint16_t>(e), 0, FS_NAME_SIZE, name);
  // A freed entry reads 0xFF: its name never matches.
  if (std::memcmp(name, file->name, FS_NAME_SIZE) != 0) return false;
  const uint32_t size = ReadU32(rd.v, e, kOffSize);
  if (offset >= size) return true;
  const uint32_t length = size - offset < max ? size - offset : max;
  uint32_t bad;
  if (!CopyOut(rd.v, e, size, &offset, length, static_cast<uint8_t*>(destination), &bad)) return false;
  *got = length;
  return true;
}

uint32_t fs_GetSize(FsFile* file) {
  Reader rd;
  file->size = ReadU32(rd.v, file->entry, kOffSize);
  return file->size;
}

uint32_t fs_Tell(const FsFile* file) { return file == nullptr ? 0 : file->position; }
void fs_Seek(FsFile* file, uint32_t position) { file->position = position; }

void fs_Close(FsFile** file) {
  if (*file != nullptr) sys_Free(*file);
  *file = nullptr;
}

FsFile* fs_NewHandle() { return static_cast<FsFile*>(sys_Calloc(1, sizeof(FsFile))); }

uint32_t fs_DirOpen(FsDirCursor* cursor, const char* prefix) {
  *cursor = {};
  if (!g.mounted) return FS_NOT_MOUNTED;
  for (uint32_t i = 0; prefix != nullptr && i < FS_NAME_SIZE && prefix[i] != '\0'; i++) {
    cursor->prefix[i] = prefix[i];
    cursor->prefix_len = i + 1;
  }
  if (g.needs_format) return FS_OK;
  LbmVersion* v = fs_LbmOpenPartition(FS_PARTITION);
  cursor->version = v;
  cursor->entry = ReadU16(v, 0, kOffFirst);
  return FS_OK;
}

bool fs_DirNext(FsDirCursor* cursor, FsDirEntry* out) {
  auto* v = static_cast<LbmVersion*>(cursor->version);
  if (v == nullptr) return false;
  for (uint32_t n = 0; cursor->entry != 0 && cursor->entry < g.blocks && n < kChainMax; n++) {
    const uint32_t e = cursor->entry;
    *out = {};
    fs_LbmRead(v, static_cast<uint16_t>(e), 0, FS_NAME_SIZE, out->name);
    out->size = ReadU32(v, e, kOffSize);
    cursor->entry = ReadU16(v, e, kOffLink);
    if (std::memcmp(out->name, cursor->prefix, cursor->prefix_len) == 0) return true;
    hal_CpuRelax();
  }
  cursor->entry = 0;
  return false;
}

void fs_DirClose(FsDirCursor* cursor) {
  auto* v = static_cast<LbmVersion*>(cursor->version);
  if (v != nullptr) fs_LbmRelease(&v);
  cursor->version = nullptr;
}

uint32_t fs_GetStats(FsStats* out) {
  *out = {};
  if (!g.mounted) return FS_NOT_MOUNTED;
  out->total_blocks = g.blocks;
  if (g.needs_format) {
    out->free_blocks = g.blocks - 1;
    return FS_OK;
  }
  Reader rd;
  const uint32_t list = ReadU32(rd.v, 0, kOffSize);
  const uint32_t data = (list & ~1u) / FS_BLOCK_SIZE;
  const uint32_t index = Level(list & ~1u) == 2 ? (data + kIndexSlots - 1) / kIndexSlots : 0;
  out->free_blocks = data + index + (list & 1u);
  uint32_t e = ReadU16(rd.v, 0, kOffFirst);
  for (uint32_t n = 0; e != 0 && e < g.blocks && n < kChainMax; n++) {
    out->files++;
    e = ReadU16(rd.v, e, kOffLink);
  }
  return FS_OK;
}

uint32_t fs_QuotaClassCount() { return FS_QUOTA_CLASSES; }

FsQuotaClass fs_QuotaClass(uint32_t index) {
  if (index >= FS_QUOTA_CLASSES) sys_Fatal(index, FS_QUOTA_CLASSES, HAL_CALLER());
  return {kPrefixes[index], g.limit[index], g.used[index]};
}

uint32_t fs_BlocksOf(uint32_t size) {
  if (Level(size) == 0) return 1;
  if (Level(size) == 1) return (size - 1) / FS_BLOCK_SIZE + 2;
  return (size - 1) / FS_BLOCK_SIZE + (size - 1) / (FS_BLOCK_SIZE * kIndexSlots) + 3;
}

// ---- Requests ---------------------------------------------------------------------

uint32_t fs_RequestCreate(FsRequest* r) { return Post(r, FS_KIND_CREATE); }

uint32_t fs_RequestWrite(FsRequest* r) {
  if (!g.mounted) return FS_NOT_MOUNTED;
  if (g_fail_next[FS_KIND_WRITE] == FS_NOT_MOUNTED) return TakeFailure(FS_KIND_WRITE);  // before the position moves
  if (r->offset == FS_AT_POSITION) {
    r->offset = r->file->position;
    r->file->position += r->length;
  }
  return Post(r, FS_KIND_WRITE);
}

uint32_t fs_RequestDelete(FsRequest* r) { return Post(r, FS_KIND_DELETE); }
uint32_t fs_RequestRename(FsRequest* r) { return Post(r, FS_KIND_RENAME); }
uint32_t fs_RequestFlush(FsRequest* r) { return Post(r, FS_KIND_FLUSH); }
uint32_t fs_RequestInvalidate(FsRequest* r) { return Post(r, FS_KIND_INVALIDATE); }

// ---- Test hooks -------------------------------------------------------------------

void fs_TestFailNext(uint32_t kind, uint32_t status) {
  if (kind > FS_KIND_RENAME) SYS_FATAL(kind, 0);
  g_fail_next[kind] = status;
}
FsTestReads fs_TestReads() { return g_reads; }
void fs_TestHooksReset() {
  for (uint32_t& f : g_fail_next) f = FS_OK;
  g_reads = {};
}
