#include "ui/position/position_display.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/remote_display.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/location_requests.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/bars.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screens.h"
#include "ui/position/grid_conversion.h"

namespace {

// snprintf for the page texts, which are cut to their rows and fields on
// purpose (a plain snprintf call draws GCC's truncation warnings).
__attribute__((format(printf, 3, 4))) int Fmt(char* out, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(out, size, format, ap);
  va_end(ap);
  return n;
}

constexpr uint32_t kFieldMs = 1000;
constexpr uint32_t kOldAnswerS = 60;
constexpr uint32_t kTextNone = 703;
constexpr uint32_t kTextNoPosition = 179;
constexpr uint32_t kTextBytes = UI_TEXT_CHARS + 1;
constexpr uint8_t kInstance = 2;
constexpr uint32_t kHeadNameChars = 15;
constexpr uint32_t kRowChars = 20;

// Where each message's fields sit (offsets from the message start).
constexpr uint32_t kReplyBytes = 92;      // 0x1C75: the fix fields from status at 16
constexpr uint32_t kReplyFixAt = 16;
constexpr uint32_t kReportBytes = 132;    // 0x1CFB: label at 22 (15 bytes), block at 40
constexpr uint32_t kReportLabelAt = 22;
constexpr uint32_t kReportLabelBytes = 15;
constexpr uint32_t kReportUnitAt = 16;
constexpr uint32_t kReportBlockAt = 40;

struct State {
  PositionRecord record;
  PositionDisplayState view;
  char label[UI_POSITION_LABEL_CHARS + 1];
  uint8_t gridCached;  // 0 unread, 1 on, 2 off
  uint8_t pagesLogged;
  SwTimer* fieldTimer;
};

State g;
SwStartCount gFieldRun;

// ---- Record layout -------------------------------------------------------------

PositionRecord Cleared() {
  PositionRecord r{};
  r.band = '?';
  r.age = UI_POSITION_AGE_NONE;
  return r;
}

void ClearGrid(PositionRecord* r) {
  r->zone = 0;
  r->easting = 0;
  r->northing = 0;
  r->band = '?';
}

bool GridDisplay() {
  if (g.gridCached == 0) {
    const bool on = db_IsInstanceOpen(kInstance) && db_ReadField(nullptr, UI_FIELD_GRID_DISPLAY, 0, 0, 1, 0, 0) != 0;
    g.gridCached = on ? 1 : 2;
  }
  return g.gridCached == 1;
}

uint32_t Units() {
  if (!db_IsInstanceOpen(kInstance)) return 0;
  return db_ReadField(nullptr, UI_FIELD_UNITS, 0, 0, 8, 0, 0);
}

uint32_t DateOrder() {
  if (!db_IsInstanceOpen(kInstance)) return 0;
  return db_ReadField(nullptr, UI_FIELD_DATE_ORDER, 0, 0, 16, 0, 0);
}

void Copy(char* out, uint32_t size, const char* text) {
  if (out == nullptr || size == 0) return;
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n != 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

void Text(uint32_t id, char* out, uint32_t size) { ui_TextGet(id, out, size); }

// The fix fields as the location service lays them out from the status word
// (see GpsFix): status, time, date, latitude, longitude, speed, course and
// altitude.
void DecodeFix(const uint8_t* f, PositionRecord* r, uint32_t* latCode, uint32_t* lonCode) {
  const uint32_t status = sys_GetBe32(f);
  r->fixState = static_cast<uint16_t>(status > 3 ? 3 : status);
  r->hour = f[4];
  r->minute = f[5];
  r->second = f[6];
  r->year = f[7];
  r->month = f[8];
  r->day = f[9];
  r->latDegrees = sys_GetBe16(f + 10);
  r->latMinutes = sys_GetBe16(f + 12);
  r->latFraction = sys_GetBe16(f + 14);
  *latCode = sys_GetBe32(f + 16);
  r->lonDegrees = sys_GetBe16(f + 20);
  r->lonMinutes = sys_GetBe16(f + 22);
  r->lonFraction = sys_GetBe16(f + 24);
  *lonCode = sys_GetBe32(f + 28);
  r->speed = sys_GetBe16(f + 32);
  r->speedTenths = sys_GetBe16(f + 34);
  r->course = sys_GetBe16(f + 36);
  r->altitude = static_cast<int16_t>(sys_GetBe16(f + 48));
  r->altitudeTenths = sys_GetBe16(f + 50);
}

// A 92-byte position block of the location service (0x1CFB at 40, the
// stored answer of 0x1CFE): the fix fields from 0, then distance/bearing
// valid at 68, distance 72, bearing 76, age 80, hasRmc 84, hasGga 85.
PositionRecord DecodeBlock(const uint8_t* b, uint32_t* latCode, uint32_t* lonCode) {
  PositionRecord r = Cleared();
  DecodeFix(b, &r, latCode, lonCode);
  r.relativeValid = b[68];
  r.distance = sys_GetBe32(b + 72);
  r.bearing = sys_GetBe16(b + 76);
  r.age = sys_GetBe32(b + 80);
  r.courseValid = b[84];
  r.altitudeValid = b[85];
  return r;
}

// ---- Field timer ------------------------------------------------------------------

void FieldExpired(uint32_t*) {
  struct Tick {
    uint32_t run;
  };
  auto* t = static_cast<Tick*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        if (sys_StartCountCurrent(&gFieldRun, static_cast<const Tick*>(args)->run)) ui_PosFieldStep(0, 0, 0, 0, 0);
      },
      sizeof(Tick)));
  t->run = sys_StartCountNow(&gFieldRun);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void FieldTimerRestart() {
  sys_StartCountBump(&gFieldRun);
  if (g.view.fieldCount == 0) {
    if (g.fieldTimer != nullptr) sys_TimerStop(g.fieldTimer);
    return;
  }
  g.view.fieldIndex = 0;
  if (g.fieldTimer == nullptr) g.fieldTimer = sys_TimerCreateArg(FieldExpired, 0);
  sys_TimerStartPeriodic(g.fieldTimer, kFieldMs);
}

