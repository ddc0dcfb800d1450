#include "ui/position/clock_screen.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "mmi/engine/engine_standins.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint8_t kInstance = 2;
constexpr uint32_t kWeekdayChars = 15;
constexpr uint32_t kSeparatorChars = 5;
constexpr uint32_t kTextBytes = UI_TEXT_CHARS + 1;

struct Store {
  ClockDate date;
  TimeOfDay time;
  uint8_t set;
  uint8_t format;
  uint8_t formatCached;
  uint8_t requested;
};

constexpr Store kInitial{{1, 1, 2021, 5}, {12, 0, 0}, 0, 0, 0, 0};
Store g = kInitial;

uint32_t HourFormat() {
  if (g.formatCached == 0) {
    uint32_t value = 0;
    if (nv_Read(UI_NV_HOUR_FORMAT, &value, sizeof value)) {
      g.format = static_cast<uint8_t>(value == MMI_TIME_FORMAT_12 ? 1 : 0);
    } else {
      g.format = static_cast<uint8_t>(mmi_CfgClockFormatDefault() == MMI_TIME_FORMAT_12 ? 1 : 0);
    }
    g.formatCached = 1;
  }
  return g.format != 0 ? MMI_TIME_FORMAT_12 : 0;
}

bool DayFirst() { return mmi_CfgClockOffset() == 0; }

// The current head's offset applied (negative: taken off).
void Offset(uint8_t slot, TimeOfDay* time, ClockDate* date, bool back) {
  if (!mmi_HeadTimeOffsetPresent(slot)) return;
  const auto minutes = static_cast<int16_t>(mmi_HeadTimeOffset(slot));
  ui_TimeApplyOffset(time, date, time, date, minutes, back ? 1 : 0);
}

// Weekday of a Gregorian date, 0 Sunday (the stamps carry none).
uint32_t WeekdayOf(uint32_t day, uint32_t month, uint32_t year) {
  static constexpr uint8_t kShift[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 1 || month > 12) return 0;
  if (month < 3) year--;
  return (year + year / 4 - year / 100 + year / 400 + kShift[month - 1] + day) % 7;
}

void StampTimeDate(const UiClockStamp* s, TimeOfDay* time, ClockDate* date) {
  *time = TimeOfDay{s->hour, s->minute, s->second};
  const uint16_t year = static_cast<uint16_t>(s->year < 500 ? s->year + 2000 : s->year);
  *date = ClockDate{s->day, s->month, year, WeekdayOf(s->day, s->month, year)};
  if (s->day == 0 || s->month == 0 || s->month > 12) return;  // no date to move
  Offset(mmi_CurrentHeadIndex(), time, date, false);
}

uint8_t* Request(uint32_t size) { return mmi_RequestBuild(size); }

}  // namespace

// ---- Store -------------------------------------------------------------------------

void ui_ClockSet(const TimeOfDay& time, const ClockDate& date) {
  TimeOfDay t = time;
  ClockDate d = date;
  d.year = static_cast<uint16_t>(d.year + 2000);
  g.set = 1;
  Offset(mmi_CurrentHeadIndex(), &t, &d, false);
  const bool changed = d.day != g.date.day || d.month != g.date.month || d.year != g.date.year ||
                       t.hour != g.time.hour || t.minute != g.time.minute || t.second != g.time.second;
  g.date = d;
  g.time = t;
  if (changed) sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_CLOCK_STORED, 0);
}

Time12 ui_ClockTimeNow() { return ui_TimeTo12Hour(g.time, HourFormat()); }
ClockDate ui_ClockDateNow() { return g.date; }
bool ui_ClockIsSet() { return g.set != 0; }

uint32_t mmi_SettingKind49Get() { return HourFormat(); }

void mmi_SettingKind49Set(uint32_t format) {
  const uint32_t value = format;
  if (nv_BeginUpdate()) {
    nv_Write(UI_NV_HOUR_FORMAT, &value, sizeof value);
    nv_EndUpdate(nullptr);
  }
  g.format = static_cast<uint8_t>(format == MMI_TIME_FORMAT_12 ? 1 : 0);
  g.formatCached = 1;
}

// ---- Requests ---------------------------------------------------------------------------

void ui_ClockRequestSend(uint32_t kind, uint16_t value) {
  if (!mmi_HeadStatus1D07()) return;
  uint8_t* p = Request(20);
  sys_PutBe32(p + 12, kind);
  sys_PutBe16(p + 16, value);
  mmi_RequestSend(MSG_ID_CLOCK_QUERY, p);
}

void ui_ClockQuery() { ui_ClockRequestSend(0, 0); }

void ui_ClockOnNotice(uint8_t flag) {
  if (flag == 0) return;
  ui_ClockRequestSend(1, 1);
  g.requested = 1;
}

void ui_ClockSyncIfEnabled() {
  // Our own start-up opens instance 2 before normal operation starts.
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(UI_FIELD_CLOCK_SYNC, 0);
  if (db_ReadField(nullptr, UI_FIELD_CLOCK_SYNC, 0, 0, 1, 0, 0) == 0) return;
  mmi_RequestSend(MSG_ID_CLOCK_SYNC, Request(12));
}

