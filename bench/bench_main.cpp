// The benchmark program: every benchmark in one process, then each figure set
// beside its reference from the same run, so that the ratios hold across
// machines:
//   hand-off between tasks (fibers)   vs a host-thread condition-variable ping-pong
//   deferred call between tasks       vs the raw kernel switch
//   timer wake-up, idle radio hour    vs the raw kernel switch
//   idle radio hour by task           (sampled; the ten largest shares)
//   stack-watch step                  vs the same count word by word
//   block-manager commit              vs the NOR model's raw word programs (bytes/s)
//   simulator start to tasks released vs the same program printing its usage
//   simulator peak RSS after 2 radio hours vs after 1 (on the P25 site model)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/idle_costs_bench.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Figures {
  double items_per_s = 0;
  double bytes_per_s = 0;
  double seconds = 0;  // real time per iteration
};

// The console report, keeping the figures of every benchmark by its name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the library's own report does.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

  std::map<std::string, Figures> figures;
  bool failed = false;  // a benchmark reported an error
  double peak_1h_mib = 0;  // the simulator's peak RSS over radio hours
  double peak_2h_mib = 0;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      failed = failed || r.error_occurred;
      if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      Figures& f = figures[r.benchmark_name()];
      const auto items = r.counters.find("items_per_second");
      if (items != r.counters.end()) f.items_per_s = items->second.value;
      const auto bytes = r.counters.find("bytes_per_second");
      if (bytes != r.counters.end()) f.bytes_per_s = bytes->second.value;
      for (const auto& [name, counter] : r.counters) {
        if (name == "peak_1h_MiB") peak_1h_mib = counter.value;
        if (name == "peak_2h_MiB") peak_2h_mib = counter.value;
      }
      f.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }

  const Figures* Find(const std::string& name) const {
    const auto it = figures.find(name);
    return it == figures.end() ? nullptr : &it->second;
  }
};

void PrintRatios(const RatioReporter& rep) {
  const Figures* fiber = rep.Find("BM_CrossTaskDeferredCall/real_time");
  const Figures* host = rep.Find("BM_HostThreadPingPong/real_time");
  const Figures* sw = rep.Find("BM_KernelSwitch/real_time");
  if (fiber != nullptr && host != nullptr && fiber->items_per_s > 0 && host->items_per_s > 0) {
    printf("kr_bench: hand-off between tasks (fibers) %.1f ns, between host threads (condition variable) %.1f ns: "
           "the fibers are %.1f times as fast\n",
           1e9 / fiber->items_per_s, 1e9 / host->items_per_s, fiber->items_per_s / host->items_per_s);
  }
  if (sw == nullptr || sw->items_per_s <= 0) return;
  const double switch_ns = 1e9 / sw->items_per_s;
  printf("kr_bench: raw kernel switch %.1f ns (the reference below)\n", switch_ns);
  if (fiber != nullptr && fiber->items_per_s > 0) {
    printf("kr_bench: deferred call between tasks %.1f ns = %.2f raw switches\n", 1e9 / fiber->items_per_s,
           1e9 / fiber->items_per_s / switch_ns);
  }
  for (const char* ticks : {"1", "100"}) {
    const Figures* w = rep.Find(std::string("BM_TimerWakeUp/") + ticks + "/real_time");
    if (w == nullptr || w->items_per_s <= 0) continue;
    printf("kr_bench: timer wake-up every %s tick(s) %.1f ns = %.1f raw switches\n", ticks, 1e9 / w->items_per_s,
           1e9 / w->items_per_s / switch_ns);
  }
  if (const Figures* h = rep.Find("BM_IdleRadioHour/iterations:2"); h != nullptr && h->seconds > 0) {
    printf("kr_bench: idle radio hour %.2f ms wall = %.0f raw switches; a day %.3f s wall\n", h->seconds * 1e3,
           h->seconds * 1e9 / switch_ns, h->seconds * 24);
    bench_PrintIdleCosts(h->seconds);
  }
  const Figures* step = rep.Find("BM_StackWatchStep/real_time");
  const Figures* by_word = rep.Find("BM_StackWordByWord/real_time");
  if (step != nullptr && by_word != nullptr && step->items_per_s > 0 && by_word->items_per_s > 0) {
    printf("kr_bench: stack-watch step %.1f us, the same count word by word %.1f us: %.1f times as fast\n",
           1e6 / step->items_per_s, 1e6 / by_word->items_per_s, step->items_per_s / by_word->items_per_s);
  }
  const Figures* lbm = rep.Find("BM_LbmCommit/16/real_time");
  const Figures* nor = rep.Find("BM_NorRawProgram/16/real_time");
  if (lbm != nullptr && nor != nullptr && lbm->bytes_per_s > 0 && nor->bytes_per_s > 0) {
    printf("kr_bench: block-manager commit %.2f MB/s, raw NOR program %.2f MB/s: %.0f%% of the raw rate\n",
           lbm->bytes_per_s / 1e6, nor->bytes_per_s / 1e6, 100.0 * lbm->bytes_per_s / nor->bytes_per_s);
  }
  if (rep.peak_1h_mib > 0 && rep.peak_2h_mib > 0) {
    printf("kr_bench: simulator on the P25 site, peak RSS after 1 radio hour %.1f MiB, after 2 hours %.1f MiB "
           "(%+.1f MiB)\n",
           rep.peak_1h_mib, rep.peak_2h_mib, rep.peak_2h_mib - rep.peak_1h_mib);
  }
  const Figures* start = rep.Find("BM_SimStartToTasksReleased/real_time");
  const Figures* usage = rep.Find("BM_SimStartUsageOnly/real_time");
  if (start != nullptr && usage != nullptr && start->seconds > 0 && usage->seconds > 0) {
    printf("kr_bench: simulator start to tasks released %.1f ms, usage only %.1f ms: %.1f times\n",
           start->seconds * 1e3, usage->seconds * 1e3, start->seconds / usage->seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}
