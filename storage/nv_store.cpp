#include "storage/nv_store.h"

#include <cstring>

#include "core/fatal.h"
#include "core/identity.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"

// Image in partition 4 (big-endian, 512-byte blocks, starting at block 0):
//
//   OFFSET  SIZE  FIELD
//   0       2     checksum: 43 + every image byte from offset 4 through the
//                 end marker (skipped bytes excluded), modulo 65536
//   2       2     format version, 43
//   4       31    header text: the software identity text, at most 30
//                 characters, zero-padded
//   35      ..    records in index order, then the end marker
//
// A record is its header (u32 id, u16 size) and size data bytes; only stored
// records are written. A header never crosses a block boundary: with fewer
// than 6 bytes left in a block the next header starts at the next block (the
// skipped bytes are not part of the image); data runs on across blocks. The
// end marker is the header FF FF FF FF 00 00, so a writer that starts its sum
// at 43 + 4 x 0xFF = 1063 need not add the marker. Blocks after the one
// holding the marker are unwritten.
//
// Example, nothing stored, text "AB": 04 AA 00 2B 41 42 00 .. 00 (31 bytes)
// FF FF FF FF 00 00, checksum 1063 + 0x41 + 0x42 = 0x04AA.
//
// A new version number makes every older image load as defaults.

