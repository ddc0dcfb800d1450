#include "core/flash_regions.h"

#include "core/fatal.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/board/nor_flash.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

const FlashRegion g_FlashRegions[SYS_FLASH_REGIONS] = {
    {0x000000, 13, 1, 0, 0},  {0x002000, 13, 1, 0, 0}, {0x004000, 13, 1, 0, 0}, {0x006000, 13, 1, 0, 0},
    {0x008000, 13, 4, 0, 0},  {0x010000, 16, 2, 0, 0}, {0x030000, 16, 3, 0, 0}, {0x060000, 16, 48, 0, 0},
    {0x360000, 16, 5, 0, 0},  {0x3B0000, 16, 5, 0, 0},
};

namespace {

constexpr uint32_t kMemCfg = 0x80000000;
constexpr uint32_t kCacheCtrl = 0x80000014;
constexpr uint32_t kWatchdog = 0x8000004C;
constexpr uint32_t kWatchdogKick = 0x190000;

constexpr uint16_t kReady = 0x80;
constexpr uint16_t kEraseSuspended = 0x40;
constexpr uint16_t kProgramSuspended = 0x04;
constexpr uint16_t kVoltage = 0x08;
constexpr uint16_t kProgramError = 0x10;
constexpr uint16_t kEraseError = 0x20;
constexpr uint16_t kLocked = 0x02;

// Status polls before a device that never gets ready counts as failed (the
// voltage bit stands for it). A word program takes a few polls, an erase a
// few thousand on the hardware.
constexpr uint32_t kMaxPolls = 10'000'000;
constexpr uint32_t kCacheFlushPolls = 1000;
constexpr uint32_t kPrUser = 0x10A;   // user area, byte offset in the identifier space
constexpr uint32_t kPrLock = 0x100;   // lock word
constexpr uint32_t kPrFactory = 0x102;
constexpr uint32_t kOtpUserSize = 16;

enum OpKind : uint8_t { kProgram = 0, kErase = 1 };

// An operation waiting for the device; reads suspend it through this record.
struct InProgress {
  uint8_t kind;
  uint8_t device;
  uint16_t last_status;
  uint32_t address;
  bool suspended;
};

InProgress g_records[2];
InProgress* g_ops[2];
uint32_t g_write_enables;
uint64_t g_unique_id;

FlashWriteRequest* g_write_head;
FlashWriteRequest* g_write_tail;
FlashEraseRequest* g_erase_head;
FlashEraseRequest* g_erase_tail;
bool g_worker_posted;

bool RegionOk(uint32_t region, uint32_t block) {
  return region < SYS_FLASH_REGIONS && block < g_FlashRegions[region].blocks;
}

bool RangeOk(uint32_t region, uint32_t block, uint32_t offset, uint32_t length) {
  return RegionOk(region, block) &&
         static_cast<uint64_t>(offset) + length <= (1ull << g_FlashRegions[region].block_shift);
}

uint32_t BlockAddress(uint32_t region, uint32_t block) {
  return g_FlashRegions[region].base + (block << g_FlashRegions[region].block_shift);
}

void Cmd(uint32_t addr, uint16_t value) { hal_Flash16Write(addr & ~1u, value); }
uint16_t Status(uint32_t addr) { return hal_Flash16Read(addr & ~1u); }

void FlushCache() {
  hal_Write32(kCacheCtrl, hal_Read32(kCacheCtrl) | SYS_CACHE_FLUSH);
  for (uint32_t i = 0; i < kCacheFlushPolls && (hal_Read32(kCacheCtrl) & SYS_CACHE_FLUSH_BUSY) != 0; i++) {
    hal_CpuRelax();
  }
}

// Polls until ready; gives the last status, with the voltage bit when the
// device never got ready.
uint16_t PollReady(uint32_t addr) {
  for (uint32_t n = 0; n < kMaxPolls; n++) {
    const uint16_t s = Status(addr);
    if ((s & kReady) != 0) return s;
    hal_CpuRelax();
  }
  return kVoltage;
}

// Waits for the operation just started; interrupt handlers may run in short
// windows (and suspend it through the record to read the device).
uint16_t WaitReady(OpKind kind, uint32_t addr, uint32_t caller_level) {
  InProgress* op = &g_records[kind];
  *op = InProgress{kind, 0, 0, addr, false};
  g_ops[kind] = op;
  uint16_t s = kVoltage;
  for (uint32_t n = 0; n < kMaxPolls; n++) {
    s = Status(addr);
    if ((s & kReady) != 0) break;
    if (caller_level < 15 && (kern_IrqPendingBits() & kern_IrqMaskBits()) != 0) {
      kern_InterruptRestore(caller_level);
      kern_InterruptDisable();
      if (g_ops[kind] != op) {
        // A handler waited for the operation to end and left the device in
        // read-array mode: ask for the status it ended with.
        Cmd(addr, 0x70);
        s = Status(addr);
        break;
      }
    }
    hal_CpuRelax();
    s = kVoltage;
  }
  g_ops[kind] = nullptr;
  Cmd(addr, 0xFFFF);
  FlushCache();
  return s;
}

// What a suspension attempt found.
enum SuspendResult { kUntouched = 0, kSuspended = 1, kEnded = 2 };

// Suspends a running operation so that the array can be read; the device is
// in read-array mode afterwards. An operation found already ended (its waiter
// has not seen it yet) is reported so that the device can be put back into
// status mode for that waiter.
SuspendResult Suspend(InProgress* op) {
  if (op == nullptr || op->suspended) return kUntouched;
  sys_FlashWriteEnable();
  Cmd(op->address, 0x70);
  SuspendResult r = kEnded;
  if ((Status(op->address) & kReady) == 0) {
    Cmd(op->address, 0xB0);
    Cmd(op->address, 0x70);
    op->last_status = PollReady(op->address);
    op->suspended = (op->last_status & (op->kind == kErase ? kEraseSuspended : kProgramSuspended)) != 0;
    r = op->suspended ? kSuspended : kEnded;
  }
  Cmd(op->address, 0xFF);
  FlushCache();
  sys_FlashWriteDisable();
  return r;
}

// Undoes Suspend: resumes a suspended operation, or gives the waiter of an
// ended one its status mode back.
void Resume(InProgress* op, SuspendResult how) {
  if (op == nullptr || how == kUntouched) return;
  sys_FlashWriteEnable();
  if (how == kSuspended) {
    Cmd(op->address, 0x50);
    Cmd(op->address, 0x70);
    (void)Status(op->address);
    Cmd(op->address, 0xD0);
    op->suspended = false;
    op->last_status = 0;
  } else {
    Cmd(op->address, 0x70);
  }
  sys_FlashWriteDisable();
}

// Lets a recorded operation end (resuming it when suspended).
void Finish(OpKind kind) {
  InProgress* op = g_ops[kind];
  if (op == nullptr) return;
  if (op->suspended) Resume(op, kSuspended);
  sys_FlashWriteEnable();
  Cmd(op->address, 0x70);
  (void)PollReady(op->address);
  Cmd(op->address, 0xFF);
  FlushCache();
  sys_FlashWriteDisable();
  g_ops[kind] = nullptr;
}

uint8_t DeviceByte(uint32_t addr) {
  uint8_t b = 0xFF;
  hal_FlashRead(addr, &b, 1);
  return b;
}

// One word: unlock, clear status, program, wait. Returns the status.
uint16_t ProgramWord(uint32_t block_addr, uint32_t addr, uint16_t value, uint32_t level) {
  Cmd(block_addr, 0x60);
  Cmd(block_addr, 0xD0);
  Cmd(addr, 0x50);
  Cmd(addr, 0x10);
  Cmd(addr, value);
  return WaitReady(kProgram, addr, level);
}

uint16_t ClearBitWord(uint32_t addr, uint32_t bit) {
  // addr is the byte holding the bit; even bytes are the word's high half.
  const uint32_t shift = ((addr & 1) == 0 ? 8 : 0) + bit;
  return static_cast<uint16_t>(~(1u << shift));
}

uint16_t OtpWord(uint32_t byte_offset) {
  return Status(byte_offset);  // identifier mode: the word at that offset
}

// Identifier-space access with the device prepared: reads or programs the
// words covering [at, at + n).
int OtpAccess(uint32_t at, uint32_t n, uint8_t* read_to, const uint8_t* write_from) {
  const uint32_t level = kern_InterruptDisable();
  sys_FlashWriteEnable();
  Finish(kProgram);
  InProgress* erase_op = g_ops[kErase];
  const SuspendResult erase_how = Suspend(erase_op);
  bool ok = true;
  if (read_to != nullptr) {
    Cmd(0, 0x90);
    for (uint32_t i = 0; i < n; i++) {
      const uint16_t w = OtpWord((at + i) & ~1u);
      read_to[i] = static_cast<uint8_t>(((at + i) & 1) != 0 ? w : w >> 8);
    }
  } else {
    for (uint32_t w = at & ~1u; w < at + n; w += 2) {
      const uint8_t hi = w >= at ? write_from[w - at] : 0xFF;
      const uint8_t lo = w + 1 < at + n ? write_from[w + 1 - at] : 0xFF;
      Cmd(w, 0x50);
      Cmd(w, 0xC0);
      Cmd(w, static_cast<uint16_t>(hi << 8 | lo));
      const uint16_t s = WaitReady(kProgram, w, level);
      if ((s & (kVoltage | kProgramError | kLocked)) != 0) ok = false;
    }
  }
  Cmd(0, 0xFF);
  FlushCache();
  Resume(erase_op, erase_how);
  sys_FlashWriteDisable();
  kern_InterruptRestore(level);
  return ok ? 1 : 0;
}

void Worker(void*);

void PostWorkerIfIdle() {
  kern_SchedLock();
  const bool post = !g_worker_posted;
  g_worker_posted = true;
  kern_SchedUnlock();
  if (post) sys_PostCallNoArgs(TASK_DATABASE, Worker);
}

void Worker(void*) {
  kern_SchedLock();
  FlashWriteRequest* w = g_write_head;
  FlashEraseRequest* e = w == nullptr ? g_erase_head : nullptr;
  if (w == nullptr && e == nullptr) g_worker_posted = false;
  kern_SchedUnlock();
  if (w == nullptr && e == nullptr) return;
  if (w != nullptr) {
    if (sys_FlashProgram(w->region, w->block, w->offset, w->length, w->start_mark, w->end_mark, w->source) == 0) {
      SYS_FATAL(0, 0);
    }
    w->step_length = w->length;
    kern_SchedLock();
    g_write_head = w->next;
    if (g_write_head == nullptr) g_write_tail = nullptr;
    kern_SchedUnlock();
    w->next = nullptr;
    w->done(w);
  } else {
    if (sys_FlashEraseBlock(e->region, e->block) == 0) SYS_FATAL(0, 0);
    kern_SchedLock();
    g_erase_head = e->next;
    if (g_erase_head == nullptr) g_erase_tail = nullptr;
    kern_SchedUnlock();
    e->next = nullptr;
    e->done(e);
  }
  sys_PostCallNoArgs(TASK_DATABASE, Worker);
}

}  // namespace

