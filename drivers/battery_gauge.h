// Battery gauge: measures the battery voltage every 10 s (one call in 200 of
// the 50 ms loop of PERIODIC_INDICATOR, the first on the first call),
// converts it to a percentage through a temperature-dependent table and
// publishes a BatteryRecord.
//
//   mV             0  6700  7000  7400  7500  7700  8300  20000
//   normal %       0     0     5    15    30    60   100    100
//   cold % (<-9)   0     0     0     5    30    60   100    100
//
// Not transmitting, the percentage is capped by the first rows whose voltage
// lies above the reading: below 10000 mV 100, 7600 80, 7300 30, 6700 20,
// 6200 4. While transmitting (RF busy test or external busy flag) the
// published percentage stands, and a published 0 stops measuring.
#pragma once

#include <cstdint>

constexpr uint32_t IO_BATTERY_POINTS = 8;
constexpr uint32_t IO_BATTERY_CAPS = 5;
constexpr uint32_t IO_BATTERY_TICKS = 200;
constexpr uint8_t IO_BATTERY_CHANNEL = 2;
constexpr uint16_t IO_BATTERY_MIN_READING_MV = 2999;  // this or less reads as 0
constexpr int16_t IO_BATTERY_COLD_BELOW = -9;         // degrees
constexpr uint16_t IO_BATTERY_RANGE_HIGH_MV = 9000;
constexpr uint16_t IO_BATTERY_RANGE_LOW_MV = 6000;
constexpr uint16_t IO_BATTERY_RANGE_LOW_COLD_BUSY_MV = 5750;
constexpr uint32_t IO_BATTERY_KIND = 4;

enum : uint32_t {
  IO_BATTERY_LOG_PERCENT = 3801,  // a table result above 100, limited (percent, 100)
};

struct BatteryRecord {
  uint32_t zero0;
  uint32_t kind;  // 4
  uint16_t zero1;
  uint8_t zero2;
  uint8_t percent;
  uint8_t voltage_present;
  uint8_t one;  // 1
  uint8_t unset[2];
};
static_assert(sizeof(BatteryRecord) == 16);

using BatteryBusyFn = bool (*)();
using BatteryReportFn = void (*)(const BatteryRecord* record);

void io_BatteryInit(BatteryBusyFn rf_busy);
void io_BatteryMeasure();
uint16_t io_BatteryVoltage();
uint8_t io_BatteryPercent();
// The table evaluation and the load caps for a given voltage.
uint8_t io_BatteryPercentOf(uint16_t mv, bool cold);
uint8_t io_BatteryCapped(uint8_t percent, uint16_t mv);
bool io_BatteryInRange();
uint8_t io_BatteryRead(BatteryRecord* out);  // the new flag
void io_BatterySetBusy(uint8_t busy);
uint8_t io_BatteryBusyFlag();  // the external busy flag
BatteryReportFn io_BatterySetReportHook(BatteryReportFn fn);
void io_BatteryTestReset();
