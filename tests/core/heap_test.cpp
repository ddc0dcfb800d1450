// Tracking heap: block checks with their fatal words, the quarantine, reuse
// of the arena, and the heap argument block of a deferred call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/testkit/testkit.h"

namespace {

class HeapTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    sys_HeapInit();
  }
};

void* volatile g_sink;

// A known allocating call site: the owner word of its blocks points into it.
__attribute__((noinline)) uint8_t* AllocSite(uint32_t size) {
  void* p = sys_Malloc(size);
  g_sink = p;  // keeps the call a call, not a jump
  return static_cast<uint8_t*>(p);
}

uint32_t Code(const void* fn) { return hal_CodeAddr32(fn); }
HeapBlockHeader* HeaderOf(void* p) { return static_cast<HeapBlockHeader*>(p) - 1; }

struct Words {
  uint32_t owner;
  uint32_t caller;
};

Words OwnerOf(void* p) {
  const HeapBlockHeader* h = HeaderOf(p);
  return {h->owner, h->owner_caller};
}

TEST_F(HeapTest, BlockRecordsItsOwnerAndIsPatternFilledAndGuarded) {
  uint8_t* p = AllocSite(20);
  const HeapBlockHeader* h = HeaderOf(p);
  EXPECT_GT(h->owner, Code(reinterpret_cast<const void*>(&AllocSite)));
  EXPECT_LT(h->owner, Code(reinterpret_cast<const void*>(&AllocSite)) + 0x200);
  EXPECT_NE(h->owner_caller, 0u) << "one frame further up: this test's body";
  EXPECT_EQ(h->magic, SYS_HEAP_MAGIC_LIVE);
  EXPECT_EQ(h->size, 20u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  uint32_t unit[2];
  for (uint32_t at : {0u, 8u}) {  // the first unit, and the unit ending at 16 (20 rounded down to 8)
    memcpy(unit, p + at, 8);
    EXPECT_EQ(unit[0], SYS_HEAP_FILL_0) << at;
    EXPECT_EQ(unit[1], SYS_HEAP_FILL_1) << at;
  }
  EXPECT_EQ(p[20], SYS_HEAP_GUARD);
  EXPECT_EQ(sys_HeapLiveBlocks(), 1u);
  EXPECT_EQ(sys_HeapLiveBytes(), 20u);

  sys_Free(p);
  EXPECT_EQ(h->magic, SYS_HEAP_MAGIC_FREED);
  for (uint32_t at : {0u, 8u}) {
    memcpy(unit, p + at, 8);
    EXPECT_EQ(unit[0], SYS_HEAP_FILL_0) << at;
  }
  EXPECT_EQ(sys_HeapLiveBlocks(), 0u);
  EXPECT_EQ(sys_HeapLiveBytes(), 0u);
  EXPECT_EQ(sys_HeapCounters()->quarantine_bytes, 20u + SYS_HEAP_BLOCK_COST);
  sys_Free(nullptr);  // ignored
  EXPECT_EQ(sys_HeapCounters()->quarantine_bytes, 20u + SYS_HEAP_BLOCK_COST);
}

TEST_F(HeapTest, FiveByteBlockHasOnlyItsGuard) {
  uint8_t* p = AllocSite(5);
  memcpy(p, "abcde", 5);
  sys_Free(p);
  EXPECT_EQ(memcmp(p, "abcde", 5), 0) << "no whole 8-byte unit: no pattern at free";
  p[0] = 'x';  // a write after free that no unit covers: nothing to find
  uint8_t* big = AllocSite(SYS_HEAP_QUARANTINE_LIMIT);
  sys_Free(big);  // pushes the 5-byte block out of the quarantine
  EXPECT_EQ(sys_HeapCounters()->quarantine_full, 1u);
}

TEST_F(HeapTest, CallocZeroFills) {
  auto* p = static_cast<uint8_t*>(sys_Calloc(3, 7));
  for (int i = 0; i < 21; i++) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(p[21], SYS_HEAP_GUARD);
  EXPECT_EQ(HeaderOf(p)->size, 21u);
  sys_Free(p);
}

// ---- Fatal cases -----------------------------------------------------------------

struct FatalCase {
  const char* name;
  // Prepares the case; returns the statement that must stop and its words.
  std::function<void()> (*arrange)(uint32_t* info1, uint32_t* info2);
};

alignas(8) uint8_t g_not_heap[64];

const FatalCase kFatalCases[] = {
    {"DoubleFree",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       uint8_t* p = AllocSite(16);
       *i1 = OwnerOf(p).owner;
       *i2 = OwnerOf(p).caller;
       sys_Free(p);
       return [p] { sys_Free(p); };
     }},
    {"OneByteOverrun",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       uint8_t* p = AllocSite(16);
       *i1 = OwnerOf(p).owner;
       *i2 = OwnerOf(p).caller;
       p[16] = 0;
       return [p] { sys_Free(p); };
     }},
    {"OverrunOfFiveByteBlock",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       uint8_t* p = AllocSite(5);
       *i1 = OwnerOf(p).owner;
       *i2 = OwnerOf(p).caller;
       p[5] = 0;
       return [p] { sys_Free(p); };
     }},
    {"BrokenMagic",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       uint8_t* p = AllocSite(16);
       *i1 = OwnerOf(p).owner;
       *i2 = OwnerOf(p).caller;
       HeaderOf(p)->magic = 0x1234;
       return [p] { sys_Free(p); };
     }},
    {"PointerOutsideTheArena",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       *i1 = hal_DataAddr32(g_not_heap + 40);
       *i2 = 0;
       return [] { sys_Free(g_not_heap + 40); };
     }},
    {"LiveCountZero",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       uint8_t* p = AllocSite(16);  // a well-formed block the counters no longer know
       sys_HeapInit();
       *i1 = 0;
       *i2 = 0;
       return [p] { sys_Free(p); };
     }},
    {"SizeNearTwoToThe32",  // would wrap to a tiny request with the header added
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       *i1 = 0xFFFFFFF0;
       *i2 = 0;
       return [] { sys_Malloc(0xFFFFFFF0); };
     }},
    {"SizeAboveTheArena",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       *i1 = SYS_HEAP_ARENA_BYTES + 1;
       *i2 = 0;
       return [] { sys_Malloc(SYS_HEAP_ARENA_BYTES + 1); };
     }},
    {"SizeOfTheWholeArena",  // fits the check, not the arena once the header is added
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       *i1 = SYS_HEAP_ARENA_BYTES;
       *i2 = 0;
       return [] { sys_Malloc(SYS_HEAP_ARENA_BYTES); };
     }},
    {"ArenaExhausted",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       for (int k = 0; k < 3; k++) AllocSite(200000);
       *i1 = 200000;
       *i2 = 0;
       return [] { sys_Malloc(200000); };
     }},
    {"CallocProductOverflows",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       *i1 = 0x10000;
       *i2 = 0x10001;
       return [] { sys_Calloc(0x10000, 0x10001); };
     }},
    {"CallocProductAboveTheArena",
     [](uint32_t* i1, uint32_t* i2) -> std::function<void()> {
       *i1 = 800000;
       *i2 = 0;
       return [] { sys_Calloc(2, 400000); };
     }},
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class HeapFatalTest : public HeapTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(HeapFatalTest, StopsWithItsWords) {
  uint32_t want1 = 0xDEAD;
  uint32_t want2 = 0xDEAD;
  const std::function<void()> trigger = GetParam().arrange(&want1, &want2);
  EXPECT_FATAL(trigger(), want1, want2);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapFatalTest, ::testing::ValuesIn(kFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeapTest, ArenaExtensionWithoutTheLockIsFatalWithTheBreak) {
  uint8_t* p = AllocSite(8);  // the break now lies right after this block
  try {
    sys_HeapArenaExtend(8);
    ADD_FAILURE() << "no stop";
  } catch (const tk::FatalStop& stop) {
    EXPECT_EQ(stop.info2, 0u);
    EXPECT_GT(stop.info1, hal_DataAddr32(p) + 8);
    EXPECT_LE(stop.info1, hal_DataAddr32(p) + 8 + 16);
  }
}

// ---- Quarantine ------------------------------------------------------------------

// A write into a freed block, found only when the block leaves the quarantine.
struct LateWrite {
  const char* name;
  void (*write)(uint8_t* freed);
};

const LateWrite kLateWrites[] = {
    {"IntoTheData", [](uint8_t* p) { p[9] = 0x55; }},
    {"OverTheGuard", [](uint8_t* p) { p[64] = 0; }},
    {"OverTheMagic", [](uint8_t* p) { HeaderOf(p)->magic = SYS_HEAP_MAGIC_LIVE; }},
};

void PrintTo(const LateWrite& c, std::ostream* os) { *os << c.name; }

class HeapLateWriteTest : public HeapTest, public ::testing::WithParamInterface<LateWrite> {};

TEST_P(HeapLateWriteTest, IsCaughtWhenTheBlockLeavesTheQuarantine) {
  uint8_t* victim = AllocSite(64);
  const Words w = OwnerOf(victim);
  sys_Free(victim);
  GetParam().write(victim);  // nothing notices the write itself

  // Fill the quarantine to exactly its limit: nothing leaves yet.
  uint32_t held = 64 + SYS_HEAP_BLOCK_COST;
  const uint32_t step = 4096;
  while (SYS_HEAP_QUARANTINE_LIMIT - held >= step + SYS_HEAP_BLOCK_COST) {
    sys_Free(sys_Malloc(step));
    held += step + SYS_HEAP_BLOCK_COST;
  }
  sys_Free(sys_Malloc(SYS_HEAP_QUARANTINE_LIMIT - held - SYS_HEAP_BLOCK_COST));
  EXPECT_EQ(sys_HeapCounters()->quarantine_bytes, SYS_HEAP_QUARANTINE_LIMIT);
  EXPECT_EQ(sys_HeapCounters()->quarantine_full, 0u);

  // One more block, even an empty one, retires the oldest: the victim.
  void* last = sys_Malloc(0);
  EXPECT_FATAL(sys_Free(last), w.owner, w.caller);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapLateWriteTest, ::testing::ValuesIn(kLateWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeapTest, FreedMemoryIsReusedOnceItLeavesTheQuarantine) {
  // Several arenas' worth of traffic: only reuse and coalescing make it fit.
  for (uint32_t k = 0; k < 4000; k++) {
    void* a = sys_Malloc(700 + k % 97);
    void* b = sys_Calloc(1, 64 + k % 13);
    sys_Free(a);
    sys_Free(b);
    ASSERT_LE(sys_HeapCounters()->quarantine_bytes, SYS_HEAP_QUARANTINE_LIMIT);
  }
  EXPECT_EQ(sys_HeapCounters()->quarantine_full, 1u);
  EXPECT_EQ(sys_HeapLiveBlocks(), 0u);
  EXPECT_EQ(sys_HeapCounters()->highest_blocks, 2u);
  EXPECT_EQ(sys_HeapCounters()->largest_block, 796u);
  // Once over the limit, every free retires at least one block.
  const uint32_t before = sys_HeapCounters()->quarantine_bytes;
  sys_Free(sys_Malloc(0));
  EXPECT_LE(sys_HeapCounters()->quarantine_bytes, before);
}

TEST_F(HeapTest, RetiredNeighboursMergeIntoOneFreeArea) {
  void* small[100];
  for (void*& p : small) p = sys_Malloc(3000);
  for (void* p : small) sys_Free(p);
  void* big = sys_Malloc(SYS_HEAP_QUARANTINE_LIMIT);
  sys_Free(big);  // alone above the limit: everything leaves the quarantine
  EXPECT_EQ(sys_HeapCounters()->quarantine_bytes, 0u);
  // Only one free area spanning every retired block holds this.
  void* whole = sys_Malloc(SYS_HEAP_ARENA_BYTES - 1024);
  sys_Free(whole);
}

TEST_F(HeapTest, LargeBlockTakesTheRoomTheQuarantineHoldsScattered) {
  // Every other 1 KB block freed last: the quarantine ends up holding blocks
  // spread over the whole arena, and no free area between them takes a block
  // of a third of the arena, though the arena has well over that free.
  constexpr uint32_t kBlocks = SYS_HEAP_ARENA_BYTES / 1100;
  static void* blocks[kBlocks];
  for (void*& p : blocks) p = sys_Malloc(1000);
  for (uint32_t i = 0; i < kBlocks; i += 2) sys_Free(blocks[i]);
  for (uint32_t i = 1; i < kBlocks; i += 2) sys_Free(blocks[i]);
  ASSERT_EQ(sys_HeapLiveBlocks(), 0u);
  ASSERT_GT(sys_HeapCounters()->quarantine_bytes, SYS_HEAP_QUARANTINE_LIMIT - 2000);
  void* big = sys_Malloc(SYS_HEAP_ARENA_BYTES / 3);
  ASSERT_NE(big, nullptr);
  EXPECT_LT(sys_HeapCounters()->quarantine_bytes, SYS_HEAP_QUARANTINE_LIMIT - 2000) << "retired early to make room";
  sys_Free(big);
}

TEST_F(HeapTest, PooledFreeOfAHeapBlockGoesToTheHeap) {
  void* p = sys_AllocObject(24);
  EXPECT_EQ(sys_HeapLiveBlocks(), 1u);
  sys_FreePooled(p);
  EXPECT_EQ(sys_HeapLiveBlocks(), 0u);
  EXPECT_EQ(HeaderOf(p)->magic, SYS_HEAP_MAGIC_FREED);
  sys_FreePooled(nullptr);
}

// ---- A deferred call's heap argument block -----------------------------------------

uint8_t g_seen_args[40];

void Consume(void* args) { memcpy(g_seen_args, args, sizeof g_seen_args); }

TEST_F(HeapTest, HeapArgumentBlockIsFreedAfterTheCall) {
  sys_TaskFrameworkInit();
  // A task whose row has no entry function of its own.
  sys_TaskCreate(TASK_SISCM_LOW_LATENCY, sys_UnexpectedMessage);
  kern_Start();
  sys_TaskResume(TASK_SISCM_LOW_LATENCY);
  tk::RunFor(1);
  sys_TaskStartRelease(TASK_SISCM_LOW_LATENCY);
  tk::RunFor(1);

  auto* args = static_cast<uint8_t*>(sys_PostCall(TASK_SISCM_LOW_LATENCY, Consume, sizeof g_seen_args));
  for (uint32_t i = 0; i < sizeof g_seen_args; i++) args[i] = static_cast<uint8_t>(i + 1);
  sys_PostCommit(TASK_SISCM_LOW_LATENCY);
  EXPECT_EQ(sys_HeapLiveBlocks(), 1u);
  EXPECT_EQ(sys_HeapLiveBytes(), sizeof g_seen_args);
  tk::RunFor(1);
  EXPECT_EQ(g_seen_args[39], 40);
  EXPECT_EQ(sys_HeapLiveBlocks(), 0u);
  EXPECT_EQ(sys_HeapLiveBytes(), 0u);
}

}  // namespace
