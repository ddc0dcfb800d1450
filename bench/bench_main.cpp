// The benchmark program: every benchmark in one process, then the hand-off
// between two tasks on the fiber kernel set beside the hand-off between two
// host threads (condition-variable ping-pong), both from this run and both
// in wall-clock time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kFiber[] = "BM_CrossTaskDeferredCall";
constexpr char kHost[] = "BM_HostThreadPingPong";

// The console report, keeping the items per second of the two hand-offs.
class HandOffReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the library's own report does.
  HandOffReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

  double fiber_per_s = 0;
  double host_per_s = 0;
  bool failed = false;  // a benchmark reported an error

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      failed = failed || r.error_occurred;
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const auto items = r.counters.find("items_per_second");
      if (items == r.counters.end()) continue;
      const std::string& name = r.run_name.function_name;
      if (name == kFiber) fiber_per_s = items->second.value;
      if (name == kHost) host_per_s = items->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  HandOffReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.fiber_per_s > 0 && reporter.host_per_s > 0) {
    printf("kr_bench: hand-off between tasks (fibers) %.1f ns, between host threads (condition variable) %.1f ns: "
           "the fibers are %.1f times as fast\n",
           1e9 / reporter.fiber_per_s, 1e9 / reporter.host_per_s, reporter.fiber_per_s / reporter.host_per_s);
  }
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}
