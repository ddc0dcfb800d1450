// Cost of posting and dispatching between tasks on the fiber kernel, beside a
// plain host-thread hand-off for reference, and the cost of idle radio time.
//
// The radio boots once per process and every benchmark runs on that boot
// (bench/radio_boot.h).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/radio_boot.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/kernel/kernel.h"

namespace {

uint32_t g_hops_left;
bool g_done;

void Hop(void*);
void HopToPers(void*) {
  if (--g_hops_left == 0) {
    g_done = true;
    return;
  }
  sys_PostCallNoArgs(TASK_PERS, Hop);
}
void Hop(void*) {
  if (--g_hops_left == 0) {
    g_done = true;
    return;
  }
  sys_PostCallNoArgs(TASK_CP, HopToPers);
}

bool Done(void*) { return g_done; }

// One item: a deferred call posted by one task and run by another (a hand-off
// between fibers; the report sets it beside BM_HostThreadPingPong).
void BM_CrossTaskDeferredCall(benchmark::State& state) {
  bench_BootRadio();
  constexpr uint32_t kHops = 10000;
  for (auto _ : state) {
    g_hops_left = kHops;
    g_done = false;
    sys_PostCallNoArgs(TASK_CP, HopToPers);
    kern_RunUntilPred(Done, nullptr, UINT64_MAX);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHops);
}
BENCHMARK(BM_CrossTaskDeferredCall)->UseRealTime();

void Nothing(void*) {}

// One item: a post into a ring that causes no switch (the ring is drained
// outside the timed region).
void BM_PostWithoutSwitch(benchmark::State& state) {
  bench_BootRadio();
  constexpr uint32_t kBatch = 300;  // fits the PERS ring
  for (auto _ : state) {
    for (uint32_t i = 0; i < kBatch; i++) sys_PostCallNoArgs(TASK_PERS, Nothing);
    state.PauseTiming();
    kern_RunFor(KERN_COUNTS_PER_MS);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}
BENCHMARK(BM_PostWithoutSwitch);

// Reference: a condition-variable ping-pong between two host threads; one
// item is one hand-off from one thread to the other.
void BM_HostThreadPingPong(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;
  bool stop = false;
  std::thread peer([&] {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      cv.wait(lk, [&] { return turn == 1 || stop; });
      if (stop) return;
      turn = 0;
      cv.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lk(m);
    turn = 1;
    cv.notify_one();
    cv.wait(lk, [&] { return turn == 0; });
  }
  {
    std::lock_guard<std::mutex> lk(m);
    stop = true;
  }
  cv.notify_one();
  peer.join();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
// Wall-clock time: the peer thread's half of the hand-off is not on this
// thread's CPU time.
BENCHMARK(BM_HostThreadPingPong)->UseRealTime();

// One iteration: one hour of idle radio time on the virtual clock.
void BM_IdleRadioHour(benchmark::State& state) {
  bench_BootRadio();
  for (auto _ : state) kern_RunFor(3600ull * 1000 * KERN_COUNTS_PER_MS);
}
BENCHMARK(BM_IdleRadioHour)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
