// What idle radio time costs and where it goes: one stack-watch step (the
// zero-word count over one task's host stack area above the pages the host
// never backed) beside a word-by-word count of the whole of the same areas,
// and an idle radio hour sampled by
// the task running (the kernel's own work, timers and interrupts, counts as
// "kernel"), so that a task whose periodic work grows shows at once.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "bench/idle_costs_bench.h"
#include "bench/radio_boot.h"
#include "core/stack_watch.h"
#include "platform/kernel/kernel.h"

namespace {

struct Area {
  const KernThread* thread;
  const uint32_t* base;
  uint32_t size;
};

// Every thread's host stack area, in creation order.
std::vector<Area> Areas() {
  std::vector<Area> out;
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    uintptr_t base = 0;
    size_t size = 0;
    kern_ThreadStackArea(t, &base, &size);
    out.push_back({t, reinterpret_cast<const uint32_t*>(base), static_cast<uint32_t>(size)});
  }
  return out;
}

// One item: the count of one step, the threads taken in turn, as the watch
// counts it.
void BM_StackWatchStep(benchmark::State& state) {
  bench_BootRadio();
  const std::vector<Area> areas = Areas();
  size_t next = 0;
  for (auto _ : state) {
    const Area& a = areas[next];
    const size_t skip = kern_ThreadStackUntouched(a.thread);
    benchmark::DoNotOptimize(sys_StackUse(a.base + skip / 4, a.size - static_cast<uint32_t>(skip)));
    next = (next + 1) % areas.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StackWatchStep)->UseRealTime();

// Reference: the same areas counted one 4-byte word at a time over their
// whole size. It reads copies, as reading the areas themselves would back
// their untouched pages and slow every later step.
uint32_t WordByWord(const std::vector<uint32_t>& a) {
  const volatile uint32_t* w = a.data();
  uint32_t zero = 0;
  while (zero < a.size() && w[zero] == 0) zero++;
  return static_cast<uint32_t>(a.size() - zero) * 4;
}

// Copies another thread's stack, whose frames may carry the address
// sanitizer's redzones.
__attribute__((no_sanitize_address)) void CopyStack(const uint32_t* from, size_t words, uint32_t* to) {
  for (size_t i = 0; i < words; i++) to[i] = from[i];
}

void BM_StackWordByWord(benchmark::State& state) {
  bench_BootRadio();
  std::vector<std::vector<uint32_t>> copies;
  for (const Area& a : Areas()) {
    const size_t skip = kern_ThreadStackUntouched(a.thread);
    std::vector<uint32_t>& c = copies.emplace_back(a.size / 4, 0u);
    CopyStack(a.base + skip / 4, a.size / 4 - skip / 4, c.data() + skip / 4);
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WordByWord(copies[next]));
    next = (next + 1) % copies.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StackWordByWord)->UseRealTime();

// Samples of the process's CPU time (every 200 us of it) by the kernel id of
// the thread running; id 0 is the kernel itself.
constexpr uint32_t kMaxIds = 64;
std::atomic<uint32_t> g_samples[kMaxIds];

void OnProfile(int) {
  const KernThread* t = kern_ThreadSelf();
  const uint32_t id = kern_ThreadIsInit(t) ? 0 : kern_ThreadId(t);
  g_samples[id < kMaxIds ? id : 0].fetch_add(1, std::memory_order_relaxed);
}

struct TaskCost {
  uint32_t id;
  uint32_t samples;
};
std::vector<TaskCost> g_costs;
uint32_t g_total;

// Wake-ups (switches to the thread) per simulated second over the hour.
struct TaskWakeups {
  uint32_t id;
  double per_second;
};
std::vector<TaskWakeups> g_wakeups;

// One iteration: an idle radio hour with the sampling on.
void BM_IdleRadioHourByTask(benchmark::State& state) {
  bench_BootRadio();
  for (auto& s : g_samples) s = 0;
  struct sigaction sa {};
  sa.sa_handler = OnProfile;
  // On the alternate stack: a fiber's stack may end in an inaccessible page
  // just below the stack pointer (the stack watch's guard).
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(SIGPROF, &sa, nullptr);
  const itimerval on{{0, 200}, {0, 200}};
  const itimerval off{};
  std::vector<std::pair<const KernThread*, uint32_t>> before;
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t))
    before.emplace_back(t, kern_ThreadRuns(t));
  for (auto _ : state) {
    setitimer(ITIMER_PROF, &on, nullptr);
    kern_RunFor(3600ull * 1000 * KERN_COUNTS_PER_MS);
    setitimer(ITIMER_PROF, &off, nullptr);
  }
  g_wakeups.clear();
  for (const auto& [t, runs] : before)
    g_wakeups.push_back({kern_ThreadId(t), (kern_ThreadRuns(t) - runs) / (3600.0 * state.iterations())});
  std::sort(g_wakeups.begin(), g_wakeups.end(),
            [](const TaskWakeups& a, const TaskWakeups& b) { return a.per_second > b.per_second; });
  signal(SIGPROF, SIG_IGN);
  g_costs.clear();
  g_total = 0;
  for (uint32_t id = 0; id < kMaxIds; id++) {
    const uint32_t n = g_samples[id].load();
    g_total += n;
    if (n != 0) g_costs.push_back({id, n});
  }
  std::sort(g_costs.begin(), g_costs.end(), [](const TaskCost& a, const TaskCost& b) { return a.samples > b.samples; });
}
BENCHMARK(BM_IdleRadioHourByTask)->Unit(benchmark::kMillisecond)->Iterations(1);

const char* NameOf(uint32_t id) {
  if (id == 0) return "kernel";
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    if (kern_ThreadId(t) == id) return kern_ThreadName(t);
  }
  return "?";
}

}  // namespace

void bench_PrintIdleCosts(double idle_hour_s) {
  if (!g_wakeups.empty()) {
    printf("kr_bench: the ten largest periodic costs of an idle radio hour, by task wake-ups per simulated second:\n");
    for (size_t i = 0; i < g_wakeups.size() && i < 10; i++)
      printf("kr_bench:   %-24s %8.2f\n", NameOf(g_wakeups[i].id), g_wakeups[i].per_second);
  }
  if (g_total == 0) return;
  printf("kr_bench: the ten largest periodic costs of an idle radio hour, by task (share of %u samples):\n",
         g_total);
  for (size_t i = 0; i < g_costs.size() && i < 10; i++) {
    const double share = static_cast<double>(g_costs[i].samples) / g_total;
    printf("kr_bench:   %-16s %5.1f%%  %6.1f ms of the hour\n", NameOf(g_costs[i].id), 100 * share,
           share * idle_hour_s * 1e3);
  }
}
