// Flash block manager: flash format, versions, reading, writing, commits,
// reclaiming and the start-up scan with its recovery.
//
// FLASH FORMAT (flash region 7; one region block = one 64 KiB sector)
//
// Every 32-bit header word V is stored as two big-endian 16-bit units, the
// low unit first: byte 0 = V bits 8..15, byte 1 = V bits 0..7, byte 2 = V
// bits 24..31, byte 3 = V bits 16..23. Headers change only by clearing bits.
//
// Sector:  OFFSET  SIZE  FIELD
//          0       4     sector header
//          4       516   unit 0 (4-byte unit header + 512 data bytes)
//          ...           unit u at 4 + 516 x u, its data at 8 + 516 x u (u = 0..126)
//
// Sector header:  byte 0  0x4F (kind nibble 4 in V bits 12..15; valid only
//                         when V & 0xF000 == 0x4000)
//                 byte 1  state: 0xFC formatted, 0xE0 in use, 0xF8 reclaim
//                         destination being filled, 0xF0 reclaim destination
//                         complete; anything else invalid
//                 2..3    erase count (u16)
// Unit header:    byte 0  partition << 4 | 0xF
//                 byte 1  0xE0 | state: 0x1F erased, 0x1C written, 0x18 in a
//                         commit, 0x10 committed, 0x00 obsolete, other partial
//                 2..3    0xC000 | block (14 bits)
// Example: partition 4, block 0x123, written: V = 0xC1234FFC, bytes
// 4F FC C1 23. A unit and a fresh sector header are programmed with a begin
// mark (V bit 0, cleared first) and a complete mark (V bit 1, cleared last),
// so a cut-off write leaves state bits 0x1E (sector state 0xFE): ignored.
// The format has no version field; any change to it needs a new kind nibble.
//
// RAM MODEL
//
// Each partition keeps a list of versions, newest first. A version's block
// map entry is in flash (sector << 8 | unit), in RAM (0x4000 | buffer),
// never written (0xA000) or inherited from the older (0xE000) or newer
// (0xC000) neighbour. A commit moves ownership of unchanged blocks to the new
// durable version and leaves the older one pointing at it, so every version
// keeps reading what it read when it was opened. Obsolete units still read
// by an older version pin their sector against erasing.
//
// COMMIT AND RECOVERY
//
// A version's changed blocks are written as new units (written); the commit
// then sets them all to "in a commit" (pass 1), obsoletes the units they
// supersede (pass 2) and sets them to committed (pass 3). At start-up a
// written unit of a partition (its witness) means pass 1 had not ended: the
// commit is rolled back, the witness obsoleted last so that a second power
// loss still shows it. Without a witness, units in a commit roll forward.
// Blocks freed by a commit (never-written entries) leave no trace on flash:
// a power loss during pass 2 can bring a freed block back with its old data.
//
// SCRUBBING
//
// A state change reprograms only the header word, except that an obsolete
// unit of a scrubbed partition (block_manager.h) also gets its 512 data
// bytes programmed to 0x00 once nothing reads it: superseded and freed
// units when the last version holding them is released (after pass 3, so a
// freed block a power loss brings back still has its data), a writer's own
// earlier copy, a discarded version's units and a shared reclaim's originals
// once their header says obsolete, a dedicated reclaim's source once it is
// retired. Each queued scrub pins its sector, so the sector is not erased
// and reused before the program. The start-up scrubs, after its recovery,
// every such unit whose data is not all zero: a power loss between a commit
// and its scrubs, a rolled-back commit (its witness too), a scrub cut short.
// Nothing live is ever programmed, and scan, recovery and reclaim read only
// headers of obsolete units, so the format is unchanged.
//
// RECLAIMS AND DAMAGED FLASH
//
// A shared reclaim copies a sector's live units into a sector in use and
// obsoletes each original after its copy: a power loss between the two
// leaves two identical copies of one block, and the start-up keeps the first.
// A dedicated reclaim fills an erased sector (state 0xF8) from unit 0 on with
// a copy of every counted unit of its source, marks it complete (0xF0),
// retires the source (0x00) and marks itself in use. At start-up a sector
// still being filled, like any invalid one, is zeroed (its kind byte first
// and alone, so that a torn program never leaves another valid state) and
// erased later; its source keeps every unit.
//
// A complete destination is judged against the sectors in use alone. It
// takes over, its source retired, when it matches its source: a copy of
// every counted source unit, its blocks in one run from unit 0, each
// committed block once and living nowhere but in that source. Damage can
// leave one that does not match (a unit missing, a block after an erased
// unit) or several: a destination whose source still holds the blocks is
// logged and set aside as one still being filled unless it matches and is
// the first that does. Set-asides are written before the takeover and the
// verdicts do not depend on them, so a power loss during this recovery leads
// the next start to the same verdicts: every block reads as before.
//
// A formatted sector is not scanned at start-up: it is read whole at its
// first use, before it is marked in use, and one holding anything but erased
// bytes (a stray unit header, a half-written unit) is closed and erased
// instead (LBM_LOG_UNIT_NOT_ERASED), so that nothing in it can be taken for a
// block by a later scan.
//
// Damage that no interrupted operation explains never stops the start: a
// radio that stopped in its scan would stop at every boot, and the service
// that could repair it would never run. Copies of a block that nothing on
// flash orders (a third copy, a second duplicated block, a destination unit
// meeting a copy outside its source, a block twice in one destination) are
// settled as the one duplicate of an interrupted shared reclaim is: the copy
// met first in scan order (sectors in use by sector, then unit; the units of
// the destinations taking over after them) keeps the block and every later
// copy is obsoleted, each logged (LBM_LOG_SCAN_CHOICE) with both places. The
// later copies are obsoleted before any destination is marked in use, so
// that a power loss part-way leaves the first copy first. A complete
// destination without a source holds the only copy of its blocks and takes
// over even when broken (a block after an erased unit, a block twice),
// logged. Erase counts do not order copies: they say how often a sector was
// erased, and over-heating leaves them all 0.
//
// Everything shared is changed under the scheduler lock. Flash programs and
// erases go through the flash worker; their completions run in the DATABASE
// task and drive the write-out, commit passes, reclaiming and erasing. The
// start-up scan and its repairs run synchronously in the starting task.
#include "storage/block_manager.h"

#include <cstring>

#include "core/capacities.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager_test_hooks.h"

namespace {

/// Constants ///

constexpr uint32_t kRegion = 7;
constexpr uint32_t kUnits = 127;             // units per sector
constexpr uint32_t kUnitSize = 516;          // header + data
constexpr uint32_t kMaxSectors = 64;         // a flash entry has 6 sector bits
constexpr uint32_t kMaxPins = 127;
constexpr uint16_t kWear = 20;               // erase counts stay within this of the reference
constexpr uint32_t kWearCost = 7;            // reclaim cost per erase-count step
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kBeginMark = 8;           // bit positions in the bytes written
constexpr uint32_t kEndMark = 9;
constexpr uint32_t kKickRounds = 1000;       // bound of one progress run; each round starts work or ends
constexpr uint32_t kScrubMapBytes = (kUnits + 7) / 8;

constexpr uint32_t kBlocks[LBM_PARTITIONS] = {8, 1000, 220, 8, 128, 4, 3177, 1};
constexpr uint32_t kMaxBlocks = 3177;
static_assert(8 + 1000 + 220 + 8 + 128 + 4 + 3177 + 1 == 4546);

// Block map entries.
constexpr uint16_t kKindMask = 0xC000;
constexpr uint16_t kKindFlash = 0x0000;
constexpr uint16_t kKindRam = 0x4000;
constexpr uint16_t kKindNever = 0x8000;
constexpr uint16_t kKindInherit = 0xC000;
constexpr uint16_t kNever = 0xA000;
constexpr uint16_t kInheritOlder = 0xE000;
constexpr uint16_t kOlderBit = 0x2000;

// Sector states (byte 1 of the sector header) and the masks that set them.
constexpr uint8_t kSecFormatted = 0xFC;
constexpr uint8_t kSecInUse = 0xE0;
constexpr uint8_t kSecDestDone = 0xF0;
constexpr uint8_t kSecDestFilling = 0xF8;
constexpr uint8_t kSecRetired = 0x00;
enum SectorCode : uint8_t { kCodeInvalid = 0, kCodeFormatted = 1, kCodeDest = 2, kCodeInUse = 3 };

// Unit state bits (V bits 0..4).
constexpr uint32_t kStateBits = 0x1F;
constexpr uint32_t kStWritten = 0x1C;
constexpr uint32_t kStCommit = 0x18;
constexpr uint32_t kStCommitted = 0x10;

constexpr uint32_t kVersionMagic = 0x4C42563F;
constexpr uint32_t kVersionDead = 0xDEADB10C;

/// Types ///

enum Where : uint8_t { kFree, kHeld, kReleasedDirty, kQueued, kWriting };

struct FlashOp;
using OpThen = void (*)(FlashOp* op);
struct FlashOp {
  FlashWriteRequest req;  // first: the worker hands it back
  uint8_t header[4];
  OpThen then;
  OpThen after;           // second step of a two-step obsolete
  OpThen scrubbed_then;   // what follows an obsolete whose unit is then scrubbed
  uint16_t scrub_entry;   // that unit
  uint16_t sector;
  uint32_t offset;
  uint32_t owner;         // partition, or LBM_PARTITIONS for the reclaim engine
};

}  // namespace

struct LbmVersion {
  LbmVersion* next;  // older
  LbmVersion* prev;  // newer
  uint32_t magic;
  uint8_t partition;
  uint8_t in_use;
  uint8_t writable;
  uint8_t discarded;
  uint8_t commit_state;  // 0 none, 1 committed and not yet durable, 2 durable
  uint8_t discard_done;
  uint8_t cb_waiting;    // durable; its call-back waits for the scrubs queued before it
  uint32_t refs;
  uint32_t number;
  uint32_t held;         // buffers held out by the writer
  LbmCommitFn commit_fn;
  void* commit_arg;
  // The one block request that may wait for a buffer.
  LbmVersion* wait_next;
  uint8_t get_waiting;
  uint16_t get_block;
  LbmBlockDone get_cb;
  void* get_arg;
  uint16_t map[kMaxBlocks];
};

struct LbmBlockRef {
  LbmVersion* version;
  uint32_t stamp;        // order on the released-dirty list and write-out queues
  uint8_t where;
  uint8_t index;
  uint8_t dirty;
  uint16_t saved;        // entry before the buffer took the block; while written: 0x8000 | target
  uint16_t block;
  uint16_t holders;
  uint8_t unit[kUnitSize];  // header, then the 512 data bytes
};