/// Region table ///

uint32_t sys_FlashRegionBlocks(uint32_t region) {
  return region < SYS_FLASH_REGIONS ? g_FlashRegions[region].blocks : 0;
}

uint32_t sys_FlashRegionBlockShift(uint32_t region) {
  return region < SYS_FLASH_REGIONS ? g_FlashRegions[region].block_shift : 0;
}

int sys_FlashRegionInfo(uint32_t kind, const uint32_t* id, uint32_t* base, uint32_t* size) {
  if (kind != 1 || id == nullptr || *id >= SYS_FLASH_REGIONS) return 0;
  const FlashRegion& r = g_FlashRegions[*id];
  if (base != nullptr) *base = r.base;
  if (size != nullptr) *size = uint32_t{r.blocks} << r.block_shift;
  return 1;
}

int sys_FlashAddressSplit(uint32_t region, uint32_t address, uint32_t* block, uint32_t* offset) {
  if (region >= SYS_FLASH_REGIONS) return 0;
  const FlashRegion& r = g_FlashRegions[region];
  if (address < r.base) return 0;
  const uint32_t rel = address - r.base;
  if ((rel >> r.block_shift) >= r.blocks) return 0;
  *block = rel >> r.block_shift;
  *offset = rel & ((1u << r.block_shift) - 1);
  return 1;
}

