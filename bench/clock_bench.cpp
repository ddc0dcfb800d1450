// Cost of the kernel stand-in's virtual clock on the booted radio, in wall
// time: the raw switch between two kernel threads (the reference the report
// divides by), a thread's wake-up from a timed delay, and flash commits of
// the block manager beside the NOR model's raw program of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/radio_boot.h"
#include "platform/board/board.h"
#include "platform/board/nor_flash.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"

namespace {

// Above every firmware task: nothing of the radio runs between two steps of a
// benchmark thread unless the clock moves.
constexpr int kBenchPriority = 1;

struct BenchThread {
  KernThreadObj obj;
  uint8_t stack[16384];
  KernThread* t = nullptr;
};

KernThread* Start(BenchThread* bt, KernThreadEntry entry, const char* name) {
  bt->t = kern_ThreadCreate(&bt->obj, kBenchPriority, entry, 0, name, bt->stack, sizeof bt->stack);
  kern_ThreadResume(bt->t);
  return bt->t;
}

/// Raw switch: two threads handing a semaphore back and forth ///

KernSem g_ping;
KernSem g_pong;
uint32_t g_left;
bool g_done;

bool Done(void*) { return g_done; }

void Pinger(uintptr_t) {
  for (;;) {
    kern_SemWait(&g_ping);
    if (--g_left == 0) {
      g_done = true;
      continue;
    }
    kern_SemPost(&g_pong);
  }
}

void Ponger(uintptr_t) {
  for (;;) {
    kern_SemWait(&g_pong);
    kern_SemPost(&g_ping);
  }
}

// One item: one switch from one kernel thread to another.
void BM_KernelSwitch(benchmark::State& state) {
  bench_BootRadio();
  static BenchThread ping, pong;
  if (ping.t == nullptr) {
    kern_SemInit(&g_ping, 0);
    kern_SemInit(&g_pong, 0);
    Start(&ping, Pinger, "bench ping");
    Start(&pong, Ponger, "bench pong");
    kern_RunFor(0);
  }
  uint64_t switches = 0;
  for (auto _ : state) {
    g_left = 10000;
    g_done = false;
    const uint64_t before = kern_SwitchCount();
    kern_SemPost(&g_ping);
    kern_RunUntilPred(Done, nullptr, UINT64_MAX);
    switches += kern_SwitchCount() - before;
  }
  state.SetItemsProcessed(static_cast<int64_t>(switches));
}
BENCHMARK(BM_KernelSwitch)->UseRealTime();

/// Timer wake-up: a thread delaying range(0) ticks at a time ///

KernTick g_delay_ticks;
uint32_t g_wakes_left;
KernSem g_wake_go;

void Sleeper(uintptr_t) {
  for (;;) {
    kern_SemWait(&g_wake_go);
    while (g_wakes_left > 0) {
      kern_ThreadDelay(g_delay_ticks);
      --g_wakes_left;
    }
    g_done = true;
  }
}

// One item: one wake-up of a thread from a delay, with all the radio's own
// periodic work of the radio time in between.
void BM_TimerWakeUp(benchmark::State& state) {
  bench_BootRadio();
  static BenchThread sleeper;
  if (sleeper.t == nullptr) {
    kern_SemInit(&g_wake_go, 0);
    Start(&sleeper, Sleeper, "bench sleeper");
  }
  constexpr uint32_t kWakes = 100;
  g_delay_ticks = static_cast<KernTick>(state.range(0));
  for (auto _ : state) {
    g_wakes_left = kWakes;
    g_done = false;
    kern_SemPost(&g_wake_go);
    kern_RunUntilPred(Done, nullptr, UINT64_MAX);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWakes);
}
BENCHMARK(BM_TimerWakeUp)->Arg(1)->Arg(100)->UseRealTime();

/// Flash: block-manager commits beside raw word programs ///

// A codeplug instance: the bench radio boots on erased flash and has no
// codeplug, so nothing of its own reads or writes the partition.
constexpr uint8_t kPartition = 1;

LbmVersion* g_version;
LbmBlockRef* g_ref;

bool Granted(void*) { return g_version != nullptr; }
bool GotBlock(void*) { return g_ref != nullptr; }

// One item: a commit of range(0) fresh blocks, durable; bytes are the
// blocks' payload.
void BM_LbmCommit(benchmark::State& state) {
  bench_BootRadio();
  const auto n = static_cast<uint16_t>(state.range(0));
  if (fs_LbmGetBlockCount(kPartition) < n) {
    state.SkipWithError("partition too small");
    return;
  }
  std::vector<uint8_t> data(LBM_BLOCK_SIZE);
  uint8_t fill = 0;
  for (auto _ : state) {
    static LbmRequest req;
    g_version = nullptr;
    req = LbmRequest{nullptr, nullptr, kPartition,
                     [](LbmRequest*, uint32_t status, LbmVersion* v) { g_version = status == LBM_STATUS_OK ? v : nullptr; }};
    fs_LbmRequestVersion(&req);
    if (kern_RunUntilPred(Granted, nullptr, UINT64_MAX) != KERN_RUN_CONDITION) {
      state.SkipWithError("no version");
      return;
    }
    for (uint16_t b = 0; b < n; ++b) {
      memset(data.data(), ++fill, data.size());
      g_ref = nullptr;
      fs_LbmGetBlockForWrite(g_version, b, nullptr, [](uint32_t, LbmBlockRef* r, void*) { g_ref = r; });
      kern_RunUntilPred(GotBlock, nullptr, UINT64_MAX);
      fs_LbmBlockWrite(g_ref, 0, LBM_BLOCK_SIZE, data.data());
      fs_LbmReleaseBlock(&g_ref);
    }
    g_done = false;
    fs_LbmCommitVersion(g_version, [](void*) { g_done = true; }, nullptr);
    kern_RunUntilPred(Done, nullptr, UINT64_MAX);
    fs_LbmRelease(&g_version);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * LBM_BLOCK_SIZE);
}
BENCHMARK(BM_LbmCommit)->Arg(16)->UseRealTime();

// The first erased big block from the top, 0 when there is none.
uint32_t ErasedBlock() {
  std::vector<uint8_t> buf(NOR_BIG_BLOCK);
  for (uint32_t b = NOR_BLOCKS; b-- > 8;) {
    board_NorPeek(board_NorBlockBase(b), buf.data(), NOR_BIG_BLOCK);
    bool erased = true;
    for (uint8_t x : buf) erased = erased && x == 0xFF;
    if (erased) return board_NorBlockBase(b);
  }
  return 0;
}

// Reference: range(0) blocks' bytes programmed word by word through the bus
// (program command, data, status polls until ready) into an erased block,
// which is then put back as it was outside the timed region.
void BM_NorRawProgram(benchmark::State& state) {
  bench_BootRadio();
  const uint32_t bytes = static_cast<uint32_t>(state.range(0)) * LBM_BLOCK_SIZE;
  const uint32_t base = ErasedBlock();
  if (base == 0 || bytes > NOR_BIG_BLOCK) {
    state.SkipWithError("no erased block");
    return;
  }
  const uint32_t block = board_NorBlockOf(base);
  const bool was_locked = board_NorBlockLocked(block);
  const uint32_t memcfg = hal_Read32(BOARD_MEMCFG);
  hal_Write32(BOARD_MEMCFG, memcfg | NOR_MEMCFG_WRITE_ENABLE);
  hal_Flash16Write(base, 0x60);
  hal_Flash16Write(base, 0xD0);
  NorSnapshot* snap = board_NorSnapshot();
  uint16_t fill = 0;
  for (auto _ : state) {
    ++fill;
    for (uint32_t a = base; a < base + bytes; a += 2) {
      hal_Flash16Write(a, 0x40);
      hal_Flash16Write(a, fill);
      while ((hal_Flash16Read(a) & NOR_SR_READY) == 0) {
      }
    }
    hal_Flash16Write(base, 0xFF);
    state.PauseTiming();
    board_NorRestore(snap);
    state.ResumeTiming();
  }
  board_NorSnapshotFree(snap);
  if (was_locked) {
    hal_Flash16Write(base, 0x60);
    hal_Flash16Write(base, 0x01);
    hal_Flash16Write(base, 0xFF);
  }
  hal_Write32(BOARD_MEMCFG, memcfg);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_NorRawProgram)->Arg(16)->UseRealTime();

}  // namespace