namespace {

struct Writer {
  FlashOp op;
  uint8_t busy;
  uint8_t pass;            // 1..3 commit passes, 4 discard pass
  LbmVersion* version;     // whose passes run
  uint32_t cursor;
  LbmBlockRef* buffer;     // being written
  uint16_t target;         // its unit
};

struct Partition {
  uint8_t busy;            // a request is parked for a version object
  uint32_t flush_target;
  uint32_t blocks;
  LbmVersion* first;       // newest
  LbmVersion* last;        // oldest
  uint32_t count;
  LbmVersion* pending;
  LbmVersion* latest;
  LbmVersion* durable;
  LbmRequest* head;
  LbmRequest* tail;
  Writer w;
};

struct SectorInfo {
  uint16_t tail;   // erased units at the end
  uint16_t live;
  uint16_t count;  // erase count
  uint16_t pins;
};

struct Engine {
  uint32_t state;  // 0 idle, 1 waiting for space, 2 choosing or reclaiming, 3 waiting for pins
  uint8_t erase_busy;
  uint8_t eager;
  uint8_t pins_dropped;
  uint8_t dedicated;
  uint32_t free_units;
  uint16_t write_sector;
  uint16_t src;
  uint16_t dst;
  uint16_t ref;
  uint16_t ref_candidate;
  uint16_t src_unit;
  uint16_t dst_unit;
  uint16_t erase_sector;
  FlashOp op;
  FlashEraseRequest erase;
  uint8_t copy[kUnitSize];
};

struct Manager {
  uint32_t state;
  LbmDoneFn start_cb;
  LbmDoneFn flush_cb;
  uint32_t busy_writers;
  uint32_t sectors;
  SectorInfo* sec;
  Engine eng;
  Partition part[LBM_PARTITIONS];
  LbmRequest* parked_head;
  LbmRequest* parked_tail;
  LbmVersion* wait_head;   // versions with a block request waiting for a buffer
  LbmVersion* wait_tail;
  uint32_t stamp;
  uint8_t in_kick;
  uint8_t again;
  // Obsolete units of the scrubbed partitions whose data is still to be
  // programmed to 0x00, one bit per sector and unit; each holds a pin on its
  // sector, so it is never erased (and reused) before its scrub has run.
  uint8_t scrub_map[kMaxSectors][kScrubMapBytes];
  uint32_t scrub_count;
  uint8_t scrub_busy;
  FlashOp scrub_op;
};

Manager g;
LbmVersion g_pool[LBM_VERSION_POOL];
LbmBlockRef g_buf[LBM_BUFFER_POOL];


void Kick();

/// Header words ///

uint32_t DecodeHeader(const uint8_t* b) {
  return static_cast<uint32_t>(b[1]) | static_cast<uint32_t>(b[0]) << 8 | static_cast<uint32_t>(b[3]) << 16 |
         static_cast<uint32_t>(b[2]) << 24;
}

void EncodeHeader(uint32_t v, uint8_t* b) {
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
  b[2] = static_cast<uint8_t>(v >> 24);
  b[3] = static_cast<uint8_t>(v >> 16);
}

uint32_t UnitOffset(uint32_t unit) { return 4 + kUnitSize * unit; }
uint16_t FlashEntry(uint32_t sector, uint32_t unit) { return static_cast<uint16_t>(sector << 8 | unit); }
uint16_t EntrySector(uint16_t e) { return static_cast<uint16_t>(e >> 8 & 0x3F); }
uint16_t EntryUnit(uint16_t e) { return static_cast<uint16_t>(e & 0xFF); }
uint16_t Kind(uint16_t e) { return e & kKindMask; }

uint32_t ReadHeader(uint32_t sector, uint32_t offset) {
  uint8_t b[4];
  sys_FlashReadOrDie(kRegion, sector, offset, 4, b);
  return DecodeHeader(b);
}

SectorCode SectorCodeOf(uint32_t v) {
  if ((v & 0xF000) != 0x4000) return kCodeInvalid;
  switch (v & 0xFF) {
    case kSecFormatted: return kCodeFormatted;
    case kSecInUse: return kCodeInUse;
    case kSecDestDone: return kCodeDest;
    default: return kCodeInvalid;
  }
}

// 0 (ignored or obsolete), 1 written, 2 in a commit, 3 committed.
uint32_t UnitCode(uint32_t v) {
  switch (v & kStateBits) {
    case kStWritten: return 1;
    case kStCommit: return 2;
    case kStCommitted: return 3;
    default: return 0;
  }
}

uint32_t UnitPartition(uint32_t v) { return v >> 12 & 0xF; }
uint16_t UnitBlock(uint32_t v) { return static_cast<uint16_t>(v >> 16 & 0x3FFF); }

uint32_t NewUnitHeader(uint32_t partition, uint32_t block) {
  return (0xC0000000u | block << 16 | partition << 12 | 0x0FFFu) & ~(kStateBits & ~kStWritten);
}

/// Flash programs ///

void OpDone(FlashWriteRequest* r) {
  auto* op = reinterpret_cast<FlashOp*>(r);
  KernSchedLockGuard lock;
  op->then(op);
  Kick();
}

void OpProgram(FlashOp* op, uint16_t sector, uint32_t offset, uint32_t length, const void* source, bool marks,
               OpThen then) {
  memset(&op->req, 0, sizeof op->req);
  op->req.length = length;
  op->req.region = kRegion;
  op->req.block = sector;
  op->req.offset = offset;
  op->req.start_mark = marks ? kBeginMark : 0;
  op->req.end_mark = marks ? kEndMark : 0;
  op->req.source = source;
  op->req.done = OpDone;
  op->then = then;
  op->sector = sector;
  op->offset = offset;
  sys_FlashWriteQueue(&op->req);
}

// A header change: only bits may be cleared.
void OpHeader(FlashOp* op, uint16_t sector, uint32_t offset, uint32_t old_v, uint32_t new_v, OpThen then) {
  if ((new_v & ~old_v) != 0) SYS_FATAL(old_v, new_v);
  EncodeHeader(new_v, op->header);
  OpProgram(op, sector, offset, 4, op->header, false, then);
}

void OpUnitState(FlashOp* op, uint16_t sector, uint16_t unit, uint32_t state, OpThen then) {
  const uint32_t v = ReadHeader(sector, UnitOffset(unit));
  OpHeader(op, sector, UnitOffset(unit), v, (v & ~kStateBits) | (v & state), then);
}

void OpSectorState(FlashOp* op, uint16_t sector, uint8_t mask, OpThen then) {
  const uint32_t v = ReadHeader(sector, 0);
  OpHeader(op, sector, 0, v, v & (0xFFFFFF00u | mask), then);
}

void ObsoleteStep2(FlashOp* op) {
  const uint32_t v = ReadHeader(op->sector, op->offset);
  OpHeader(op, op->sector, op->offset, v, v & ~kStateBits, op->after);
}

// A written or committing unit loses its state bit 4 first, so that a program
// torn half-way never leaves a state that reads as written, committing or
// committed; then the rest is cleared.
void OpObsolete(FlashOp* op, uint16_t sector, uint16_t unit, OpThen then) {
  const uint32_t v = ReadHeader(sector, UnitOffset(unit));
  const uint32_t st = v & kStateBits;
  if ((st & 0x10) != 0 && st != 0x10) {
    op->after = then;
    OpHeader(op, sector, UnitOffset(unit), v, v & ~0x10u, ObsoleteStep2);
    return;
  }
  OpHeader(op, sector, UnitOffset(unit), v, v & ~kStateBits, then);
}

void SyncWrite(uint32_t sector, uint32_t offset, const uint8_t* bytes, uint32_t n) {
  if (sys_FlashWrite(kRegion, sector, offset, n, bytes) == 0) SYS_FATAL(sector, offset);
}

void SyncHeader(uint32_t sector, uint32_t offset, uint32_t old_v, uint32_t new_v) {
  if ((new_v & ~old_v) != 0) SYS_FATAL(old_v, new_v);
  uint8_t b[4];
  EncodeHeader(new_v, b);
  SyncWrite(sector, offset, b, 4);
}

void SyncObsolete(uint32_t sector, uint32_t unit) {
  const uint32_t v = ReadHeader(sector, UnitOffset(unit));
  const uint32_t st = v & kStateBits;
  if ((st & 0x10) != 0 && st != 0x10) SyncHeader(sector, UnitOffset(unit), v, v & ~0x10u);
  SyncHeader(sector, UnitOffset(unit), v & ~0x10u, v & ~kStateBits);
}

void SyncSectorState(uint32_t sector, uint8_t mask) {
  const uint32_t v = ReadHeader(sector, 0);
  SyncHeader(sector, 0, v, v & (0xFFFFFF00u | mask));
}

/// Posting ///

struct DoneArgs {
  LbmDoneFn fn;
  uint32_t value;
};
void RunDone(void* a) {
  DoneArgs d;
  memcpy(&d, a, sizeof d);
  d.fn(d.value);
}
void PostDone(LbmDoneFn fn, uint32_t value) {
  const DoneArgs d{fn, value};
  memcpy(sys_PostCall(TASK_DATABASE, RunDone, sizeof d), &d, sizeof d);
  sys_PostCommit(TASK_DATABASE);
}

struct RequestArgs {
  LbmRequest* request;
  LbmVersion* version;
  uint32_t status;
};
void RunRequest(void* a) {
  RequestArgs r;
  memcpy(&r, a, sizeof r);
  r.request->callback(r.request, r.status, r.version);
}
void PostRequest(LbmRequest* request, uint32_t status, LbmVersion* version) {
  const RequestArgs r{request, version, status};
  memcpy(sys_PostCall(TASK_DATABASE, RunRequest, sizeof r), &r, sizeof r);
  sys_PostCommit(TASK_DATABASE);
}

struct BlockArgs {
  LbmBlockDone fn;
  LbmBlockRef* ref;
  void* arg;
  uint32_t status;
};
void RunBlock(void* a) {
  BlockArgs b;
  memcpy(&b, a, sizeof b);
  b.fn(b.status, b.ref, b.arg);
}
void PostBlock(LbmBlockDone fn, uint32_t status, LbmBlockRef* ref, void* arg) {
  const BlockArgs b{fn, ref, arg, status};
  memcpy(sys_PostCall(TASK_DATABASE, RunBlock, sizeof b), &b, sizeof b);
  sys_PostCommit(TASK_DATABASE);
}

struct CommitArgs {
  LbmCommitFn fn;
  void* arg;
};
void RunCommit(void* a) {
  CommitArgs c;
  memcpy(&c, a, sizeof c);
  c.fn(c.arg);
}
void PostCommitFn(LbmCommitFn fn, void* arg) {
  const CommitArgs c{fn, arg};
  memcpy(sys_PostCall(TASK_DATABASE, RunCommit, sizeof c), &c, sizeof c);
  sys_PostCommit(TASK_DATABASE);
}

/// Scrubbing ///

constexpr uint8_t kZeroData[LBM_BLOCK_SIZE] = {};

bool ScrubbedPartition(uint32_t partition) {
  return partition < LBM_PARTITIONS && (LBM_SCRUBBED_PARTITIONS >> partition & 1u) != 0;
}

// Queues an obsolete unit for its scrub. Its sector is already pinned and
// the pin goes with the scrub: ScrubDone drops it.
void ScrubPinned(uint16_t e) {
  const uint16_t s = EntrySector(e), u = EntryUnit(e);
  uint8_t& byte = g.scrub_map[s][u / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (u % 8));
  if ((byte & bit) != 0) SYS_FATAL(s, u);
  byte = static_cast<uint8_t>(byte | bit);
  g.scrub_count++;
  g.again = 1;
}

/// Versions ///

bool Ready() { return g.state == LBM_STATE_READY || g.state == LBM_STATE_FLUSHING; }

void CheckVersion(const LbmVersion* v) {
  if (v == nullptr || v < g_pool || v >= g_pool + LBM_VERSION_POOL || v->magic != kVersionMagic) {
    SYS_FATAL(hal_DataAddr32(v), v == nullptr ? 0 : v->magic);
  }
}

// The neighbours that take part in commits (a discarded version only passes
// lookups through).
LbmVersion* Older(LbmVersion* v) {
  LbmVersion* o = v->next;
  while (o != nullptr && o->discarded) o = o->next;
  return o;
}

LbmVersion* TakeVersion(uint8_t partition, LbmVersion* parent) {
  for (auto& v : g_pool) {
    if (v.in_use) continue;
    memset(&v, 0, sizeof v);
    v.magic = kVersionMagic;
    v.in_use = 1;
    v.partition = partition;
    v.refs = 1;
    v.writable = parent != nullptr;
    v.number = parent != nullptr ? parent->number : 1;
    for (uint32_t b = 0; b < kMaxBlocks; b++) v.map[b] = parent != nullptr ? kInheritOlder : kNever;
    Partition& p = g.part[partition];
    v.next = p.first;
    if (p.first != nullptr) p.first->prev = &v;
    p.first = &v;
    if (p.last == nullptr) p.last = &v;
    p.count++;
    return &v;
  }
  return nullptr;
}

bool VersionFree() {
  for (const auto& v : g_pool) {
    if (!v.in_use) return true;
  }
  return false;
}

void RunFifo(uint8_t partition);

void Unpin(uint16_t sector) {
  SectorInfo& s = g.sec[sector];
  if (s.pins == 0) SYS_FATAL(sector, 0);
  if (--s.pins == 0) {
    g.eng.pins_dropped = 1;
    g.again = 1;
  }
}

// Last reference gone.
void ReleaseVersion(LbmVersion* v) {
  Partition& p = g.part[v->partition];
  if (v->held != 0 || v->get_waiting || v->commit_state == 1 || (v->discarded && !v->discard_done) ||
      v == p.pending || v == p.latest || v == p.durable) {
    SYS_FATAL(hal_DataAddr32(v), v->held);
  }
  if (!v->discarded) {
    LbmVersion* o = Older(v);
    for (uint32_t b = 0; b < p.blocks; b++) {
      const uint16_t e = v->map[b];
      if (Kind(e) == kKindInherit) continue;
      if (o != nullptr && Kind(o->map[b]) == kKindInherit && (o->map[b] & kOlderBit) == 0) {
        o->map[b] = e;  // the older version read this block through us
      } else if (Kind(e) == kKindFlash) {
        // A superseded unit (pinned in pass 2) that nothing reads any more.
        if (ScrubbedPartition(v->partition)) {
          ScrubPinned(e);
        } else {
          Unpin(EntrySector(e));
        }
      }
    }
  }
  if (v->prev != nullptr) v->prev->next = v->next; else p.first = v->next;
  if (v->next != nullptr) v->next->prev = v->prev; else p.last = v->prev;
  p.count--;
  v->magic = kVersionDead;
  v->in_use = 0;
  // Parked requests take the freed objects in order.
  while (g.parked_head != nullptr && VersionFree()) {
    LbmRequest* r = g.parked_head;
    g.parked_head = r->next;
    if (g.parked_head == nullptr) g.parked_tail = nullptr;
    Partition& rp = g.part[r->partition];
    rp.busy = 0;
    r->next = rp.head;
    rp.head = r;
    if (rp.tail == nullptr) rp.tail = r;
    RunFifo(static_cast<uint8_t>(r->partition));
  }
  RunFifo(v->partition);
}

void DropRef(LbmVersion* v) {
  if (v->refs == 0) SYS_FATAL(hal_DataAddr32(v), 0);
  if (--v->refs == 0) ReleaseVersion(v);
}

void RunFifo(uint8_t partition) {
  Partition& p = g.part[partition];
  while (p.head != nullptr) {
    if (p.busy || p.pending != nullptr) return;
    LbmRequest* r = p.head;
    p.head = r->next;
    if (p.head == nullptr) p.tail = nullptr;
    r->next = nullptr;
    if (!Ready()) {
      PostRequest(r, LBM_STATUS_NOT_READY, nullptr);
      continue;
    }
    LbmVersion* v = TakeVersion(partition, p.latest);
    if (v == nullptr) {
      if (g.parked_tail != nullptr) g.parked_tail->next = r; else g.parked_head = r;
      g.parked_tail = r;
      p.busy = 1;
      return;
    }
    p.pending = v;
    PostRequest(r, LBM_STATUS_OK, v);
  }
}

struct Resolved {
  LbmVersion* version;
  uint16_t entry;
};

Resolved Resolve(LbmVersion* v, uint16_t block) {
  uint16_t e = v->map[block];
  int dir = 0;
  for (uint32_t i = 0; i <= LBM_VERSION_POOL; i++) {
    if (Kind(e) != kKindInherit) return {v, e};
    const int d = (e & kOlderBit) != 0 ? 1 : -1;
    if (dir != 0 && d != dir) SYS_FATAL(block, e);
    dir = d;
    v = d > 0 ? v->next : v->prev;
    if (v == nullptr) SYS_FATAL(block, e);
    e = v->map[block];
  }
  SYS_FATAL(block, e);
}

// Copies bytes of a resolved entry; flash reads happen where the caller is.
void CopyResolved(uint16_t e, uint16_t offset, uint16_t length, uint8_t* dst) {
  switch (Kind(e)) {
    case kKindRam: memcpy(dst, g_buf[e & 0x3FFF].unit + 4 + offset, length); break;
    case kKindNever: memset(dst, 0xFF, length); break;
    case kKindFlash:
      sys_FlashReadOrDie(kRegion, EntrySector(e), UnitOffset(EntryUnit(e)) + 4 + offset, length, dst);
      break;
    default: SYS_FATAL(e, 0);
  }
}

/// Unit bookkeeping ///

void CountObsolete(uint16_t sector) {
  SectorInfo& s = g.sec[sector];
  if (s.live == 0) SYS_FATAL(sector, 0);
  s.live--;
  g.eng.free_units++;
  if (s.live == 0) g.again = 1;
}

void Pin(uint16_t sector) {
  if (g.sec[sector].pins >= kMaxPins) SYS_FATAL(sector, g.sec[sector].pins);
  g.sec[sector].pins++;
}

void ObsoletedThenScrub(FlashOp* op) {
  ScrubPinned(op->scrub_entry);
  op->scrubbed_then(op);
}

// Obsoletes a unit nothing reads (a writer's own earlier copy, a discarded
// version's unit, a reclaim's original) and, for a scrubbed partition, queues
// its scrub once the header says obsolete: the data is never zeroed while the
// header still reads as a block. The pin taken here keeps the sector from
// being erased and reused before the scrub has run.
void OpObsoleteAndScrub(FlashOp* op, uint32_t partition, uint16_t sector, uint16_t unit, OpThen then) {
  if (!ScrubbedPartition(partition)) {
    OpObsolete(op, sector, unit, then);
    return;
  }
  Pin(sector);
  op->scrub_entry = FlashEntry(sector, unit);
  op->scrubbed_then = then;
  OpObsolete(op, sector, unit, ObsoletedThenScrub);
}

void PostCommitFn(LbmCommitFn fn, void* arg);

// Programs the data of the queued units to 0x00, one at a time. NOR programs
// only clear bits, so no erase is needed, and an obsolete header reads the
// same to the scan, recovery and reclaim whatever its data holds. Once none
// is left, the call-backs of the commits that waited for them are posted.
void ScrubDone(FlashOp* op) {
  const uint16_t s = op->sector;
  const uint16_t u = static_cast<uint16_t>((op->offset - 4) / kUnitSize);
  g.scrub_map[s][u / 8] = static_cast<uint8_t>(g.scrub_map[s][u / 8] & ~(1u << (u % 8)));
  g.scrub_count--;
  g.scrub_busy = 0;
  g.again = 1;
  Unpin(s);
  if (g.scrub_count != 0) return;
  for (auto& v : g_pool) {
    if (!v.in_use || !v.cb_waiting) continue;
    v.cb_waiting = 0;
    PostCommitFn(v.commit_fn, v.commit_arg);
    DropRef(&v);
  }
}

void ScrubStep() {
  if (g.scrub_busy || g.scrub_count == 0) return;
  for (uint16_t s = 0; s < g.sectors; s++) {
    for (uint16_t i = 0; i < kScrubMapBytes; i++) {
      const uint8_t byte = g.scrub_map[s][i];
      if (byte == 0) continue;
      uint16_t u = static_cast<uint16_t>(i * 8);
      while ((byte >> (u % 8) & 1u) == 0) u++;
      g.scrub_busy = 1;
      OpProgram(&g.scrub_op, s, UnitOffset(u) + 4, LBM_BLOCK_SIZE, kZeroData, false, ScrubDone);
      return;
    }
  }
  SYS_FATAL(g.scrub_count, 0);
}

// Takes no more units from a sector whose erased tail turned out not to be
// erased: every header from unit `from` on that is not erased is zeroed, so
// that no later scan or reclaim copy takes it for a block, and with no erased
// units left the reclaim engine empties and erases the sector as any full one.
void CloseSector(uint16_t sector, uint16_t from) {
  for (uint16_t u = from; u < kUnits; u++) {
    const uint32_t v = ReadHeader(sector, UnitOffset(u));
    if (v != 0xFFFFFFFFu && v != 0) SyncHeader(sector, UnitOffset(u), v, 0);
  }
  g.sec[sector].tail = 0;
  g.again = 1;
}

// A unit is checked erased (header and data) before it is programmed: a
// sector marked formatted is not scanned at start-up, and programming over
// cleared bits would leave a unit that is neither what was there nor what
// was written, so a commit could be lost at the next start. A unit that is
// not erased closes its sector (logged) and false is returned.
bool UnitErased(uint16_t sector, uint16_t unit) {
  uint8_t chunk[kUnitSize / 4];
  static_assert(kUnitSize % sizeof chunk == 0);
  for (uint32_t at = 0; at < kUnitSize; at += sizeof chunk) {
    sys_FlashReadOrDie(kRegion, sector, UnitOffset(unit) + at, sizeof chunk, chunk);
    for (uint8_t b : chunk) {
      if (b != 0xFF) {
        log_Error(LBM_LOG_UNIT_NOT_ERASED, HAL_HERE(), sector, unit);
        CloseSector(sector, unit);
        return false;
      }
    }
  }
  return true;
}

/// Reclaim engine ///

// How far erase count a lies above b. Counts are u16 and wrap after 65,536
// erases, well within the flash's endurance; every count lies within kWear
// of every other, so the wrapped difference orders them.
int32_t WearAbove(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }

void Choose();
void EraseStart(uint16_t sector);

void EngineIdle() {
  g.eng.state = 0;
  g.again = 1;
}

void MarkedInUse(FlashOp*) { EngineIdle(); }

void FreshHeaderDone(FlashOp*) {
  g.eng.erase_busy = 0;
  g.eng.erase_sector = kNone;
  g.again = 1;
  if (g.eng.state == 2) Choose();
}

void EraseDone(FlashEraseRequest*) {
  KernSchedLockGuard lock;
  Engine& e = g.eng;
  SectorInfo& s = g.sec[e.erase_sector];
  // No count ever gets more than kWear above the reference's.
  if (e.ref != kNone && WearAbove(s.count, g.sec[e.ref].count) <= kWear - 1) s.count++;
  s.tail = kUnits;
  s.live = 0;
  EncodeHeader(static_cast<uint32_t>(s.count) << 16 | 0x4F00u | kSecFormatted, e.op.header);
  OpProgram(&e.op, e.erase_sector, 0, 4, e.op.header, true, FreshHeaderDone);
  Kick();
}

void EraseStart(uint16_t sector) {
  Engine& e = g.eng;
  if (g.sec[sector].pins != 0) {
    e.state = 3;  // resumes when the readers let go
    return;
  }
  if (sector == e.ref && e.ref_candidate != kNone) e.ref = e.ref_candidate;
  e.erase_busy = 1;
  e.erase_sector = sector;
  if (sector == e.write_sector) e.write_sector = kNone;
  g.sec[sector].tail = 0;
  memset(&e.erase, 0, sizeof e.erase);
  e.erase.region = kRegion;
  e.erase.block = sector;
  e.erase.done = EraseDone;
  sys_FlashEraseQueue(&e.erase);
}

void CopyNext(FlashOp*);

void ReclaimFinish3(FlashOp*) { EngineIdle(); }
// The retired source still holds the data of every unit it gave up: those
// of a scrubbed partition are scrubbed (pinned, so the source is erased only
// afterwards).
void ReclaimFinish2(FlashOp*) {
  Engine& e = g.eng;
  for (uint16_t u = 0; u < kUnits; u++) {
    const uint32_t v = ReadHeader(e.src, UnitOffset(u));
    if (v == 0xFFFFFFFFu || UnitCode(v) == 0 || !ScrubbedPartition(UnitPartition(v))) continue;
    Pin(e.src);
    ScrubPinned(FlashEntry(e.src, u));
  }
  OpSectorState(&e.op, e.dst, kSecInUse, ReclaimFinish3);
}
void ReclaimFinish1(FlashOp*) {
  Engine& e = g.eng;
  e.free_units += g.sec[e.src].live;
  g.sec[e.src].live = 0;
  g.sec[e.src].tail = 0;
  g.again = 1;
  OpSectorState(&e.op, e.src, kSecRetired, ReclaimFinish2);
}

void ReclaimEnd() {
  Engine& e = g.eng;
  if (e.dedicated) {
    OpSectorState(&e.op, e.dst, kSecDestDone, ReclaimFinish1);
    return;
  }
  EngineIdle();
}

void SourceObsoleted(FlashOp* op) {
  g.eng.src_unit++;
  CopyNext(op);
}

void CopyDone(FlashOp*) {
  Engine& e = g.eng;
  const uint32_t v = DecodeHeader(e.copy);
  const uint32_t part = UnitPartition(v);
  const uint16_t block = UnitBlock(v);
  const uint16_t from = FlashEntry(e.src, e.src_unit);
  const uint16_t to = FlashEntry(e.dst, e.dst_unit);
  for (LbmVersion* x = g.part[part].first; x != nullptr; x = x->next) {
    if (x->map[block] == from) x->map[block] = to;
  }
  for (auto& b : g_buf) {
    if (b.where != kFree && b.version != nullptr && b.version->partition == part && b.block == block &&
        b.saved == from) {
      b.saved = to;
    }
  }
  if (e.dedicated) {
    e.src_unit++;
    CopyNext(nullptr);
    return;
  }
  CountObsolete(e.src);
  OpObsoleteAndScrub(&e.op, part, e.src, e.src_unit, SourceObsoleted);
}

void CopyNext(FlashOp*) {
  Engine& e = g.eng;
  uint32_t v = 0;
  for (; e.src_unit < kUnits; e.src_unit++) {
    v = ReadHeader(e.src, UnitOffset(e.src_unit));
    const uint32_t part = UnitPartition(v);
    if (v != 0xFFFFFFFFu && UnitCode(v) != 0 && part < LBM_PARTITIONS && UnitBlock(v) < kBlocks[part]) break;
  }
  if (e.src_unit >= kUnits) {
    ReclaimEnd();
    return;
  }
  SectorInfo& d = g.sec[e.dst];
  // (A dedicated destination was checked whole before the reclaim began.)
  if (!e.dedicated && d.tail != 0) (void)UnitErased(e.dst, static_cast<uint16_t>(kUnits - d.tail));
  if (d.tail == 0) {
    if (e.dedicated) SYS_FATAL(e.dst, e.src);
    ReclaimEnd();
    return;
  }
  e.dst_unit = static_cast<uint16_t>(kUnits - d.tail);
  d.tail--;
  d.live++;
  if (e.free_units == 0) SYS_FATAL(e.dst, 0);
  e.free_units--;
  EncodeHeader(v, e.copy);
  sys_FlashReadOrDie(kRegion, e.src, UnitOffset(e.src_unit) + 4, LBM_BLOCK_SIZE, e.copy + 4);
  OpProgram(&e.op, e.dst, UnitOffset(e.dst_unit), kUnitSize, e.copy, true, CopyDone);
}

bool IsFormatted(uint16_t sector) {
  return g.sec[sector].tail == kUnits && (ReadHeader(sector, 0) & 0xFF) == kSecFormatted;
}

// Every unit of a formatted sector erased: a dedicated reclaim cannot stop
// half-way, so its destination is checked whole before it starts.
bool SectorErased(uint16_t sector) {
  for (uint16_t u = 0; u < kUnits; u++) {
    if (!UnitErased(sector, u)) return false;
  }
  return true;
}

void StartCopy(uint16_t src, uint16_t dst, bool dedicated) {
  Engine& e = g.eng;
  e.src = src;
  e.dst = dst;
  e.src_unit = 0;
  e.dedicated = dedicated;
  if (dedicated) {
    OpSectorState(&e.op, dst, kSecDestFilling, CopyNext);
  } else if (IsFormatted(dst)) {
    if (!SectorErased(dst)) {
      EngineIdle();  // closed (see Choose): the next choice finds another destination
      return;
    }
    OpSectorState(&e.op, dst, kSecInUse, CopyNext);
  } else {
    CopyNext(nullptr);
  }
}

// Picks the next write sector, a sector to erase or a sector to reclaim, by
// cost: 7 per erase-count step above the reference, plus the live units and
// 7 more for a full sector.
void Choose() {
  Engine& e = g.eng;
  e.state = 2;
  const uint32_t n = g.sectors;
  int32_t best = -1, second = -1, fewest = -1, highest = -1;
  int32_t best_cost = 0, second_cost = 0;
  uint32_t sum_free = 0, empty = 0;
  e.ref_candidate = kNone;
  int32_t cost[kMaxSectors];
  for (uint32_t i = 0; i < n; i++) {
    const SectorInfo& s = g.sec[i];
    const int32_t d = WearAbove(s.count, g.sec[e.ref].count);
    if (d > kWear) SYS_FATAL(i, d);
    if (i != e.ref && d == 0) e.ref_candidate = static_cast<uint16_t>(i);
    cost[i] = static_cast<int32_t>(kWearCost) * d + (s.tail == 0 ? s.live + static_cast<int32_t>(kWearCost) : 0);
    sum_free += kUnits - s.live;
    if (s.live == 0) empty++;
    if (s.tail == 0) {
      if (fewest < 0 || s.live < g.sec[fewest].live) fewest = static_cast<int32_t>(i);
    } else if (highest < 0 || WearAbove(s.count, g.sec[highest].count) > 0) {
      highest = static_cast<int32_t>(i);
    }
    if (s.pins != 0 && s.tail == 0) continue;
    if (best < 0 || cost[i] < best_cost) {
      second = best;
      second_cost = best_cost;
      best = static_cast<int32_t>(i);
      best_cost = cost[i];
    } else if (second < 0 || cost[i] < second_cost) {
      second = static_cast<int32_t>(i);
      second_cost = cost[i];
    }
  }
  if (sum_free != e.free_units + kUnits) SYS_FATAL(sum_free, e.free_units);
  bool pinned_cheaper = false;
  for (uint32_t i = 0; i < n; i++) {
    if (g.sec[i].pins != 0 && g.sec[i].tail == 0 && (second < 0 || cost[i] < second_cost)) pinned_cheaper = true;
  }
  // The one empty sector is kept as the destination of a dedicated reclaim
  // once it has been erased; before that, erasing it is the way to get there.
  int32_t target = best;
  if (best >= 0 && g.sec[best].live == 0 && empty == 1 && g.sec[best].tail != 0) target = second;
  if (target < 0) {
    if (!pinned_cheaper) SYS_FATAL(n, e.free_units);
    e.state = 3;
    return;
  }
  const uint16_t t = static_cast<uint16_t>(target);
  const SectorInfo& ts = g.sec[t];
  if (ts.tail == kUnits && IsFormatted(t)) {
    // A formatted sector is checked whole at its first use, before it is
    // marked in use (here, and as a shared reclaim's destination): the
    // start-up scan trusts a formatted sector and reads none of its units,
    // but the next scan of a sector in use reads them all, so a unit header
    // left in it (a torn erase, a stray program) would then be taken for a
    // block and could shadow a committed one. One read of the sector per
    // erase cycle, not one at every start. A sector that is not erased is
    // closed (logged once; its non-erased headers zeroed from the first such
    // unit on) and erased in its turn like any other empty sector.
    if (!SectorErased(t)) {
      EngineIdle();  // closed: the next choice erases it or takes another
      return;
    }
    e.write_sector = t;
    OpSectorState(&e.op, t, kSecInUse, MarkedInUse);
    return;
  }
  if (ts.tail != 0) {
    e.write_sector = t;
    EngineIdle();
    return;
  }
  if (WearAbove(ts.count, g.sec[e.ref].count) == kWear) {
    if (!pinned_cheaper) SYS_FATAL(t, ts.count);
    e.state = 3;
    return;
  }
  if (ts.live == 0) {
    EraseStart(t);
    return;
  }
  if (highest < 0) SYS_FATAL(t, 0);
  const uint16_t d = static_cast<uint16_t>(highest);
  if (g.sec[d].live != 0 || empty != 1) {
    StartCopy(t, d, false);
    return;
  }
  if (!IsFormatted(d) || !SectorErased(d)) {
    EraseStart(d);
    return;
  }
  uint16_t src = t;
  if (WearAbove(g.sec[d].count, g.sec[e.ref].count) > kWear - 1) {
    src = e.ref;
  } else if (fewest >= 0) {
    src = static_cast<uint16_t>(fewest);
  }
  StartCopy(src, d, true);
}

// A new unit for a writer, or false when the engine has to make room first
// (the writer's work resumes when the engine is idle again).
bool AllocUnit(uint16_t* sector, uint16_t* unit) {
  Engine& e = g.eng;
  if (e.write_sector != kNone && g.sec[e.write_sector].tail != 0 &&
      UnitErased(e.write_sector, static_cast<uint16_t>(kUnits - g.sec[e.write_sector].tail))) {
    SectorInfo& s = g.sec[e.write_sector];
    *sector = e.write_sector;
    *unit = static_cast<uint16_t>(kUnits - s.tail);
    s.tail--;
    s.live++;
    if (e.free_units == 0) SYS_FATAL(e.write_sector, 0);
    e.free_units--;
    return true;
  }
  e.write_sector = kNone;
  if (g.busy_writers > 1 || e.erase_busy) {
    e.state = 1;
    return false;
  }
  Choose();
  return false;
}

void EngineStep() {
  Engine& e = g.eng;
  if (!Ready()) return;
  if (e.state == 1 && g.busy_writers == 0 && !e.erase_busy) {
    Choose();
  } else if (e.state == 3 && e.pins_dropped) {
    e.pins_dropped = 0;
    Choose();
  } else if (e.state == 0 && e.eager && !e.erase_busy) {
    for (uint32_t i = 0; i < g.sectors; i++) {
      const SectorInfo& s = g.sec[i];
      if (s.live == 0 && s.tail == 0 && s.pins == 0 && i != e.ref && i != e.write_sector) {
        EraseStart(static_cast<uint16_t>(i));
        break;
      }
    }
  }
}

/// Buffers ///

LbmBlockRef* OldestOn(uint8_t where, const LbmVersion* v) {
  LbmBlockRef* best = nullptr;
  for (auto& b : g_buf) {
    if (b.where != where || (v != nullptr && b.version != v)) continue;
    if (best == nullptr || static_cast<int32_t>(b.stamp - best->stamp) < 0) best = &b;
  }
  return best;
}

void PutOn(LbmBlockRef* b, uint8_t where) {
  b->where = where;
  b->stamp = g.stamp++;
}

void FreeBuffer(LbmBlockRef* b) {
  b->where = kFree;
  b->version = nullptr;
  b->holders = 0;
  b->dirty = 0;
}

uint32_t FreeBufferCount() {
  uint32_t n = 0;
  for (const auto& b : g_buf) n += b.where == kFree;
  return n;
}

// A dirty buffer whose last holder has gone.
void ReleasedDirty(LbmBlockRef* b) {
  PutOn(b, (!b->version->writable || g.wait_head != nullptr) ? kQueued : kReleasedDirty);
  g.again = 1;
}

void BufferEngine() {
  while (g.wait_head != nullptr) {
    const uint32_t free_count = FreeBufferCount();
    LbmVersion* v = g.wait_head;
    if (LBM_BUFFER_POOL - free_count >= g.eng.free_units) {
      g.wait_head = v->wait_next;
      if (g.wait_head == nullptr) g.wait_tail = nullptr;
      v->get_waiting = 0;
      PostBlock(v->get_cb, LBM_STATUS_NO_SPACE, nullptr, v->get_arg);
      continue;
    }
    if (free_count == 0) {
      LbmBlockRef* old = OldestOn(kReleasedDirty, nullptr);
      if (old != nullptr) {
        PutOn(old, kQueued);
        g.again = 1;
      }
      return;
    }
    g.wait_head = v->wait_next;
    if (g.wait_head == nullptr) g.wait_tail = nullptr;
    v->get_waiting = 0;
    LbmBlockRef* b = OldestOn(kFree, nullptr);
    const uint16_t block = v->get_block;
    b->version = v;
    b->where = kHeld;
    b->holders = 1;
    b->dirty = 0;
    b->block = block;
    b->saved = v->map[block];
    memset(b->unit, 0xFF, 4);
    const Resolved r = Resolve(v, block);
    CopyResolved(r.entry, 0, LBM_BLOCK_SIZE, b->unit + 4);
    v->held++;
    v->map[block] = static_cast<uint16_t>(kKindRam | b->index);
    PostBlock(v->get_cb, LBM_STATUS_OK, b, v->get_arg);
  }
}

/// Writers: write-out, commit passes, discard pass ///

void WriterIdle(Writer& w) {
  w.busy = 0;
  w.version = nullptr;
  w.buffer = nullptr;
  if (g.busy_writers == 0) SYS_FATAL(0, 0);
  g.busy_writers--;
  g.again = 1;
}

Writer& WriterOf(FlashOp* op) { return g.part[op->owner].w; }

void UnitWritten(FlashOp* op) {
  Writer& w = WriterOf(op);
  LbmBlockRef* b = w.buffer;
  b->saved = w.target;
  b->holders--;
  if (b->holders == 0) {
    if (b->dirty && !b->version->discarded) {
      ReleasedDirty(b);
    } else {
      b->version->map[b->block] = b->saved;
      FreeBuffer(b);
    }
  } else {
    b->where = kHeld;
  }
  WriterIdle(w);
}

void ProgramBuffer(FlashOp* op) {
  Writer& w = WriterOf(op);
  LbmBlockRef* b = w.buffer;
  b->saved = static_cast<uint16_t>(kKindNever | w.target);
  b->dirty = 0;
  EncodeHeader(NewUnitHeader(op->owner, b->block), b->unit);
  OpProgram(op, EntrySector(w.target), UnitOffset(EntryUnit(w.target)), kUnitSize, b->unit, true, UnitWritten);
}

void StartWriteOut(uint8_t partition, LbmVersion* v) {
  Writer& w = g.part[partition].w;
  w.busy = 1;
  g.busy_writers++;  // a writer asking for a unit counts itself
  uint16_t sector = 0, unit = 0;
  if (!AllocUnit(&sector, &unit)) {
    w.busy = 0;
    g.busy_writers--;
    return;
  }
  LbmBlockRef* b = OldestOn(kQueued, v);
  if (b == nullptr || !b->dirty || b->holders != 0 || v->discarded) SYS_FATAL(hal_DataAddr32(b), partition);
  b->where = kWriting;
  b->holders = 1;
  w.buffer = b;
  w.target = FlashEntry(sector, unit);
  if (Kind(b->saved) == kKindFlash) {
    // The version's own earlier copy of the block, never committed.
    CountObsolete(EntrySector(b->saved));
    OpObsoleteAndScrub(&w.op, partition, EntrySector(b->saved), EntryUnit(b->saved), ProgramBuffer);
    return;
  }
  ProgramBuffer(&w.op);
}

void PassStep(FlashOp* op);

void PassNext(FlashOp* op) {
  g.part[op->owner].w.cursor++;
  PassStep(op);
}

void CommitDone(Writer& w, Partition& p) {
  LbmVersion* v = w.version;
  LbmVersion* o = Older(v);
  for (uint32_t b = 0; b < p.blocks; b++) {
    const uint16_t e = v->map[b];
    if (Kind(e) != kKindInherit) continue;
    if ((e & kOlderBit) == 0 || o == nullptr) SYS_FATAL(b, e);
    v->map[b] = o->map[b];
    o->map[b] = static_cast<uint16_t>(kKindInherit | (o->map[b] & 0x1FFF));
  }
  v->commit_state = 2;
  p.durable = v;
  WriterIdle(w);
  const uint8_t partition = v->partition;
  if (!ScrubbedPartition(partition)) {
    if (v->commit_fn != nullptr) PostCommitFn(v->commit_fn, v->commit_arg);
    if (o != nullptr) DropRef(o);
    return;
  }
  // The older version's superseded units are queued for their scrub when its
  // last reference goes (here, unless a reader still holds it); the commit's
  // call-back then waits until no scrub is left, so a caller told that data
  // is gone finds no copy of it in flash. The version stays until then.
  if (o != nullptr) DropRef(o);
  if (v->commit_fn == nullptr) return;
  if (g.scrub_count == 0) {
    PostCommitFn(v->commit_fn, v->commit_arg);
    return;
  }
  v->cb_waiting = 1;
  v->refs++;
}

void PassStep(FlashOp* op) {
  Writer& w = WriterOf(op);
  Partition& p = g.part[op->owner];
  LbmVersion* v = w.version;
  for (;;) {
    for (; w.cursor < p.blocks; w.cursor++) {
      const uint16_t e = v->map[w.cursor];
      if (w.pass == 1) {
        if (Kind(e) == kKindRam) SYS_FATAL(w.cursor, e);
        if (Kind(e) == kKindFlash) {
          OpUnitState(op, EntrySector(e), EntryUnit(e), kStCommit, PassNext);
          return;
        }
      } else if (w.pass == 2) {
        LbmVersion* o = Older(v);
        if (Kind(e) != kKindInherit && o != nullptr && Kind(o->map[w.cursor]) == kKindFlash) {
          const uint16_t oe = o->map[w.cursor];
          Pin(EntrySector(oe));
          CountObsolete(EntrySector(oe));
          OpObsolete(op, EntrySector(oe), EntryUnit(oe), PassNext);
          return;
        }
      } else if (w.pass == 3) {
        if (Kind(e) == kKindFlash) {
          OpUnitState(op, EntrySector(e), EntryUnit(e), kStCommitted, PassNext);
          return;
        }
      } else if (Kind(e) == kKindFlash) {  // discard pass
        v->map[w.cursor] = static_cast<uint16_t>(kInheritOlder | (e & 0x1FFF));
        CountObsolete(EntrySector(e));
        OpObsoleteAndScrub(op, op->owner, EntrySector(e), EntryUnit(e), PassNext);
        return;
      } else if (Kind(e) != kKindInherit) {
        v->map[w.cursor] = kInheritOlder;
      }
    }
    w.cursor = 0;
    if (w.pass == 1 || w.pass == 2) {
      w.pass++;
      continue;
    }
    if (w.pass == 3) {
      CommitDone(w, p);
      return;
    }
    // Discard finished: the partition takes requests again.
    v->discard_done = 1;
    if (p.pending == v) p.pending = nullptr;
    WriterIdle(w);
    DropRef(v);
    RunFifo(static_cast<uint8_t>(op->owner));
    return;
  }
}

void StartPasses(uint8_t partition, LbmVersion* v, uint8_t pass) {
  Writer& w = g.part[partition].w;
  w.busy = 1;
  g.busy_writers++;
  w.version = v;
  w.pass = pass;
  w.cursor = 0;
  PassStep(&w.op);
}

// One step of a partition's writer. The oldest version with work goes first,
// and nothing of a newer version is written while an older commit is not
// durable: a newer version's written units would otherwise stand as the
// partition's witness after a power loss and roll back a commit that had
// already obsoleted its old units.
void WriterRun(uint8_t partition) {
  Partition& p = g.part[partition];
  if (p.w.busy || g.eng.state != 0) return;
  for (LbmVersion* v = p.last; v != nullptr; v = v->prev) {
    if (v->discarded && !v->discard_done) {
      StartPasses(partition, v, 4);
      return;
    }
    const bool queued = OldestOn(kQueued, v) != nullptr;
    if (v->commit_state == 1) {
      if (queued || OldestOn(kWriting, v) != nullptr) {
        if (queued) StartWriteOut(partition, v);
      } else {
        StartPasses(partition, v, 1);
      }
      return;
    }
    if (queued) {
      StartWriteOut(partition, v);
      return;
    }
  }
}

void FlushCheck() {
  if (g.state != LBM_STATE_FLUSHING) return;
  for (const auto& p : g.part) {
    if (p.durable->number < p.flush_target) return;
  }
  g.state = LBM_STATE_READY;
  PostDone(g.flush_cb, 0);
}

// Runs every state machine that may progress; called under the lock after
// any change. A nested call only asks for one more round.
void Kick() {
  if (g.in_kick) {
    g.again = 1;
    return;
  }
  g.in_kick = 1;
  for (uint32_t round = 0;; round++) {
    if (round >= kKickRounds) SYS_FATAL(round, g.eng.state);
    g.again = 0;
    if (Ready()) {
      EngineStep();
      ScrubStep();
      for (uint8_t i = 0; i < LBM_PARTITIONS; i++) WriterRun(i);
      BufferEngine();
      FlushCheck();
    }
    if (!g.again) break;
  }
  g.in_kick = 0;
}

/// Start-up scan and recovery ///

struct Witness {
  uint8_t found;
  uint16_t sector;
  uint16_t unit;
};

struct ScanContext {
  Witness witness[LBM_PARTITIONS];
  uint8_t commit_work;
  uint8_t overheat;
  uint8_t band_set;
  uint8_t dests;         // sectors marked complete reclaim destination
  uint8_t dest_copies;   // later copies met in destinations taking over
  uint16_t copies;       // later copies of a block met, in every sector scanned
  uint16_t base;         // erase-count band: counts lie in [base + window, base + 20]
  uint16_t window;
  uint16_t takeover;     // the source of the destination whose units are being taken
  uint16_t dest[kMaxSectors];
  uint8_t code[kMaxSectors];
};
constexpr uint16_t kScanNone = 0x3FFF;

LbmVersion* Durable(uint32_t partition) { return g.part[partition].durable; }

void Band(ScanContext& c, uint16_t count) {
  if (!c.band_set) {
    c.band_set = 1;
    c.window = kWear;
    c.base = static_cast<uint16_t>(count - kWear);
    return;
  }
  const uint16_t gap = static_cast<uint16_t>(count - c.base);
  if (gap > c.window + kWear) {
    log_Text("Recovering LBM block over heating");
    for (uint32_t i = 0; i < g.sectors; i++) g.sec[i].count = 0;
    c.overheat = 1;
  } else if (gap > kWear) {
    c.base = static_cast<uint16_t>(count - kWear);
    c.window = static_cast<uint16_t>(c.window + kWear - gap);
  } else if (gap < c.window) {
    c.window = gap;
  }
}

void ScanUnit(ScanContext& c, uint16_t s, uint16_t u, bool dest) {
  SectorInfo& si = g.sec[s];
  const uint32_t v = ReadHeader(s, UnitOffset(u));
  if (v == 0xFFFFFFFFu) {
    si.tail++;
    return;
  }
  si.tail = 0;
  const uint32_t code = UnitCode(v);
  if (code == 0) return;
  const uint32_t part = UnitPartition(v);
  if (part >= LBM_PARTITIONS) {
    SyncHeader(s, UnitOffset(u), v, 0);
    return;
  }
  const uint16_t block = UnitBlock(v);
  if (block >= kBlocks[part]) return;
  si.live++;
  g.eng.free_units--;
  if (code == 1) {
    c.commit_work = 1;
    c.witness[part] = {1, s, u};
    return;
  }
  if (code == 2) {
    c.commit_work = 1;
    return;
  }
  uint16_t& e = Durable(part)->map[block];
  if (Kind(e) == kKindNever || (dest && Kind(e) == kKindFlash && EntrySector(e) == c.takeover)) {
    e = FlashEntry(s, u);
    return;
  }
  // Only the fresh version's entries are met here: never written or in flash.
  if (Kind(e) != kKindFlash) SYS_FATAL(block, e);
  // A later copy: the first keeps the block, this one is obsoleted once the
  // destinations are judged (ObsoleteLaterCopies). One interrupted shared
  // reclaim leaves one in the sectors in use, the same as the first; any
  // other is damage.
  c.copies++;
  if (dest) c.dest_copies = 1;
}

// Zeroes a sector's header and its first unit's, so that no scan counts the
// sector again until it is erased. Byte 0 (the kind nibble) goes first and
// alone: a program cut off half-way then leaves either the header as it was
// or an invalid kind, never another valid state (0xF8 or 0xF0 torn to 0xE0
// would put a reclaim's copies in use beside their originals).
void ZeroSectorHead(uint16_t s) {
  static constexpr uint8_t kZero[8] = {};
  uint8_t head[8];
  sys_FlashReadOrDie(kRegion, s, 0, 8, head);
  if (head[0] != 0) SyncWrite(s, 0, kZero, 1);
  if (memcmp(head + 1, kZero + 1, 7) != 0) SyncWrite(s, 1, kZero + 1, 7);
}

void ScanSector(ScanContext& c, uint16_t s) {
  SectorInfo& si = g.sec[s];
  const uint32_t v = ReadHeader(s, 0);
  const SectorCode code = SectorCodeOf(v);
  c.code[s] = code;
  if (code == kCodeInvalid) {
    // Zeroed now, erased later; its source (for a destination still being
    // filled) keeps every unit.
    ZeroSectorHead(s);
    return;
  }
  si.count = c.overheat ? 0 : static_cast<uint16_t>(v >> 16);
  if (!c.overheat) {
    Band(c, si.count);
    if (c.overheat) si.count = 0;
  }
  if (code == kCodeFormatted) {
    si.tail = kUnits;
  } else if (code == kCodeDest) {
    c.dest[c.dests++] = s;
  } else {
    for (uint16_t u = 0; u < kUnits; u++) ScanUnit(c, s, u, false);
  }
}

// A unit a scan counts: written, in a commit or committed, of a partition
// and block that exist.
bool CountedUnit(uint32_t v) {
  const uint32_t part = UnitPartition(v);
  return v != 0xFFFFFFFFu && UnitCode(v) != 0 && part < LBM_PARTITIONS && UnitBlock(v) < kBlocks[part];
}

// The sector whose units a complete reclaim destination d replaces (the one
// its committed blocks are already mapped to), or kScanNone.
uint16_t DestinationSource(uint16_t d) {
  for (uint16_t u = 0; u < kUnits; u++) {
    const uint32_t v = ReadHeader(d, UnitOffset(u));
    if (!CountedUnit(v) || UnitCode(v) != 3) continue;
    const uint16_t e = Durable(UnitPartition(v))->map[UnitBlock(v)];
    if (Kind(e) == kKindFlash && EntrySector(e) != d) return EntrySector(e);
  }
  return kScanNone;
}

// A destination marked complete holds a copy of every unit its source
// counts. One that lacks any was not really complete: retiring its source
// would leave blocks mapped into a retired sector.
bool DestinationComplete(uint16_t d, uint16_t src) {
  uint32_t have[kUnits];
  uint32_t n = 0;
  for (uint16_t u = 0; u < kUnits; u++) {
    const uint32_t v = ReadHeader(d, UnitOffset(u));
    if (CountedUnit(v)) have[n++] = v;
  }
  for (uint16_t u = 0; u < kUnits; u++) {
    const uint32_t v = ReadHeader(src, UnitOffset(u));
    if (!CountedUnit(v)) continue;
    bool found = false;
    for (uint32_t i = 0; i < n && !found; i++) found = have[i] == v;
    if (!found) return false;
  }
  return true;
}

// A reclaim fills its destination from unit 0 on with copies of one source,
// each block once. The first unit that breaks this (a block after an erased
// unit, a committed block twice, a committed block that lives in a sector
// other than src), or kScanNone.
uint16_t DestinationBreak(uint16_t d, uint16_t src) {
  uint32_t committed[kUnits];
  uint32_t n = 0;
  bool erased_seen = false;
  for (uint16_t u = 0; u < kUnits; u++) {
    const uint32_t v = ReadHeader(d, UnitOffset(u));
    erased_seen = erased_seen || v == 0xFFFFFFFFu;
    if (!CountedUnit(v)) continue;
    if (erased_seen) return u;
    if (UnitCode(v) != 3) continue;
    const uint32_t key = v & 0x3FFFF000u;  // partition and block
    for (uint32_t i = 0; i < n; i++) {
      if (committed[i] == key) return u;
    }
    committed[n++] = key;
    const uint16_t e = Durable(UnitPartition(v))->map[UnitBlock(v)];
    if (Kind(e) == kKindFlash && EntrySector(e) != src) return u;
  }
  return kScanNone;
}

// Dropped as a destination still being filled is: zeroed now, erased later,
// and its source keeps every unit.
void SetDestinationAside(ScanContext& c, uint16_t d, uint16_t src) {
  log_Error(LBM_LOG_DEST_INCOMPLETE, HAL_HERE(), d, src);
  ZeroSectorHead(d);
  c.code[d] = kCodeInvalid;
}

void ObsoleteCounted(uint16_t s, uint16_t u) {
  g.sec[s].live--;
  g.eng.free_units++;
  SyncObsolete(s, u);
}

// A place as the scan's choices log it.
uint32_t LoggedPlace(const ScanContext& c, uint16_t s, uint16_t u) {
  return (c.code[s] == kCodeDest ? LBM_SCAN_IN_DEST : 0) | FlashEntry(s, u);
}

// Obsoletes the later copies among the sector's counted committed units:
// those the block map does not hold, since the map took the first copy met.
void ObsoleteLaterCopiesIn(const ScanContext& c, uint16_t s, bool logged) {
  for (uint16_t u = 0; u < kUnits; u++) {
    const uint32_t v = ReadHeader(s, UnitOffset(u));
    if (!CountedUnit(v) || UnitCode(v) != 3) continue;
    const uint16_t kept = Durable(UnitPartition(v))->map[UnitBlock(v)];
    if (kept == FlashEntry(s, u)) continue;
    if (logged) {
      log_Error(LBM_LOG_SCAN_CHOICE, HAL_HERE(), LoggedPlace(c, EntrySector(kept), EntryUnit(kept)),
                LoggedPlace(c, s, u));
    }
    ObsoleteCounted(s, u);
  }
}

// Every later copy in the sectors in use (but the retiring sources, whose
// units the destinations replace) and in the destinations taking over, in
// scan order. Only the one copy an interrupted shared reclaim leaves is
// silent: it holds the same data as the first.
void ObsoleteLaterCopies(const ScanContext& c, const bool* take, const bool* retiring) {
  if (c.copies == 0) return;
  const bool logged = c.copies > 1 || c.dest_copies != 0;
  for (uint16_t s = 0; s < g.sectors; s++) {
    if (c.code[s] == kCodeInUse && !retiring[s]) ObsoleteLaterCopiesIn(c, s, logged);
  }
  for (uint32_t i = 0; i < c.dests; i++) {
    if (take[i]) ObsoleteLaterCopiesIn(c, c.dest[i], logged);
  }
}

// Every complete destination is judged, and the units of those that take
// over are mapped, before their writes: the verdicts rest on the sectors in
// use alone (see the head comment). One with a source takes over if it
// matches and no earlier one did; one without a source holds the only copy
// of its blocks and is taken, broken or not. Then the other destinations are
// set aside, the later copies of blocks obsoleted, and the sources of the
// takers retired.
void RecoverReclaims(ScanContext& c) {
  uint16_t src[kMaxSectors];
  bool take[kMaxSectors];
  bool retiring[kMaxSectors] = {};
  bool source_taken = false;
  for (uint32_t i = 0; i < c.dests; i++) {
    const uint16_t d = c.dest[i];
    src[i] = DestinationSource(d);
    const uint16_t broken = DestinationBreak(d, src[i]);
    if (src[i] == kScanNone) {
      if (broken != kScanNone) log_Error(LBM_LOG_SCAN_CHOICE, HAL_HERE(), LoggedPlace(c, d, broken), LBM_SCAN_NO_PLACE);
      take[i] = true;
    } else {
      take[i] = !source_taken && broken == kScanNone && DestinationComplete(d, src[i]);
      source_taken = source_taken || take[i];
      if (take[i]) retiring[src[i]] = true;
    }
  }
  for (uint32_t i = 0; i < c.dests; i++) {
    c.takeover = src[i];
    for (uint16_t u = 0; take[i] && u < kUnits; u++) ScanUnit(c, c.dest[i], u, true);
  }
  for (uint32_t i = 0; i < c.dests; i++) {
    if (!take[i]) SetDestinationAside(c, c.dest[i], src[i]);
  }
  // Before any destination is marked in use: one marked in use is met among
  // the sectors in use at the next start, maybe before the first copy.
  ObsoleteLaterCopies(c, take, retiring);
  for (uint32_t i = 0; i < c.dests; i++) {
    if (!take[i]) continue;
    if (src[i] != kScanNone) {
      SectorInfo& s = g.sec[src[i]];
      g.eng.free_units += s.live;
      s.live = 0;
      s.tail = 0;
      SyncSectorState(src[i], kSecRetired);
      c.code[src[i]] = kCodeInvalid;
    }
    SyncSectorState(c.dest[i], kSecInUse);
    c.code[c.dest[i]] = kCodeInUse;
  }
}

void RecoverCommits(ScanContext& c) {
  for (uint16_t s = 0; s < g.sectors; s++) {
    if (c.code[s] != kCodeInUse) continue;
    for (uint16_t u = 0; u < kUnits; u++) {
      const uint32_t v = ReadHeader(s, UnitOffset(u));
      const uint32_t code = UnitCode(v);
      const uint32_t part = UnitPartition(v);
      if (v == 0xFFFFFFFFu || (code != 1 && code != 2) || part >= LBM_PARTITIONS) continue;
      const uint16_t block = UnitBlock(v);
      if (block >= kBlocks[part]) continue;
      const Witness& w = c.witness[part];
      if (code == 2 && !w.found) {
        uint16_t& e = Durable(part)->map[block];
        if (Kind(e) == kKindFlash) {
          ObsoleteCounted(EntrySector(e), EntryUnit(e));
          e = kNever;
        }
        e = FlashEntry(s, u);
        SyncHeader(s, UnitOffset(u), v, (v & ~kStateBits) | (v & kStCommitted));
      } else if (!(w.found && w.sector == s && w.unit == u)) {
        ObsoleteCounted(s, u);
      }
    }
  }
  // The witness goes last: a power loss before this point still shows the
  // commit as unfinished, and the next start rolls it back again.
  for (auto& w : c.witness) {
    if (w.found) ObsoleteCounted(w.sector, w.unit);
  }
}

bool DataZero(uint16_t s, uint16_t u) {
  uint8_t chunk[LBM_BLOCK_SIZE / 4];
  for (uint32_t at = 0; at < LBM_BLOCK_SIZE; at += sizeof chunk) {
    sys_FlashReadOrDie(kRegion, s, UnitOffset(u) + 4 + at, sizeof chunk, chunk);
    if (memcmp(chunk, kZeroData, sizeof chunk) != 0) return false;
  }
  return true;
}

// Scrubs what a power loss left unscrubbed: the obsolete units of the
// scrubbed partitions in the sectors in use (a cut between a commit and its
// scrubs, a rolled-back commit, a reclaim's originals, a scrub cut short),
// and in the sectors no longer valid (a reclaim's retired source or set-aside
// destination) every unit of those partitions; in both, every unit whose
// header is zeroed or torn, which may no longer name its partition. None of
// these units is read again, and a sector no longer valid is erased before
// any unit of it is used. Cost: a 512-byte read per such unit at each start,
// a program only where data is left.
void ScrubAtStart(const ScanContext& c) {
  for (uint16_t s = 0; s < g.sectors; s++) {
    if (c.code[s] != kCodeInUse && c.code[s] != kCodeInvalid) continue;
    for (uint16_t u = 0; u < kUnits; u++) {
      const uint32_t v = ReadHeader(s, UnitOffset(u));
      if (v == 0xFFFFFFFFu) continue;
      if (c.code[s] != kCodeInvalid && UnitCode(v) != 0) continue;  // live
      // A header zeroed or torn may no longer name its partition.
      const bool torn = (v & kStateBits) != 0 && UnitCode(v) == 0;
      if (v != 0 && !torn && !ScrubbedPartition(UnitPartition(v))) continue;
      if (!DataZero(s, u)) SyncWrite(s, UnitOffset(u) + 4, kZeroData, LBM_BLOCK_SIZE);
    }
  }
}

void StartUp() {
  const uint32_t n = sys_FlashRegionBlocks(kRegion);
  if (n < 2 || n > kMaxSectors || sys_FlashRegionBlockShift(kRegion) != 16) SYS_FATAL(n, 0);
  g.sectors = n;
  g.sec = static_cast<SectorInfo*>(sys_Calloc(n, sizeof(SectorInfo)));
  Engine& e = g.eng;
  e.ref = e.write_sector = e.src = e.dst = e.ref_candidate = e.erase_sector = kNone;
  e.free_units = kUnits * (n - 1);
  for (uint32_t i = 0; i < LBM_BUFFER_POOL; i++) {
    g_buf[i] = {};
    g_buf[i].index = static_cast<uint8_t>(i);
  }
  for (auto& v : g_pool) v = {};
  for (uint8_t i = 0; i < LBM_PARTITIONS; i++) {
    Partition& p = g.part[i];
    p.blocks = kBlocks[i];
    p.w.op.owner = i;
    LbmVersion* v = TakeVersion(i, nullptr);
    p.latest = p.durable = v;
  }
  e.op.owner = LBM_PARTITIONS;

  auto* c = static_cast<ScanContext*>(sys_Calloc(1, sizeof(ScanContext)));
  c->takeover = kScanNone;
  for (uint16_t s = 0; s < n; s++) ScanSector(*c, s);

  // Invalid sectors get the middle of the band as their estimated count.
  uint16_t estimate = 0;
  if (!c->overheat && c->band_set) {
    estimate = static_cast<uint16_t>(c->base + c->window + (kWear - c->window) / 2);
  }
  for (uint16_t s = 0; s < n; s++) {
    if (c->code[s] == kCodeInvalid) g.sec[s].count = estimate;
  }

  RecoverReclaims(*c);
  if (c->commit_work) RecoverCommits(*c);
  ScrubAtStart(*c);
  if (c->overheat) {
    static constexpr uint8_t kZero[2] = {};
    for (uint16_t s = 0; s < n; s++) {
      if (c->code[s] != kCodeInvalid) SyncWrite(s, 2, kZero, 2);
    }
  }
  sys_Free(c);

  // The reference is a sector with the lowest erase count.
  e.ref = 0;
  for (uint16_t s = 1; s < n; s++) {
    if (WearAbove(g.sec[s].count, g.sec[e.ref].count) < 0) e.ref = s;
  }
}

uint32_t g_sync_result;
bool g_sync_done;

void SyncStarted(uint32_t result) {
  g_sync_result = result;
  g_sync_done = true;
}

void ResetStatics() {
  g = Manager{};
  for (auto& v : g_pool) v = {};
  for (auto& b : g_buf) b = {};
}

void CheckPending(const LbmVersion* v) {
  CheckVersion(v);
  if (!v->writable || g.part[v->partition].pending != v) SYS_FATAL(hal_DataAddr32(v), v->writable);
}

LbmBlockRef* CheckRef(const LbmBlockRef* ref) {
  if (ref == nullptr || ref < g_buf || ref >= g_buf + LBM_BUFFER_POOL || ref->where == kFree) {
    SYS_FATAL(hal_DataAddr32(ref), 0);
  }
  return const_cast<LbmBlockRef*>(ref);
}

void Stamp(LbmBlockRef* b) {
  b->dirty = 1;
  b->version->number = g.part[b->version->partition].latest->number + 1;
}

}  // namespace

