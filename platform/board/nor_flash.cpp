// Parallel NOR flash model; behaviour in nor_flash.h.
//
// Image layout (memory or file): NOR_SIZE bytes of array, then a 4 KiB tail
// holding the protection register's 256 identifier-space words, big-endian.
#include "platform/board/nor_flash.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/flash_backing.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kTail = NOR_FILE_SIZE - NOR_SIZE;
constexpr uint32_t kChunk = 0x2000;  // snapshot granule
constexpr uint32_t kChunks = NOR_SIZE / kChunk;
constexpr uint32_t kPrWords = 256;
constexpr uint32_t kPrLock = 0x80;
constexpr uint32_t kPrFactoryFirst = 0x81;
constexpr uint32_t kPrFactoryLast = 0x84;
constexpr uint32_t kPrUserFirst = 0x85;
constexpr uint32_t kPrUserLast = 0x8C;
constexpr uint16_t kSequenceError = NOR_SR_PROGRAM_ERROR | NOR_SR_ERASE_ERROR;
constexpr uint16_t kErrorBits = NOR_SR_LOCKED | NOR_SR_VOLTAGE | NOR_SR_PROGRAM_ERROR | NOR_SR_ERASE_ERROR;
constexpr uint16_t kManufacturer = 0x0089;
constexpr uint16_t kDeviceCode = 0x8817;

uint64_t g_factory_id = NOR_DEFAULT_FACTORY_ID;

void PrPut(uint8_t* base, uint32_t word, uint16_t v) {
  base[NOR_SIZE + 2 * word] = static_cast<uint8_t>(v >> 8);
  base[NOR_SIZE + 2 * word + 1] = static_cast<uint8_t>(v);
}

uint16_t PrGet(const uint8_t* base, uint32_t word) {
  return static_cast<uint16_t>(base[NOR_SIZE + 2 * word] << 8 | base[NOR_SIZE + 2 * word + 1]);
}

void FreshImage(uint8_t* base) {
  std::memset(base, 0xFF, NOR_SIZE + kTail);
  PrPut(base, kPrLock, 0xFFFE);  // factory words locked, user words open
  for (uint32_t i = 0; i < 4; i++) PrPut(base, kPrFactoryFirst + i, static_cast<uint16_t>(g_factory_id >> (16 * i)));
}

FlashBacking g_backing(NOR_SIZE + kTail, FreshImage);
bool g_keep = false;

enum class Pending { None, ProgramData, EraseConfirm, LockConfirm, OtpData };
enum class Mode { Array, Status, Ident };
enum class OpKind { None, Program, Erase };

struct Op {
  OpKind kind = OpKind::None;
  uint32_t addr = 0;
  uint16_t data = 0;
  bool suspended = false;
  uint32_t polls_left = 0;
  KernCounts left = 0;  // running time still needed (time mode)
  KernCounts due = 0;   // when running (time mode)
  bool timed = false;
};

struct Device {
  Pending pending = Pending::None;
  Mode mode = Mode::Array;
  uint16_t errors = 0;
  bool locked[NOR_BLOCKS] = {};
  Op program;
  Op erase;
  uint32_t program_polls = 1;
  uint32_t erase_polls = 4;
  uint32_t program_us = 0;
  uint32_t erase_us = 0;
  uint64_t ops = 0;
  uint64_t cut_at = 0;  // absolute op number, 0 = off
  bool torn_program = false;
  bool torn_erase = false;
  uint32_t seed = 0;
  bool cut = false;
  bool fail_program = false;
  bool fail_erase = false;
  uint32_t erase_count[NOR_BLOCKS] = {};
  uint64_t programs_done = 0;
  uint32_t suspends = 0;
};

Device g_dev;

}  // namespace

struct NorSnapshot {
  std::unique_ptr<uint8_t[]> chunk[kChunks];
  uint8_t tail[kTail];
};