uint32_t sys_FlashAddressJoin(uint32_t region, uint32_t block, uint32_t offset) {
  if (!RangeOk(region, block, offset, 0) || offset >= (1u << g_FlashRegions[region].block_shift)) return 0;
  return BlockAddress(region, block) + offset;
}

/// Start ///

void sys_FlashInit() {
  kern_SchedLock();
  const bool busy = g_worker_posted || g_write_head != nullptr || g_erase_head != nullptr;
  kern_SchedUnlock();
  // Queued work while the system runs is misuse. Before the scheduler runs
  // (start-up) nothing can be queued in this boot: what is left belongs to an
  // earlier boot of the machine in the same process and is dropped.
  if (busy && kern_Started()) SYS_FATAL(0, 0);
  g_write_head = g_write_tail = nullptr;
  g_erase_head = g_erase_tail = nullptr;
  g_worker_posted = false;
  g_ops[kProgram] = nullptr;
  g_ops[kErase] = nullptr;
  // A boot cut off inside a program or erase left its write enable counted:
  // the memory controller came out of reset with writes disabled.
  g_write_enables = 0;
  const uint32_t level = kern_InterruptDisable();
  sys_FlashWriteEnable();
  hal_Write32(kWatchdog, kWatchdogKick);
  for (uint32_t region = 0; region < SYS_FLASH_REGIONS; region++) {
    for (uint32_t block = 0; block < g_FlashRegions[region].blocks; block++) {
      const uint32_t a = BlockAddress(region, block);
      for (uint32_t n = 0; n < kMaxPolls; n++) {
        Cmd(a, 0x50);
        Cmd(a, 0x70);
        const uint16_t s = Status(a);
        if ((s & (kEraseSuspended | kProgramSuspended)) != 0) {
          Cmd(a, 0xD0);
        } else if ((s & kReady) != 0) {
          break;
        }
        hal_CpuRelax();
      }
      Cmd(a, 0xFF);
    }
  }
  Cmd(0, 0x90);
  uint64_t id = 0;
  for (uint32_t i = 0; i < 4; i++) id |= static_cast<uint64_t>(OtpWord(kPrFactory + 2 * i)) << (16 * i);
  Cmd(0, 0xFF);
  FlushCache();
  g_unique_id = id;
  sys_FlashWriteDisable();
  kern_InterruptRestore(level);
}