/// Public entries ///

void fs_LbmStart(LbmDoneFn callback) {
  {
    KernSchedLockGuard lock;
    if (g.state != LBM_STATE_IDLE) SYS_FATAL(g.state, 0);
    g.state = LBM_STATE_STARTING;
    g.start_cb = callback;
  }
  StartUp();
  KernSchedLockGuard lock;
  g.state = LBM_STATE_READY;
  Kick();
  if (g.start_cb != nullptr) PostDone(g.start_cb, 0);
}

uint32_t fs_LbmStartSync() {
  // Run once per start by the DATABASE task entry, which always finds the
  // statics as the reset entry leaves them (the heap was reset with them).
  {
    KernSchedLockGuard lock;
    ResetStatics();
  }
  g_sync_done = false;
  g_sync_result = 0;
  fs_LbmStart(SyncStarted);
  // The task's loop is not running yet: serve its deferred calls here.
  while (!g_sync_done) {
    TaskMessage* m = sys_MsgReceiveOwn();
    if (m->id != MSG_ID_CALL) SYS_FATAL(m->id, m->kind);
    auto* call = reinterpret_cast<DeferredCall*>(m);
    call->fn(call->args);
    sys_MsgReleaseOwn(m);
    hal_CpuRelax();
  }
  return g_sync_result;
}

