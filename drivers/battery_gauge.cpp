#include "drivers/battery_gauge.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/linear_table.h"
#include "drivers/adc.h"
#include "drivers/battery_gauge_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kVoltage[IO_BATTERY_POINTS] = {0, 6700, 7000, 7400, 7500, 7700, 8300, 20000};
constexpr uint32_t kNormal[IO_BATTERY_POINTS] = {0, 0, 5, 15, 30, 60, 100, 100};
constexpr uint32_t kCold[IO_BATTERY_POINTS] = {0, 0, 0, 5, 30, 60, 100, 100};
constexpr uint16_t kCapBelow[IO_BATTERY_CAPS] = {10000, 7600, 7300, 6700, 6200};
constexpr uint8_t kCap[IO_BATTERY_CAPS] = {100, 80, 30, 20, 4};

struct Gauge {
  bool initialised;
  uint32_t ticks;
  BatteryBusyFn rf_busy;
  uint8_t busy;
  BatteryRecord published;
  uint8_t fresh;
  BatteryReportFn hook;
  LinearSegment normal[IO_BATTERY_POINTS];
  LinearSegment cold[IO_BATTERY_POINTS];
};

Gauge g_gauge;
KernMutex g_mutex;

bool Cold() {
  int16_t degrees = 0;
  return io_GetTemperature(&degrees) && degrees < IO_BATTERY_COLD_BELOW;
}

bool Busy() { return (g_gauge.rf_busy != nullptr && g_gauge.rf_busy()) || g_gauge.busy != 0; }

}  // namespace

void io_BatteryInit(BatteryBusyFn rf_busy) {
  g_gauge.rf_busy = rf_busy;
  if (g_gauge.initialised) return;
  if (sys_LinearTableInit(IO_BATTERY_POINTS, kVoltage, kNormal, g_gauge.normal) == 0 ||
      sys_LinearTableInit(IO_BATTERY_POINTS, kVoltage, kCold, g_gauge.cold) == 0) {
    SYS_FATAL(0, 0);
  }
  kern_MutexInit(&g_mutex);
  g_gauge.initialised = true;
  g_gauge.fresh = 0;
}

uint16_t io_BatteryVoltage() {
  const uint16_t mv = io_AdcRead(IO_BATTERY_CHANNEL, IO_ADC_FORM_INPUT_MV, 1);
  return mv <= IO_BATTERY_MIN_READING_MV ? 0 : mv;
}

uint8_t io_BatteryPercent() { return io_BatteryPercentOf(io_BatteryVoltage(), Cold()); }

uint8_t io_BatteryPercentOf(uint16_t mv, bool cold) {
  const LinearSegment* table = cold ? g_gauge.cold : g_gauge.normal;
  uint32_t percent = sys_LinearTableEval(mv, IO_BATTERY_POINTS, table);
  if (percent > 100) {
    log_Error(IO_BATTERY_LOG_PERCENT, HAL_CALLER(), percent, 100);
    percent = 100;
  }
  return static_cast<uint8_t>(percent);
}

bool io_BatteryInRange() {
  const uint16_t mv = io_BatteryVoltage();
  const uint16_t low = Cold() && Busy() ? IO_BATTERY_RANGE_LOW_COLD_BUSY_MV : IO_BATTERY_RANGE_LOW_MV;
  return mv > low && mv < IO_BATTERY_RANGE_HIGH_MV;
}

uint8_t io_BatteryCapped(uint8_t percent, uint16_t mv) {
  for (uint32_t i = 0; i < IO_BATTERY_CAPS; ++i) {
    if (kCapBelow[i] > mv && percent > kCap[i]) percent = kCap[i];
  }
  return percent;
}

void io_BatteryMeasure() {
  if (!g_gauge.initialised) return;
  // The RF busy test reads the RF FPGA: asked only when its answer matters.
  if (g_gauge.published.percent == 0 && Busy()) return;
  g_gauge.ticks = (g_gauge.ticks + 1) % IO_BATTERY_TICKS;
  if (g_gauge.ticks != 1) return;
  const bool busy = Busy();
  BatteryRecord r{};
  r.kind = IO_BATTERY_KIND;
  r.one = 1;
  r.percent = io_BatteryPercent();
  const uint16_t mv = io_BatteryVoltage();
  r.voltage_present = mv != 0 ? 1 : 0;
  if (!busy) {
    r.percent = io_BatteryCapped(r.percent, mv);
  } else {
    r.percent = g_gauge.published.percent;
  }
  kern_MutexLock(&g_mutex);
  g_gauge.fresh = 1;
  g_gauge.published = r;
  kern_MutexUnlock(&g_mutex);
  if (g_gauge.hook != nullptr) g_gauge.hook(&r);
}

uint8_t io_BatteryRead(BatteryRecord* out) {
  if (!g_gauge.initialised) return 0;
  kern_MutexLock(&g_mutex);
  *out = g_gauge.published;
  const uint8_t fresh = g_gauge.fresh;
  kern_MutexUnlock(&g_mutex);
  return fresh;
}

void io_BatterySetBusy(uint8_t busy) { g_gauge.busy = busy; }
uint8_t io_BatteryBusyFlag() { return g_gauge.busy; }

BatteryReportFn io_BatterySetReportHook(BatteryReportFn fn) {
  const BatteryReportFn previous = g_gauge.hook;
  g_gauge.hook = fn;
  return previous;
}

void io_BatteryTestReset() { g_gauge = Gauge{}; }