// ---- Page list ----------------------------------------------------------------------

struct PageMap {
  uint8_t kind;
  uint8_t when;  // 0 always, 1 grid display, 2 source non-zero, 3 head offset
};
constexpr PageMap kPageOfEntry[14] = {
    {0, 0xFF}, {UI_PAGE_UTM, 1},        {UI_PAGE_DMS, 0},   {UI_PAGE_DEC_DEGREES, 0}, {UI_PAGE_COURSE_SPEED, 0},
    {UI_PAGE_ALTITUDE, 0}, {UI_PAGE_MGRS, 1}, {UI_PAGE_MGRS_SQUARE, 1}, {UI_PAGE_TIME, 0},
    {UI_PAGE_MGRS_LABELLED, 1}, {UI_PAGE_DEC_MINUTES, 0}, {UI_PAGE_AGE, 2}, {UI_PAGE_LOCAL_TIME, 3},
    {UI_PAGE_DISTANCE, 2},
};
static_assert(sizeof kPageOfEntry / sizeof kPageOfEntry[0] == 14, "entries 0..13");

bool PageWanted(const PageMap& p) {
  switch (p.when) {
    case 0:
      return true;
    case 1:
      return GridDisplay();
    case 2:
      return g.view.source != 0;
    case 3:
      return mmi_HeadTimeOffsetPresent(mmi_CurrentHeadIndex());
    default:
      return false;
  }
}

// ---- Text helpers -------------------------------------------------------------------

uint32_t CurrentKind() { return g.view.pageCount == 0 ? UI_PAGE_DMS : g.view.pages[g.view.page]; }

void Hemisphere(char h, char* out, uint32_t size) {
  if (h == 'N') {
    Text(369, out, size);
  } else if (h == 'S') {
    Text(370, out, size);
  } else if (h == 'E') {
    Text(371, out, size);
  } else if (h == 'W') {
    Text(372, out, size);
  } else {
    Copy(out, size, "");
  }
}

// Latitude and longitude of the record in the page kind's format; a missing
// hemisphere gives zero values.
void LatLonText(uint32_t kind, bool latitude, char* out, uint32_t size) {
  const PositionRecord& r = g.record;
  const bool known = latitude ? (r.latHemisphere == 'N' || r.latHemisphere == 'S')
                              : (r.lonHemisphere == 'E' || r.lonHemisphere == 'W');
  const uint32_t d = !known ? 0 : latitude ? r.latDegrees : r.lonDegrees;
  const uint32_t m = !known ? 0 : latitude ? r.latMinutes : r.lonMinutes;
  const uint32_t f = !known ? 0 : latitude ? r.latFraction : r.lonFraction;
  if (kind == UI_PAGE_DEC_DEGREES) {
    ui_FormatLatLonDecDeg(d, m, f, out, size);
  } else if (kind == UI_PAGE_DEC_MINUTES) {
    ui_FormatLatLonDecMin(d, m, f, out, size);
  } else {
    ui_FormatLatLonDms(d, m, f, out, size);
  }
}

// Time and date moved by the current head's offset.
void LocalTimeDate(TimeOfDay* time, ClockDate* date) {
  ui_PositionTimeDate(g.record, date, time);
  const uint8_t slot = mmi_CurrentHeadIndex();
  if (!mmi_HeadTimeOffsetPresent(slot)) return;
  const auto minutes = static_cast<int16_t>(mmi_HeadTimeOffset(slot));
  if (date->day == 0 || date->month == 0) {
    // No date to move: the time alone wraps within the day.
    ClockDate any{1, 1, 2000, 0};
    ui_TimeApplyOffset(time, &any, time, &any, minutes, 0);
    return;
  }
  ui_TimeApplyOffset(time, date, time, date, minutes, 0);
}

bool DateShown() { return g.record.fixState != 3 && g.record.day != 0 && g.record.month != 0; }

void DateText(const ClockDate& date, char* out, uint32_t size) {
  char sep[8];
  Text(491, sep, sizeof sep);
  const uint32_t yy = date.year % 100;
  if (DateOrder() == 0) {
    Fmt(out, size, "%.02u%s%.02u%s%.02u", static_cast<unsigned>(date.day), sep,
                  static_cast<unsigned>(date.month), sep, static_cast<unsigned>(yy));
  } else {
    Fmt(out, size, "%.02u%s%.02u%s%.02u", static_cast<unsigned>(date.month), sep,
                  static_cast<unsigned>(date.day), sep, static_cast<unsigned>(yy));
  }
}

// Row text: a label at the left and its value right-aligned (the dialog
// line's right-tail mark between them), cut to the collect buffer.
void Row(char* out, const char* label, const char* value) {
  if (label[0] == '\0') {
    Copy(out, UI_POSITION_COLLECT_BYTES, value);
  } else if (value[0] == '\0') {
    Copy(out, UI_POSITION_COLLECT_BYTES, label);
  } else {
    // Cut to the row (a negative answer is an encoding error: no row).
    if (Fmt(out, UI_POSITION_COLLECT_BYTES, "%s%c%s", label, static_cast<char>(UI_RIGHT_TAIL), value) < 0)
      out[0] = '\0';
  }
}