uint32_t fs_LbmGetBlockCount(uint8_t partition) {
  if (partition >= LBM_PARTITIONS) SYS_FATAL(partition, 0);
  return kBlocks[partition];
}

LbmVersion* fs_LbmOpenPartition(uint8_t partition) {
  if (partition >= LBM_PARTITIONS) SYS_FATAL(partition, 0);
  KernSchedLockGuard lock;
  if (!Ready()) return nullptr;
  LbmVersion* v = g.part[partition].latest;
  v->refs++;
  return v;
}

LbmVersion* fs_LbmAddRef(LbmVersion* version) {
  if (kern_SchedLockCount() == 0) SYS_FATAL(hal_DataAddr32(version), 0);
  CheckVersion(version);
  version->refs++;
  return version;
}

void fs_LbmRelease(LbmVersion** version) {
  if (version == nullptr || *version == nullptr) return;
  KernSchedLockGuard lock;
  CheckVersion(*version);
  LbmVersion* v = *version;
  *version = nullptr;
  DropRef(v);
  Kick();
}

uint8_t fs_LbmGetPartitionIndex(const LbmVersion* version) {
  CheckVersion(version);
  return version->partition;
}

uint32_t fs_LbmGetVersionNumber(const LbmVersion* version) {
  CheckVersion(version);
  if (version->discarded) SYS_FATAL(hal_DataAddr32(version), version->number);
  return version->number;
}

