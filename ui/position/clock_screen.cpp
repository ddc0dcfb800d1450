#include "ui/position/clock_screen.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "mmi/engine/clock_time.h"
#include "mmi/engine/ui_requests.h"
#include "pers/status/clock_messages.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/display_layout.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "core/sw_timer.h"
#include "mmi/low/user_feedback.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/bars.h"
#include "ui/framework/screens.h"
#include "ui/window_system/qw_draw.h"
#include "ui/window_system/qw_window.h"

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
  uint8_t* p = Request(PERS_CLOCK_REQUEST_BYTES);
  sys_PutBe32(p + PERS_CLOCK_REQUEST_AT_PERIODIC, kind);
  sys_PutBe16(p + PERS_CLOCK_REQUEST_AT_PERIOD, value);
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
  mmi_RequestSend(MSG_ID_CLOCK_SYNC, Request(PERS_SELECTION_REQUEST_BYTES));
}

void ui_ClockSetSend(uint32_t kind, const TimeOfDay& time, const ClockDate& date) {
  const uint32_t heads = mmi_HeadCount();
  for (uint32_t h = 0; h < heads; h++) {
    TimeOfDay t = kind == 1 ? g.time : time;
    ClockDate d = kind == 0 ? g.date : date;
    Offset(static_cast<uint8_t>(h), &t, &d, true);
    uint8_t* p = Request(PERS_CLOCK_SET_BYTES);
    sys_PutBe32(p + PERS_CLOCK_SET_AT_KIND, kind);
    uint8_t* at = p + PERS_CLOCK_SET_AT_TIME;
    at[0] = t.hour;
    at[1] = t.minute;
    at[2] = t.second;
    at = p + PERS_CLOCK_SET_AT_DATE;
    at[0] = d.day;
    at[1] = d.month;
    sys_PutBe16(at + 2, static_cast<uint16_t>(d.year % 100));
    sys_PutBe32(at + 4, d.weekday);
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

namespace {

constexpr uint32_t kKeyMask = 0x1FFFFFF;
constexpr uint32_t kViewMs = 60000;
constexpr uint32_t kTitleFont = 15;
constexpr uint32_t kRowFont = 1;
constexpr uint32_t kSecondFont = 2;
constexpr int32_t kMargin = 2;
// The face is drawn as the home screen draws on the cleared window: text in
// the ink colour (the second argument 1: black on the monochrome glass), a
// selected field as the background colour on an ink box. The other choice
// drew the unselected fields and the title in the window's own colour, so
// only the selected field showed.
constexpr uint32_t kInk = 1;
constexpr uint32_t kOnInk = 0;
constexpr uint16_t kViewTimeout = 0x8051;
constexpr uint16_t kSetResult = 0x1D05;
constexpr uint16_t kKeyRepeat = 0x8004;
constexpr uint16_t kRedraw = 0x8005;
constexpr uint32_t kItemEntryNotice = 287;
enum : uint8_t { kView = 0, kTime = 1, kDate = 2 };

// The clock screen's record: the screen head, then the entry state.
struct ClockScreen {
  ScreenDesc desc;
  uint8_t mode;
  uint8_t dateEntry;  // the clock was not set: time entry goes on to the date
  Time12 time;
  uint8_t timeField;  // 0 hour, 1 minute, 2 AM/PM
  ClockDate date;
  uint8_t order[3];   // the date fields in their shown order
  uint8_t dateField;  // index into order
  uint32_t lastKey;   // repeated by the key repeat event
  uint8_t entryNotice;  // the engine asks for notice 287 on entry
};

SwTimer* gViewTimer;

ClockScreen* Rec(QwWindow* w) { return w != nullptr ? static_cast<ClockScreen*>(w->userData) : nullptr; }

void Load(ClockScreen* c) {
  c->time = ui_ClockTimeNow();
  if (c->mode == kTime) c->time.second = 0;
  c->date = ui_ClockDateNow();
  c->dateEntry = ui_ClockIsSet() ? 0 : 1;
  c->entryNotice = mmi_ClockEntryNotice() ? 1 : 0;
}

// One piece of a face row: its text and whether it is the selected field.
struct Segment {
  char text[kTextBytes];
  bool selected;
};
constexpr uint32_t kSegments = 8;
struct FaceRow {
  Segment parts[kSegments];
  uint32_t count;
};

void Add(FaceRow* row, const char* text, bool selected = false) {
  if (row->count >= kSegments || text == nullptr || text[0] == '\0') return;
  Segment& seg = row->parts[row->count++];
  std::snprintf(seg.text, sizeof seg.text, "%s", text);
  seg.selected = selected;
}

// The clock title: text 626, and the head's name when the head keeps a
// local time offset.
void FaceTitle(char* out, uint32_t size) {
  char title[kTextBytes];
  ui_TextGet(626, title, sizeof title);
  const uint8_t head = mmi_CurrentHeadIndex();
  char name[kTextBytes] = {};
  if (mmi_HeadTimeOffsetPresent(head)) mmi_HeadNameCopy(head, name, sizeof name);
  std::snprintf(out, size, name[0] != '\0' ? "%s %s" : "%s", title, name);
}

// The rows of the face by mode; the selected entry field is marked.
uint32_t FaceRows(const ClockScreen* c, FaceRow rows[2]) {
  char sep[kTextBytes];
  char ampm[kTextBytes];
  char weekday[kTextBytes];
  ui_TextGet(491, sep, sizeof sep);
  ui_FormatAmPm(c->time, ampm, sizeof ampm);
  ui_FormatWeekday(c->date.weekday, weekday, sizeof weekday);
  char fields[3][8];
  for (uint32_t i = 0; i < 3; i++) {
    const uint8_t f = c->order[i];
    const uint32_t v = f == UI_CLOCK_DAY ? c->date.day : f == UI_CLOCK_MONTH ? c->date.month : c->date.year % 100;
    std::snprintf(fields[i], sizeof fields[i], "%02u", static_cast<unsigned>(v % 100));
  }
  const bool twelve = c->time.format == MMI_TIME_FORMAT_12;
  char hour[8];
  char minute[8];
  char second[8];
  std::snprintf(hour, sizeof hour, c->mode == kView && twelve ? "%u" : "%02u", static_cast<unsigned>(c->time.hour % 100));
  std::snprintf(minute, sizeof minute, "%02u", static_cast<unsigned>(c->time.minute % 100));
  std::snprintf(second, sizeof second, "%02u", static_cast<unsigned>(c->time.second % 100));
  rows[0] = FaceRow{};
  rows[1] = FaceRow{};
  if (c->mode == kDate) {
    for (uint32_t i = 0; i < 3; i++) {
      if (i > 0) Add(&rows[0], sep);
      Add(&rows[0], fields[i], c->dateField == i);
    }
    return 1;
  }
  const bool entry = c->mode == kTime;
  Add(&rows[0], hour, entry && c->timeField == 0);
  Add(&rows[0], ":");
  Add(&rows[0], minute, entry && c->timeField == 1);
  if (!entry) {
    Add(&rows[0], ":");
    Add(&rows[0], second);
  }
  if (twelve) {
    Add(&rows[0], " ");
    Add(&rows[0], ampm, entry && c->timeField == 2);
  }
  if (entry) return 1;
  Add(&rows[1], weekday);
  Add(&rows[1], " ");
  for (uint32_t i = 0; i < 3; i++) {
    if (i > 0) Add(&rows[1], sep);
    Add(&rows[1], fields[i]);
  }
  return 2;
}

// A row with its baseline on y; the selected field drawn inverted on a
// filled box.
void DrawRow(QwGc* gc, const FaceRow& row, uint32_t font, int32_t y) {
  const QwWindow* w = gc->window;
  int32_t width = 0;
  for (uint32_t i = 0; i < row.count; i++) width += static_cast<int32_t>(ui_TextWidth(w, font, row.parts[i].text));
  int32_t x = (w->rect.w - width) / 2;
  if (x < 0) x = 0;
  const uint32_t colour = ui_ColourGet(0);
  const auto height = static_cast<int32_t>(ui_FontHeight(w, font));
  const auto descent = static_cast<int32_t>(ui_FontDescent(w, font));
  ui_GcSetFont(gc, font);
  for (uint32_t i = 0; i < row.count; i++) {
    const Segment& seg = row.parts[i];
    const auto sw = static_cast<int32_t>(ui_TextWidth(w, font, seg.text));
    if (seg.selected) {
      ui_GcSetTextColour(gc, kInk, colour);
      // The box spans the glyph cell: the ascent above the baseline and the
      // descent below it.
      Qw_GcFillRect(gc, x, y - height, sw, height + descent);
      ui_GcSetTextColour(gc, kOnInk, colour);
    } else {
      ui_GcSetTextColour(gc, kInk, colour);
    }
    ui_GcDrawTextCaptured(gc, x, y, seg.text);
    x += sw;
  }
  ui_GcSetTextColour(gc, kInk, colour);
}

void Draw(QwGc* gc) {
  const ClockScreen* c = Rec(gc->window);
  if (c == nullptr) return;
  const QwWindow* w = gc->window;
  ui_GcClearWindow(gc);
  char title[2 * kTextBytes];
  FaceTitle(title, sizeof title);
  const auto titleHeight = static_cast<int32_t>(ui_FontHeight(w, kTitleFont));
  ui_GcSetFont(gc, kTitleFont);
  ui_GcSetTextColour(gc, kInk, ui_ColourGet(0));
  const auto titleWidth = static_cast<int32_t>(ui_TextWidth(w, kTitleFont, title));
  const int32_t titleX = w->rect.w - titleWidth - kMargin;
  ui_GcDrawTextCaptured(gc, titleX > 0 ? titleX : 0, titleHeight, title);
  FaceRow rows[2];
  const uint32_t count = FaceRows(c, rows);
  int16_t ys[2] = {};
  if (!ui_ScreenLayoutRows(gc, true, static_cast<int16_t>(titleHeight), 0, count, ys)) {
    ys[0] = static_cast<int16_t>(titleHeight + 16);
    ys[1] = static_cast<int16_t>(titleHeight + 32);
  }
  DrawRow(gc, rows[0], kRowFont, ys[0]);
  if (count > 1) DrawRow(gc, rows[1], kSecondFont, ys[1]);
  // The screen's own soft-key labels: the bar otherwise kept those of the
  // screen that drew it last (the menu below, or a popup that closed).
  ui_SoftKeyBarDraw(c->desc.label1.text, c->desc.label2.text, 0, 0, c->desc.font0.id);
}

void Changed(QwWindow* w) {
  mmi_IndicateAccept();
  ui_WindowInvalidate(w);
}

void Close(QwWindow* w) { (void)ui_ScreenClose(w); }

void TimeFinished(QwWindow* w, ClockScreen* c) {
  const bool takes = mmi_HeadStatus1D07();
  if (takes && c->dateEntry != 0) {
    c->mode = kDate;
    c->dateField = 0;
    Changed(w);
    return;
  }
  if (!takes) {
    ui_ShowPopupText(480);
    Close(w);
    return;
  }
  Time12 t = c->time;
  const TimeOfDay sent{ui_ClockHour24(t), t.minute, 0};
  ui_ClockSetSend(0, sent, c->date);
  Changed(w);
}

void DateFinished(QwWindow* w, ClockScreen* c) {
  if (!ui_ClockDateValid(c->date)) {
    ui_ShowPopupText(912);
    mmi_IndicateReject();
    return;
  }
  if (!mmi_HeadStatus1D07()) {
    ui_ShowPopupText(481);
    Close(w);
    return;
  }
  const TimeOfDay sent{ui_ClockHour24(c->time), c->time.minute, 0};
  ui_ClockSetSend(c->dateEntry != 0 ? 2 : 1, sent, c->date);
  Changed(w);
}

int Key(QwWindow* w, ClockScreen* c, uint32_t code) {
  if (code == 23) {
    ui_WindowInvalidate(w);
    return 1;
  }
  if ((code >= 17 && code <= 22) || code == 25) return 1;
  if (c->mode == kView) {
    if (code == 13) {
      Close(w);
    } else {
      mmi_IndicateReject();
    }
    return 1;
  }
  const bool twelve = c->time.format == MMI_TIME_FORMAT_12;
  if (code == 15 || code == 16) {
    const bool up = code == 15;
    if (c->mode == kTime) {
      if (c->timeField == 0) {
        ui_ClockHourStep(&c->time, up);
      } else if (c->timeField == 1) {
        c->time.minute = static_cast<uint8_t>(up ? (c->time.minute + 1) % 60 : (c->time.minute + 59) % 60);
      } else {
        c->time.pm = c->time.pm != 0 ? 0 : 1;
      }
    } else {
      ui_ClockDateStep(&c->date, c->order[c->dateField], up);
    }
    Changed(w);
    return 1;
  }
  if (code == 13) {
    if (c->mode == kTime) {
      if (c->timeField == 0) {
        Close(w);
        return 1;
      }
      c->timeField--;
    } else if (c->dateField == 0) {
      if (c->dateEntry != 0) {
        c->mode = kTime;
      } else {
        Close(w);
        return 1;
      }
    } else {
      c->dateField--;
    }
    Changed(w);
    return 1;
  }
  if (code == 14) {
    if (c->mode == kTime) {
      if (c->timeField == 0 || (c->timeField == 1 && twelve)) {
        c->timeField++;
        Changed(w);
      } else {
        TimeFinished(w, c);
      }
    } else if (c->dateField < 2) {
      c->dateField++;
      Changed(w);
    } else {
      DateFinished(w, c);
    }
    return 1;
  }
  return 0;
}

int Message(QwWindow* w, ClockScreen* c, const TaskMessage* m) {
  switch (m->id) {
    case kSetResult: {
      if (m->size < 13) return 1;
      const uint8_t result = reinterpret_cast<const uint8_t*>(m)[12];
      if (c->mode == kTime) {
        ui_ShowPopupText(result != 0 ? 478 : 480);
        if (result != 0) Close(w);
      } else if (c->mode == kDate) {
        if (result == 0) {
          ui_ShowPopupText(481);
        } else if (c->dateEntry != 0) {
          ui_WindowInvalidate(w);
          ui_ShowPopupText(913);
        } else {
          ui_ShowPopupText(479);
          Close(w);
        }
      }
      return 1;
    }
    case MSG_ID_CLOCK_STORED:
      if (c->mode == kView) {
        Load(c);
        ui_WindowInvalidate(w);
      }
      return 1;
    case kViewTimeout:
      if (c->mode == kView) Close(w);
      return 1;
    case kKeyRepeat:
      if (c->lastKey != 0) (void)Key(w, c, c->lastKey);
      return 1;
    case kRedraw:
      ui_WindowInvalidate(w);
      return 1;
    default:
      return 0;
  }
}

int Event(QwEvent* e) {
  QwWindow* w = e->window;
  ClockScreen* c = Rec(w);
  if (c == nullptr) return ui_ScreenEventDefault(e);
  switch (e->type) {
    case QW_EVENT_KEY_DOWN:
      c->lastKey = static_cast<uint32_t>(e->arg1) & kKeyMask;
      return Key(w, c, c->lastKey);
    case QW_EVENT_ENGINE:
      if (Message(w, c, reinterpret_cast<const TaskMessage*>(e->arg1)) != 0) return 1;
      return ui_ScreenEventDefault(e);
    case QW_EVENT_FOCUS_IN:
      // Back on top (a popup above it closed): the time bar over the face as
      // when it opened from the menu, the soft-key bar shown, the face drawn
      // again with its labels.
      ui_TopBarTime(0, 0);
      ui_OverlayRefresh(0);
      ui_WindowInvalidate(w);
      return 0;
    case QW_EVENT_MESSAGE:
      if (e->arg1 == 1) Qw_WindowDestroy(w);
      return 0;
    case QW_EVENT_DESTROYED:
      if (c->mode == kView && gViewTimer != nullptr) sys_TimerDelete(&gViewTimer);
      return ui_ScreenEventDefault(e);
    default:
      return ui_ScreenEventDefault(e);
  }
}

}  // namespace

QwWindow* ui_ClockScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  uint8_t mode = 0;
  if (item == 284) {
    mode = kView;
  } else if (item == 285) {
    mode = kTime;
  } else if (item == 288) {
    mode = kDate;
  } else {
    return nullptr;
  }
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof(ClockScreen));
  ClockScreen* c = Rec(w);
  c->mode = mode;
  Load(c);
  if (DayFirst()) {
    c->order[0] = UI_CLOCK_DAY;
    c->order[1] = UI_CLOCK_MONTH;
  } else {
    c->order[0] = UI_CLOCK_MONTH;
    c->order[1] = UI_CLOCK_DAY;
  }
  c->order[2] = UI_CLOCK_YEAR;
  w->eventHandler = Event;
  ui_ScreenSetDrawHandler(w, Draw);
  w->focusable = 1;
  if (mode == kView) {
    if (c->dateEntry != 0) sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_CLOCK_CHANGED, 0);
    if (gViewTimer == nullptr) gViewTimer = sys_TimerCreateEvent(kViewTimeout, TASK_UIMMI_ENGINE);
    sys_TimerStart(gViewTimer, kViewMs);
  } else if (c->entryNotice != 0) {
    // Once the entry is up and has the focus; closing the notice closes the
    // entry (or item 289 above it).
    sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) {
      QwWindow* top = ui_TopScreen();
      const uint32_t item = ui_ScreenItemOf(top);
      if (item == 285 || item == 288) (void)ui_ScreenOpen(top, kItemEntryNotice, 0);
    });
  }
  return w;
}

void ui_ClockScreenOpenEdit() {
  (void)ui_ScreenOpen(nullptr, mmi_HeadTimeOffsetKind() != 0 ? 289 : 285, 0);
}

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
