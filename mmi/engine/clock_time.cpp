#include "mmi/engine/clock_time.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "mmi/heads/head_state.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/position/clock_screen.h"

namespace {

struct State {
  uint8_t clockValid;      // a valid time has been received
  uint8_t firstTimeSeen;   // the first valid time was handled
  uint8_t invalidNoticed;  // an invalid time was handled once
  uint8_t timeStored;      // storedTime and storedDate hold the last valid time
  uint32_t clockWord;
  TimeOfDay storedTime;
  ClockDate storedDate;  // year counted from 2000, as the notification brings it
};

State g;

constexpr uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint32_t kWeekdayBack = 0xFFFFFFFFu;  // one step back from weekday 0
constexpr uint8_t kSettingsInstance = 2;

bool LeapYear(uint32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// One day forward (+1) or back (-1), normalised.
void StepDay(ClockDate* date, int32_t step) {
  date->day = static_cast<uint8_t>(date->day + step);
  date->weekday = static_cast<uint32_t>(date->weekday + static_cast<uint32_t>(step));
  ui_DateNormalize(date);
}

}  // namespace

// ---- Clock state -------------------------------------------------------------

void mmi_ClockInit() { g = State{}; }

void mmi_OnClockUpdate(const TaskMessage* m) {
  if (m->size < MMI_CLOCK_UPDATE_SIZE) {
    log_Error(MMI_LOG_CLOCK_SHORT, HAL_CALLER(), m->size, 0);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (p[28] == 0) {
    if (g.invalidNoticed != 0) return;
    g.invalidNoticed = 1;
    mmi_ClockInvalidate();
    return;
  }
  g.clockWord = sys_GetBe32(p + 24);
  g.storedTime = TimeOfDay{p[12], p[13], p[14]};
  g.storedDate = ClockDate{p[16], p[17], sys_GetBe16(p + 18), sys_GetBe32(p + 20)};
  g.timeStored = 1;
  ui_ClockSet(g.storedTime, g.storedDate);
  if (g.firstTimeSeen == 0) {
    if (mmi_HeadClockOption() && !mmi_HeadClockFlag()) mmi_ClockInvalidate();
    ui_ClockOnNotice(p[28]);  // the clock store asks the head for its clock once
    g.firstTimeSeen = 1;
  }
  g.clockValid = 1;
}

void mmi_ClockResend() {
  if (!mmi_HeadClockFlag() || g.timeStored == 0) return;
  ui_ClockSet(g.storedTime, g.storedDate);
}

void mmi_ClockInvalidate() {
  g.clockValid = 0;
  sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_CLOCK_CHANGED, 0);
}

uint8_t mmi_ClockValid() { return g.clockValid; }
uint32_t mmi_ClockWord() { return g.clockWord; }
bool mmi_ClockSetFlag() { return g.clockValid != 0; }

bool mmi_ClockEntryNotice() { return g.clockValid != 0 && g.clockWord == MMI_CLOCK_WORD_SYNCHRONISED; }
void mmi_ClockInvalidNotedSet(uint8_t value) { g.invalidNoticed = value; }

// ---- Arithmetic ----------------------------------------------------------------

Time12 ui_TimeTo12Hour(const TimeOfDay& time, uint32_t format) {
  Time12 out{time.hour, time.minute, time.second, format, 0};
  if (format != MMI_TIME_FORMAT_12) return out;
  out.hour = static_cast<uint8_t>(time.hour % 12 == 0 ? 12 : time.hour % 12);
  out.pm = time.hour > 11 ? 1 : 0;
  return out;
}

TimeOfDay ui_TimeFrom12Hour(const Time12& time) {
  TimeOfDay out{time.hour, time.minute, time.second};
  if (time.format == MMI_TIME_FORMAT_12) out.hour = static_cast<uint8_t>(time.hour % 12 + (time.pm != 0 ? 12 : 0));
  return out;
}

uint32_t ui_TimeToSeconds(const TimeOfDay& time) {
  return time.hour * 3600u + time.minute * 60u + time.second;
}

TimeOfDay ui_SecondsToTime(uint32_t seconds) {
  return TimeOfDay{static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
                   static_cast<uint8_t>(seconds % 60)};
}

uint32_t ui_DaysInMonth(uint32_t month) {
  if (month < 1 || month > 12) {
    log_Error(MMI_LOG_MONTH_RANGE, HAL_CALLER(), month, 0);
    return 31;
  }
  return kMonthDays[month - 1];
}

uint32_t ui_DaysInMonthOfYear(uint32_t month, uint32_t year) {
  return ui_DaysInMonth(month) + (month == 2 && LeapYear(year) ? 1 : 0);
}

void ui_DateNormalize(ClockDate* date) {
  if (date->day == 0) {
    if (date->month == 1) {
      date->month = 12;
      date->year--;
    } else {
      date->month--;
    }
    date->day = static_cast<uint8_t>(ui_DaysInMonthOfYear(date->month, date->year));
  } else {
    const uint32_t days = ui_DaysInMonthOfYear(date->month, date->year);
    if (date->day > days) {
      if (date->day > days + 1) log_Error(MMI_LOG_DAY_FAR_PAST_END, HAL_CALLER(), date->day, date->month);
      date->day = 1;
      if (date->month == 12) {
        date->month = 1;
        date->year++;
      } else {
        date->month++;
      }
    }
  }
  if (date->day == 0 || date->day > ui_DaysInMonthOfYear(date->month, date->year))
    log_Error(MMI_LOG_DAY_INVALID, HAL_CALLER(), date->day, date->month);
  if (date->month < 1 || date->month > 12) log_Error(MMI_LOG_MONTH_INVALID, HAL_CALLER(), date->month, 0);
  if (date->weekday == 7) {
    date->weekday = 0;
  } else if (date->weekday == kWeekdayBack) {
    date->weekday = 6;
  } else if (date->weekday > 6) {
    log_Error(MMI_LOG_WEEKDAY_INVALID, HAL_CALLER(), date->weekday, 0);
  }
}

void ui_TimeApplyOffset(const TimeOfDay* time, const ClockDate* date, TimeOfDay* outTime, ClockDate* outDate,
                        int32_t minutes, uint32_t negative) {
  const int64_t shift = static_cast<int64_t>(minutes) * 60;
  int64_t s = static_cast<int64_t>(ui_TimeToSeconds(*time)) + (negative != 0 ? -shift : shift);
  ClockDate d = *date;
  // One day at a time: an offset of more than a day still ends within the
  // day (at most 2^31 minutes, about 1.5 million steps).
  while (s >= static_cast<int64_t>(MMI_SECONDS_PER_DAY)) {
    s -= MMI_SECONDS_PER_DAY;
    StepDay(&d, 1);
  }
  while (s < 0) {
    s += MMI_SECONDS_PER_DAY;
    StepDay(&d, -1);
  }
  *outTime = ui_SecondsToTime(static_cast<uint32_t>(s));
  *outDate = d;
}

// ---- Settings ------------------------------------------------------------------

uint32_t mmi_CfgClockFormatDefault() {
  if (!db_IsInstanceOpen(kSettingsInstance)) SYS_FATAL(MMI_FIELD_CLOCK_FORMAT, 0);
  const uint32_t clockFormat = db_ReadField(nullptr, MMI_FIELD_CLOCK_FORMAT, 0, 0, 16, 0, 0);
  return clockFormat == 0 ? 1 : 0;
}

uint32_t mmi_CfgClockOffset() {
  if (!db_IsInstanceOpen(kSettingsInstance)) SYS_FATAL(MMI_FIELD_DATE_ORDER, 0);
  return db_ReadField(nullptr, MMI_FIELD_DATE_ORDER, 0, 0, 16, 0, 0);
}

// ---- Position display ----------------------------------------------------------

void ui_MgrsSixDigits(uint32_t easting, uint32_t northing, uint32_t* out) {
  *out = easting % 100000 / 100 * 1000 + northing % 100000 / 100;
}