void fs_LbmRead(LbmVersion* version, uint16_t block, uint16_t offset, uint16_t length, void* destination) {
  CheckVersion(version);
  if (block >= g.part[version->partition].blocks || offset + length > LBM_BLOCK_SIZE || version->discarded) {
    SYS_FATAL(block, offset + length);
  }
  if (length == 0) return;
  // The copy stays under the lock with the resolution: once the lock is let
  // go, a task switch can run a reclaim that moves the unit and erases or
  // scrubs its sector, and a copy from the resolved place would then read
  // erased or zeroed bytes as the block's data. A read is one bounded,
  // non-blocking flash read (at most a block).
  KernSchedLockGuard lock;
  CopyResolved(Resolve(version, block).entry, offset, length, static_cast<uint8_t*>(destination));
}

bool fs_LbmIsBlockWritten(LbmVersion* version, uint16_t block) {
  CheckVersion(version);
  if (block >= g.part[version->partition].blocks) SYS_FATAL(block, 0);
  KernSchedLockGuard lock;
  return Kind(Resolve(version, block).entry) != kKindNever;
}

void fs_LbmFlush(LbmDoneFn callback) {
  KernSchedLockGuard lock;
  if (g.state != LBM_STATE_READY) SYS_FATAL(g.state, 0);
  for (auto& p : g.part) p.flush_target = p.latest->number;
  g.flush_cb = callback;
  g.state = LBM_STATE_FLUSHING;
  Kick();
}