namespace {

std::vector<NorSnapshot*> g_snapshots;

uint8_t* Image() { return g_backing.Base(); }

// Saves the chunks of [addr, addr + n) into every snapshot that has not yet
// kept them; called before any change of the array.
void BeforeChange(uint32_t addr, uint32_t n) {
  if (g_snapshots.empty() || n == 0) return;
  for (uint32_t c = addr / kChunk; c <= (addr + n - 1) / kChunk; c++) {
    for (NorSnapshot* s : g_snapshots) {
      if (!s->chunk[c]) {
        s->chunk[c].reset(new uint8_t[kChunk]);
        std::memcpy(s->chunk[c].get(), Image() + c * kChunk, kChunk);
      }
    }
  }
}

uint32_t BlockOf(uint32_t addr) {
  return addr < NOR_SMALL_AREA ? addr / NOR_SMALL_BLOCK : 8 + (addr - NOR_SMALL_AREA) / NOR_BIG_BLOCK;
}
uint32_t BlockBase(uint32_t b) { return b < 8 ? b * NOR_SMALL_BLOCK : NOR_SMALL_AREA + (b - 8) * NOR_BIG_BLOCK; }
uint32_t BlockSize(uint32_t b) { return b < 8 ? NOR_SMALL_BLOCK : NOR_BIG_BLOCK; }

uint16_t ArrayWord(uint32_t addr) {
  const uint8_t* p = Image() + (addr & ~1u);
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void ProgramArrayWord(uint32_t addr, uint16_t v) {
  addr &= ~1u;
  BeforeChange(addr, 2);
  uint8_t* p = Image() + addr;
  p[0] &= static_cast<uint8_t>(v >> 8);
  p[1] &= static_cast<uint8_t>(v);
}

void EraseRange(uint32_t base, uint32_t n) {
  BeforeChange(base, n);
  std::memset(Image() + base, 0xFF, n);
}

uint32_t NextRandom(uint32_t* s) {
  uint32_t x = *s != 0 ? *s : 0x9E3779B9u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *s = x;
  return x;
}

bool Running(const Op& op) { return op.kind != OpKind::None && !op.suspended; }

void Complete(Op& op) {
  if (op.kind == OpKind::Program) {
    ProgramArrayWord(op.addr, op.data);
    g_dev.programs_done++;
  } else if (op.kind == OpKind::Erase) {
    const uint32_t b = BlockOf(op.addr);
    EraseRange(BlockBase(b), BlockSize(b));
    g_dev.erase_count[b]++;
  }
  op = Op{};
}

// Completes a running operation whose time has come (time mode).
void CatchUp() {
  if (!g_dev.program.timed && !g_dev.erase.timed) return;  // the usual case: nothing runs on time
  const KernCounts now = kern_Now();
  for (Op* op : {&g_dev.program, &g_dev.erase}) {
    if (Running(*op) && op->timed && now >= op->due) Complete(*op);
  }
}

Op* RunningOp() {
  if (Running(g_dev.program)) return &g_dev.program;
  if (Running(g_dev.erase)) return &g_dev.erase;
  return nullptr;
}

uint16_t StatusWord() {
  uint16_t s = g_dev.errors;
  if (g_dev.cut) return NOR_SR_READY;
  if (RunningOp() == nullptr) s |= NOR_SR_READY;
  if (g_dev.erase.kind != OpKind::None && g_dev.erase.suspended) s |= NOR_SR_ERASE_SUSPENDED;
  if (g_dev.program.kind != OpKind::None && g_dev.program.suspended) s |= NOR_SR_PROGRAM_SUSPENDED;
  return s;
}

// A status read: a poll-timed running operation counts it.
uint16_t PollStatus() {
  if (Op* op = RunningOp(); op != nullptr && !op->timed) {
    if (op->polls_left == 0) {
      Complete(*op);
    } else {
      op->polls_left--;
    }
  }
  return StatusWord();
}

void Start(Op& op, OpKind kind, uint32_t addr, uint16_t data) {
  op = Op{};
  op.kind = kind;
  op.addr = addr;
  op.data = data;
  const uint32_t us = kind == OpKind::Program ? g_dev.program_us : g_dev.erase_us;
  if (us > 0) {
    op.timed = true;
    op.left = (static_cast<KernCounts>(us) * KERN_COUNTS_PER_MS + 999) / 1000;
    op.due = kern_Now() + op.left;
  } else {
    op.polls_left = kind == OpKind::Program ? g_dev.program_polls : g_dev.erase_polls;
  }
}

// A mutating operation is about to start: counts it and applies a power cut.
// Returns false when the device is (now) cut.
bool CountOp(OpKind kind, uint32_t addr, uint16_t data) {
  if (g_dev.cut) return false;
  g_dev.ops++;
  if (g_dev.cut_at == 0 || g_dev.ops != g_dev.cut_at) return true;
  g_dev.cut = true;
  if (kind == OpKind::Program && g_dev.torn_program) {
    uint32_t s = g_dev.seed ^ addr;
    const uint16_t to_clear = static_cast<uint16_t>(ArrayWord(addr) & ~data);
    const uint16_t some = static_cast<uint16_t>(to_clear & NextRandom(&s));
    ProgramArrayWord(addr, static_cast<uint16_t>(~some));
  } else if (kind == OpKind::Erase && g_dev.torn_erase) {
    const uint32_t b = BlockOf(addr);
    EraseRange(BlockBase(b), BlockSize(b) / 2);
  }
  return false;
}

void StartProgram(uint32_t addr, uint16_t data) {
  if (g_dev.locked[BlockOf(addr)]) {
    g_dev.errors |= NOR_SR_LOCKED | NOR_SR_PROGRAM_ERROR;
    return;
  }
  if (!CountOp(OpKind::Program, addr, data)) return;
  if (g_dev.fail_program) {
    g_dev.fail_program = false;
    g_dev.errors |= NOR_SR_PROGRAM_ERROR;
    return;
  }
  Start(g_dev.program, OpKind::Program, addr, data);
}

void StartErase(uint32_t addr) {
  if (g_dev.locked[BlockOf(addr)]) {
    g_dev.errors |= NOR_SR_LOCKED | NOR_SR_ERASE_ERROR;
    return;
  }
  if (!CountOp(OpKind::Erase, addr, 0)) return;
  if (g_dev.fail_erase) {
    g_dev.fail_erase = false;
    g_dev.errors |= NOR_SR_ERASE_ERROR;
    return;
  }
  Start(g_dev.erase, OpKind::Erase, addr, 0);
}

void ProgramProtection(uint32_t addr, uint16_t data) {
  const uint32_t word = ((addr - BlockBase(BlockOf(addr))) >> 1) & 0xFF;
  const uint16_t lock = PrGet(Image(), kPrLock);
  bool refused = word < kPrLock || word > kPrUserLast;
  if (word >= kPrFactoryFirst && word <= kPrFactoryLast && (lock & 1) == 0) refused = true;
  if (word >= kPrUserFirst && word <= kPrUserLast && (lock & 2) == 0) refused = true;
  if (refused) {
    g_dev.errors |= NOR_SR_PROGRAM_ERROR | NOR_SR_LOCKED;
    return;
  }
  if (g_dev.cut) return;
  PrPut(Image(), word, static_cast<uint16_t>(PrGet(Image(), word) & data));
}

void Suspend() {
  Op* op = RunningOp();
  if (op == nullptr) return;
  if (op->timed) op->left = op->due > kern_Now() ? op->due - kern_Now() : 0;
  op->suspended = true;
  g_dev.suspends++;
}

void Resume() {
  Op* op = g_dev.program.kind != OpKind::None && g_dev.program.suspended ? &g_dev.program
           : g_dev.erase.kind != OpKind::None && g_dev.erase.suspended   ? &g_dev.erase
                                                                         : nullptr;
  if (op == nullptr || RunningOp() != nullptr) return;
  op->suspended = false;
  if (op->timed) op->due = kern_Now() + op->left;
}

void Command(uint32_t addr, uint16_t value) {
  const uint8_t cmd = static_cast<uint8_t>(value);
  const Pending pending = g_dev.pending;
  g_dev.pending = Pending::None;
  switch (pending) {
    case Pending::ProgramData:
      g_dev.mode = Mode::Status;
      StartProgram(addr, value);
      return;
    case Pending::EraseConfirm:
      g_dev.mode = Mode::Status;
      if (cmd == 0xD0) {
        StartErase(addr);
      } else {
        g_dev.errors |= kSequenceError;
      }
      return;
    case Pending::LockConfirm:
      g_dev.mode = Mode::Status;
      if (cmd == 0xD0) {
        if (!g_dev.cut) g_dev.locked[BlockOf(addr)] = false;
      } else if (cmd == 0x01) {
        if (!g_dev.cut) g_dev.locked[BlockOf(addr)] = true;
      } else {
        g_dev.errors |= kSequenceError;
      }
      return;
    case Pending::OtpData:
      g_dev.mode = Mode::Status;
      ProgramProtection(addr, value);
      return;
    case Pending::None:
      break;
  }
  // While an operation runs, only status, suspend and read-array (kept for
  // later) are taken.
  const bool running = RunningOp() != nullptr && !g_dev.cut;
  switch (cmd) {
    case 0xFF:
      g_dev.mode = Mode::Array;
      return;
    case 0x70:
      g_dev.mode = Mode::Status;
      return;
    case 0xB0:
      Suspend();
      g_dev.mode = Mode::Status;
      return;
    default:
      break;
  }
  if (running) return;
  switch (cmd) {
    case 0x50:
      g_dev.errors &= static_cast<uint16_t>(~kErrorBits);
      return;
    case 0x10:
    case 0x40:
      g_dev.pending = Pending::ProgramData;
      return;
    case 0x20:
      g_dev.pending = Pending::EraseConfirm;
      return;
    case 0x60:
      g_dev.pending = Pending::LockConfirm;
      return;
    case 0xD0:
      Resume();
      g_dev.mode = Mode::Status;
      return;
    case 0x90:
      g_dev.mode = Mode::Ident;
      return;
    case 0xC0:
      g_dev.pending = Pending::OtpData;
      return;
    default:
      g_dev.errors |= kSequenceError;
      g_dev.mode = Mode::Status;
      return;
  }
}

uint16_t IdentWord(uint32_t addr) {
  const uint32_t b = BlockOf(addr);
  const uint32_t word = ((addr - BlockBase(b)) >> 1) & 0xFF;
  switch (word) {
    case 0:
      return kManufacturer;
    case 1:
      return kDeviceCode;
    case 2:
      return g_dev.locked[b] ? 1 : 0;
    default:
      return word >= kPrLock && word < kPrWords ? PrGet(Image(), word) : 0xFFFF;
  }
}

uint16_t ReadWord(uint32_t addr) {
  if (RunningOp() != nullptr && !g_dev.cut) return PollStatus();
  switch (g_dev.mode) {
    case Mode::Array:
      return ArrayWord(addr);
    case Mode::Status:
      return PollStatus();
    case Mode::Ident:
      return IdentWord(addr);
  }
  return 0xFFFF;
}

void CheckAddr(uint32_t addr, uint32_t n, const char* what) {
  if (static_cast<uint64_t>(addr) + n > NOR_SIZE) hal_Panic("flash %s beyond the device: 0x%08X + %u", what, addr, n);
}

}  // namespace

/// Bus interface ///

void hal_Flash16Write(uint32_t addr, uint16_t value) {
  kern_DeliveryPoint();
  CheckAddr(addr, 2, "write");
  if ((addr & 1) != 0) hal_Panic("misaligned flash write at 0x%08X", addr);
  if ((hal_Read32(BOARD_MEMCFG) & NOR_MEMCFG_WRITE_ENABLE) == 0) return;
  CatchUp();
  Command(addr, value);
}

uint16_t hal_Flash16Read(uint32_t addr) {
  kern_DeliveryPoint();
  CheckAddr(addr, 2, "read");
  if ((addr & 1) != 0) hal_Panic("misaligned flash read at 0x%08X", addr);
  CatchUp();
  return ReadWord(addr);
}

void hal_FlashRead(uint32_t addr, void* dst, uint32_t n) {
  kern_DeliveryPoint();
  CheckAddr(addr, n, "read");
  CatchUp();
  auto* out = static_cast<uint8_t*>(dst);
  if (g_dev.mode == Mode::Array && (RunningOp() == nullptr || g_dev.cut)) {
    std::memcpy(out, Image() + addr, n);
    return;
  }
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t a = addr + i;
    const uint16_t w = ReadWord(a & ~1u);
    out[i] = static_cast<uint8_t>((a & 1) != 0 ? w : w >> 8);
  }
}