// A value alone, right-aligned.
void RightRow(char* out, const char* value) {
  if (value[0] == '\0') {
    out[0] = '\0';
    return;
  }
  if (Fmt(out, UI_POSITION_COLLECT_BYTES, "%c%s", static_cast<char>(UI_RIGHT_TAIL), value) < 0) out[0] = '\0';
}

// The collected (mirrored) text of a drawn row: the right-tail mark is a
// blank between label and value, nothing before a lone value.
void Collected(char* row) {
  char* out = row;
  for (const char* in = row; *in != '\0'; in++) {
    if (*in != static_cast<char>(UI_RIGHT_TAIL)) {
      *out++ = *in;
    } else if (out != row) {
      *out++ = ' ';
    }
  }
  *out = '\0';
}

void Labelled(char* out, uint32_t labelText, const char* value) {
  char label[kTextBytes];
  Text(labelText, label, sizeof label);
  Row(out, label, value);
}

// The sender text of the age page: the unit id while the field index is 0
// or 1, else the report's label field index - 2.
void SenderText(char* out, uint32_t size) {
  if (g.view.fieldIndex < 2) {
    mmi_LocationValueText(0, out, size);
    return;
  }
  (void)mmi_LocationField(g.view.fieldIndex - 2u, out, size);
}

void TitleText(uint32_t kind, char* out, uint32_t size) {
  const PositionRecord& r = g.record;
  switch (kind) {
    case UI_PAGE_MGRS:
    case UI_PAGE_MGRS_LABELLED:
      Text(622, out, size);
      return;
    case UI_PAGE_MGRS_SQUARE:
      Text(623, out, size);
      return;
    case UI_PAGE_UTM: {
      char title[kTextBytes];
      char hemi[kTextBytes];
      Text(719, title, sizeof title);
      Text(r.latHemisphere == 'N' ? 720 : 721, hemi, sizeof hemi);
      Fmt(out, size, "%s %u%s", title, static_cast<unsigned>(r.zone), hemi);
      return;
    }
    case UI_PAGE_DISTANCE:
      Text(748, out, size);
      return;
    default:
      break;
  }
  if (g.view.source != 0 && g.view.fieldIndex >= 2 && !(kind == UI_PAGE_AGE && g.view.source == 3)) {
    (void)mmi_LocationField(g.view.fieldIndex - 2u, out, size);
    return;
  }
  static constexpr uint32_t kBySource[] = {0, 447, 448, 222};
  if (g.view.source == 0) {
    ui_TitleTextGet(96, out, size);
    return;
  }
  Text(kBySource[g.view.source & 3], out, size);
}

void StatusText(char* out, uint32_t size) {
  const PositionRecord& r = g.record;
  uint32_t id = 450;
  if (g.view.source != 0) {
    id = r.fixState == 1 ? 449 : r.fixState == 2 ? 823 : 450;
  } else if (r.statusSelector != 0) {
    id = 450;
  } else if (r.fixState == 1 && r.fixMode != 1) {
    id = 449;
  } else if (r.fixState != 0 && r.fixState != 3) {
    id = 823;
  }
  Text(id, out, size);
}