void fs_LbmEnableErase() {
  KernSchedLockGuard lock;
  g.eng.eager = 1;
  Kick();
}

void fs_LbmRequestVersion(LbmRequest* request) {
  if (request == nullptr || request->partition >= LBM_PARTITIONS || request->callback == nullptr) {
    SYS_FATAL(hal_DataAddr32(request), request == nullptr ? 0 : request->partition);
  }
  KernSchedLockGuard lock;
  Partition& p = g.part[request->partition];
  request->next = nullptr;
  if (p.tail != nullptr) p.tail->next = request; else p.head = request;
  p.tail = request;
  RunFifo(static_cast<uint8_t>(request->partition));
}

void fs_LbmGetBlockForWrite(LbmVersion* version, uint16_t block, void* arg, LbmBlockDone callback) {
  KernSchedLockGuard lock;
  CheckPending(version);
  if (block >= g.part[version->partition].blocks || callback == nullptr) SYS_FATAL(block, 0);
  const uint16_t e = version->map[block];
  if (Kind(e) == kKindRam) {
    LbmBlockRef* b = &g_buf[e & 0x3FFF];
    if (b->holders >= LBM_HOLDERS_MAX) SYS_FATAL(block, b->holders);
    // A buffer waiting on a list (released or queued for writing) is taken
    // back, so the write-out never meets a held buffer.
    if (b->where == kReleasedDirty || b->where == kQueued) b->where = kHeld;
    b->holders++;
    version->held++;
    PostBlock(callback, LBM_STATUS_OK, b, arg);
    return;
  }
  if (version->get_waiting) SYS_FATAL(block, version->get_block);
  version->get_waiting = 1;
  version->get_block = block;
  version->get_cb = callback;
  version->get_arg = arg;
  version->wait_next = nullptr;
  if (g.wait_tail != nullptr) g.wait_tail->wait_next = version; else g.wait_head = version;
  g.wait_tail = version;
  Kick();
}