/// Model control ///

void board_NorPowerUp() {
  g_dev = Device{};
  for (bool& l : g_dev.locked) l = true;
  if (!g_keep && !g_backing.IsFile()) {
    // A new chip; snapshots (their owners free them) keep the old contents.
    BeforeChange(0, NOR_SIZE);
    g_factory_id = NOR_DEFAULT_FACTORY_ID;
    g_backing.Fresh();
  }
}

bool board_NorAttachFile(const char* path) { return g_backing.AttachFile(path); }

void board_NorDetachFile() {
  g_backing.DetachFile();
  g_backing.Fresh();
}

void board_NorPeek(uint32_t addr, void* dst, uint32_t n) {
  CheckAddr(addr, n, "peek");
  if (n > 0) std::memcpy(dst, Image() + addr, n);
}

void board_NorPoke(uint32_t addr, const void* src, uint32_t n) {
  CheckAddr(addr, n, "poke");
  BeforeChange(addr, n);
  if (n > 0) std::memcpy(Image() + addr, src, n);
}

void board_NorSetFactoryId(uint64_t id) {
  g_factory_id = id;
  for (uint32_t i = 0; i < 4; i++) PrPut(Image(), kPrFactoryFirst + i, static_cast<uint16_t>(id >> (16 * i)));
}