// The page's rows into the collect buffers 1 and 2.
void PageRows(uint32_t kind, char* row1, char* row2) {
  const PositionRecord& r = g.record;
  char a[kTextBytes] = {};
  char b[kTextBytes] = {};
  row1[0] = '\0';
  row2[0] = '\0';
  switch (kind) {
    case UI_PAGE_ALTITUDE:
      ui_FormatAltitude(r, Units(), a, sizeof a);
      Labelled(row1, 624, a);
      return;
    case UI_PAGE_COURSE_SPEED: {
      const bool shown = r.courseValid != 0 && r.fixMode != 1;
      if (shown) Fmt(a, sizeof a, "%.3u%c", static_cast<unsigned>(r.course), UI_DEGREE_SIGN);
      if (shown) ui_FormatSpeed(r, Units(), b, sizeof b);
      Labelled(row1, 228, a);
      Labelled(row2, 229, b);
      return;
    }
    case UI_PAGE_DEC_DEGREES:
    case UI_PAGE_DMS:
    case UI_PAGE_DEC_MINUTES: {
      char h[kTextBytes];
      LatLonText(kind, true, a, sizeof a);
      Hemisphere(r.latHemisphere, h, sizeof h);
      Fmt(row1, UI_POSITION_COLLECT_BYTES, "%s%s", a, h);
      LatLonText(kind, false, b, sizeof b);
      Hemisphere(r.lonHemisphere, h, sizeof h);
      Fmt(row2, UI_POSITION_COLLECT_BYTES, "%s%s", b, h);
      return;
    }
    case UI_PAGE_MGRS:
    case UI_PAGE_MGRS_LABELLED:
    case UI_PAGE_MGRS_SQUARE: {
      MgrsRef m{};
      ui_PositionMgrs(r, &m);
      char column = '?';
      char rowLetter = '?';
      uint32_t six = 0;
      ui_PositionMgrsShort(r, &column, &rowLetter, &six);
      if (kind == UI_PAGE_MGRS) {
        Fmt(a, sizeof a, "%u%c", static_cast<unsigned>(m.zone), m.band);
        Labelled(row1, 254, a);
        Fmt(b, sizeof b, "%c%c%06u", column, rowLetter, static_cast<unsigned>(six));
        RightRow(row2, b);
      } else if (kind == UI_PAGE_MGRS_LABELLED) {
        Fmt(a, sizeof a, "%u%c %c%c", static_cast<unsigned>(m.zone), m.band, m.column, m.row);
        Labelled(row1, 254, a);
        Fmt(b, sizeof b, "%06u", static_cast<unsigned>(six));
        Labelled(row2, 722, b);
      } else {
        Fmt(row1, UI_POSITION_COLLECT_BYTES, "%u%c %c%c", static_cast<unsigned>(m.zone), m.band, m.column,
                      m.row);
        Fmt(row2, UI_POSITION_COLLECT_BYTES, "%.5u %.5u", static_cast<unsigned>(m.easting),
                      static_cast<unsigned>(m.northing));
      }
      return;
    }
    case UI_PAGE_SOURCE: {
      char format[kTextBytes];
      Text(315, format, sizeof format);
      char unit[kTextBytes] = {};
      if (g.view.sourceUnit != 0) {
        (void)ui_FormatText(unit, sizeof unit, format, {g.view.sourceUnit});
      }
      if (g.label[0] == '\0') {
        Copy(row1, UI_POSITION_COLLECT_BYTES, unit);
      } else {
        Copy(row1, UI_POSITION_COLLECT_BYTES, g.label);
        Copy(row2, UI_POSITION_COLLECT_BYTES, unit);
      }
      return;
    }
    case UI_PAGE_TIME:
    case UI_PAGE_LOCAL_TIME: {
      TimeOfDay t{};
      ClockDate d{};
      LocalTimeDate(&t, &d);
      char label[kTextBytes];
      if (kind == UI_PAGE_LOCAL_TIME) {
        char name[kHeadNameChars + 1];
        mmi_HeadNameCopy(mmi_CurrentHeadIndex(), name, sizeof name);
        Fmt(label, sizeof label, "%s:", name);
      } else {
        Text(230, label, sizeof label);
      }
      if (r.fixState == 3) {
        Text(kTextNone, a, sizeof a);
      } else {
        Fmt(a, sizeof a, "%.2u:%.2u:%.2u", static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
                      static_cast<unsigned>(t.second));
      }
      Row(row1, label, a);
      if (DateShown()) {
        DateText(d, b, sizeof b);
        RightRow(row2, b);
      }
      return;
    }
    case UI_PAGE_UTM:
      Fmt(a, sizeof a, "%.5u", static_cast<unsigned>(r.easting));
      Labelled(row1, 270, a);
      Fmt(b, sizeof b, "%.5u", static_cast<unsigned>(r.northing));
      Labelled(row2, 271, b);
      return;
    case UI_PAGE_AGE: {
      char label[kTextBytes];
      Text(750, label, sizeof label);
      SenderText(a, sizeof a);
      Row(row1, label, a);
      ui_FormatAge(r.age, b, sizeof b);
      Labelled(row2, 751, b);
      return;
    }
    case UI_PAGE_DISTANCE: {
      char unit[kTextBytes] = {};
      if (ui_FormatDistance(r.relativeValid, r.distance, Units(), a, sizeof a, unit, sizeof unit)) {
        const size_t n = std::strlen(a);
        Fmt(a + n, sizeof a - n, " %s", unit);
      }
      Labelled(row1, 744, a);
      (void)ui_FormatBearing(r.relativeValid, r.distance, r.bearing, b, sizeof b);
      Labelled(row2, 747, b);
      return;
    }
    default:
      return;
  }
}

}  // namespace

// ---- Record ------------------------------------------------------------------------

void ui_PositionRecordEncode(const PositionRecord& r, uint8_t* b) {
  std::memset(b, 0, UI_POSITION_MESSAGE_BYTES - 8);
  sys_PutBe16(b + 0, r.latDegrees);
  sys_PutBe16(b + 2, r.latMinutes);
  sys_PutBe16(b + 4, r.latFraction);
  b[6] = static_cast<uint8_t>(r.latHemisphere);
  sys_PutBe16(b + 8, r.lonDegrees);
  sys_PutBe16(b + 10, r.lonMinutes);
  sys_PutBe16(b + 12, r.lonFraction);
  b[14] = static_cast<uint8_t>(r.lonHemisphere);
  b[15] = r.hour;
  b[16] = r.minute;
  b[17] = r.second;
  b[18] = r.year;
  b[19] = r.month;
  b[20] = r.day;
  sys_PutBe16(b + 22, r.speed);
  sys_PutBe16(b + 24, r.speedTenths);
  sys_PutBe16(b + 26, r.course);
  sys_PutBe16(b + 28, r.reserved);
  sys_PutBe16(b + 30, r.fixState);
  sys_PutBe16(b + 32, r.fixMode);
  b[34] = r.statusSelector;
  sys_PutBe16(b + 36, r.zone);
  sys_PutBe32(b + 40, r.easting);
  sys_PutBe32(b + 44, r.northing);
  b[48] = static_cast<uint8_t>(r.band);
  sys_PutBe16(b + 50, static_cast<uint16_t>(r.altitude));
  sys_PutBe16(b + 52, r.altitudeTenths);
  b[54] = r.courseValid;
  b[55] = r.altitudeValid;
  b[56] = r.relativeValid;
  sys_PutBe32(b + 60, r.distance);
  sys_PutBe16(b + 64, r.bearing);
  sys_PutBe32(b + 68, r.age);
  sys_PutBe32(b + 72, r.further1);
  sys_PutBe16(b + 76, r.further2);
  sys_PutBe16(b + 78, r.further3);
  sys_PutBe32(b + 80, r.further4);
}