uint8_t* fs_LbmBlockData(LbmBlockRef* ref) {
  KernSchedLockGuard lock;
  CheckRef(ref);
  CheckPending(ref->version);
  Stamp(ref);
  return ref->unit + 4;
}

void fs_LbmBlockWrite(LbmBlockRef* ref, uint16_t offset, uint16_t length, const void* source) {
  KernSchedLockGuard lock;
  CheckRef(ref);
  CheckPending(ref->version);
  if (offset + length > LBM_BLOCK_SIZE) SYS_FATAL(offset, length);
  if (length == 0 || memcmp(ref->unit + 4 + offset, source, length) == 0) return;
  memcpy(ref->unit + 4 + offset, source, length);
  Stamp(ref);
}

uint16_t fs_LbmBlockNumber(const LbmBlockRef* ref) { return CheckRef(ref)->block; }

void fs_LbmReleaseBlock(LbmBlockRef** ref) {
  if (ref == nullptr || *ref == nullptr) return;
  KernSchedLockGuard lock;
  LbmBlockRef* b = CheckRef(*ref);
  CheckPending(b->version);
  *ref = nullptr;
  if (b->holders == 0 || b->version->held == 0) SYS_FATAL(b->block, b->holders);
  b->version->held--;
  if (--b->holders == 0) {
    if (b->dirty) {
      ReleasedDirty(b);
    } else {
      b->version->map[b->block] = b->saved;
      FreeBuffer(b);
    }
  }
  Kick();
}

