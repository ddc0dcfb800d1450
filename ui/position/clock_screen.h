// Clock: the date and time of day the radio shows, learnt from the clock
// notifications of the engine (clock_time.h), asked for and set through the
// PERS task, and the time-stamp forms of the message screens.
//
// Times are stored as received and moved by the current control head's
// local offset (minutes, head state) for display; a time set by the user is
// moved back by each head's offset before it is sent.
//
// Messages to the PERS task (heap kind 0x7E, sender and receiver the local
// node, port 0; big-endian):
//   0x1D02 (20): 12 u32 kind, 16 u16 value
//     e.g. kind 1, value 1 on node 1:
//     00 14 1D 02 00 00 00 7E 01 00 01 00 00 00 00 01 00 01 00 00
//   0x1D04 (28, one per control head): 12 u32 kind (0 time, 1 date, 2 both),
//     16..18 hour, minute, second, 20 day, 21 month, 22 u16 year mod 100,
//     24 u32 weekday (0 Sunday)
//   0x1D06 (12): synchronisation request, no body
//
// The date order is codeplug 0x22622 (16 bits): 0 day first, else month
// first. The hour format is persistent variable 103 (4 bytes; 1 the 12-hour
// form), read once; without it the codeplug default 0x2261C.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "mmi/engine/clock_time.h"
#include "pers/status/clock_messages.h"
#include "ui/home/home_screen.h"  // the channel requests

struct QwWindow;

constexpr uint16_t MSG_ID_CLOCK_QUERY = PERS_MSG_CLOCK_REQUEST;  // pers/status/clock_messages.h
constexpr uint16_t MSG_ID_CLOCK_SET = PERS_MSG_CLOCK_SET;
constexpr uint16_t MSG_ID_CLOCK_SYNC = PERS_MSG_SELECTION_REQUEST;
constexpr uint16_t MSG_ID_CLOCK_STORED = 0x804F;
constexpr uint32_t UI_FIELD_CLOCK_SYNC = 0x2261B;  // 1 bit: ask for the time at the start of operation
constexpr uint16_t UI_NV_HOUR_FORMAT = 103;

enum : uint32_t {
  UI_LOG_CLOCK_AM_PM = 5901,    // a PM flag other than 0 or 1 (flag, 0)
  UI_LOG_CLOCK_WEEKDAY = 5902,  // a weekday above 6 (weekday, 0)
};

// ---- Store -------------------------------------------------------------------
// time and date as received (two-digit year).
void ui_ClockSet(const TimeOfDay& time, const ClockDate& date);
Time12 ui_ClockTimeNow();
ClockDate ui_ClockDateNow();
bool ui_ClockIsSet();
uint32_t mmi_SettingKind49Get();
void mmi_SettingKind49Set(uint32_t format);

// ---- Requests ------------------------------------------------------------------
void ui_ClockQuery();
void ui_ClockRequestSend(uint32_t kind, uint16_t value);
// notice: the flag byte of the clock notice.
void ui_ClockOnNotice(uint8_t flag);
// Synchronises the clock when the setting asks for it (normal operation's start).
void ui_ClockSyncIfEnabled();
void ui_ClockSetSend(uint32_t kind, const TimeOfDay& time, const ClockDate& date);

// ---- Screens ---------------------------------------------------------------------
// Items 284 (view), 285 (time entry) and 288 (date entry); another item
// opens nothing.
QwWindow* ui_ClockScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// Opens item 289 when the current head keeps a local offset, else 285.
void ui_ClockScreenOpenEdit();

// Date entry: the day, month or year one step up or down (years stay in
// 2000..2099); false when the day does not exist in its month.
enum : uint32_t { UI_CLOCK_DAY = 0, UI_CLOCK_MONTH = 1, UI_CLOCK_YEAR = 2 };
void ui_ClockDateStep(ClockDate* date, uint32_t field, bool up);
bool ui_ClockDateValid(const ClockDate& date);
// Time entry: the hour in 12 or 24-hour form, the minute; the 12-hour hour
// and PM flag as sent (12:30 PM -> 12, 12:30 AM -> 0).
void ui_ClockHourStep(Time12* time, bool up);
uint8_t ui_ClockHour24(const Time12& time);

// ---- Time stamps -------------------------------------------------------------------
// A message time stamp as the message screens show it.
struct UiClockStamp {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t present;
};
void ui_FormatClockDate(const UiClockStamp* stamp, char* out, uint32_t size);
void ui_FormatClockTime(const UiClockStamp* stamp, char* out, uint32_t size);
void ui_FormatClockTimeShort(const UiClockStamp* stamp, char* out, uint32_t size, bool shortForm);
bool ui_ClockIsToday(const UiClockStamp* stamp);
void ui_FormatWeekday(uint32_t weekday, char* out, uint32_t size);
void ui_FormatAmPm(const Time12& time, char* out, uint32_t size);

void ui_ClockTestReset();
