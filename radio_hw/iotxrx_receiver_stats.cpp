#include "radio_hw/iotxrx_receiver_stats.h"

#include "core/lap_timer.h"
#include "radio_hw/iotxrx_signal.h"

namespace {

// One record per timing point, rebuilt from the point's lap slot each time a
// record is asked for (the lap timer publishes the mean when read).
StatsEventRecord g_records[IOTXRX_TIMING_POINTS];

uint32_t Count() {
  const uint32_t n = sys_LapTimerSlotCount(iotxrx_Timing());
  return n < IOTXRX_TIMING_POINTS ? n : IOTXRX_TIMING_POINTS;
}

// Fills the record of a point; false when the point does not exist.
bool Fill(uint32_t point) {
  const LapSlot* slot = point < Count() ? sys_LapTimerSlot(iotxrx_Timing(), point) : nullptr;
  if (slot == nullptr) return false;
  StatsEventRecord& r = g_records[point];
  r.words[0] = 0;
  r.words[1] = static_cast<uint32_t>(slot->sum);
  r.words[2] = slot->minimum == LAP_MIN_EMPTY ? 0 : slot->minimum;
  r.words[3] = slot->maximum;
  r.words[4] = slot->mean;
  r.words[5] = static_cast<uint32_t>(slot->count);
  return true;
}

void Reset(StatsEventRecord*) { sys_LapTimerReset(iotxrx_Timing()); }
void Restart(StatsEventRecord*) { sys_LapTimerResetEnable(iotxrx_Timing()); }
void Enable(StatsEventRecord*) { sys_LapTimerEnable(iotxrx_Timing()); }
void Disable(StatsEventRecord*) { sys_LapTimerDisable(iotxrx_Timing()); }

const StatsEventRecord* RecordOf(uint32_t event) { return Fill(event) ? &g_records[event] : nullptr; }

StatsEventRecord* Records() {
  const uint32_t n = Count();
  if (n == 0) return nullptr;
  for (uint32_t i = 0; i < n; ++i) (void)Fill(i);
  return g_records;
}

constexpr StatsGroupOps kOps = {Reset, Restart, Count, Enable, Disable, nullptr, nullptr, RecordOf, Records, iotxrx_TimingNames};

}  // namespace

const StatsGroupOps* iotxrx_ReceiverStatsOps() { return &kOps; }