PositionRecord ui_PositionRecordDecode(const uint8_t* b) {
  PositionRecord r{};
  r.latDegrees = sys_GetBe16(b + 0);
  r.latMinutes = sys_GetBe16(b + 2);
  r.latFraction = sys_GetBe16(b + 4);
  r.latHemisphere = static_cast<char>(b[6]);
  r.lonDegrees = sys_GetBe16(b + 8);
  r.lonMinutes = sys_GetBe16(b + 10);
  r.lonFraction = sys_GetBe16(b + 12);
  r.lonHemisphere = static_cast<char>(b[14]);
  r.hour = b[15];
  r.minute = b[16];
  r.second = b[17];
  r.year = b[18];
  r.month = b[19];
  r.day = b[20];
  r.speed = sys_GetBe16(b + 22);
  r.speedTenths = sys_GetBe16(b + 24);
  r.course = sys_GetBe16(b + 26);
  r.reserved = sys_GetBe16(b + 28);
  r.fixState = sys_GetBe16(b + 30);
  r.fixMode = sys_GetBe16(b + 32);
  r.statusSelector = b[34];
  r.zone = sys_GetBe16(b + 36);
  r.easting = sys_GetBe32(b + 40);
  r.northing = sys_GetBe32(b + 44);
  r.band = static_cast<char>(b[48]);
  r.altitude = static_cast<int16_t>(sys_GetBe16(b + 50));
  r.altitudeTenths = sys_GetBe16(b + 52);
  r.courseValid = b[54];
  r.altitudeValid = b[55];
  r.relativeValid = b[56];
  r.distance = sys_GetBe32(b + 60);
  r.bearing = sys_GetBe16(b + 64);
  r.age = sys_GetBe32(b + 68);
  r.further1 = sys_GetBe32(b + 72);
  r.further2 = sys_GetBe16(b + 76);
  r.further3 = sys_GetBe16(b + 78);
  r.further4 = sys_GetBe32(b + 80);
  return r;
}

void ui_PositionStore(const PositionRecord& in, uint32_t latCode, uint32_t lonCode, uint32_t source) {
  PositionRecord r = in;
  r.latHemisphere = latCode == 2 ? 'S' : 'N';
  r.lonHemisphere = lonCode == 3 ? 'E' : 'W';
  g.view.source = source;
  if ((latCode == 1 || latCode == 2) && g.view.gridPending == 0 && GridDisplay()) {
    g.view.gridPending = 1;
    ui_GridConvertRequest(r);
    return;
  }
  ClearGrid(&r);
  g.record = r;
}