uint64_t sys_FlashUniqueId() { return g_unique_id; }

/// Write enable ///

void sys_FlashWriteEnable() {
  const uint32_t level = kern_InterruptDisable();
  if (g_write_enables++ == 0) {
    hal_Write32(kMemCfg, (hal_Read32(kMemCfg) | SYS_MEMCFG_FLASH_WRITE) & ~SYS_MEMCFG_FLASH_PROTECT);
  }
  kern_InterruptRestore(level);
}

void sys_FlashWriteDisable() {
  const uint32_t level = kern_InterruptDisable();
  if (g_write_enables > 0 && --g_write_enables == 0) {
    hal_Write32(kMemCfg, (hal_Read32(kMemCfg) & ~SYS_MEMCFG_FLASH_WRITE) | SYS_MEMCFG_FLASH_PROTECT);
  }
  kern_InterruptRestore(level);
}

/// Reads ///

int sys_FlashRead(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, void* destination) {
  if (!RangeOk(region, block, offset, length)) return 0;
  const uint32_t level = kern_InterruptDisable();
  InProgress* prog_op = g_ops[kProgram];
  InProgress* erase_op = g_ops[kErase];
  const SuspendResult prog = Suspend(prog_op);
  const SuspendResult erase = Suspend(erase_op);
  hal_FlashRead(BlockAddress(region, block) + offset, destination, length);
  Resume(erase_op, erase);
  Resume(prog_op, prog);
  kern_InterruptRestore(level);
  return 1;
}

