#include "sim/fault_print.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

struct Fault {
  HalLogRecord rec;
  uint64_t counts;  // radio time of the run
};

bool g_on = false;
uint64_t g_elapsed = 0;
std::vector<Fault> g_faults;
uint64_t g_dropped = 0;

void Sink(const HalLogRecord& rec) {
  if (g_faults.size() >= SIM_FAULTS_KEPT) {
    ++g_dropped;
    return;
  }
  g_faults.push_back({rec, g_elapsed + kern_Now()});
}

}  // namespace

void sim_FaultPrintOn(uint64_t elapsed_counts) {
  g_on = true;
  g_elapsed = elapsed_counts;
  g_faults.reserve(SIM_FAULTS_KEPT);
  hal_SetLogSink(Sink);
}

void sim_FaultPrintBootEnd() {
  if (!g_on) return;
  for (const Fault& f : g_faults)
    printf("kr5100: fault %" PRIu32 " pc 0x%08" PRIx32 " aux %" PRIu32 " %" PRIu32 " at %.3f s\n", f.rec.line,
           f.rec.pc, f.rec.aux1, f.rec.aux2, static_cast<double>(f.counts) / (KERN_COUNTS_PER_MS * 1000.0));
  if (g_dropped != 0) printf("kr5100: faults not kept %" PRIu64 "\n", g_dropped);
  g_faults.clear();
  g_dropped = 0;
}
