// The battery record: the last battery report 0x1C6F of the PERS task, a
// smoothed charge level, the level class the status bar shows, and the
// notices the report's flags raise.
//
// 0x1C6F (27 bytes used): u32 kind at 12, u32 class at 16, u16 value at 20,
// u8 charger flag x at 22, u8 charge level at 23, u8 y at 24, u8 z at 25,
// u8 bars at 26. A shorter report is logged and dropped.
//
// Smoothing: a reading is taken when it is below the smoothed value or more
// than 5 above it (small rises are noise of a charging cell). Level class:
// above 80 -> 4, above 20 -> 3, below 5 -> 1, else 2.
//
// Notices: indication 134 (arg 1) off when it was raised, then raised when
// bars and x are 0, y is set and the engine mode is not 1; popup 538 the
// first time z is 0; x falling to 0 after being set: popup 283 and
// indication 133; x rising after the first 0: popup 282 and indication 133;
// then the status bar refreshes its slot-13 icon (ui_StatusIconUpdate).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_BATTERY_REPORT_SIZE = 27;
constexpr uint32_t MMI_BATTERY_NOISE = 5;

enum : uint32_t {
  MMI_LOG_BATTERY_SHORT = 1243,  // a battery report shorter than its fields (size, 0)
};

struct BatteryRecord {
  uint32_t kind;
  uint32_t batteryClass;
  uint16_t value;
  uint8_t x;
  uint8_t level;  // the reading
  uint8_t y;
  uint8_t z;
  uint8_t bars;
  uint8_t smoothed;
};

void mmi_OnNotify1C6F(const TaskMessage* m);
// The level class 1..4 of the smoothed value.
uint32_t mmi_StatusLevel();
const BatteryRecord* mmi_BatteryRecord();
// The battery state the status bar shows: known once a report came; the
// level is the report's bars (0..5); charging is the charger flag x; good
// is z (the gauge reports a battery it accepts with z set).
bool mmi_BatteryLevelKnown();
uint8_t mmi_BatteryLevel();
bool mmi_BatteryCharging();
bool mmi_BatteryGood();
void mmi_BatteryRecordTestReset();