void fs_LbmMarkBlockFree(LbmVersion* version, uint16_t block) {
  KernSchedLockGuard lock;
  CheckPending(version);
  Partition& p = g.part[version->partition];
  if (block >= p.blocks) SYS_FATAL(block, 0);
  if (Kind(version->map[block]) != kKindInherit) return;
  version->map[block] = kNever;
  version->number = p.latest->number + 1;
}

void fs_LbmMarkAllBlocksFree(LbmVersion* version) {
  KernSchedLockGuard lock;
  CheckPending(version);
  Partition& p = g.part[version->partition];
  for (uint32_t b = 0; b < p.blocks; b++) {
    if (Kind(version->map[b]) == kKindInherit) version->map[b] = kNever;
  }
  version->number = p.latest->number + 1;
}

void fs_LbmCommitVersion(LbmVersion* version, LbmCommitFn fn, void* arg) {
  KernSchedLockGuard lock;
  CheckPending(version);
  if (version->held != 0 || version->get_waiting) SYS_FATAL(hal_DataAddr32(version), version->held);
  Partition& p = g.part[version->partition];
  version->refs++;  // the partition's, released when a newer commit is durable
  version->commit_fn = fn;
  version->commit_arg = arg;
  version->writable = 0;
  version->commit_state = 1;
  for (auto& b : g_buf) {
    if (b.version == version && b.where == kReleasedDirty) PutOn(&b, kQueued);
  }
  p.pending = nullptr;
  p.latest = version;
  RunFifo(version->partition);
  Kick();
}

void fs_LbmCommitAndRequest(LbmVersion* version, LbmCommitFn fn, void* arg, LbmRequest* request) {
  KernSchedLockGuard lock;
  CheckVersion(version);
  if (request == nullptr || request->callback == nullptr) SYS_FATAL(hal_DataAddr32(request), 0);
  Partition& p = g.part[version->partition];
  request->partition = version->partition;
  request->next = nullptr;
  if (p.tail != nullptr) p.tail->next = request; else p.head = request;
  p.tail = request;
  fs_LbmCommitVersion(version, fn, arg);
}

void fs_LbmDiscardVersion(LbmVersion** version) {
  if (version == nullptr) SYS_FATAL(0, 0);
  KernSchedLockGuard lock;
  LbmVersion* v = *version;
  CheckPending(v);
  if (v->held != 0 || v->get_waiting) SYS_FATAL(hal_DataAddr32(v), v->held);
  *version = nullptr;
  v->discarded = 1;
  v->writable = 0;
  for (auto& b : g_buf) {
    if (b.version == v && (b.where == kQueued || b.where == kReleasedDirty)) {
      v->map[b.block] = b.saved;
      FreeBuffer(&b);
    }
  }
  Kick();
}

/// Test support ///

void fs_LbmTestReset() {
  KernSchedLockGuard lock;
  sys_Free(g.sec);
  ResetStatics();
}

uint32_t fs_LbmTestState() { return g.state; }
uint32_t fs_LbmTestSectors() { return g.sectors; }

LbmSectorView fs_LbmTestSector(uint32_t sector) {
  if (sector >= g.sectors) SYS_FATAL(sector, 0);
  const SectorInfo& s = g.sec[sector];
  return {s.tail, s.live, s.count, s.pins};
}

uint32_t fs_LbmTestFreeUnits() { return g.eng.free_units; }
uint32_t fs_LbmTestEngineState() { return g.eng.state; }
uint32_t fs_LbmTestReferenceSector() { return g.eng.ref; }

uint32_t fs_LbmTestBusy() {
  KernSchedLockGuard lock;
  if (g.busy_writers != 0 || g.eng.state != 0 || g.eng.erase_busy || sys_FlashWorkerBusy() != 0 ||
      g.scrub_count != 0) {
    return 1;
  }
  for (const auto& v : g_pool) {
    if (v.in_use && (v.commit_state == 1 || (v.discarded && !v.discard_done) || v.cb_waiting)) return 1;
  }
  for (const auto& b : g_buf) {
    if (b.where == kQueued || b.where == kWriting) return 1;
  }
  return 0;
}

uint32_t fs_LbmTestFreeVersions() {
  uint32_t n = 0;
  for (const auto& v : g_pool) n += !v.in_use;
  return n;
}

uint32_t fs_LbmTestFreeBuffers() { return FreeBufferCount(); }