void sys_FlashReadOrDie(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, void* destination) {
  const int r = sys_FlashRead(region, block, offset, length, destination);
  if (r == 0) SYS_FATAL(static_cast<uint32_t>(r), 0);
}

/// Programming and erasing ///

int sys_FlashWrite(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, const void* source) {
  return sys_FlashProgram(region, block, offset, length, 0, 0, source);
}

int sys_FlashProgram(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, uint32_t start_mark,
                     uint32_t end_mark, const void* source) {
  if (!RangeOk(region, block, offset, length) || source == nullptr) return 0;
  const auto* src = static_cast<const uint8_t*>(source);
  const bool marks = start_mark != end_mark;
  if (marks) {
    const uint64_t bits = static_cast<uint64_t>(length) * 8;
    if (start_mark >= bits || end_mark >= bits) return 0;
    if ((src[start_mark / 8] >> (start_mark % 8) & 1) != 0) return 0;
    if ((src[end_mark / 8] >> (end_mark % 8) & 1) != 0) return 0;
  }
  if (length == 0) return 1;
  const uint32_t block_addr = BlockAddress(region, block);
  const uint32_t start = block_addr + offset;
  const uint32_t end = start + length;

  const uint32_t level = kern_InterruptDisable();
  sys_FlashWriteEnable();
  Finish(kProgram);
  InProgress* erase_op = g_ops[kErase];
  const SuspendResult erase_how = Suspend(erase_op);
  // Bytes of the first and last word outside the data keep what the flash holds.
  const uint8_t before = (start & 1) != 0 ? DeviceByte(start - 1) : 0xFF;
  const uint8_t after = (end & 1) != 0 ? DeviceByte(end) : 0xFF;

  uint16_t errors = 0;
  if (marks) {
    const uint32_t at = start + start_mark / 8;
    errors |= ProgramWord(block_addr, at & ~1u, ClearBitWord(at, start_mark % 8), level);
  }
  for (uint32_t w = start & ~1u; w < end; w += 2) {
    uint8_t b[2];
    for (uint32_t k = 0; k < 2; k++) {
      const uint32_t a = w + k;
      if (a < start) {
        b[k] = before;
      } else if (a >= end) {
        b[k] = after;
      } else {
        b[k] = src[a - start];
        if (marks && a - start == end_mark / 8) b[k] = static_cast<uint8_t>(b[k] | 1u << (end_mark % 8));
      }
    }
    errors |= ProgramWord(block_addr, w, static_cast<uint16_t>(b[0] << 8 | b[1]), level);
  }
  if (marks) {
    const uint32_t at = start + end_mark / 8;
    errors |= ProgramWord(block_addr, at & ~1u, ClearBitWord(at, end_mark % 8), level);
  }
  Cmd(block_addr, 0x60);
  Cmd(block_addr, 0x01);
  Cmd(block_addr, 0xFF);
  FlushCache();
  Resume(erase_op, erase_how);
  sys_FlashWriteDisable();
  kern_InterruptRestore(level);
  return (errors & (kVoltage | kProgramError | kLocked)) == 0 ? 1 : 0;
}

int sys_FlashEraseBlock(uint32_t region, uint32_t block) {
  if (!RegionOk(region, block)) return 0;
  const uint32_t a = BlockAddress(region, block);
  const uint32_t level = kern_InterruptDisable();
  sys_FlashWriteEnable();
  Finish(kProgram);
  Finish(kErase);
  Cmd(a, 0x60);
  Cmd(a, 0xD0);
  Cmd(a, 0x50);
  Cmd(a, 0x20);
  Cmd(a, 0xD0);
  const uint16_t s = WaitReady(kErase, a, level);
  Cmd(a, 0x60);
  Cmd(a, 0x01);
  Cmd(a, 0xFF);
  FlushCache();
  sys_FlashWriteDisable();
  kern_InterruptRestore(level);
  return (s & (kEraseError | kVoltage | kLocked)) == 0 ? 1 : 0;
}

