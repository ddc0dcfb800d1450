// Flash block manager alone on a machine whose DATABASE task the test plays
// (the other storage clients stay out of its partitions): reading, writing
// and commits, start-up recovery of crafted flash images, power cuts at every
// flash operation of a commit and of a reclaim, and wear levelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/client_data.h"
#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "platform/board/nor_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"
#include "tests/core/storage_fixture.h"

namespace {

constexpr uint32_t kRegionBase = 0x60000;
constexpr uint32_t kSector = 0x10000;
constexpr uint32_t kSectors = 48;
constexpr uint32_t kUnitSize = 516;
constexpr uint32_t kBlocks[LBM_PARTITIONS] = {8, 1000, 220, 8, 128, 4, 3177, 1};

// ---- Flash images --------------------------------------------------------------

uint32_t SectorAddr(uint32_t s) { return kRegionBase + s * kSector; }
uint32_t UnitAddr(uint32_t s, uint32_t u) { return SectorAddr(s) + 4 + kUnitSize * u; }

void PokeWord(uint32_t addr, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 24),
                        static_cast<uint8_t>(v >> 16)};
  board_NorPoke(addr, b, 4);
}

uint32_t PeekWord(uint32_t addr) {
  uint8_t b[4];
  board_NorPeek(addr, b, 4);
  return static_cast<uint32_t>(b[1]) | b[0] << 8 | static_cast<uint32_t>(b[3]) << 16 |
         static_cast<uint32_t>(b[2]) << 24;
}

uint8_t Pattern(uint32_t part, uint32_t block, uint32_t gen, uint32_t i) {
  return static_cast<uint8_t>(part * 31 + block * 7 + gen * 13 + i * 3 + (i >> 8));
}

// Every pattern is its first byte plus a step that depends on the offset
// only, so data holds some pattern exactly when it equals the one pattern
// with its first byte; which one is then told by that byte alone. The sweeps
// check hundreds of blocks after each cut, so the 256 shapes are made once.
bool PatternShaped(const uint8_t* d) {
  static const auto shapes = [] {
    auto t = std::make_unique<std::array<std::array<uint8_t, LBM_BLOCK_SIZE>, 256>>();
    for (uint32_t base = 0; base < 256; base++) {
      for (uint32_t i = 0; i < LBM_BLOCK_SIZE; i++) (*t)[base][i] = static_cast<uint8_t>(base + Pattern(0, 0, 0, i));
    }
    return t;
  }();
  static_assert(LBM_BLOCK_SIZE > 0);
  return memcmp(d, (*shapes)[static_cast<uint8_t>(d[0] - Pattern(0, 0, 0, 0))].data(), LBM_BLOCK_SIZE) == 0;
}

bool Erased(const uint8_t* d) {
  static const std::array<uint8_t, LBM_BLOCK_SIZE> ff = [] {
    std::array<uint8_t, LBM_BLOCK_SIZE> a;
    a.fill(0xFF);
    return a;
  }();
  return memcmp(d, ff.data(), LBM_BLOCK_SIZE) == 0;
}

void EraseRegion() {
  std::vector<uint8_t> ff(kSector, 0xFF);
  for (uint32_t s = 0; s < kSectors; s++) board_NorPoke(SectorAddr(s), ff.data(), kSector);
}

// state: byte 1 of the sector header.
void PokeSector(uint32_t s, uint8_t state, uint16_t count) {
  PokeWord(SectorAddr(s), static_cast<uint32_t>(count) << 16 | 0x4F00 | state);
}

// state: the unit's 5 state bits (0x10 committed, 0x18 commit, 0x1C written, 0 obsolete).
void PokeUnit(uint32_t s, uint32_t u, uint32_t part, uint32_t block, uint8_t state, uint32_t gen) {
  PokeWord(UnitAddr(s, u), 0xC0000000u | block << 16 | part << 12 | 0x0F00 | 0xE0 | state);
  uint8_t data[LBM_BLOCK_SIZE];
  for (uint32_t i = 0; i < LBM_BLOCK_SIZE; i++) data[i] = Pattern(part, block, gen, i);
  board_NorPoke(UnitAddr(s, u) + 4, data, LBM_BLOCK_SIZE);
}

// ---- Call-backs ----------------------------------------------------------------

struct Seen {
  uint32_t started;
  uint32_t granted;
  uint32_t status;
  LbmVersion* version;
  uint32_t blocks;
  uint32_t block_status;
  LbmBlockRef* ref;
  uint32_t flushed;
};
Seen g_seen;

void OnStart(uint32_t) { g_seen.started++; }
void OnGrant(LbmRequest*, uint32_t status, LbmVersion* v) {
  g_seen.granted++;
  g_seen.status = status;
  g_seen.version = v;
}
void OnBlock(uint32_t status, LbmBlockRef* ref, void*) {
  g_seen.blocks++;
  g_seen.block_status = status;
  g_seen.ref = ref;
}
void OnCommit(void* arg) { (*static_cast<uint32_t*>(arg))++; }
void OnFlush(uint32_t) { g_seen.flushed++; }

void LbmTest_Restart();

using storage_test::PumpDatabase;

// Runs the DATABASE task's deferred calls until pred() holds or none is left.
template <class F>
KernRunResult Until(F pred, uint64_t) {
  for (uint32_t n = 0; n < 10'000'000; n++) {
    if (pred()) return KERN_RUN_CONDITION;
    if (PumpDatabase(1) == 0) return pred() ? KERN_RUN_CONDITION : KERN_RUN_QUIESCENT;
  }
  return KERN_RUN_QUIESCENT;
}

class LbmTest : public storage_test::StorageTest {
 public:
  void SetUp() override {
    storage_test::StorageTest::SetUp();
    sys_ClientDataRegister(0);
    uint32_t size = 0;
    uint32_t zeroed = 0;
    void* journal = sys_ClientDataFind(SYS_EVENT_JOURNAL, &size, &zeroed);
    kern_Start();
    log_Start(journal, size, zeroed);
    PumpDatabase();
    g_seen = {};
    Restart();  // on the blank flash
  }