void ui_ClockSetSend(uint32_t kind, const TimeOfDay& time, const ClockDate& date) {
  const uint32_t heads = mmi_HeadCount();
  for (uint32_t h = 0; h < heads; h++) {
    TimeOfDay t = kind == 1 ? g.time : time;
    ClockDate d = kind == 0 ? g.date : date;
    Offset(static_cast<uint8_t>(h), &t, &d, true);
    uint8_t* p = Request(28);
    sys_PutBe32(p + 12, kind);
    p[16] = t.hour;
    p[17] = t.minute;
    p[18] = t.second;
    p[20] = d.day;
    p[21] = d.month;
    sys_PutBe16(p + 22, static_cast<uint16_t>(d.year % 100));
    sys_PutBe32(p + 24, d.weekday);
    mmi_RequestSend(MSG_ID_CLOCK_SET, p);
  }
}

// ---- Entry steps --------------------------------------------------------------------------

void ui_ClockDateStep(ClockDate* date, uint32_t field, bool up) {
  switch (field) {
    case UI_CLOCK_DAY:
      date->day = static_cast<uint8_t>(up ? date->day % 31 + 1 : (date->day + 29) % 31 + 1);
      return;
    case UI_CLOCK_MONTH:
      date->month = static_cast<uint8_t>(up ? date->month % 12 + 1 : (date->month + 10) % 12 + 1);
      return;
    default:
      date->year = static_cast<uint16_t>(up ? (date->year - 1999u) % 100u + 2000u : (date->year - 1901u) % 100u + 2000u);
      return;
  }
}

bool ui_ClockDateValid(const ClockDate& date) {
  return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= ui_DaysInMonthOfYear(date.month, date.year);
}

void ui_ClockHourStep(Time12* time, bool up) {
  if (time->format == MMI_TIME_FORMAT_12) {
    time->hour = static_cast<uint8_t>(up ? time->hour % 12 + 1 : (time->hour + 22) % 12 + 1);
  } else {
    time->hour = static_cast<uint8_t>(up ? (time->hour + 1) % 24 : (time->hour + 23) % 24);
  }
}

uint8_t ui_ClockHour24(const Time12& time) {
  if (time.format != MMI_TIME_FORMAT_12) return time.hour;
  return static_cast<uint8_t>(time.hour % 12 + (time.pm != 0 ? 12 : 0));
}

// ---- Screens ---------------------------------------------------------------------------------

QwWindow* ui_ClockScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_ClockScreenCreate");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

void ui_ChannelRequestFlag(uint32_t) { PLACEHOLDER("ui_ChannelRequestFlag"); }

void ui_ChannelRequest(uint32_t) { PLACEHOLDER("ui_ChannelRequest"); }

// ---- Time stamps -------------------------------------------------------------------------------

void ui_FormatWeekday(uint32_t weekday, char* out, uint32_t size) {
  if (weekday > 6) {
    log_Error(UI_LOG_CLOCK_WEEKDAY, HAL_HERE(), weekday, 0);
    if (size > 0) out[0] = '\0';
    return;
  }
  ui_TextGet(weekday == 0 ? 488 : 481 + weekday, out, size);
}

void ui_FormatAmPm(const Time12& time, char* out, uint32_t size) {
  if (size > 0) out[0] = '\0';
  if (time.format != MMI_TIME_FORMAT_12) return;
  if (time.pm > 1) {
    log_Error(UI_LOG_CLOCK_AM_PM, HAL_HERE(), time.pm, 0);
    return;
  }
  ui_TextGet(time.pm == 0 ? 489 : 490, out, size);
}

void ui_FormatClockDate(const UiClockStamp* stamp, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  TimeOfDay t{};
  ClockDate d{};
  StampTimeDate(stamp, &t, &d);
  char weekday[kWeekdayChars + 1];
  char text[kTextBytes];
  ui_FormatWeekday(d.weekday, text, sizeof text);
  std::snprintf(weekday, sizeof weekday, "%s", text);
  char sep[kSeparatorChars + 1];
  ui_TextGet(491, text, sizeof text);
  std::snprintf(sep, sizeof sep, "%s", text);
  const int first = DayFirst() ? d.day : d.month;
  const int second = DayFirst() ? d.month : d.day;
  std::snprintf(out, size, "%s %.02d%s%.02d%s%.02d", weekday, first, sep, second, sep, static_cast<int>(d.year));
}

void ui_FormatClockTimeShort(const UiClockStamp* stamp, char* out, uint32_t size, bool shortForm) {
  if (out == nullptr || size == 0) return;
  TimeOfDay t{};
  ClockDate d{};
  StampTimeDate(stamp, &t, &d);
  const Time12 h = ui_TimeTo12Hour(t, HourFormat());
  if (h.format == MMI_TIME_FORMAT_12) {
    char ampm[kTextBytes];
    ui_FormatAmPm(h, ampm, sizeof ampm);
    if (shortForm) {
      std::snprintf(out, size, "%d:%.02d %s", h.hour, h.minute, ampm);
    } else {
      std::snprintf(out, size, "%d:%.02d:%.02d %s", h.hour, h.minute, h.second, ampm);
    }
  } else if (shortForm) {
    std::snprintf(out, size, "%.02d:%.02d", h.hour, h.minute);
  } else {
    std::snprintf(out, size, "%.02d:%.02d:%.02d", h.hour, h.minute, h.second);
  }
}

void ui_FormatClockTime(const UiClockStamp* stamp, char* out, uint32_t size) {
  ui_FormatClockTimeShort(stamp, out, size, false);
}

bool ui_ClockIsToday(const UiClockStamp* stamp) {
  TimeOfDay t{};
  ClockDate d{};
  StampTimeDate(stamp, &t, &d);
  return d.day == g.date.day && d.month == g.date.month && d.year == g.date.year;
}

void ui_ClockTestReset() { g = kInitial; }