void board_NorSetProtectionLock(uint16_t word) { PrPut(Image(), kPrLock, word); }
uint16_t board_NorProtectionLock() { return PrGet(Image(), kPrLock); }

uint32_t board_NorBlockOf(uint32_t addr) { return BlockOf(addr); }
uint32_t board_NorBlockBase(uint32_t block) { return BlockBase(block); }
uint32_t board_NorBlockSize(uint32_t block) { return BlockSize(block); }
bool board_NorBlockLocked(uint32_t block) { return block < NOR_BLOCKS && g_dev.locked[block]; }
uint32_t board_NorEraseCount(uint32_t block) { return block < NOR_BLOCKS ? g_dev.erase_count[block] : 0; }
uint64_t board_NorProgramCount() { return g_dev.programs_done; }
uint32_t board_NorSuspendCount() { return g_dev.suspends; }

void board_NorSetTiming(uint32_t program_polls, uint32_t erase_polls, uint32_t program_us, uint32_t erase_us) {
  g_dev.program_polls = program_polls;
  g_dev.erase_polls = erase_polls;
  g_dev.program_us = program_us;
  g_dev.erase_us = erase_us;
}

void board_NorCutAt(uint64_t n, bool torn_program, bool torn_erase, uint32_t seed) {
  g_dev.cut_at = n == 0 ? 0 : g_dev.ops + n;
  g_dev.torn_program = torn_program;
  g_dev.torn_erase = torn_erase;
  g_dev.seed = seed;
  g_dev.cut = false;
}

