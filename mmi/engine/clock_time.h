// Clock and time helpers: the engine's clock validity state fed by the time
// notification 0x1D03, the time and date arithmetic of the clock screens
// (12-hour form, seconds of the day, month lengths with leap years, date
// normalisation, an offset in minutes with day roll-over), the two clock
// settings of codeplug instance 2 and the six-digit grid reference of the
// position display.
//
// Notification 0x1D03 (29 bytes used; big-endian; a shorter one is logged
// and dropped):
//   offset size field
//   12     1    hour 0..23
//   13     1    minute
//   14     1    second
//   15     1    pad
//   16     1    day 1..31
//   17     1    month 1..12
//   18     2    year counted from 2000
//   20     4    weekday 0..6
//   24     4    clock word
//   28     1    valid
// Example: 13:05:00 on Friday 1 March 2024, word 7, valid:
//   0D 05 00 00 | 01 03 00 18 | 00 00 00 05 | 00 00 00 07 | 01
//
// Offsets: ui_TimeApplyOffset moves the date one day at a time until the
// seconds lie within the day, so an offset of more than a day (a head's
// offset is 16 bits of minutes) gives a valid time and the right date.
//
// UIMMI_ENGINE task (the clock state); the arithmetic is pure.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct TimeOfDay {
  uint8_t hour;  // 0..23
  uint8_t minute;
  uint8_t second;
};

// The 12-hour form: with format 1 the hour is 1..12 and pm marks the hours
// 12..23 of the day; any other format keeps the 24-hour hour and pm 0.
struct Time12 {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint32_t format;
  uint8_t pm;
};

struct ClockDate {
  uint8_t day;       // 1..31
  uint8_t month;     // 1..12
  uint16_t year;     // counted from 2000 in 0x1D03, absolute in the clock store
  uint32_t weekday;  // 0..6; 0xFFFFFFFF is one step back from 0
};

constexpr uint16_t MSG_ID_CLOCK_UPDATE = 0x1D03;
constexpr uint32_t MMI_CLOCK_UPDATE_SIZE = 29;
constexpr uint16_t MSG_ID_CLOCK_CHANGED = 0x8050;  // event to the engine: the screens redraw the clock
constexpr uint32_t MMI_TIME_FORMAT_12 = 1;
constexpr uint32_t MMI_SECONDS_PER_DAY = 86400;
constexpr uint32_t MMI_FIELD_CLOCK_FORMAT = 0x2261C;  // 16 bits: 0 the 12-hour form
constexpr uint32_t MMI_FIELD_DATE_ORDER = 0x22622;    // 16 bits: 0 day first, else month first

enum : uint32_t {
  MMI_LOG_MONTH_RANGE = 120,       // a month outside 1..12 asked for its length (month, 0)
  MMI_LOG_DAY_FAR_PAST_END = 211,  // a day more than one past its month's end (day, month)
  MMI_LOG_DAY_INVALID = 219,       // a day still 0 or past the end after the fix (day, month)
  MMI_LOG_MONTH_INVALID = 220,     // a month outside 1..12 after the fix (month, 0)
  MMI_LOG_WEEKDAY_INVALID = 227,   // a weekday above 6 after the fix (weekday, 0)
  MMI_LOG_CLOCK_SHORT = 1271,      // a 0x1D03 shorter than its fields (size, 0)
};

// ---- Clock state -------------------------------------------------------------
// The state a power-up finds: no time, nothing noticed.
void mmi_ClockInit();
void mmi_OnClockUpdate(const TaskMessage* m);
// The stored time and date again to the clock store (notification 0x1D47),
// when the current head's clock flag is set and a time was stored.
void mmi_ClockResend();
// clockValid = 0 and the clock change event 0x8050 to the engine.
void mmi_ClockInvalidate();
uint8_t mmi_ClockValid();
uint32_t mmi_ClockWord();
// Asks the clock entry screens for notice 287 on entry: the last valid time
// came from a synchronised clock (report word 2), which replaces whatever
// the user would enter.
constexpr uint32_t MMI_CLOCK_WORD_SYNCHRONISED = 2;
bool mmi_ClockEntryNotice();
// The clock has been set: a valid time has been received since the last
// invalidation (the clock items' label and the clock list's close ask it).
bool mmi_ClockSetFlag();
void mmi_ClockInvalidNotedSet(uint8_t value);

// ---- Arithmetic ----------------------------------------------------------------
Time12 ui_TimeTo12Hour(const TimeOfDay& time, uint32_t format);
TimeOfDay ui_TimeFrom12Hour(const Time12& time);
uint32_t ui_TimeToSeconds(const TimeOfDay& time);
TimeOfDay ui_SecondsToTime(uint32_t seconds);
uint32_t ui_DaysInMonth(uint32_t month);
uint32_t ui_DaysInMonthOfYear(uint32_t month, uint32_t year);
void ui_DateNormalize(ClockDate* date);
// Adds minutes (subtracts them when negative is set) to time on date; the
// results may be the inputs.
void ui_TimeApplyOffset(const TimeOfDay* time, const ClockDate* date, TimeOfDay* outTime, ClockDate* outDate,
                        int32_t minutes, uint32_t negative);

// ---- Settings (codeplug instance 2; a closed instance stops the radio) --------
uint32_t mmi_CfgClockFormatDefault();
// The date order of codeplug 0x22622 as stored: 0 day first, else month first.
uint32_t mmi_CfgClockOffset();

// ---- Position display ----------------------------------------------------------
// The hundreds-of-metres digits of both values within their 100 km square.
void ui_MgrsSixDigits(uint32_t easting, uint32_t northing, uint32_t* out);