  static void WaitIdle() {
    ASSERT_EQ(Until([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
  }

  // Forgets the RAM state as a power loss does and starts again on the flash
  // as it is; with cut_at, the power is cut at that flash operation of the
  // start and the work it leaves (a program torn with the seed, if any).
  static void Restart(uint64_t cut_at = 0, uint32_t torn_seed = 0) {
    board_NorCutAt(0, false, false, 0);
    fs_LbmTestReset();
    board_NorCutAt(cut_at, torn_seed != 0, false, torn_seed);
    const uint32_t before = g_seen.started;
    fs_LbmStart(OnStart);
    EXPECT_EQ(g_seen.started, before) << "call-back posted, not run inside";
    ASSERT_EQ(Until([before] { return g_seen.started > before; }, 10'000), KERN_RUN_CONDITION);
    fs_LbmEnableErase();
    WaitIdle();
  }

  static LbmVersion* Grant(uint8_t part) {
    static LbmRequest r;
    r = {nullptr, nullptr, part, OnGrant};
    const uint32_t before = g_seen.granted;
    fs_LbmRequestVersion(&r);
    EXPECT_EQ(g_seen.granted, before);
    EXPECT_EQ(Until([before] { return g_seen.granted > before; }, 10'000), KERN_RUN_CONDITION);
    EXPECT_EQ(g_seen.status, LBM_STATUS_OK);
    return g_seen.version;
  }

  static LbmBlockRef* Get(LbmVersion* v, uint16_t block) {
    const uint32_t before = g_seen.blocks;
    fs_LbmGetBlockForWrite(v, block, nullptr, OnBlock);
    EXPECT_EQ(g_seen.blocks, before);
    EXPECT_EQ(Until([before] { return g_seen.blocks > before; }, 60'000), KERN_RUN_CONDITION);
    return g_seen.ref;
  }

  static void Write(LbmVersion* v, uint8_t part, uint16_t block, uint32_t gen) {
    LbmBlockRef* ref = Get(v, block);
    ASSERT_NE(ref, nullptr);
    uint8_t* d = fs_LbmBlockData(ref);
    for (uint32_t i = 0; i < LBM_BLOCK_SIZE; i++) d[i] = Pattern(part, block, gen, i);
    fs_LbmReleaseBlock(&ref);
    EXPECT_EQ(ref, nullptr);
  }

  static void CommitAndWait(LbmVersion** v) {
    uint32_t done = 0;
    fs_LbmCommitVersion(*v, OnCommit, &done);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(Until([&done] { return done != 0; }, 600'000), KERN_RUN_CONDITION);
    fs_LbmRelease(v);
  }

  // Writes gen into the blocks of a partition and commits.
  static void WriteCommit(uint8_t part, std::initializer_list<uint16_t> blocks, uint32_t gen) {
    LbmVersion* v = Grant(part);
    for (uint16_t b : blocks) Write(v, part, b, gen);
    CommitAndWait(&v);
  }

  // 0: never written, else the generation the block holds; 0xFFFFFFFF: neither.
  static uint32_t GenOf(LbmVersion* v, uint8_t part, uint16_t block, uint32_t max_gen) {
    uint8_t d[LBM_BLOCK_SIZE];
    fs_LbmRead(v, block, 0, LBM_BLOCK_SIZE, d);
    if (Erased(d)) return 0;
    // One pass over the data, then the generations by their first byte.
    if (!PatternShaped(d)) return 0xFFFFFFFF;
    for (uint32_t gen = 1; gen <= max_gen; gen++) {
      if (d[0] == Pattern(part, block, gen, 0)) return gen;
    }
    return 0xFFFFFFFF;
  }

  static uint32_t GenNow(uint8_t part, uint16_t block, uint32_t max_gen) {
    LbmVersion* v = fs_LbmOpenPartition(part);
    EXPECT_NE(v, nullptr);
    const uint32_t gen = GenOf(v, part, block, max_gen);
    fs_LbmRelease(&v);
    return gen;
  }

  // Free units counted from the sector table must match the manager's count.
  static void ExpectBookkeeping() {
    uint32_t live = 0;
    for (uint32_t s = 0; s < fs_LbmTestSectors(); s++) live += fs_LbmTestSector(s).live;
    EXPECT_EQ(fs_LbmTestFreeUnits() + live, 127u * (fs_LbmTestSectors() - 1));
    EXPECT_EQ(fs_LbmTestFreeBuffers(), 16u);
  }
};

void LbmTest_Restart() { LbmTest::Restart(); }

// ---- Power cuts ----------------------------------------------------------------------

// Runs the scenario once to count its flash operations, then once per
// operation from the same image with the power cut there (a torn program on
// every second run), restarts on what survived and checks it.
void Sweep(const std::function<void()>& scenario, const std::function<void(uint64_t n)>& check, uint64_t stride) {
  NorSnapshot* snap = board_NorSnapshot();
  const uint64_t first = board_NorOpCount();
  scenario();
  const uint64_t ops = board_NorOpCount() - first;
  ASSERT_GT(ops, 10u);
  for (uint64_t k = 0; k < 2 * (ops + 1); k += stride) {
    const uint64_t n = k / 2 + 1;
    const bool torn = (k & 1) != 0;
    board_NorRestore(snap);
    LbmTest_Restart();
    board_NorCutAt(n, torn, torn, static_cast<uint32_t>(n));
    scenario();
    EXPECT_EQ(board_NorIsCut(), n <= ops) << n;
    LbmTest_Restart();
    check(n);
    if (::testing::Test::HasFailure()) break;
  }
  board_NorSnapshotFree(snap);
}

bool HoldsGenNow(LbmVersion* v, uint8_t part, uint16_t block, uint32_t gen) {
  return LbmTest::GenOf(v, part, block, gen) == gen;
}

// Units that still hold data no version reads: of partition part, not live
// (obsolete, or cut off while programmed, or in a sector no longer in use),
// with any data byte not zero.
uint32_t UnscrubbedUnits(uint32_t part) {
  uint32_t n = 0;
  uint8_t d[LBM_BLOCK_SIZE];
  for (uint32_t s = 0; s < kSectors; s++) {
    uint8_t h[4];
    board_NorPeek(SectorAddr(s), h, 4);
    const bool in_use = h[0] == 0x4F && h[1] == 0xE0;
    for (uint32_t u = 0; u < 127; u++) {
      board_NorPeek(UnitAddr(s, u), h, 4);
      const uint32_t v = static_cast<uint32_t>(h[1]) | h[0] << 8 | static_cast<uint32_t>(h[3]) << 16 |
                         static_cast<uint32_t>(h[2]) << 24;
      if (v == 0xFFFFFFFFu || (v >> 12 & 0xF) != part) continue;
      const uint32_t st = v & 0x1F;
      if (in_use && (st == 0x10 || st == 0x18 || st == 0x1C)) continue;
      board_NorPeek(UnitAddr(s, u) + 4, d, LBM_BLOCK_SIZE);
      n += std::any_of(d, d + LBM_BLOCK_SIZE, [](uint8_t b) { return b != 0; }) ? 1 : 0;
    }
  }
  return n;
}

// ---- Scrubbing -----------------------------------------------------------------

// Superseded and freed blocks of partition 4 keep no data once their commit
// is durable; the live image reads back; another partition's superseded
// units are left as they are.
TEST_F(LbmTest, SupersededUnitsOfPartitionFourAreScrubbed) {
  WriteCommit(4, {0, 1, 2}, 1);
  WriteCommit(4, {0, 1}, 2);
  LbmVersion* v = Grant(4);
  fs_LbmMarkBlockFree(v, 2);
  CommitAndWait(&v);
  WriteCommit(0, {0}, 1);
  WriteCommit(0, {0}, 2);
  WaitIdle();
  EXPECT_EQ(UnscrubbedUnits(4), 0u);
  EXPECT_EQ(GenNow(4, 0, 2), 2u);
  EXPECT_EQ(GenNow(4, 1, 2), 2u);
  EXPECT_EQ(GenNow(4, 2, 2), 0u) << "freed";
  EXPECT_EQ(UnscrubbedUnits(0), 1u) << "partition 0 is not scrubbed";
  ExpectBookkeeping();
  Restart();
  EXPECT_EQ(GenNow(4, 0, 2), 2u);
  EXPECT_EQ(GenNow(4, 2, 2), 0u);
}

// A unit an open version still reads keeps its data until that version is
// released; a commit's call-back waits only for the scrubs already possible.
TEST_F(LbmTest, UnitReadByAnOpenVersionIsScrubbedOnlyAfterItsRelease) {
  WriteCommit(4, {0}, 1);
  LbmVersion* reader = fs_LbmOpenPartition(4);
  ASSERT_NE(reader, nullptr);
  WriteCommit(4, {0}, 2);
  WaitIdle();
  EXPECT_TRUE(HoldsGenNow(reader, 4, 0, 1)) << "the reader keeps its data";
  EXPECT_EQ(UnscrubbedUnits(4), 1u);
  fs_LbmRelease(&reader);
  WaitIdle();
  EXPECT_EQ(UnscrubbedUnits(4), 0u);
  EXPECT_EQ(GenNow(4, 0, 2), 2u);
  ExpectBookkeeping();
}

// ---- Blank image and readiness -------------------------------------------------

TEST_F(LbmTest, BlankImageGivesEveryPartitionItsBlocksReadingErased) {
  EXPECT_EQ(fs_LbmTestState(), LBM_STATE_READY);
  EXPECT_EQ(fs_LbmTestSectors(), kSectors);
  for (uint8_t p = 0; p < LBM_PARTITIONS; p++) {
    EXPECT_EQ(fs_LbmGetBlockCount(p), kBlocks[p]);
    LbmVersion* v = fs_LbmOpenPartition(p);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(fs_LbmGetPartitionIndex(v), p);
    for (uint16_t b = 0; b < kBlocks[p]; b++) {
      ASSERT_EQ(GenOf(v, p, b, 0), 0u) << "partition " << int(p) << " block " << b;
      ASSERT_FALSE(fs_LbmIsBlockWritten(v, b));
    }
    fs_LbmRelease(&v);
    EXPECT_EQ(v, nullptr);
  }
  EXPECT_EQ(fs_LbmTestFreeUnits(), 127u * 47);
  // Every sector was unformatted: its header was zeroed, and eager erasing
  // formatted all but the reference sector with the raised erase count.
  const uint32_t ref = fs_LbmTestReferenceSector();
  for (uint32_t s = 0; s < kSectors; s++) {
    EXPECT_EQ(PeekWord(SectorAddr(s)), s == ref ? 0u : 0x14FFCu) << s;
    EXPECT_EQ(fs_LbmTestSector(s).erase_count, s == ref ? 0u : 1u) << s;
  }
  // Flash misuse by a reader stops the system.
  LbmVersion* v = fs_LbmOpenPartition(0);
  uint8_t d[8];
  EXPECT_FATAL(fs_LbmRead(v, 8, 0, 1, d), 8u, 1u);
  EXPECT_FATAL(fs_LbmRead(v, 0, 510, 3, d), 0u, 513u);
}

TEST_F(LbmTest, NothingIsServedBeforeStartUpHasFinished) {
  fs_LbmTestReset();
  EXPECT_EQ(fs_LbmOpenPartition(4), nullptr);
  LbmRequest r{nullptr, nullptr, 4, OnGrant};
  fs_LbmRequestVersion(&r);
  EXPECT_EQ(g_seen.granted, 0u) << "posted, never run inside the caller";
  ASSERT_EQ(Until([] { return g_seen.granted != 0; }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_seen.status, LBM_STATUS_NOT_READY);
  EXPECT_EQ(g_seen.version, nullptr);
  Restart();
  EXPECT_NE(Grant(4), nullptr);
}

TEST_F(LbmTest, StartUpIsOnceOnly) { EXPECT_FATAL(fs_LbmStart(OnStart), LBM_STATE_READY, 0u); }

// ---- Writing -----------------------------------------------------------------------

TEST_F(LbmTest, CommitShowsNewDataAtOnceWhileAnOldReaderKeepsItsData) {
  WriteCommit(4, {0, 1}, 1);
  LbmVersion* old_reader = fs_LbmOpenPartition(4);
  const uint32_t old_number = fs_LbmGetVersionNumber(old_reader);

  LbmVersion* v = Grant(4);
  Write(v, 4, 0, 2);
  Write(v, 4, 7, 2);
  uint32_t done = 0;
  fs_LbmCommitVersion(v, OnCommit, &done);
  // Before the commit is durable a new reader already sees it.
  EXPECT_EQ(GenNow(4, 0, 2), 2u);
  EXPECT_EQ(GenNow(4, 7, 2), 2u);
  EXPECT_EQ(GenNow(4, 1, 2), 1u);
  ASSERT_EQ(Until([&done] { return done != 0; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_GT(fs_LbmGetVersionNumber(v), old_number);
  fs_LbmRelease(&v);
  WaitIdle();

  EXPECT_EQ(GenOf(old_reader, 4, 0, 2), 1u);
  EXPECT_EQ(GenOf(old_reader, 4, 1, 2), 1u);
  EXPECT_EQ(GenOf(old_reader, 4, 7, 2), 0u);
  EXPECT_FALSE(fs_LbmIsBlockWritten(old_reader, 7));
  LbmVersion* now = fs_LbmOpenPartition(4);
  EXPECT_TRUE(fs_LbmIsBlockWritten(now, 7));
  fs_LbmRelease(&now);
  // The superseded unit is obsolete but pinned for the reader.
  uint32_t pins = 0;
  for (uint32_t s = 0; s < kSectors; s++) pins += fs_LbmTestSector(s).pins;
  EXPECT_EQ(pins, 1u);
  fs_LbmRelease(&old_reader);
  WaitIdle();
  pins = 0;
  for (uint32_t s = 0; s < kSectors; s++) pins += fs_LbmTestSector(s).pins;
  EXPECT_EQ(pins, 0u);
  ExpectBookkeeping();
  EXPECT_EQ(fs_LbmTestFreeVersions(), 16u - 8u);

  // Everything survives a restart.
  Restart();
  EXPECT_EQ(GenNow(4, 0, 2), 2u);
  EXPECT_EQ(GenNow(4, 1, 2), 1u);
  EXPECT_EQ(GenNow(4, 7, 2), 2u);
  ExpectBookkeeping();
}

// Readers of three generations let go in every order: each keeps its own
// contents to the end, and every pin is returned.
TEST_F(LbmTest, ReadersOfSeveralGenerationsReleaseInAnyOrder) {
  const int orders[][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
  for (const auto& order : orders) {
    WriteCommit(4, {0, 1, 2}, 1);
    LbmVersion* r[3];
    r[0] = fs_LbmOpenPartition(4);
    WriteCommit(4, {0, 1}, 2);
    r[1] = fs_LbmOpenPartition(4);
    WriteCommit(4, {0}, 3);
    r[2] = fs_LbmOpenPartition(4);
    WaitIdle();
    const uint32_t want[3][3] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 1}};
    for (int i = 0; i < 3; i++) {
      const int g = order[i];
      for (int h = 0; h < 3; h++) {
        if (r[h] == nullptr) continue;
        for (uint16_t b = 0; b < 3; b++) ASSERT_EQ(GenOf(r[h], 4, b, 3), want[h][b]) << g << h << b;
      }
      fs_LbmRelease(&r[g]);
      WaitIdle();
    }
    uint32_t pins = 0;
    for (uint32_t s = 0; s < kSectors; s++) pins += fs_LbmTestSector(s).pins;
    EXPECT_EQ(pins, 0u);
    EXPECT_EQ(fs_LbmTestFreeVersions(), 8u);
    ExpectBookkeeping();
    for (uint16_t b = 0; b < 3; b++) EXPECT_EQ(GenNow(4, b, 3), want[2][b]);
  }
}

TEST_F(LbmTest, ObsoleteSectorIsErasedOnlyAfterTheOldReaderLetsGo) {
  // Sector 5 holds one committed unit (block 3 of partition 4) and 126
  // obsolete ones; sector 6 is formatted to take new writes.
  EraseRegion();
  for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, 4);
  PokeSector(5, 0xE0, 4);
  PokeUnit(5, 0, 4, 3, 0x10, 1);
  for (uint32_t u = 1; u < 127; u++) PokeUnit(5, u, 4, 3, 0x00, 9);
  Restart();
  ASSERT_EQ(GenNow(4, 3, 2), 1u);

  LbmVersion* reader = fs_LbmOpenPartition(4);
  WriteCommit(4, {3}, 2);
  WaitIdle();
  EXPECT_EQ(fs_LbmTestSector(5).live, 0u);
  EXPECT_EQ(fs_LbmTestSector(5).pins, 1u);
  EXPECT_EQ(PeekWord(SectorAddr(5)) & 0xFF, 0xE0u) << "not erased while read";
  EXPECT_EQ(GenOf(reader, 4, 3, 2), 1u);
  EXPECT_EQ(GenNow(4, 3, 2), 2u);

  fs_LbmRelease(&reader);
  WaitIdle();
  EXPECT_EQ(PeekWord(SectorAddr(5)), 5u << 16 | 0x4FFC) << "erased, count raised, formatted";
  EXPECT_EQ(fs_LbmTestSector(5).erased_tail, 127u);
  EXPECT_EQ(GenNow(4, 3, 2), 2u);
  ExpectBookkeeping();
}

TEST_F(LbmTest, DiscardLeavesThePartitionAsBeforeTheGrant) {
  WriteCommit(2, {10, 11}, 1);
  const uint32_t free_before = fs_LbmTestFreeUnits();
  LbmVersion* v = Grant(2);
  Write(v, 2, 10, 2);
  Write(v, 2, 12, 2);
  fs_LbmMarkBlockFree(v, 11);
  // Push the buffers out to flash so the discard has units to obsolete.
  for (uint16_t b = 20; b < 36; b++) Write(v, 2, b, 2);
  WaitIdle();
  EXPECT_LT(fs_LbmTestFreeUnits(), free_before);
  fs_LbmDiscardVersion(&v);
  EXPECT_EQ(v, nullptr);
  WaitIdle();
  EXPECT_EQ(GenNow(2, 10, 2), 1u);
  EXPECT_EQ(GenNow(2, 11, 2), 1u);
  EXPECT_EQ(GenNow(2, 12, 2), 0u);
  EXPECT_EQ(GenNow(2, 20, 2), 0u);
  EXPECT_EQ(fs_LbmTestFreeUnits(), free_before);
  ExpectBookkeeping();
  // The partition takes a new writer, and a restart shows the same.
  WriteCommit(2, {12}, 3);
  Restart();
  EXPECT_EQ(GenNow(2, 10, 3), 1u);
  EXPECT_EQ(GenNow(2, 12, 3), 3u);
  EXPECT_EQ(GenNow(2, 20, 3), 0u);
}

TEST_F(LbmTest, RequestsQueuePerPartition) {
  LbmVersion* v6 = Grant(6);
  static LbmRequest second{nullptr, nullptr, 6, OnGrant};
  const uint32_t before = g_seen.granted;
  fs_LbmRequestVersion(&second);
  PumpDatabase();
  EXPECT_EQ(g_seen.granted, before) << "waits while partition 6 has a pending writer";
  LbmVersion* v4 = Grant(4);
  EXPECT_NE(v4, nullptr);
  fs_LbmDiscardVersion(&v4);
  Write(v6, 6, 100, 1);
  uint32_t done = 0;
  fs_LbmCommitVersion(v6, OnCommit, &done);
  ASSERT_EQ(Until([] { return g_seen.version != nullptr && g_seen.granted == 3; }, 10'000), KERN_RUN_CONDITION);
  LbmVersion* next = g_seen.version;
  ASSERT_EQ(Until([&done] { return done != 0; }, 60'000), KERN_RUN_CONDITION);
  fs_LbmRelease(&v6);
  // The next writer is made from the committed version.
  EXPECT_EQ(GenOf(next, 6, 100, 1), 1u);
  fs_LbmDiscardVersion(&next);
  WaitIdle();
}

TEST_F(LbmTest, BlockChangedTwiceBeforeCommitIsProgrammedOnce) {
  LbmVersion* v = Grant(4);
  Write(v, 4, 9, 1);
  Write(v, 4, 9, 2);
  LbmBlockRef* ref = Get(v, 9);
  fs_LbmBlockWrite(ref, 0, 4, "abcd");
  fs_LbmBlockWrite(ref, 0, 4, "abcd");
  fs_LbmReleaseBlock(&ref);
  const uint32_t free_before = fs_LbmTestFreeUnits();
  CommitAndWait(&v);
  WaitIdle();
  EXPECT_EQ(fs_LbmTestFreeUnits(), free_before - 1);
  uint8_t d[8];
  LbmVersion* r = fs_LbmOpenPartition(4);
  fs_LbmRead(r, 9, 0, 8, d);
  EXPECT_EQ(memcmp(d, "abcd", 4), 0);
  EXPECT_EQ(d[4], Pattern(4, 9, 2, 4));
  fs_LbmRelease(&r);
}

TEST_F(LbmTest, MarkAllBlocksFreeEmptiesThePartition) {
  WriteCommit(3, {0, 5, 7}, 1);
  LbmVersion* v = Grant(3);
  fs_LbmMarkAllBlocksFree(v);
  Write(v, 3, 5, 2);
  CommitAndWait(&v);
  WaitIdle();
  for (uint16_t b = 0; b < 8; b++) EXPECT_EQ(GenNow(3, b, 2), b == 5 ? 2u : 0u) << b;
  Restart();
  for (uint16_t b = 0; b < 8; b++) EXPECT_EQ(GenNow(3, b, 2), b == 5 ? 2u : 0u) << b;
  ExpectBookkeeping();
}

TEST_F(LbmTest, FlushCallbackComesOnceEveryLatestVersionIsDurable) {
  LbmVersion* v = Grant(4);
  Write(v, 4, 1, 1);
  fs_LbmCommitVersion(v, nullptr, nullptr);
  fs_LbmRelease(&v);
  fs_LbmFlush(OnFlush);
  EXPECT_EQ(fs_LbmTestState(), LBM_STATE_FLUSHING);
  EXPECT_EQ(g_seen.flushed, 0u);
  ASSERT_EQ(Until([] { return g_seen.flushed != 0; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_EQ(fs_LbmTestState(), LBM_STATE_READY);
  WaitIdle();
  // Nothing to wait for: answered at once, still posted.
  fs_LbmFlush(OnFlush);
  EXPECT_EQ(g_seen.flushed, 1u);
  ASSERT_EQ(Until([] { return g_seen.flushed == 2; }, 1'000), KERN_RUN_CONDITION);
  // A second flush while one waits is misuse.
  v = Grant(4);
  Write(v, 4, 1, 2);
  fs_LbmCommitVersion(v, nullptr, nullptr);
  fs_LbmFlush(OnFlush);
  EXPECT_FATAL(fs_LbmFlush(OnFlush), LBM_STATE_FLUSHING, 0u);
}

TEST_F(LbmTest, CommitWithABufferHeldStops) {
  LbmVersion* v = Grant(4);
  LbmBlockRef* ref = Get(v, 0);
  ASSERT_NE(ref, nullptr);
  EXPECT_BOARD_RESET(fs_LbmCommitVersion(v, nullptr, nullptr), HAL_RESET_FATAL);
}

TEST_F(LbmTest, AddRefWithoutTheSchedulerLockStops) {
  LbmVersion* v = fs_LbmOpenPartition(4);
  LbmVersion* held = v;
  kern_SchedLock();
  EXPECT_EQ(fs_LbmAddRef(v), v);
  kern_SchedUnlock();
  fs_LbmRelease(&v);
  EXPECT_EQ(GenOf(held, 4, 0, 1), 0u) << "still referenced";
  EXPECT_BOARD_RESET(fs_LbmAddRef(held), HAL_RESET_FATAL);
}

TEST_F(LbmTest, PowerCutAnywhereInACommitLeavesOldOrNewContents) {
  WriteCommit(4, {0, 1, 2}, 1);
  WriteCommit(0, {0}, 1);
  Restart();
  Sweep(
      [] {
        LbmVersion* v = Grant(4);
        Write(v, 4, 0, 2);
        Write(v, 4, 1, 2);
        Write(v, 4, 2, 2);
        fs_LbmCommitVersion(v, nullptr, nullptr);
        fs_LbmRelease(&v);
        WaitIdle();
      },
      [](uint64_t n) {
        const uint32_t g0 = GenNow(4, 0, 3), g1 = GenNow(4, 1, 3), g2 = GenNow(4, 2, 3);
        const bool old_contents = g0 == 1 && g1 == 1 && g2 == 1;
        const bool new_contents = g0 == 2 && g1 == 2 && g2 == 2;
        EXPECT_TRUE(old_contents || new_contents) << "cut at " << n << ": " << g0 << g1 << g2;
        EXPECT_EQ(GenNow(0, 0, 3), 1u) << n;
        EXPECT_EQ(UnscrubbedUnits(4), 0u) << "the start-up scrubs what the cut left, cut at " << n;
        ExpectBookkeeping();
        if (n % 8 == 0) {  // and the manager goes on working
          WriteCommit(4, {0, 2}, 3);
          EXPECT_EQ(GenNow(4, 0, 3), 3u) << n;
          EXPECT_EQ(GenNow(4, 2, 3), 3u) << n;
          EXPECT_EQ(GenNow(4, 1, 3), new_contents ? 2u : 1u) << n;
        }
      },
      1);
}

// ---- Start-up recovery of crafted images ------------------------------------------

uint32_t UnitState(uint32_t s, uint32_t u) { return PeekWord(UnitAddr(s, u)) & 0x1F; }
uint32_t SectorState(uint32_t s) { return PeekWord(SectorAddr(s)) & 0xFF; }

bool FaultLogHas(const char* text) {
  std::vector<uint8_t> log(sys_FaultRegionSize());
  sys_FaultRegionRead(0, static_cast<uint32_t>(log.size()), log.data());
  const size_t n = strlen(text);
  for (size_t i = 0; i + n <= log.size(); i++) {
    if (memcmp(log.data() + i, text, n) == 0) return true;
  }
  return false;
}

struct RecoveryCase {
  const char* name;
  void (*image)();  // on a region of formatted sectors with erase count 4
  void (*check)();
};

void InUse(uint32_t s) { PokeSector(s, 0xE0, 4); }

// Sector 2 in use with blocks 0..2 of partition 4 (generation 1), and sector
// d marked a complete reclaim destination holding copies of the given ones.
void CopiedDestination(uint32_t d, std::initializer_list<uint32_t> copied) {
  InUse(2);
  for (uint32_t u = 0; u < 3; u++) PokeUnit(2, u, 4, u, 0x10, 1);
  PokeSector(d, 0xF0, 5);
  uint32_t u = 0;
  for (uint32_t b : copied) PokeUnit(d, u++, 4, b, 0x10, 1);
}

// Sector s in use with blocks 10 and 11 of partition 4 (generation 1), and
// sector d marked a complete destination with other data (generation 2) for
// the given ones of them.
void SecondSource(uint32_t s, uint32_t d, std::initializer_list<uint32_t> copied) {
  InUse(s);
  for (uint32_t u = 0; u < 2; u++) PokeUnit(s, u, 4, 10 + u, 0x10, 1);
  PokeSector(d, 0xF0, 5);
  uint32_t u = 0;
  for (uint32_t b : copied) PokeUnit(d, u++, 4, b, 0x10, 2);
}

// Damaged destinations: the start-up sets the inconsistent one aside and
// every block its source holds stays live.
void GapImage() {
  CopiedDestination(5, {0, 1, 2});
  PokeUnit(5, 4, 4, 3, 0x10, 2);  // after the erased unit 3
}
void OneMatchImage() {
  CopiedDestination(5, {0, 1, 2});
  SecondSource(3, 7, {10});
}
void NoneMatchImage() {
  CopiedDestination(5, {0, 1});
  SecondSource(3, 7, {10});
}
void TwoCopiesImage() {  // the second copy with other data
  CopiedDestination(5, {0, 1, 2});
  PokeSector(7, 0xF0, 5);
  for (uint32_t u = 0; u < 3; u++) PokeUnit(7, u, 4, u, 0x10, 2);
}

// The source sector s still in use with its n blocks of partition 4 from
// block first on, each reading generation 1.
void ExpectSourceKept(uint32_t s, uint32_t n, uint16_t first = 0) {
  EXPECT_EQ(SectorState(s), 0xE0u) << s;
  EXPECT_EQ(fs_LbmTestSector(s).live, n) << s;
  for (uint16_t b = first; b < first + n; b++) EXPECT_EQ(LbmTest::GenNow(4, b, 2), 1u) << b;
}

const RecoveryCase kRecoveryCases[] = {
    {"InterruptedUnitWriteIsIgnored",
     [] {
       InUse(0);
       PokeUnit(0, 0, 4, 0, 0x10, 1);
       PokeUnit(0, 1, 4, 0, 0x1E, 2);
     },
     [] {
       EXPECT_EQ(LbmTest::GenNow(4, 0, 2), 1u);
       EXPECT_EQ(fs_LbmTestSector(0).live, 1u);
       EXPECT_EQ(fs_LbmTestSector(0).erased_tail, 125u);
     }},
    {"UnformattedSectorIsZeroedThenErasedWithTheBandMiddleCount",
     [] {
       std::vector<uint8_t> ff(kSector, 0xFF);
       board_NorPoke(SectorAddr(3), ff.data(), kSector);
       PokeSector(7, 0xFC, 6);
     },
     [] {
       // Counts 4..6: estimated 5, raised to 6 by the erase.
       EXPECT_EQ(PeekWord(SectorAddr(3)), 6u << 16 | 0x4FFC);
       EXPECT_EQ(fs_LbmTestSector(3).erase_count, 6u);
     }},
    {"ForeignPartitionIsZeroedAndBlockOutOfRangeIgnored",
     [] {
       InUse(0);
       PokeUnit(0, 0, 4, 0, 0x10, 1);
       PokeWord(UnitAddr(0, 0), 0xC0009FF0);  // partition nibble 9
       PokeUnit(0, 1, 0, 8, 0x10, 1);         // partition 0 has 8 blocks
       PokeUnit(0, 2, 0, 7, 0x10, 1);
     },
     [] {
       EXPECT_EQ(PeekWord(UnitAddr(0, 0)), 0u);
       EXPECT_EQ(UnitState(0, 1), 0x10u);
       EXPECT_EQ(fs_LbmTestSector(0).live, 1u);
       EXPECT_EQ(LbmTest::GenNow(0, 7, 1), 1u);
     }},
    {"SecondCopyOfADuplicateIsObsoleted",
     [] {
       InUse(0);
       InUse(1);
       PokeUnit(0, 0, 4, 5, 0x10, 1);
       PokeUnit(1, 0, 4, 5, 0x10, 1);
     },
     [] {
       EXPECT_EQ(UnitState(0, 0), 0x10u);
       EXPECT_EQ(UnitState(1, 0), 0u);
       EXPECT_EQ(fs_LbmTestSector(0).live, 1u);
       EXPECT_EQ(fs_LbmTestSector(1).live, 0u);
       EXPECT_EQ(LbmTest::GenNow(4, 5, 1), 1u);
     }},
    {"CompleteReclaimDestinationWinsAndItsSourceIsRetired",
     [] {
       InUse(2);
       PokeSector(5, 0xF0, 5);
       for (uint32_t u = 0; u < 3; u++) {
         PokeUnit(2, u, 4, u, 0x10, 1);
         PokeUnit(5, u, 4, u, 0x10, 1);
       }
     },
     [] {
       EXPECT_EQ(SectorState(5), 0xE0u);
       EXPECT_EQ(fs_LbmTestSector(5).live, 3u);
       EXPECT_EQ(fs_LbmTestSector(2).live, 0u);
       EXPECT_EQ(PeekWord(SectorAddr(2)), 5u << 16 | 0x4FFC) << "retired, then erased";
       for (uint16_t b = 0; b < 3; b++) EXPECT_EQ(LbmTest::GenNow(4, b, 1), 1u);
     }},
    {"DestinationStillBeingFilledIsDroppedAndItsSourceKept",
     [] {
       InUse(2);
       PokeSector(5, 0xF8, 4);
       for (uint32_t u = 0; u < 3; u++) {
         PokeUnit(2, u, 4, u, 0x10, 1);
         PokeUnit(5, u, 4, u, 0x10, 1);
       }
     },
     [] {
       EXPECT_EQ(SectorState(2), 0xE0u);
       EXPECT_EQ(fs_LbmTestSector(2).live, 3u);
       EXPECT_EQ(PeekWord(SectorAddr(5)), 5u << 16 | 0x4FFC) << "zeroed, then erased";
       for (uint16_t b = 0; b < 3; b++) EXPECT_EQ(LbmTest::GenNow(4, b, 1), 1u);
     }},
    {"CommitCutDuringFirstPassRollsBack",
     [] {
       InUse(0);
       PokeUnit(0, 0, 4, 0, 0x10, 1);
       PokeUnit(0, 1, 4, 1, 0x10, 1);
       PokeUnit(0, 2, 4, 0, 0x18, 2);
       PokeUnit(0, 3, 4, 1, 0x1C, 2);
     },
     [] {
       EXPECT_EQ(LbmTest::GenNow(4, 0, 2), 1u);
       EXPECT_EQ(LbmTest::GenNow(4, 1, 2), 1u);
       EXPECT_EQ(UnitState(0, 2), 0u);
       EXPECT_EQ(UnitState(0, 3), 0u);
       EXPECT_EQ(fs_LbmTestSector(0).live, 2u);
     }},
    {"CommitCutAfterFirstPassRollsForward",
     [] {
       InUse(0);
       PokeUnit(0, 0, 4, 0, 0x00, 1);  // already superseded by the second pass
       PokeUnit(0, 1, 4, 1, 0x10, 1);
       PokeUnit(0, 2, 4, 0, 0x18, 2);
       PokeUnit(0, 3, 4, 1, 0x18, 2);
     },
     [] {
       EXPECT_EQ(LbmTest::GenNow(4, 0, 2), 2u);
       EXPECT_EQ(LbmTest::GenNow(4, 1, 2), 2u);
       EXPECT_EQ(UnitState(0, 1), 0u);
       EXPECT_EQ(UnitState(0, 2), 0x10u);
       EXPECT_EQ(UnitState(0, 3), 0x10u);
       EXPECT_EQ(fs_LbmTestSector(0).live, 2u);
     }},
    {"EraseCountsAcrossTheWrapAreOneBand",
     [] {
       for (uint32_t s = 0; s < kSectors; s += 2) PokeSector(s, 0xFC, 0xFFF8);
     },
     [] {
       EXPECT_FALSE(FaultLogHas("Recovering LBM block over heating"));
       EXPECT_EQ(fs_LbmTestSector(0).erase_count, 0xFFF8u);
       EXPECT_EQ(fs_LbmTestSector(1).erase_count, 4u);
       EXPECT_EQ(fs_LbmTestReferenceSector() % 2, 0u) << "0xFFF8 is 12 erases below 4";
     }},
    {"CompleteReclaimDestinationMissingASourceUnitIsDropped",
     [] {
       InUse(2);
       PokeSector(5, 0xF0, 5);
       for (uint32_t u = 0; u < 3; u++) PokeUnit(2, u, 4, u, 0x10, 1);
       for (uint32_t u = 0; u < 2; u++) PokeUnit(5, u, 4, u, 0x10, 1);
     },
     [] {
       EXPECT_TRUE(tk::Logged(LBM_LOG_DEST_INCOMPLETE));
       EXPECT_EQ(SectorState(2), 0xE0u);
       EXPECT_EQ(fs_LbmTestSector(2).live, 3u);
       EXPECT_EQ(PeekWord(SectorAddr(5)), 6u << 16 | 0x4FFC) << "zeroed, then erased";
       for (uint16_t b = 0; b < 3; b++) EXPECT_EQ(LbmTest::GenNow(4, b, 1), 1u);
     }},
    {"DestinationWithAUnitAfterAnErasedOneIsDroppedAndItsSourceKept", GapImage,
     [] {
       EXPECT_TRUE(tk::Logged(LBM_LOG_DEST_INCOMPLETE));
       ExpectSourceKept(2, 3);
       EXPECT_EQ(PeekWord(SectorAddr(5)), 6u << 16 | 0x4FFC) << "zeroed, then erased";
       EXPECT_EQ(LbmTest::GenNow(4, 3, 2), 0u);
     }},
    {"JunkThatIsNoBlockAfterTheCopiedUnitsIsNoGap",
     [] {
       CopiedDestination(5, {0, 1, 2});
       PokeWord(UnitAddr(5, 9), 0xC0034FFE);  // a cut-off write's state
     },
     [] {
       EXPECT_FALSE(tk::Logged(LBM_LOG_DEST_INCOMPLETE));
       EXPECT_EQ(SectorState(5), 0xE0u);
       EXPECT_EQ(fs_LbmTestSector(5).live, 3u);
       EXPECT_EQ(fs_LbmTestSector(2).live, 0u);
       for (uint16_t b = 0; b < 3; b++) EXPECT_EQ(LbmTest::GenNow(4, b, 1), 1u);
     }},
    {"OfTwoDestinationsTheOneItsSourceDoesNotMatchIsDropped", OneMatchImage,
     [] {
       EXPECT_TRUE(tk::Logged(LBM_LOG_DEST_INCOMPLETE));
       EXPECT_EQ(SectorState(5), 0xE0u);
       EXPECT_EQ(fs_LbmTestSector(5).live, 3u);
       EXPECT_EQ(PeekWord(SectorAddr(2)), 5u << 16 | 0x4FFC) << "retired, then erased";
       ExpectSourceKept(3, 2, 10);
       EXPECT_EQ(PeekWord(SectorAddr(7)), 6u << 16 | 0x4FFC) << "zeroed, then erased";
       for (uint16_t b = 0; b < 3; b++) EXPECT_EQ(LbmTest::GenNow(4, b, 1), 1u);
     }},
    {"TwoDestinationsTheirSourcesDoNotMatchAreBothDropped", NoneMatchImage,
     [] {
       ExpectSourceKept(2, 3);
       ExpectSourceKept(3, 2, 10);
       EXPECT_EQ(PeekWord(SectorAddr(5)), 6u << 16 | 0x4FFC);
       EXPECT_EQ(PeekWord(SectorAddr(7)), 6u << 16 | 0x4FFC);
     }},
    {"TwoCompleteCopiesOfOneSourceOnlyTheFirstTakesOver", TwoCopiesImage,
     [] {
       EXPECT_EQ(SectorState(5), 0xE0u);
       EXPECT_EQ(fs_LbmTestSector(5).live, 3u);
       EXPECT_EQ(PeekWord(SectorAddr(7)), 6u << 16 | 0x4FFC);
       for (uint16_t b = 0; b < 3; b++) EXPECT_EQ(LbmTest::GenNow(4, b, 2), 1u);
     }},
    {"EraseCountsTooFarApartAreAllReset",
     [] {
       PokeSector(0, 0xFC, 0);
       PokeSector(1, 0xFC, 21);
     },
     [] {
       EXPECT_TRUE(FaultLogHas("Recovering LBM block over heating"));
       for (uint32_t s = 0; s < kSectors; s++) {
         EXPECT_EQ(fs_LbmTestSector(s).erase_count, 0u) << s;
         EXPECT_EQ(PeekWord(SectorAddr(s)) >> 16, 0u) << s;
       }
     }},
};

class LbmRecoveryTest : public LbmTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(LbmRecoveryTest, StartUpRepairsTheImage) {
  EraseRegion();
  for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, 4);
  GetParam().image();
  Restart();
  GetParam().check();
  EXPECT_FALSE(tk::Logged(LBM_LOG_SCAN_CHOICE)) << "one interrupted operation explains it";
  ExpectBookkeeping();
  // A second start finds nothing more to repair and the manager keeps working.
  Restart();
  GetParam().check();
  WriteCommit(4, {0, 6}, 3);
  EXPECT_EQ(GenNow(4, 6, 3), 3u);
  ExpectBookkeeping();
}

INSTANTIATE_TEST_SUITE_P(Images, LbmRecoveryTest, ::testing::ValuesIn(kRecoveryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A sector marked formatted is not scanned at start-up. A unit of it that is
// not erased must not be programmed over: the bits already cleared would make
// the new unit another one, or none, and the commit would be lost at the next
// start. The sector is closed to new units (its damage zeroed) instead.
struct DamageCase {
  const char* name;
  void (*damage)();  // of unit 0 of sector 0, the first write sector
};
const DamageCase kDamageCases[] = {
    {"ZeroedHeader", [] { PokeWord(UnitAddr(0, 0), 0); }},
    {"CommittedLookingHeader", [] { PokeWord(UnitAddr(0, 0), 0xC0054FF0); }},  // partition 4, block 5
    {"ClearedDataBit",
     [] {
       const uint8_t b = 0xEF;
       board_NorPoke(UnitAddr(0, 0) + 4 + 100, &b, 1);
     }},
};

class LbmUnitNotErasedTest : public LbmTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(LbmUnitNotErasedTest, UnitNotErasedInAFormattedSectorIsNotProgrammedOver) {
  EraseRegion();
  for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, 4);
  GetParam().damage();
  Restart();
  WriteCommit(4, {0, 1}, 1);
  EXPECT_TRUE(tk::Logged(LBM_LOG_UNIT_NOT_ERASED));
  for (uint32_t pass = 0; pass < 2; pass++) {
    EXPECT_EQ(GenNow(4, 0, 1), 1u) << pass;
    EXPECT_EQ(GenNow(4, 1, 1), 1u) << pass;
    EXPECT_EQ(GenNow(4, 5, 1), 0u) << pass;
    ExpectBookkeeping();
    Restart();
  }
  WriteCommit(4, {0}, 2);
  EXPECT_EQ(GenNow(4, 0, 2), 2u);
  ExpectBookkeeping();
}

INSTANTIATE_TEST_SUITE_P(Damage, LbmUnitNotErasedTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A unit header elsewhere in a formatted sector than the unit about to be
// programmed: the start-up does not scan the sector, so the header would be
// read as a block at the first start after the sector came into use, and
// (in a commit, or committed) take the place of a committed block. Each
// image formats every sector (erase count 5, the sectors the writes take
// first 4: sector 0, then the case's far sector) and leaves one stray
// header; commits, restarts and a partition-6 commit long enough to take
// the far sector follow, and every committed block reads back.
struct StrayCase {
  const char* name;
  uint32_t sector;
  uint32_t unit;
  uint32_t header;
};
constexpr uint32_t kFarSector = 37;
const StrayCase kStrayCases[] = {
    {"InACommitAtTheReportedUnit", 0, 4, 0xC0004FF8},  // partition 4, block 0, in a commit
    {"InACommitAtTheFirstUnit", 0, 0, 0xC0004FF8},
    {"InACommitAtAMiddleUnit", 0, 63, 0xC0004FF8},
    {"InACommitAtTheLastUnit", 0, 126, 0xC0004FF8},
    {"CommittedAtAMiddleUnit", 0, 63, 0xC0004FF0},
    {"WrittenAtAMiddleUnit", 0, 63, 0xC0004FFC},
    {"HalfWrittenAtAMiddleUnit", 0, 63, 0xC0004FFE},  // begin mark only
    {"ZeroedAtAMiddleUnit", 0, 63, 0},
    {"InACommitInAFarSector", kFarSector, 4, 0xC0004FF8},
    {"CommittedAtTheLastUnitOfAFarSector", kFarSector, 126, 0xC0004FF0},
};

class LbmStrayHeaderTest : public LbmTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(LbmStrayHeaderTest, StrayHeaderInAFormattedSectorNeverShadowsACommit) {
  const StrayCase& c = GetParam();
  EraseRegion();
  for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, s == 0 || s == kFarSector ? 4 : 5);
  PokeWord(UnitAddr(c.sector, c.unit), c.header);
  Restart();
  EXPECT_EQ(GenNow(4, 0, 1), 0u) << "the stray header is no block";
  WriteCommit(4, {0, 6}, 1);
  Restart();
  EXPECT_EQ(GenNow(4, 0, 1), 1u);
  EXPECT_EQ(GenNow(4, 6, 1), 1u);
  EXPECT_EQ(GenNow(4, 1, 1), 0u);
  ExpectBookkeeping();

  // More than a sector of units: the writes go on into the far sector.
  constexpr uint16_t kMany = 140;
  LbmVersion* v = Grant(6);
  for (uint16_t b = 0; b < kMany; b++) Write(v, 6, b, 1);
  CommitAndWait(&v);
  WriteCommit(4, {0}, 2);
  EXPECT_TRUE(tk::Logged(LBM_LOG_UNIT_NOT_ERASED)) << "the sector was not used, or used unchecked";
  for (uint32_t pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(GenNow(4, 0, 2), 2u);
    EXPECT_EQ(GenNow(4, 6, 1), 1u);
    EXPECT_EQ(GenNow(4, 1, 1), 0u);
    for (uint16_t b = 0; b < kMany; b++) ASSERT_EQ(GenNow(6, b, 1), 1u) << b;
    EXPECT_EQ(GenNow(6, kMany, 1), 0u);
    ExpectBookkeeping();
    Restart();
  }
}

INSTANTIATE_TEST_SUITE_P(Images, LbmStrayHeaderTest, ::testing::ValuesIn(kStrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts the image as it is once to count the flash operations of the start
// and of the work it leaves (erasing what it set aside), then once per
// operation with the power cut there, starts again on what survived and
// checks it.
void StartUpSweep(const std::function<void(uint64_t n)>& check, uint64_t min_ops = 3) {
  NorSnapshot* snap = board_NorSnapshot();
  const uint64_t first = board_NorOpCount();
  LbmTest::Restart();
  const uint64_t ops = board_NorOpCount() - first;
  ASSERT_GE(ops, min_ops);
  for (uint64_t n = 1; n <= ops; n++) {
    board_NorRestore(snap);
    LbmTest::Restart(n, (n & 1) != 0 ? static_cast<uint32_t>(n) : 0);  // torn on every second run
    LbmTest::Restart();
    check(n);
    if (::testing::Test::HasFailure()) break;
  }
  board_NorSnapshotFree(snap);
}

// A second power cut while the start-up rolls an interrupted commit back: the
// witness unit is obsoleted last, so every later start still rolls it back.
// The new units lie in a lower sector than the old ones, so a rolled-back
// unit whose obsoleting program was torn into the committed state would be
// met first and win; obsoleting clears state bit 4 alone first to prevent it.
TEST_F(LbmTest, PowerCutDuringRollBackStillRollsBack) {
  EraseRegion();
  for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, 4);
  PokeSector(0, 0xE0, 4);
  PokeSector(1, 0xE0, 4);
  for (uint32_t b = 0; b < 4; b++) PokeUnit(1, b, 4, b, 0x10, 1);
  for (uint32_t b = 0; b < 4; b++) PokeUnit(0, b, 4, b, b == 3 ? 0x1C : 0x18, 2);
  StartUpSweep([](uint64_t n) {
    for (uint16_t b = 0; b < 4; b++) ASSERT_EQ(GenNow(4, b, 2), 1u) << "cut at " << n << " block " << b;
    EXPECT_EQ(UnscrubbedUnits(4), 0u) << "the rolled-back units, witness too, cut at " << n;
    ExpectBookkeeping();
  });
}

// A power cut while the start-up sets damaged destinations aside and lets the
// consistent one take over: every later start still gives every block as its
// source held it, and no destination mark is left.
struct DestinationSweep {
  const char* name;
  void (*image)();
  bool second_source;  // blocks 10 and 11 in sector 3
};
const DestinationSweep kDestinationSweeps[] = {
    {"Gap", GapImage, false},
    {"OneMatches", OneMatchImage, true},
    {"NoneMatches", NoneMatchImage, true},
    {"TwoCopies", TwoCopiesImage, false},
};

class LbmDestinationSweepTest : public LbmTest, public ::testing::WithParamInterface<DestinationSweep> {};

TEST_P(LbmDestinationSweepTest, PowerCutDuringDestinationRecoveryKeepsEveryBlock) {
  EraseRegion();
  for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, 4);
  GetParam().image();
  const bool second = GetParam().second_source;
  StartUpSweep([second](uint64_t n) {
    for (uint16_t b : {0, 1, 2, 10, 11}) {
      EXPECT_EQ(GenNow(4, b, 2), b < 10 || second ? 1u : 0u) << "cut at " << n << " block " << b;
    }
    EXPECT_EQ(GenNow(4, 3, 2), 0u) << n;
    for (uint32_t s = 0; s < kSectors; s++) EXPECT_NE(SectorState(s), 0xF0u) << "cut at " << n << " sector " << s;
    ExpectBookkeeping();
  });
}

INSTANTIATE_TEST_SUITE_P(Images, LbmDestinationSweepTest, ::testing::ValuesIn(kDestinationSweeps),
                         [](const auto& info) { return std::string(info.param.name); });

// Setting a destination aside is the start's first flash operation. Cut off
// half-way with any subset of its bits cleared, it leaves the header as it
// was or invalid, never in use: the copies (other data here) would stand
// beside their originals.
TEST_F(LbmTest, TornSettingAsideNeverPutsTheCopiesInUse) {
  for (const uint8_t state : {uint8_t{0xF8}, uint8_t{0xF0}}) {
    EraseRegion();
    for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, 4);
    CopiedDestination(5, {});
    PokeSector(5, state, 5);
    for (uint32_t u = 0; u < 2; u++) PokeUnit(5, u, 4, u, 0x10, 2);  // 0xF0: incomplete
    NorSnapshot* snap = board_NorSnapshot();
    for (uint32_t seed = 1; seed <= 64 && !HasFailure(); seed++) {
      board_NorRestore(snap);
      Restart(1, seed);
      Restart();
      EXPECT_NE(SectorState(5), 0xE0u) << "state " << +state << " seed " << seed;
      ExpectSourceKept(2, 3);
    }
    board_NorSnapshotFree(snap);
  }
}

// Damage no interrupted operation explains never stops the start: copies of
// a block nothing on flash orders are settled for the copy met first in scan
// order (sectors in use by sector and unit, then the destinations taking
// over), and a complete destination without a source, the only copy of its
// blocks, takes over broken or not. Each choice is logged; a later start
// makes the same choice, also after a power cut anywhere in the start.
struct DamagedCopiesCase {
  const char* name;
  void (*image)();  // on a region of formatted sectors with erase count 4
  uint32_t gen[8];  // what blocks 0..7 of partition 4 read: 0 never written
  uint32_t choices;  // log lines of the first start
};
const DamagedCopiesCase kDamagedCopies[] = {
    {"ThirdCopyOfABlock",
     [] {
       for (uint32_t s = 0; s < 3; s++) {
         InUse(s);
         PokeUnit(s, 0, 4, 5, 0x10, s + 1);
       }
     },
     {0, 0, 0, 0, 0, 1, 0, 0}, 2},
    {"TwoDuplicatedBlocks",
     [] {
       InUse(0);
       InUse(3);
       PokeUnit(3, 0, 4, 6, 0x10, 1);
       PokeUnit(3, 1, 4, 5, 0x10, 1);
       PokeUnit(0, 0, 4, 5, 0x10, 2);
       PokeUnit(0, 1, 4, 6, 0x10, 2);
     },
     {0, 0, 0, 0, 0, 2, 2, 0}, 2},
    {"TwoOnlyCopiesOfABlock",  // a destination meeting a copy outside it
     [] {
       PokeSector(5, 0xF0, 4);
       PokeSector(7, 0xF0, 4);
       PokeUnit(5, 0, 4, 0, 0x10, 1);
       PokeUnit(7, 0, 4, 0, 0x10, 2);
       PokeUnit(7, 1, 4, 1, 0x10, 2);
     },
     {1, 2, 0, 0, 0, 0, 0, 0}, 1},
    {"DestinationMeetingACopyTakenByAnother",
     [] {
       CopiedDestination(5, {0, 1, 2});
       PokeUnit(5, 3, 4, 4, 0x10, 1);  // a block its source lacks
       PokeSector(7, 0xF0, 4);
       PokeUnit(7, 0, 4, 4, 0x10, 2);
     },
     {1, 1, 1, 0, 1, 0, 0, 0}, 1},
    {"OnlyCopyWithABlockAfterAnErasedUnit",
     [] {
       PokeSector(5, 0xF0, 4);
       PokeUnit(5, 0, 4, 0, 0x10, 1);
       PokeUnit(5, 2, 4, 1, 0x10, 1);
     },
     {1, 1, 0, 0, 0, 0, 0, 0}, 1},
    {"OnlyCopyWithABlockTwice",
     [] {
       PokeSector(5, 0xF0, 4);
       PokeUnit(5, 0, 4, 0, 0x10, 1);
       PokeUnit(5, 1, 4, 0, 0x10, 2);
       PokeUnit(5, 2, 4, 1, 0x10, 2);
     },
     {1, 2, 0, 0, 0, 0, 0, 0}, 2},
};

class LbmDamagedCopiesTest : public LbmTest, public ::testing::WithParamInterface<DamagedCopiesCase> {
 public:
  static void ExpectReads() {
    for (uint16_t b = 0; b < 8; b++) EXPECT_EQ(GenNow(4, b, 3), GetParam().gen[b]) << "block " << b;
  }
  void SetUp() override {
    LbmTest::SetUp();
    EraseRegion();
    for (uint32_t s = 0; s < kSectors; s++) PokeSector(s, 0xFC, 4);
    GetParam().image();
  }
};

TEST_P(LbmDamagedCopiesTest, StartSettlesOnTheFirstCopyAndLogsIt) {
  tk::ClearLogs();
  Restart();
  EXPECT_EQ(fs_LbmTestState(), LBM_STATE_READY);
  EXPECT_EQ(tk::LogCount(LBM_LOG_SCAN_CHOICE), GetParam().choices);
  ExpectReads();
  ExpectBookkeeping();
  // The same choice on a second start, with nothing left to settle.
  tk::ClearLogs();
  Restart();
  EXPECT_FALSE(tk::Logged(LBM_LOG_SCAN_CHOICE));
  ExpectReads();
  ExpectBookkeeping();
  WriteCommit(4, {0, 6}, 3);
  Restart();
  EXPECT_EQ(GenNow(4, 0, 3), 3u);
  EXPECT_EQ(GenNow(4, 6, 3), 3u);
  for (uint16_t b : {1, 2, 3, 4, 5, 7}) EXPECT_EQ(GenNow(4, b, 3), GetParam().gen[b]) << "block " << b;
  EXPECT_FALSE(tk::Logged(LBM_LOG_SCAN_CHOICE));
  ExpectBookkeeping();
}

TEST_P(LbmDamagedCopiesTest, PowerCutDuringTheStartKeepsTheFirstCopy) {
  StartUpSweep(
      [](uint64_t n) {
        SCOPED_TRACE(n);
        ExpectReads();
        ExpectBookkeeping();
      },
      1);
}

INSTANTIATE_TEST_SUITE_P(Damage, LbmDamagedCopiesTest, ::testing::ValuesIn(kDamagedCopies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LbmTest, CommitAndRequestGrantsTheNextWriterFromTheCommittedVersion) {
  LbmVersion* v = Grant(1);
  Write(v, 1, 999, 1);
  static LbmRequest next;
  next = {nullptr, nullptr, 0, OnGrant};
  uint32_t done = 0;
  const uint32_t before = g_seen.granted;
  fs_LbmCommitAndRequest(v, OnCommit, &done, &next);
  EXPECT_EQ(g_seen.granted, before);
  ASSERT_EQ(Until([&] { return done != 0 && g_seen.granted > before; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_EQ(next.partition, 1u);
  LbmVersion* w = g_seen.version;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(fs_LbmGetPartitionIndex(w), 1u);
  EXPECT_TRUE(HoldsGenNow(w, 1, 999, 1));
  fs_LbmRelease(&v);
  Write(w, 1, 999, 2);
  CommitAndWait(&w);
  EXPECT_EQ(GenNow(1, 999, 2), 2u);
}

// Every block of every partition committed: 1423 free units. A writer keeps
// taking and changing blocks; the request that would leave fewer free units
// than buffers in use is answered with "no space", and nothing is lost.
TEST_F(LbmTest, BlockRequestGetsNoSpaceBeforeTheUnitsRunOut) {
  EraseRegion();
  uint32_t unit = 0;
  for (uint32_t p = 0; p < LBM_PARTITIONS; p++) {
    for (uint32_t b = 0; b < kBlocks[p]; b++, unit++) {
      if (unit % 127 == 0) PokeSector(unit / 127, 0xE0, 2);
      PokeUnit(unit / 127, unit % 127, p, b, 0x10, 1);
    }
  }
  for (uint32_t s = unit / 127 + 1; s < kSectors; s++) PokeSector(s, 0xFC, 2);
  Restart();
  ASSERT_EQ(fs_LbmTestFreeUnits(), 127u * 47 - 4546);

  LbmVersion* v = Grant(6);
  uint16_t b = 0;
  for (; b < kBlocks[6]; b++) {
    const uint32_t before = g_seen.blocks;
    fs_LbmGetBlockForWrite(v, b, nullptr, OnBlock);
    ASSERT_EQ(Until([before] { return g_seen.blocks > before; }, 60'000), KERN_RUN_CONDITION);
    if (g_seen.block_status != LBM_STATUS_OK) break;
    LbmBlockRef* ref = g_seen.ref;
    uint8_t* d = fs_LbmBlockData(ref);
    for (uint32_t i = 0; i < LBM_BLOCK_SIZE; i++) d[i] = Pattern(6, b, 2, i);
    fs_LbmReleaseBlock(&ref);
  }
  EXPECT_EQ(g_seen.block_status, LBM_STATUS_NO_SPACE);
  EXPECT_EQ(g_seen.ref, nullptr);
  EXPECT_GT(b, 1300u);
  EXPECT_LE(16u - fs_LbmTestFreeBuffers(), 16u);
  EXPECT_GE(16u - fs_LbmTestFreeBuffers(), fs_LbmTestFreeUnits());
  // The changes can still be committed: the space was kept for them.
  const uint16_t changed = b;
  CommitAndWait(&v);
  WaitIdle();
  ExpectBookkeeping();
  LbmVersion* r = fs_LbmOpenPartition(6);
  for (uint16_t k = 0; k < kBlocks[6]; k++) ASSERT_EQ(GenOf(r, 6, k, 2), k < changed ? 2u : 1u) << k;
  fs_LbmRelease(&r);
  r = fs_LbmOpenPartition(1);
  for (uint16_t k = 0; k < kBlocks[1]; k++) ASSERT_EQ(GenOf(r, 1, k, 2), 1u) << k;
  fs_LbmRelease(&r);
}

// ---- Wear levelling ----------------------------------------------------------------

bool HoldsGen(LbmVersion* v, uint8_t part, uint16_t block, uint32_t gen) {
  uint8_t d[LBM_BLOCK_SIZE];
  fs_LbmRead(v, block, 0, LBM_BLOCK_SIZE, d);
  return d[0] == Pattern(part, block, gen, 0) && PatternShaped(d);
}

// Static data everywhere: 88 live units in each of sectors 0..46 (blocks of
// partitions 1 and 6), the rest obsolete. Sector 0 has erase count 0, the
// others 15..19, and sector 47 is formatted at count 20: the first reclaim
// must move the static data off the least worn sector.
constexpr uint32_t kStaticPerSector = 88;
void StaticBlock(uint32_t s, uint32_t u, uint8_t* part, uint16_t* block) {
  const uint32_t i = s * kStaticPerSector + u;
  *part = i < 1000 ? 1 : 6;
  *block = static_cast<uint16_t>(i < 1000 ? i : i - 1000);
}

// Run with counts from 0 and with counts that wrap past 0xFFFF on the way
// (a real count wraps after 65,536 erases, within the flash's endurance).
class LbmWearTest : public LbmTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(LbmWearTest, ReclaimingKeepsWearWithinTwentyAndLosesNoLiveBlock) {
  const uint16_t base = GetParam();
  EraseRegion();
  for (uint32_t s = 0; s < 47; s++) {
    PokeSector(s, 0xE0, static_cast<uint16_t>(base + (s == 0 ? 0 : 15 + s % 5)));
    for (uint32_t u = 0; u < 127; u++) {
      uint8_t part;
      uint16_t block;
      StaticBlock(s, u, &part, &block);
      if (u < kStaticPerSector)
        PokeUnit(s, u, part, block, 0x10, 1);
      else
        PokeUnit(s, u, 4, 127, 0x00, 9);
    }
  }
  PokeSector(47, 0xFC, static_cast<uint16_t>(base + 20));
  Restart();

  auto spread = [] {
    int32_t most = 0;
    for (uint32_t a = 0; a < kSectors; a++) {
      for (uint32_t b = 0; b < kSectors; b++) {
        const auto d = static_cast<int16_t>(fs_LbmTestSector(a).erase_count - fs_LbmTestSector(b).erase_count);
        most = d > most ? d : most;
      }
    }
    return static_cast<uint32_t>(most);
  };
  uint32_t gen[128] = {};
  uint32_t erases = 0;
  const uint32_t erases_before = board_NorEraseCount(board_NorBlockOf(SectorAddr(0)));
  for (uint32_t round = 1; round <= 1500; round++) {
    LbmVersion* v = Grant(4);
    for (uint32_t k = 0; k < 4; k++) {
      const uint16_t b = static_cast<uint16_t>((round * 4 + k) % 128);
      Write(v, 4, b, round);
      gen[b] = round;
    }
    CommitAndWait(&v);
    if (round % 50 == 0) {
      WaitIdle();
      ASSERT_LE(spread(), 20u) << "round " << round;
      ExpectBookkeeping();
    }
  }
  WaitIdle();
  erases = board_NorEraseCount(board_NorBlockOf(SectorAddr(0))) - erases_before;
  EXPECT_GE(erases, 2u) << "the least worn sector was freed of its static data and reused";
  for (uint32_t pass = 0; pass < 2; pass++) {
    for (uint32_t s = 0; s < 47; s++) {
      for (uint32_t u = 0; u < kStaticPerSector; u++) {
        uint8_t part;
        uint16_t block;
        StaticBlock(s, u, &part, &block);
        LbmVersion* r = fs_LbmOpenPartition(part);
        ASSERT_TRUE(HoldsGen(r, part, block, 1)) << int(part) << " " << block;
        fs_LbmRelease(&r);
      }
    }
    LbmVersion* r = fs_LbmOpenPartition(4);
    for (uint16_t b = 0; b < 128; b++) ASSERT_TRUE(HoldsGen(r, 4, b, gen[b])) << b;
    fs_LbmRelease(&r);
    ASSERT_LE(spread(), 20u);
    Restart();  // and the same from flash
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, LbmWearTest, ::testing::Values(uint16_t{0}, uint16_t{0xFFF0}),
                         [](const auto& info) { return info.param == 0 ? "FromZero" : "EraseCountsWrapping"; });

// Sectors 0..46 in use and full, 20 live units of partition 6 each, except
// sector 10 with three (blocks 0 and 1 of partition 4, block 3000 of
// partition 6); the other units obsolete. Sector 47 is formatted (the only
// empty sector: a dedicated reclaim) or in use with 60 live units, 67 erased
// and a higher erase count (a shared reclaim into it).
void ReclaimImage(bool shared) {
  EraseRegion();
  for (uint32_t s = 0; s < 47; s++) {
    PokeSector(s, 0xE0, 3);
    for (uint32_t u = 0; u < 127; u++) {
      if (s == 10 && u < 3) {
        PokeUnit(s, u, u < 2 ? 4 : 6, u < 2 ? u : 3000, 0x10, 1);
      } else if (s != 10 && u < 20) {
        PokeUnit(s, u, 6, s * 20 + u, 0x10, 1);
      } else {
        PokeUnit(s, u, 6, 3100, 0x00, 9);
      }
    }
  }
  if (!shared) {
    PokeSector(47, 0xFC, 3);
    return;
  }
  PokeSector(47, 0xE0, 6);
  for (uint32_t u = 0; u < 60; u++) PokeUnit(47, u, 6, 2000 + u, 0x10, 1);
}

class LbmReclaimTest : public LbmTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LbmReclaimTest, PowerCutAnywhereInAReclaimLosesNoLiveBlock) {
  const bool shared = GetParam();
  ReclaimImage(shared);
  Restart();
  const uint32_t free_before = fs_LbmTestFreeUnits();
  Sweep(
      [] {
        LbmVersion* v = Grant(4);
        Write(v, 4, 0, 2);
        Write(v, 4, 1, 2);
        fs_LbmCommitVersion(v, nullptr, nullptr);
        fs_LbmRelease(&v);
        WaitIdle();
      },
      [free_before, shared](uint64_t n) {
        const uint32_t g0 = GenNow(4, 0, 2), g1 = GenNow(4, 1, 2);
        EXPECT_TRUE((g0 == 1 && g1 == 1) || (g0 == 2 && g1 == 2)) << "cut at " << n << ": " << g0 << g1;
        LbmVersion* r = fs_LbmOpenPartition(6);
        EXPECT_EQ(GenOf(r, 6, 3000, 1), 1u) << n;
        for (uint16_t s = 0; s < 47; s++) {
          for (uint16_t k = 0; s != 10 && k < 20; k++) ASSERT_EQ(GenOf(r, 6, s * 20 + k, 1), 1u) << n;
        }
        for (uint16_t k = 0; shared && k < 60; k++) ASSERT_EQ(GenOf(r, 6, 2000 + k, 1), 1u) << n;
        EXPECT_EQ(GenOf(r, 6, 3100, 1), 0u) << n;
        fs_LbmRelease(&r);
        ExpectBookkeeping();
        EXPECT_EQ(fs_LbmTestFreeUnits(), free_before) << n;
      },
      1);
  // The reclaim really ran: sector 10 was emptied and erased.
  EXPECT_EQ(fs_LbmTestSector(10).live, 0u);
  EXPECT_EQ(PeekWord(SectorAddr(10)), 4u << 16 | 0x4FFC);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LbmReclaimTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shared" : "Dedicated"; });

}  // namespace