uint64_t board_NorOpCount() { return g_dev.ops; }
bool board_NorIsCut() { return g_dev.cut; }

void board_NorInjectError(NorFault which) {
  if (which == NOR_FAULT_PROGRAM) g_dev.fail_program = true;
  if (which == NOR_FAULT_ERASE) g_dev.fail_erase = true;
}

NorSnapshot* board_NorSnapshot() {
  auto* s = new NorSnapshot();
  std::memcpy(s->tail, Image() + NOR_SIZE, kTail);
  g_snapshots.push_back(s);
  return s;
}

void board_NorRestore(NorSnapshot* s) {
  for (uint32_t c = 0; c < kChunks; c++) {
    if (s->chunk[c]) {
      BeforeChange(c * kChunk, kChunk);  // other snapshots keep their view
      std::memcpy(Image() + c * kChunk, s->chunk[c].get(), kChunk);
    }
  }
  std::memcpy(Image() + NOR_SIZE, s->tail, kTail);
}

void board_NorSnapshotFree(NorSnapshot* s) {
  for (size_t i = 0; i < g_snapshots.size(); i++) {
    if (g_snapshots[i] == s) {
      g_snapshots.erase(g_snapshots.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  delete s;
}

void board_FlashKeepContents(bool keep) { g_keep = keep; }
bool board_FlashContentsKept() { return g_keep; }