void sys_FlashFinishPending() {
  const uint32_t level = kern_InterruptDisable();
  Finish(kProgram);
  Finish(kErase);
  kern_InterruptRestore(level);
}

/// Protection register ///

int sys_OtpRead(uint32_t offset, uint32_t length, void* destination) {
  if (static_cast<uint64_t>(offset) + length > kOtpUserSize || destination == nullptr) return 0;
  if (length == 0) return 1;
  return OtpAccess(kPrUser + offset, length, static_cast<uint8_t*>(destination), nullptr);
}

int sys_OtpWrite(uint32_t offset, uint32_t length, const void* source) {
  if (static_cast<uint64_t>(offset) + length > kOtpUserSize || source == nullptr) return 0;
  if (length == 0) return 1;
  return OtpAccess(kPrUser + offset, length, nullptr, static_cast<const uint8_t*>(source));
}

int sys_OtpLock() {
  const uint8_t lock[2] = {0xFF, 0xFD};
  return OtpAccess(kPrLock, 2, nullptr, lock);
}

int sys_OtpUserAreaLocked() {
  uint8_t lock[2];
  OtpAccess(kPrLock, 2, lock, nullptr);
  return (lock[1] & 0x02) == 0 ? 1 : 0;
}

int sys_OtpValueRead(uint64_t* value) {
  uint8_t b[8];
  if (sys_OtpRead(8, 8, b) == 0) return 0;
  uint64_t v = 0;
  for (uint32_t i = 0; i < 4; i++) v |= static_cast<uint64_t>(b[2 * i] << 8 | b[2 * i + 1]) << (16 * i);
  *value = v;
  return 1;
}

int sys_OtpValueWrite(uint64_t value) {
  uint8_t b[8];
  for (uint32_t i = 0; i < 4; i++) {
    b[2 * i] = static_cast<uint8_t>(value >> (16 * i + 8));
    b[2 * i + 1] = static_cast<uint8_t>(value >> (16 * i));
  }
  return sys_OtpWrite(8, 8, b);
}

/// Worker ///

void sys_FlashWriteQueue(FlashWriteRequest* request) {
  if (request == nullptr || !RangeOk(request->region, request->block, request->offset, request->length)) {
    SYS_FATAL(0, 0);
  }
  request->next = nullptr;
  kern_SchedLock();
  if (g_write_tail != nullptr) {
    g_write_tail->next = request;
  } else {
    g_write_head = request;
  }
  g_write_tail = request;
  kern_SchedUnlock();
  PostWorkerIfIdle();
}

void sys_FlashEraseQueue(FlashEraseRequest* request) {
  if (request == nullptr || !RegionOk(request->region, request->block)) SYS_FATAL(0, 0);
  request->next = nullptr;
  kern_SchedLock();
  if (g_erase_tail != nullptr) {
    g_erase_tail->next = request;
  } else {
    g_erase_head = request;
  }
  g_erase_tail = request;
  kern_SchedUnlock();
  PostWorkerIfIdle();
}

uint32_t sys_FlashWorkerBusy() {
  kern_SchedLock();
  const bool busy = g_worker_posted || g_write_head != nullptr || g_erase_head != nullptr;
  kern_SchedUnlock();
  return busy ? 1 : 0;
}

/// Fault-log region ///

uint32_t sys_FaultRegionSize() {
  return static_cast<uint32_t>(g_FlashRegions[SYS_FAULT_REGION].blocks) << g_FlashRegions[SYS_FAULT_REGION].block_shift;
}

void sys_FaultRegionRead(uint32_t offset, uint32_t n, void* dst) {
  const uint32_t shift = g_FlashRegions[SYS_FAULT_REGION].block_shift;
  const uint32_t block_size = 1u << shift;
  auto* out = static_cast<uint8_t*>(dst);
  while (n > 0) {
    const uint32_t in_block = offset & (block_size - 1);
    const uint32_t piece = n < block_size - in_block ? n : block_size - in_block;
    sys_FlashReadOrDie(SYS_FAULT_REGION, offset >> shift, in_block, piece, out);
    out += piece;
    offset += piece;
    n -= piece;
  }
}