void ui_PositionFromReply(const TaskMessage* m) {
  if (m->size < kReplyBytes) {
    log_Error(UI_LOG_POS_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  PositionRecord r = Cleared();
  uint32_t latCode = 0;
  uint32_t lonCode = 0;
  DecodeFix(p + kReplyFixAt, &r, &latCode, &lonCode);
  r.fixMode = static_cast<uint16_t>(sys_GetBe32(p + 80));
  r.courseValid = p[84];
  r.altitudeValid = p[85];
  r.age = sys_GetBe32(p + 88);
  ui_PositionStore(r, latCode, lonCode, 0);
}

void ui_PositionFromReport(const TaskMessage* m) {
  if (m->size < kReportBytes) {
    log_Error(UI_LOG_POS_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  g.view.sourceUnit = sys_GetBe32(p + kReportUnitAt);
  std::memset(g.label, 0, sizeof g.label);
  // The label is terminated within its field, whatever the peer sent.
  const void* end = std::memchr(p + kReportLabelAt, 0, kReportLabelBytes);
  const size_t n = end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (p + kReportLabelAt))
                                  : kReportLabelBytes;
  std::memcpy(g.label, p + kReportLabelAt, n);
  const uint8_t* block = p + kReportBlockAt;
  const uint32_t status = sys_GetBe32(block);
  if (status != 1 && status != 2) {
    g.view.receivedPosition = 0;
    return;
  }
  g.view.receivedPosition = 1;
  // The label with the unit id on its own line gives the age page's fields.
  char text[UI_POSITION_LABEL_CHARS + 1];
  if (g.label[0] != '\0' && std::strchr(g.label, '\n') == nullptr) {
    if (Fmt(text, sizeof text, "%s\n%" PRIu32, g.label, g.view.sourceUnit) < 0) text[0] = '\0';
  } else {
    Copy(text, sizeof text, g.label);
  }
  mmi_LocationTextSet(text, g.view.sourceUnit);
  uint32_t latCode = 0;
  uint32_t lonCode = 0;
  const PositionRecord r = DecodeBlock(block, &latCode, &lonCode);
  ui_PositionStore(r, latCode, lonCode, 2);
}

void ui_PositionFromAnswer(const uint8_t* record92) {
  uint32_t latCode = 0;
  uint32_t lonCode = 0;
  PositionRecord r = DecodeBlock(record92, &latCode, &lonCode);
  if (r.age != UI_POSITION_AGE_NONE && r.age > kOldAnswerS) r.fixState = 2;
  ui_PositionStore(r, latCode, lonCode, 3);
}

void ui_PositionGridResult(const TaskMessage* m) {
  g.view.gridPending = 0;
  if (m->size < UI_POSITION_MESSAGE_BYTES) {
    log_Error(UI_LOG_POS_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  g.record = ui_PositionRecordDecode(reinterpret_cast<const uint8_t*>(m) + 8);
}

void ui_PositionGridDiscard(const TaskMessage*) { g.view.gridPending = 0; }

bool ui_PositionGridMessage(uint32_t item, const TaskMessage* m) {
  if (item == 75 || item == 271 || item == 273 || item == 276 || item == 279) {
    ui_PositionGridResult(m);
    return true;
  }
  ui_PositionGridDiscard(m);
  return false;
}

void ui_PositionScreenReset(uint32_t) {
  g.view.source = 0;
  g.view.gridPending = 0;
  ui_PosPagesBuild();
}

void ui_PositionShowReceived() {
  g.view.source = 2;
  ClearGrid(&g.record);
  ui_PosPagesBuild();
}

void ui_PositionShowAnswer() {
  g.view.source = 3;
  ClearGrid(&g.record);
  ui_PosPagesBuild();
}

void ui_PositionUnavailable() {
  ui_ShowPopupText(kTextNoPosition);
  mmi_IndicateReject();
}

const PositionRecord& ui_PositionCurrent() { return g.record; }

// ---- Pages ----------------------------------------------------------------------------

void ui_PosPagesBuild() {
  uint32_t n = 0;
  if (g.view.source == 2) g.view.pages[n++] = UI_PAGE_SOURCE;
  if (db_IsInstanceOpen(kInstance)) {
    const uint16_t records = db_GetRecordCount(nullptr, UI_FIELD_POSITION_PAGES);
    uint32_t wanted = n;
    for (uint16_t i = 0; i < records; i++) {
      const uint32_t entry = db_ReadField(nullptr, UI_FIELD_POSITION_PAGES, i, 0, 16, 0, 0);
      if (entry < 1 || entry > 13 || !PageWanted(kPageOfEntry[entry])) continue;
      wanted++;
      if (n < UI_POSITION_PAGES_MAX) g.view.pages[n++] = kPageOfEntry[entry].kind;
    }
    if (wanted > UI_POSITION_PAGES_MAX && g.pagesLogged == 0) {
      g.pagesLogged = 1;
      log_Error(UI_LOG_POS_PAGES, HAL_HERE(), wanted, 0);
    }
  }
  g.view.pageCount = static_cast<uint16_t>(n);
  g.view.page = 0;
  FieldTimerRestart();
}

namespace {

void Moved(QwWindow* screen) {
  if (screen != nullptr) ui_WindowInvalidate(screen);
  mmi_IndicateAccept();
  FieldTimerRestart();
}

}  // namespace

void ui_PosPageNext(QwWindow* screen) {
  if (g.view.pageCount == 0) {
    mmi_IndicateReject();
    return;
  }
  if (g.view.page + 1u < g.view.pageCount) {
    if (g.view.source == 2 && g.view.receivedPosition == 0) {
      g.view.page = 0;
      mmi_IndicateReject();
      return;
    }
    g.view.page++;
  } else if (ui_ScreenFeatureFlag()) {
    g.view.page = 0;
  } else {
    mmi_IndicateReject();
    return;
  }
  Moved(screen);
}

void ui_PosPagePrev(QwWindow* screen) {
  if (g.view.pageCount == 0) {
    mmi_IndicateReject();
    return;
  }
  if (g.view.page > 0) {
    g.view.page--;
  } else if (!ui_ScreenFeatureFlag()) {
    mmi_IndicateReject();
    return;
  } else if (g.view.source == 2 && g.view.receivedPosition == 0) {
    g.view.page = 0;
    mmi_IndicateReject();
    return;
  } else {
    g.view.page = static_cast<uint8_t>(g.view.pageCount - 1);
  }
  Moved(screen);
}

void ui_PosPageDraw(QwWindow* screen) {
  for (auto& c : g.view.collect) c[0] = '\0';
  const uint32_t kind = CurrentKind();
  char title[kTextBytes];
  char status[kTextBytes];
  TitleText(kind, title, sizeof title);
  StatusText(status, sizeof status);
  Copy(g.view.collect[0], UI_POSITION_COLLECT_BYTES, title);
  PageRows(kind, g.view.collect[1], g.view.collect[2]);
  ui_TitleBarSet(3, 0, 0, title, 0);
  ui_TitleBarSecondText(status);
  DialogRecord* d = screen != nullptr ? ui_GetDialogRecord(screen) : nullptr;
  if (d != nullptr) {
    Copy(d->title, sizeof d->title, title);
    for (uint32_t i = 0; i < 2; i++) Copy(ui_DialogLine(d, i), ui_DialogLineSize(i), g.view.collect[i + 1]);
    ui_WindowInvalidate(screen);
  }
  for (uint32_t i = 1; i < 3; i++) Collected(g.view.collect[i]);
}

void ui_PosPageText(char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  const PositionRecord& r = g.record;
  const uint32_t kind = CurrentKind();
  char t1[kTextBytes];
  char t2[kTextBytes];
  char t3[kTextBytes];
  char t4[kTextBytes];
  MgrsRef m{};
  char column = '?';
  char row = '?';
  uint32_t six = 0;
  ui_PositionMgrs(r, &m);
  ui_PositionMgrsShort(r, &column, &row, &six);
  switch (kind) {
    case UI_PAGE_MGRS:
      Text(622, t1, sizeof t1);
      Text(254, t2, sizeof t2);
      Fmt(out, size, "%s %s%u%c\r%c%c%06u", t1, t2, static_cast<unsigned>(m.zone), m.band, column, row,
                    static_cast<unsigned>(six));
      return;
    case UI_PAGE_MGRS_LABELLED:
      Text(622, t1, sizeof t1);
      Text(254, t2, sizeof t2);
      Text(722, t3, sizeof t3);
      Fmt(out, size, "%s\r%s%u%c %c%c\r%s%06u", t1, t2, static_cast<unsigned>(m.zone), m.band, m.column,
                    m.row, t3, static_cast<unsigned>(six));
      return;
    case UI_PAGE_MGRS_SQUARE:
      Text(623, t1, sizeof t1);
      Fmt(out, size, "%s %u%c %c%c\r%.5u %.5u", t1, static_cast<unsigned>(m.zone), m.band, m.column, m.row,
                    static_cast<unsigned>(m.easting), static_cast<unsigned>(m.northing));
      return;
    case UI_PAGE_UTM: {
      char unit[kTextBytes];
      Text(719, t1, sizeof t1);
      Text(r.latHemisphere == 'N' ? 720 : 721, t2, sizeof t2);
      Text(692, unit, sizeof unit);
      Text(371, t3, sizeof t3);
      Text(369, t4, sizeof t4);
      Fmt(out, size, "%s%u%s\r %.5u%s %s\r %.5u%s %s", t1, static_cast<unsigned>(r.zone), t2,
                    static_cast<unsigned>(r.easting), unit, t3, static_cast<unsigned>(r.northing), unit, t4);
      return;
    }
    default: {
      const uint32_t format = kind == UI_PAGE_DEC_DEGREES || kind == UI_PAGE_DEC_MINUTES ? kind : UI_PAGE_DMS;
      char lat[kRowChars + 1];
      char lon[kRowChars + 1];
      LatLonText(format, true, lat, sizeof lat);
      LatLonText(format, false, lon, sizeof lon);
      Hemisphere(r.latHemisphere, t1, kRowChars + 1);
      Hemisphere(r.lonHemisphere, t2, kRowChars + 1);
      Fmt(out, size, "%s %s\r%s %s", t1, lat, t2, lon);
      return;
    }
  }
}

void ui_PosFieldCountSet(uint32_t n) {
  const auto count = static_cast<uint8_t>(n + 2 > 255 ? 255 : n + 2);
  if (count == g.view.fieldCount) return;
  g.view.fieldCount = count;
  g.view.fieldIndex = 1;
}

void ui_PosFieldStep(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (g.view.fieldCount == 0) return;
  g.view.fieldIndex = static_cast<uint8_t>(g.view.fieldIndex + 1);
  if (g.view.fieldIndex >= g.view.fieldCount) g.view.fieldIndex = 0;
  mmi_RefreshTimerStart();
}

void ui_PosCollectedSend(uint32_t item) {
  mmi_PostHeadStatus(item, g.view.collect[0], g.view.collect[1], g.view.collect[2], 7);
}

void ui_PositionDialogInit(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  switch (d->screen.item) {
    case 74:
    case 75:
      ui_SetDialogCloseMode(dialog, 2);
      ui_SetDialogIconKind(dialog, 12);
      d->textListMode = 1;
      ui_PositionScreenReset(1);
      // The position screen shows its first page (title, fix state and the
      // stored position, or "not available") from the start; a reply or
      // answer redraws it. Without this the screen stayed blank, title bar
      // included, until a position arrived, which never happens without a
      // fix. The waiting screen (74) keeps its own text.
      if (d->screen.item == 75) ui_PosPageDraw(dialog);
      return;
    case 271:
    case 276:
    case 279: {
      ui_PositionShowAnswer();
      uint8_t record[92];
      mmi_LocationGet(record);
      ui_PositionFromAnswer(record);
      if (d->screen.item == 271) mmi_LocationRequest12(d->screen.owner);
      ui_SetDialogIconKind(dialog, d->screen.item == 271 ? 12 : 14);
      ui_SetDialogCloseMode(dialog, 2);
      return;
    }
    case 273:
      ui_PositionShowReceived();
      ui_SetDialogIconKind(dialog, 14);
      ui_SetDialogCloseMode(dialog, 3);
      return;
    default:
      return;
  }
}

// ---- Formats ----------------------------------------------------------------------------

void ui_FormatLatLonDms(uint32_t degrees, uint32_t minutes, uint32_t fraction, char* out, uint32_t size) {
  const uint32_t s = fraction * 60 / 10000;
  const uint32_t t = fraction * 60 % 10000 / 1000;
  Fmt(out, size, "%3.2u%c%.2u%c%.2u.%u%c", static_cast<unsigned>(degrees), UI_DEGREE_SIGN,
                static_cast<unsigned>(minutes), '\'', static_cast<unsigned>(s), static_cast<unsigned>(t), '"');
}

void ui_FormatLatLonDecMin(uint32_t degrees, uint32_t minutes, uint32_t fraction, char* out, uint32_t size) {
  Fmt(out, size, "%3.2u%c %.2u.%.4u%c", static_cast<unsigned>(degrees), UI_DEGREE_SIGN,
                static_cast<unsigned>(minutes), static_cast<unsigned>(fraction), '\'');
}

void ui_FormatLatLonDecDeg(uint32_t degrees, uint32_t minutes, uint32_t fraction, char* out, uint32_t size) {
  const uint64_t millionths = (static_cast<uint64_t>(minutes) * 166666667u + static_cast<uint64_t>(fraction) * 16667u) /
                              10000u;
  Fmt(out, size, "%3.1u.%.6u%c", static_cast<unsigned>(degrees), static_cast<unsigned>(millionths),
                UI_DEGREE_SIGN);
}

void ui_FormatSpeed(const PositionRecord& r, uint32_t units, char* out, uint32_t size) {
  if (r.speedTenths > 9) log_Error(UI_LOG_POS_SPEED_TENTHS, HAL_HERE(), r.speedTenths, 0);
  const uint32_t s = r.speed * 10u + r.speedTenths;
  char unit[kTextBytes];
  uint32_t value = 0;
  if (units == 0) {
    value = (s * 1852u + 5000u) / 10000u;
    Text(273, unit, sizeof unit);
  } else if (units == 1) {
    value = (s * 1151u + 5000u) / 10000u;
    Text(426, unit, sizeof unit);
  } else {
    log_Error(UI_LOG_POS_UNITS, HAL_HERE(), units, UI_PAGE_COURSE_SPEED);
    Text(kTextNone, out, size);
    return;
  }
  Fmt(out, size, "%.3u %s", static_cast<unsigned>(value), unit);
}

void ui_FormatAltitude(const PositionRecord& r, uint32_t units, char* out, uint32_t size) {
  if (r.altitudeValid == 0 || units > 1) {
    if (units > 1) log_Error(UI_LOG_POS_UNITS, HAL_HERE(), units, UI_PAGE_ALTITUDE);
    Text(kTextNone, out, size);
    return;
  }
  const int32_t whole = r.altitude;
  const uint32_t t = static_cast<uint32_t>(whole < 0 ? -whole : whole) * 10u + r.altitudeTenths;
  const uint32_t value = units == 0 ? (t + 5u) / 10u : (t * 3281u + 5000u) / 10000u;
  char unit[kTextBytes];
  Text(units == 0 ? 692 : 693, unit, sizeof unit);
  Fmt(out, size, "%d %s", whole < 0 ? -static_cast<int>(value) : static_cast<int>(value), unit);
}

bool ui_FormatDistance(uint32_t valid, uint32_t metres, uint32_t units, char* out, uint32_t size, char* unit,
                       uint32_t unitSize) {
  if (valid == 0) {
    Text(kTextNone, out, size);
    return false;
  }
  if (units > 1) {
    log_Error(UI_LOG_POS_UNITS, HAL_HERE(), units, UI_PAGE_DISTANCE);
    Text(kTextNone, out, size);
    return false;
  }
  Text(units == 0 ? 745 : 746, unit, unitSize);
  if (metres <= 19) {
    Copy(out, size, units == 0 ? "< 0.02" : "< 0.01");
    return true;
  }
  if (units == 0) {
    const uint64_t m = static_cast<uint64_t>(metres) + 5u;
    Fmt(out, size, "%lu.%02u", static_cast<unsigned long>(m / 1000u), static_cast<unsigned>(m / 10u % 100u));
  } else {
    // Hundredths of a mile, rounded to the nearest.
    const uint64_t hundredths = (static_cast<uint64_t>(metres) * 621371u * 100u + 500000000u) / 1000000000u;
    Fmt(out, size, "%lu.%02u", static_cast<unsigned long>(hundredths / 100u),
                  static_cast<unsigned>(hundredths % 100u));
  }
  return true;
}

bool ui_FormatBearing(uint32_t valid, uint32_t metres, uint32_t degrees, char* out, uint32_t size) {
  if (valid == 0 || metres <= 19) {
    Text(kTextNone, out, size);
    return false;
  }
  Fmt(out, size, "%.3u%c", static_cast<unsigned>(degrees), UI_DEGREE_SIGN);
  return true;
}

void ui_FormatAge(uint32_t age, char* out, uint32_t size) {
  if (age == UI_POSITION_AGE_NONE) {
    Text(755, out, size);
    return;
  }
  char h[kTextBytes];
  char mi[kTextBytes];
  char s[kTextBytes];
  Text(752, h, sizeof h);
  Text(753, mi, sizeof mi);
  Text(754, s, sizeof s);
  const uint32_t hours = age / 3600;
  int n = Fmt(out, size, "%0*u%s", 1, static_cast<unsigned>(hours), h);
  if (hours <= 999 && n >= 0 && static_cast<uint32_t>(n) < size)
    n += Fmt(out + n, size - static_cast<uint32_t>(n), "%0*u%s", 2, static_cast<unsigned>(age / 60 % 60),
                       mi);
  if (hours <= 99 && n >= 0 && static_cast<uint32_t>(n) < size)
    Fmt(out + n, size - static_cast<uint32_t>(n), "%0*u%s", 2, static_cast<unsigned>(age % 60), s);
}

// ---- Grid forms and time ----------------------------------------------------------------

void ui_PositionMgrs(const PositionRecord& r, MgrsRef* out) {
  const UtmRef utm{r.zone, r.band, r.easting, r.northing};
  ui_UtmToMgrs(utm, out);
}

void ui_PositionMgrsShort(const PositionRecord& r, char* column, char* row, uint32_t* six) {
  MgrsRef m{};
  ui_PositionMgrs(r, &m);
  *column = m.column;
  *row = m.row;
  ui_MgrsSixDigits(r.easting, r.northing, six);
}

void ui_PositionTimeDate(const PositionRecord& r, ClockDate* date, TimeOfDay* time) {
  *date = ClockDate{r.day, r.month, static_cast<uint16_t>(2000 + r.year), 0};
  *time = TimeOfDay{r.hour, r.minute, r.second};
}

// ---- Test support ---------------------------------------------------------------------------

const PositionDisplayState& ui_PositionDisplayState() { return g.view; }

void ui_PositionDisplayTestReset() {
  sys_StartCountBump(&gFieldRun);
  if (g.fieldTimer != nullptr) sys_TimerDelete(&g.fieldTimer);
  g = State{};
  g.record = Cleared();
}