namespace {

enum DefaultKind : uint8_t { kNone, kZeros, kPattern, kRunTime };

struct Row {
  uint32_t id;
  uint16_t size;
  uint8_t flags;      // constant flags
  bool run_flags;     // flags are a RAM byte starting at flags
  DefaultKind kind;
  const uint8_t* pattern;  // kPattern: repeated to fill the record
  uint16_t pattern_len;
};

constexpr uint8_t kFF[] = {0xFF};
constexpr uint8_t kOnes[] = {0x01};
constexpr uint8_t kD2[] = {0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0x02,
                           0xFF, 0, 0, 0, 0, 0, 0, 0x01, 0xFE, 0, 0, 0, 0, 0, 0, 0x02};
constexpr uint8_t kD11[] = {0x06, 0x90};
constexpr uint8_t kD31[] = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr uint8_t kD32[] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kD34[] = {0x00, 0x00, 0x02, 0x9A};
constexpr uint8_t kD35[] = {0, 0, 0, 3};
constexpr uint8_t kD40[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kD42[] = {0x0A, 0x00, 0x06, 0x00};
constexpr uint8_t kD48[] = {1, 1, 1, 1, 0, 0, 0, 0};
constexpr uint8_t kD51[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4};
constexpr uint8_t kD52[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
constexpr uint8_t kD54[] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
constexpr uint8_t kD55[] = {0xFF, 0xFF, 0, 0};
constexpr uint8_t kD60[] = {0x0E};
constexpr uint8_t kD61[] = {0x64};
constexpr uint8_t kD68[] = {0x00, 0x01};
constexpr uint8_t kD75[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kD84[] = {0, 0, 0, 2};
constexpr uint8_t kD91[] = {0x63};
constexpr uint8_t kD106[] = {0x50};

constexpr Row N(uint32_t id, uint16_t size, uint8_t flags) { return {id, size, flags, false, kNone, nullptr, 0}; }
constexpr Row Z(uint32_t id, uint16_t size, uint8_t flags) { return {id, size, flags, false, kZeros, nullptr, 0}; }
template <uint16_t L>
constexpr Row P(uint32_t id, uint16_t size, uint8_t flags, const uint8_t (&p)[L]) {
  return {id, size, flags, false, kPattern, p, L};
}
constexpr Row R(uint32_t id, uint16_t size, uint8_t flags) { return {id, size, flags, false, kRunTime, nullptr, 0}; }
// The same with flags kept in RAM, starting from the row's flags.
constexpr Row Run(Row r) {
  r.run_flags = true;
  return r;
}

constexpr Row kRows[NV_RECORD_COUNT] = {
    N(222, 2380, 0x03),      Z(0, 1, 0x02),           Run(P(1, 32, 0x04, kD2)), N(193, 184, 0x04),
    Run(N(188, 5032, 0x04)), Run(N(248, 4736, 0x04)),     Z(38, 4, 0x02),          Run(Z(39, 8, 0)),
    Run(Z(40, 4, 0)),        Run(Z(41, 4, 0)),        Run(Z(43, 4, 0)),        Run(P(44, 2, 0, kD11)),
    Run(Z(45, 24, 0)),       Z(46, 4, 0x02),          Z(47, 1, 0x02),          Z(48, 1, 0x02),
    Run(Z(49, 1504, 0)),     Run(N(266, 392, 0)),     N(262, 2, 0x02),         N(242, 1, 0x03),
    N(50, 640, 0x03),        N(220, 16, 0x03),        N(229, 40, 0x03),        N(230, 404, 0x03),
    N(235, 2, 0x02),         Z(51, 4, 0x02),          Z(52, 4, 0x02),          Z(53, 4, 0x02),
    Z(54, 4, 0x02),          Z(55, 1, 0x02),          P(56, 18, 0x02, kFF),    P(57, 8, 0x02, kD31),
    P(60, 100, 0x02, kD32),  P(62, 20, 0x02, kOnes),  P(190, 4, 0x02, kD34),   Run(P(66, 4, 0, kD35)),
    Run(P(67, 1, 0, kOnes)), P(68, 1, 0x02, kOnes),   N(241, 320, 0x03),       Run(N(223, 1, 0)),
    Run(P(69, 16, 0, kD40)), N(70, 1, 0x02),          P(269, 4, 0x02, kD42),   Z(71, 8, 0x02),
    N(259, 84, 0x03),        R(72, 32, 0x02),         R(73, 16, 0x02),         Z(76, 1, 0x02),
    P(77, 8, 0x02, kD48),    N(268, 4, 0x03),         N(187, 1, 0x02),         P(81, 12, 0x03, kD51),
    P(82, 8, 0x03, kD52),    R(236, 48, 0x02),        P(85, 8, 0x02, kD54),    P(86, 4, 0x02, kD55),
    Run(R(87, 260, 0)),      Z(88, 1, 0x02),          Z(89, 1, 0x02),          P(180, 2, 0x02, kFF),
    P(265, 1, 0x02, kD60),   P(92, 1, 0x02, kD61),    P(224, 2, 0x02, kFF),    P(93, 2, 0x02, kFF),
    Z(94, 1, 0x02),          P(95, 2, 0x02, kFF),     Z(96, 2, 0x02),          Z(97, 2, 0x02),
    P(234, 2, 0x02, kD68),   Z(196, 32, 0x02),        N(99, 1, 0x03),          N(100, 4, 0x03),
    Z(101, 2, 0x03),         P(102, 1, 0x02, kOnes),  P(105, 2, 0x03, kFF),    P(106, 1124, 0x03, kD75),
    Z(107, 1, 0x02),         N(227, 140, 0x03),       Z(109, 1, 0x02),         N(272, 5280, 0x03),
    N(271, 1760, 0x03),      P(137, 128, 0x02, kOnes), Z(166, 1, 0x02),        Z(138, 1, 0x02),
    P(139, 4, 0x02, kD84),   Z(251, 4, 0x02),         Z(142, 4, 0x02),         P(143, 1, 0x02, kOnes),
    Z(144, 4, 0x02),         Z(146, 1, 0x02),         Z(147, 1, 0x02),         P(148, 1, 0x02, kD91),
    R(263, 1, 0x03),         Z(149, 4, 0x02),         R(264, 1, 0x03),         Z(270, 161, 0x03),
    Z(150, 4, 0x02),         Z(151, 1, 0x02),         Z(152, 1, 0x02),         Run(N(178, 40, 0)),
    N(228, 202, 0x02),       N(246, 8, 0x02),         P(160, 4, 0x02, kD84),   Z(161, 4, 0x02),
    Z(162, 1, 0x02),         Z(167, 6, 0x02),         P(168, 1, 0x02, kD106),
};

constexpr uint32_t SumSizes() {
  uint32_t n = 0;
  for (const Row& r : kRows) n += r.size;
  return n;
}
constexpr uint32_t kDataBytes = SumSizes();

constexpr bool IdsUnique() {
  for (uint32_t i = 0; i < NV_RECORD_COUNT; i++) {
    for (uint32_t j = i + 1; j < NV_RECORD_COUNT; j++) {
      if (kRows[i].id == kRows[j].id) return false;
    }
    if (kRows[i].size == 0 || kRows[i].size > 5280 || kRows[i].id == 0xFFFFFFFFu) return false;
    if (kRows[i].kind == kPattern && kRows[i].pattern_len > kRows[i].size) return false;
  }
  return true;
}
static_assert(IdsUnique(), "record ids must be unique, sizes 1..5280, patterns no longer than their record");
static_assert(kRows[106].id == 168 && kRows[53].id == 236 && kRows[79].size == 5280);
// The whole image, each record with its header and a skip per block, fits
// partition 4 (128 blocks).
static_assert(NV_IMAGE_FIRST + kDataBytes + (NV_RECORD_COUNT + 1) * NV_RECORD_HEADER + 128 * 5 <=
              128 * LBM_BLOCK_SIZE);

constexpr uint32_t kChecksumBase = NV_IMAGE_VERSION;                  // the loader's start
constexpr uint32_t kWriterBase = NV_IMAGE_VERSION + 4 * 0xFF;         // end marker included: 1063

// Each record's RAM: the current copy (readers and writers) and the commit
// copy (the image is written from it), each with its stored flag. The header
// is built when writing.
struct Slot {
  uint8_t* current;
  uint8_t* commit;
};

uint8_t g_current_bytes[kDataBytes];
uint8_t g_commit_bytes[kDataBytes];
Slot g_slot[NV_RECORD_COUNT];
bool g_current_stored[NV_RECORD_COUNT];
bool g_commit_stored[NV_RECORD_COUNT];
uint8_t g_run_flags[NV_RECORD_COUNT];          // flags of the run-time rows
const void* g_run_default[NV_RECORD_COUNT];    // defaults set at run time (null: zeros)
uint16_t g_by_id[NV_RECORD_COUNT];             // indexes sorted by id

struct Store {
  bool loaded;
  uint32_t sessions;
  bool changed;
  bool running;            // a commit is in progress
  LbmVersion* version;     // the writable version of that commit
  uint16_t record;         // write cursor: record index
  uint32_t offset;         // write cursor: offset in the record (header first)
  bool end_written;
  uint16_t block;          // block being written
  NvWaiter* pending;       // waiting for the next commit
  NvWaiter* running_list;  // waiting for the commit in progress
  uint8_t text[NV_TEXT_SIZE];
  LbmRequest request;
};
Store g;
bool g_refuse_sessions;  // tests: the store takes no session, as before it loads

uint8_t FlagsOf(uint16_t index) { return kRows[index].run_flags ? g_run_flags[index] : kRows[index].flags; }

void CopyDefault(uint16_t index, uint8_t* dst) {
  const Row& r = kRows[index];
  switch (r.kind) {
    case kNone:
    case kZeros:
      std::memset(dst, 0, r.size);
      return;
    case kPattern:
      // Repeated to fill; the last copy may be cut short (1124 = 70 x 16 + 4).
      for (uint16_t i = 0; i < r.size; i++) dst[i] = r.pattern[i % r.pattern_len];
      return;
    case kRunTime:
      if (g_run_default[index] == nullptr) {
        std::memset(dst, 0, r.size);
      } else {
        std::memcpy(dst, g_run_default[index], r.size);
      }
      return;
  }
}

void BuildSlots() {
  uint32_t at = 0;
  for (uint16_t i = 0; i < NV_RECORD_COUNT; i++) {
    g_slot[i] = {g_current_bytes + at, g_commit_bytes + at};
    at += kRows[i].size;
  }
  // Insertion sort: 107 ids, once per start.
  for (uint16_t i = 0; i < NV_RECORD_COUNT; i++) {
    uint16_t j = i;
    while (j > 0 && kRows[g_by_id[j - 1]].id > kRows[i].id) {
      g_by_id[j] = g_by_id[j - 1];
      j--;
    }
    g_by_id[j] = i;
  }
}

int32_t FindId(uint32_t id) {
  uint32_t lo = 0;
  uint32_t hi = NV_RECORD_COUNT;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const uint32_t at = kRows[g_by_id[mid]].id;
    if (at == id) return g_by_id[mid];
    if (at < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

void BuildText() {
  std::memset(g.text, 0, sizeof g.text);
  const char* name = sys_InstanceName();
  for (uint16_t i = 0; i < NV_TEXT_CHARS && name != nullptr && name[i] != '\0'; i++) {
    g.text[i] = static_cast<uint8_t>(name[i]);
  }
}

void PutHeader(uint8_t* out, uint32_t id, uint16_t size) {
  out[0] = static_cast<uint8_t>(id >> 24);
  out[1] = static_cast<uint8_t>(id >> 16);
  out[2] = static_cast<uint8_t>(id >> 8);
  out[3] = static_cast<uint8_t>(id);
  out[4] = static_cast<uint8_t>(size >> 8);
  out[5] = static_cast<uint8_t>(size);
}

// ---- Loading ------------------------------------------------------------------

// Reads the image in order, following the block rule, summing every byte.
struct Reader {
  LbmVersion* version;
  uint32_t blocks;
  uint32_t pos;  // byte position in the partition
  uint32_t sum;

  // False when the bytes would pass the end of the partition.
  bool Read(uint8_t* dst, uint32_t n) {
    if (pos + n > blocks * LBM_BLOCK_SIZE) return false;
    while (n != 0) {
      const uint32_t block = pos / LBM_BLOCK_SIZE;
      const uint32_t off = pos % LBM_BLOCK_SIZE;
      uint32_t take = LBM_BLOCK_SIZE - off;
      if (take > n) take = n;
      fs_LbmRead(version, static_cast<uint16_t>(block), static_cast<uint16_t>(off), static_cast<uint16_t>(take),
                 dst);
      for (uint32_t i = 0; i < take; i++) sum += dst[i];
      dst += take;
      pos += take;
      n -= take;
    }
    return true;
  }

  // A record's data read only for its sum.
  bool Skip(uint32_t n) {
    uint8_t chunk[64];
    while (n != 0) {
      const uint32_t take = n < sizeof chunk ? n : static_cast<uint32_t>(sizeof chunk);
      if (!Read(chunk, take)) return false;
      n -= take;
    }
    return true;
  }

  void AlignHeader() {
    if (LBM_BLOCK_SIZE - pos % LBM_BLOCK_SIZE < NV_RECORD_HEADER) pos += LBM_BLOCK_SIZE - pos % LBM_BLOCK_SIZE;
  }
};

void AllDefaults() {
  for (bool& s : g_current_stored) s = false;
}

// Loads every record the image holds; on any damage to the image as a whole
// every record reads its default.
void LoadImage(LbmVersion* version) {
  Reader rd{version, fs_LbmGetBlockCount(NV_PARTITION), 0, 0};
  if (rd.blocks == 0) return;
  uint8_t head[4];
  if (!rd.Read(head, 4)) return;
  const uint16_t checksum = static_cast<uint16_t>(head[0] << 8 | head[1]);
  const uint16_t format = static_cast<uint16_t>(head[2] << 8 | head[3]);
  if (format != NV_IMAGE_VERSION) return;
  rd.sum = kChecksumBase;
  uint8_t text[NV_TEXT_SIZE];
  if (!rd.Read(text, NV_TEXT_SIZE)) return;
  // Only the characters the writer keeps are compared.
  const bool software_changed = std::memcmp(text, g.text, NV_TEXT_CHARS) != 0;
  // Each record is read once, so the loop ends within the partition.
  for (;;) {
    rd.AlignHeader();
    uint8_t h[NV_RECORD_HEADER];
    if (!rd.Read(h, NV_RECORD_HEADER)) return AllDefaults();
    const uint32_t id = static_cast<uint32_t>(h[0]) << 24 | static_cast<uint32_t>(h[1]) << 16 |
                        static_cast<uint32_t>(h[2]) << 8 | h[3];
    const uint16_t size = static_cast<uint16_t>(h[4] << 8 | h[5]);
    if (id == 0xFFFFFFFFu) {
      if (size != 0 || (rd.sum & 0xFFFF) != checksum) AllDefaults();
      return;
    }
    const int32_t index = FindId(id);
    const bool take = index >= 0 && kRows[index].size == size &&
                      !(software_changed && (FlagsOf(static_cast<uint16_t>(index)) & NV_FLAG_SOFTWARE) != 0);
    if (take) {
      if (!rd.Read(g_slot[index].current, size)) return AllDefaults();
      g_current_stored[index] = true;
    } else if (!rd.Skip(size)) {
      return AllDefaults();
    }
    hal_CpuRelax();
  }
}

// ---- Writing the image ---------------------------------------------------------

void OnBlock(uint32_t status, LbmBlockRef* ref, void* arg);
void OnDurable(void* arg);
void OnGranted(LbmRequest* request, uint32_t status, LbmVersion* version);

// Under the lock: pending waiters become the running ones and every current
// copy with its flag becomes the commit copy.
void nv_Snapshot() {
  g.changed = false;
  g.running_list = g.pending;
  g.pending = nullptr;
  std::memcpy(g_commit_bytes, g_current_bytes, sizeof g_commit_bytes);
  std::memcpy(g_commit_stored, g_current_stored, sizeof g_commit_stored);
}

// Asks the block manager for a writable version of the partition; the
// grant (or refusal) comes back in OnGranted.
void nv_RequestCommit() {
  g.request = {nullptr, nullptr, NV_PARTITION, OnGranted};
  fs_LbmRequestVersion(&g.request);
}

// Under the lock: snapshot and commit when the store changed and none runs.
void StartCommitIfDue() {
  if (g.sessions != 0 || !g.changed || g.running) return;
  g.running = true;
  nv_Snapshot();
  nv_RequestCommit();
}

void OnGranted(LbmRequest*, uint32_t status, LbmVersion* version) {
  if (status != LBM_STATUS_OK) {
    KernSchedLockGuard lock;
    // The running waiters go back in front of the pending ones; the next
    // session end retries.
    if (g.running_list != nullptr) {
      NvWaiter* last = g.running_list;
      while (last->next != nullptr) last = last->next;
      last->next = g.pending;
      g.pending = g.running_list;
      g.running_list = nullptr;
    }
    g.running = false;
    g.changed = true;
    return;
  }
  g.version = version;
  g.record = 0;
  g.offset = 0;
  g.end_written = false;
  g.block = 0;
  fs_LbmGetBlockForWrite(version, 0, nullptr, OnBlock);
}

// Next committed record at or after index, NV_RECORD_COUNT when none.
uint16_t NextStored(uint16_t index) {
  while (index < NV_RECORD_COUNT && !g_commit_stored[index]) index++;
  return index;
}

uint32_t WriterChecksum() {
  uint32_t sum = kWriterBase;
  for (uint8_t b : g.text) sum += b;
  for (uint16_t i = 0; i < NV_RECORD_COUNT; i++) {
    if (!g_commit_stored[i]) continue;
    uint8_t h[NV_RECORD_HEADER];
    PutHeader(h, kRows[i].id, kRows[i].size);
    for (uint8_t b : h) sum += b;
    for (uint16_t k = 0; k < kRows[i].size; k++) sum += g_slot[i].commit[k];
  }
  return sum;
}

// Fills one block from the cursor; returns the offset reached (512 when the
// block is full, less when the end marker was written).
uint32_t FillBlock(uint8_t* d, uint32_t at) {
  while (!g.end_written) {
    if (g.offset == 0) {
      // A header: never across a block boundary.
      if (LBM_BLOCK_SIZE - at < NV_RECORD_HEADER) return LBM_BLOCK_SIZE;
      g.record = NextStored(g.record);
      if (g.record == NV_RECORD_COUNT) {
        PutHeader(d + at, 0xFFFFFFFFu, 0);
        g.end_written = true;
        return at + NV_RECORD_HEADER;
      }
      PutHeader(d + at, kRows[g.record].id, kRows[g.record].size);
      at += NV_RECORD_HEADER;
      g.offset = NV_RECORD_HEADER;
    }
    const uint32_t left = kRows[g.record].size - (g.offset - NV_RECORD_HEADER);
    uint32_t take = LBM_BLOCK_SIZE - at;
    if (take > left) take = left;
    std::memcpy(d + at, g_slot[g.record].commit + (g.offset - NV_RECORD_HEADER), take);
    at += take;
    g.offset += take;
    if (take == left) {
      g.record++;
      g.offset = 0;
    }
    if (at == LBM_BLOCK_SIZE) return at;
  }
  return at;
}

void OnBlock(uint32_t status, LbmBlockRef* ref, void*) {
  if (status != LBM_STATUS_OK || ref == nullptr) SYS_FATAL(status, g.block);
  uint8_t* d = fs_LbmBlockData(ref);
  uint32_t at = 0;
  if (g.block == 0) {
    const uint32_t sum = WriterChecksum();
    d[0] = static_cast<uint8_t>(sum >> 8);
    d[1] = static_cast<uint8_t>(sum);
    d[2] = static_cast<uint8_t>(NV_IMAGE_VERSION >> 8);
    d[3] = static_cast<uint8_t>(NV_IMAGE_VERSION);
    std::memcpy(d + 4, g.text, NV_TEXT_SIZE);
    at = NV_IMAGE_FIRST;
  }
  FillBlock(d, at);
  fs_LbmReleaseBlock(&ref);
  const uint32_t blocks = fs_LbmGetBlockCount(NV_PARTITION);
  if (!g.end_written) {
    g.block++;
    if (g.block >= blocks) SYS_FATAL(g.block, blocks);
    fs_LbmGetBlockForWrite(g.version, g.block, nullptr, OnBlock);
    return;
  }
  for (uint32_t b = g.block + 1u; b < blocks; b++) {
    if (fs_LbmIsBlockWritten(g.version, static_cast<uint16_t>(b))) {
      fs_LbmMarkBlockFree(g.version, static_cast<uint16_t>(b));
    }
  }
  fs_LbmCommitVersion(g.version, OnDurable, nullptr);
  fs_LbmRelease(&g.version);
}

void OnDurable(void*) {
  NvWaiter* w;
  {
    KernSchedLockGuard lock;
    w = g.running_list;
    g.running_list = nullptr;
  }
  while (w != nullptr) {
    NvWaiter* next = w->next;
    w->next = nullptr;
    w->callback(w, w->arg, 0, 0, 0);
    w = next;
  }
  KernSchedLockGuard lock;
  g.running = false;
  StartCommitIfDue();
}

void CheckIndex(uint16_t index, uint32_t pc) {
  if (index >= NV_RECORD_COUNT) sys_Fatal(index, NV_RECORD_COUNT, pc);
}

void CheckSession(uint16_t index, uint32_t pc) {
  CheckIndex(index, pc);
  if (g.sessions == 0) sys_Fatal(index, 0, pc);
}

void InvalidateWhere(uint8_t mask, bool set) {
  KernSchedLockGuard lock;
  for (uint16_t i = 0; i < NV_RECORD_COUNT; i++) {
    if (((FlagsOf(i) & mask) != 0) == set) g_current_stored[i] = false;
  }
  g.changed = true;
}

}  // namespace

void nv_Load() {
  // Run once per start by the DATABASE task. The statics are set up here
  // rather than trusted from the reset entry, so a start finds the same state
  // however the last run ended (a commit cut short by a restart included).
  {
    KernSchedLockGuard lock;
    g = Store{};
    g.sessions = 1;
    for (uint16_t i = 0; i < NV_RECORD_COUNT; i++) {
      g_current_stored[i] = false;
      g_commit_stored[i] = false;
      g_run_flags[i] = kRows[i].flags;
    }
  }
  BuildSlots();
  BuildText();
  LbmVersion* version = fs_LbmOpenPartition(NV_PARTITION);
  if (version != nullptr) {
    LoadImage(version);
    fs_LbmRelease(&version);
  }
  KernSchedLockGuard lock;
  g.changed = false;
  g.sessions = 0;
  g.loaded = true;
}

bool nv_BeginUpdate() {
  KernSchedLockGuard lock;
  if (!g.loaded || g_refuse_sessions) return false;
  g.sessions++;
  return true;
}

void nv_EndUpdate(NvWaiter* waiter) {
  const uint32_t pc = HAL_CALLER();
  KernSchedLockGuard lock;
  if (g.sessions == 0) sys_Fatal(0, 0, pc);
  if (waiter != nullptr) {
    waiter->next = nullptr;
    NvWaiter** tail = &g.pending;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = waiter;
    g.changed = true;
  }
  g.sessions--;
  StartCommitIfDue();
}

bool nv_Read(uint16_t index, void* destination, uint16_t size) {
  const uint32_t pc = HAL_CALLER();
  CheckIndex(index, pc);
  if (size != kRows[index].size) sys_Fatal(index, size, pc);
  auto* dst = static_cast<uint8_t*>(destination);
  if (g.loaded && g_current_stored[index]) {
    std::memcpy(dst, g_slot[index].current, size);
    return true;
  }
  CopyDefault(index, dst);
  return false;
}

void nv_Write(uint16_t index, const void* source, uint16_t size) {
  const uint32_t pc = HAL_CALLER();
  CheckSession(index, pc);
  if (size != kRows[index].size) sys_Fatal(index, size, pc);
  KernSchedLockGuard lock;
  std::memcpy(g_slot[index].current, source, size);
  g_current_stored[index] = true;
  g.changed = true;
}

void nv_Invalidate(uint16_t index) {
  CheckSession(index, HAL_CALLER());
  KernSchedLockGuard lock;
  g_current_stored[index] = false;
  g.changed = true;
}

void nv_ResetAll() {
  if (g.sessions == 0) sys_Fatal(0, 1, HAL_CALLER());
  InvalidateWhere(NV_FLAG_KEEP, false);
}

void nv_ResetCodeplugDependent() {
  if (g.sessions == 0) sys_Fatal(0, 2, HAL_CALLER());
  InvalidateWhere(NV_FLAG_CODEPLUG, true);
}

void nv_SetCodeplugDependent(uint16_t index, uint8_t on) {
  const uint32_t pc = HAL_CALLER();
  CheckIndex(index, pc);
  if (!kRows[index].run_flags) sys_Fatal(index, on, pc);
  KernSchedLockGuard lock;
  if (on != 0) {
    g_run_flags[index] |= NV_FLAG_CODEPLUG;
  } else {
    g_run_flags[index] &= static_cast<uint8_t>(~NV_FLAG_CODEPLUG);
  }
}

bool nv_SetDefault(uint16_t index, const void* value) {
  if (index >= NV_RECORD_COUNT || kRows[index].kind != kRunTime) return false;
  g_run_default[index] = value;
  return true;
}

uint32_t nv_RecordId(uint16_t index) { return index < NV_RECORD_COUNT ? kRows[index].id : 0xFFFFFFFFu; }
uint16_t nv_RecordSize(uint16_t index) { return index < NV_RECORD_COUNT ? kRows[index].size : 0; }
uint8_t nv_RecordFlags(uint16_t index) { return index < NV_RECORD_COUNT ? FlagsOf(index) : 0; }

void nv_TestRefuseSessions(bool on) { g_refuse_sessions = on; }
