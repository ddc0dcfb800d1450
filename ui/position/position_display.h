// Position display: the one position record the position screens show (the
// radio's own fix, a location answer or a unit's report), its page list from
// the codeplug, the page navigation and field timer, the text of every page
// kind and a plain-text copy of the current page.
//
// The record has one writer, the UIMMI_ENGINE task. A new position whose
// latitude is known goes to the grid conversion on the DATABASE task
// (grid_conversion.h) unless one is already pending; the record then changes
// only when the answer, engine event 0x802E, is taken. While a conversion is
// pending a newer position is stored directly with the grid fields cleared.
//
// Message 0x802E (92 bytes, big-endian, the 8-byte head then the record;
// the grid request the DATABASE task gets has the same layout):
//   OFFSET SIZE FIELD                     OFFSET SIZE FIELD
//   8      2    latitude degrees          44     2    zone (0: no grid)
//   10     2    latitude minutes          48     4    easting, m
//   12     2    latitude 1/10000 minute   52     4    northing, m
//   14     1    'N' / 'S' (else none)     56     1    band letter ('?' none)
//   16     2    longitude degrees         58     2    altitude, m (signed)
//   18     2    longitude minutes         60     2    altitude tenths
//   20     2    longitude 1/10000 minute  62     1    course valid
//   22     1    'E' / 'W' (else none)     63     1    altitude valid
//   23     3    hour, minute, second      64     1    distance/bearing valid
//   26     3    year (2 digits), month, day 68   4    distance, m
//   30     2    speed, knots              72     2    bearing, degrees
//   32     2    speed tenths              76     4    age, s (0xFFFFFFFF none)
//   34     2    course, degrees           80     4    further word 1
//   36     2    reserved                  84     2    further half 2
//   38     2    fix state (1, 2, 3)       86     2    further half 3
//   40     2    fix mode                  88     4    further word 4
//   42     1    status selector
// Unnamed bytes are zero. Example: 12°30.0000'N 4°15.0000'E, fix state 1,
// zone 31, band 'P', easting 636447, northing 1381984; message bytes 8..23:
//   00 0C 00 1E 00 00 4E 00 00 04 00 0F 00 00 45 00
// and bytes 44..57:
//   00 1F 00 00 00 09 B6 1F 00 15 16 60 50 00
// The layout has no version: both ends are this firmware.
//
// Unit setting: codeplug 0x22610 (8 bits; 0 metric, 1 imperial). Any other
// value shows text 703 for speed, distance and altitude and logs a fault once
// per drawing, rather than stopping the radio whenever a page draws.
//
// UIMMI_ENGINE task, except ui_PositionRecordEncode/Decode (pure).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/clock_time.h"
#include "ui/dialogs/screen_helpers.h"  // UI_FIELD_UNITS

struct QwWindow;

struct PositionRecord {
  uint16_t latDegrees;
  uint16_t latMinutes;
  uint16_t latFraction;  // 1/10000 minute
  char latHemisphere;    // 'N' / 'S'; anything else: no latitude
  uint16_t lonDegrees;
  uint16_t lonMinutes;
  uint16_t lonFraction;
  char lonHemisphere;  // 'E' / 'W'; anything else: no longitude
  uint8_t hour, minute, second;
  uint8_t year, month, day;  // two-digit year; day or month 0: no date
  uint16_t speed;            // knots
  uint16_t speedTenths;
  uint16_t course;
  uint16_t reserved;
  uint16_t fixState;  // 1 current, 2 old, 3 none
  uint16_t fixMode;   // 1 hides course and speed
  uint8_t statusSelector;
  uint16_t zone;  // 0: no grid
  uint32_t easting;
  uint32_t northing;
  char band;  // '?' no grid
  int16_t altitude;
  uint16_t altitudeTenths;
  uint8_t courseValid;
  uint8_t altitudeValid;
  uint8_t relativeValid;
  uint32_t distance;  // m
  uint16_t bearing;   // degrees
  uint32_t age;       // s; UI_POSITION_AGE_NONE when not known
  uint32_t further1;
  uint16_t further2;
  uint16_t further3;
  uint32_t further4;
};

struct MgrsRef {
  uint8_t zone;
  char band;
  char column;
  char row;
  uint32_t easting;   // within the 100 km square
  uint32_t northing;  // within the 100 km square
};

constexpr uint16_t UI_MSG_GRID_RESULT = 0x802E;
constexpr uint32_t UI_POSITION_MESSAGE_BYTES = 92;
constexpr uint32_t UI_POSITION_AGE_NONE = 0xFFFFFFFFu;
constexpr uint32_t UI_POSITION_PAGES_MAX = 14;
constexpr uint32_t UI_POSITION_COLLECT_BYTES = 26;
constexpr uint32_t UI_POSITION_LABEL_CHARS = 45;
constexpr uint32_t UI_FIELD_POSITION_PAGES = 0x24600;  // 16 bits a record: the page entries
constexpr uint32_t UI_FIELD_GRID_DISPLAY = 0x26607;    // 1 bit
constexpr uint32_t UI_FIELD_DATE_ORDER = 0x22622;      // 16 bits: 0 day first, else month first
constexpr uint8_t UI_DEGREE_SIGN = 176;                // of the display character set

// Page kinds.
enum : uint32_t {
  UI_PAGE_ALTITUDE = 0,
  UI_PAGE_COURSE_SPEED = 1,
  UI_PAGE_DEC_DEGREES = 2,
  UI_PAGE_DMS = 3,
  UI_PAGE_DEC_MINUTES = 4,
  UI_PAGE_MGRS = 5,
  UI_PAGE_MGRS_LABELLED = 6,
  UI_PAGE_MGRS_SQUARE = 7,
  UI_PAGE_SOURCE = 8,
  UI_PAGE_TIME = 9,
  UI_PAGE_UTM = 10,
  UI_PAGE_AGE = 11,
  UI_PAGE_DISTANCE = 12,
  UI_PAGE_LOCAL_TIME = 13,
};

enum : uint32_t {
  UI_LOG_POS_SPEED_TENTHS = 5701,  // a speed tenths value above 9 (tenths, 0)
  UI_LOG_POS_UNITS = 5702,         // a unit setting neither metric nor imperial (setting, page kind)
  UI_LOG_POS_PAGES = 5703,         // table 0x24600 gives more than 14 pages (pages, 0); once
  UI_LOG_POS_SHORT = 5704,         // a position message shorter than its fields (id, size)
};

// ---- Record ------------------------------------------------------------------
void ui_PositionRecordEncode(const PositionRecord& r, uint8_t* body84);
PositionRecord ui_PositionRecordDecode(const uint8_t* body84);
// Stores a new position from source 0..3. latCode 2 is south, any other
// north; lonCode 3 is east, any other west. Latitude codes 1 and 2 with grid
// display on and no conversion pending send the grid request; otherwise the
// record is stored with the grid fields cleared.
void ui_PositionStore(const PositionRecord& r, uint32_t latCode, uint32_t lonCode, uint32_t source);
void ui_PositionFromReply(const TaskMessage* m);   // 0x1C75
void ui_PositionFromReport(const TaskMessage* m);  // 0x1CFB with result 1
// record92: the stored location answer (mmi_LocationGet).
void ui_PositionFromAnswer(const uint8_t* record92);
void ui_PositionGridResult(const TaskMessage* m);  // 0x802E taken
void ui_PositionGridDiscard(const TaskMessage* m);
// Takes 0x802E on the position screens (items 75, 271, 273, 276, 279),
// discards it elsewhere; true when taken.
bool ui_PositionGridMessage(uint32_t item, const TaskMessage* m);
void ui_PositionScreenReset(uint32_t screen);
void ui_PositionShowReceived();
void ui_PositionShowAnswer();
void ui_PositionUnavailable();
const PositionRecord& ui_PositionCurrent();

// ---- Pages ---------------------------------------------------------------------
void ui_PosPagesBuild();
void ui_PosPageNext(QwWindow* screen);
void ui_PosPagePrev(QwWindow* screen);
void ui_PosPageDraw(QwWindow* screen);
void ui_PosPageText(char* out, uint32_t size);
void ui_PosFieldCountSet(uint32_t n);
void ui_PosFieldStep(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
// Sends the page just drawn as the screen summary of the item.
void ui_PosCollectedSend(uint32_t item);
// The dialog set-up of the position screens (items 74, 75, 271-279, 376-379).
void ui_PositionDialogInit(QwWindow* dialog);

// ---- Formats (into out, size bytes, terminated) ---------------------------------
void ui_FormatLatLonDms(uint32_t degrees, uint32_t minutes, uint32_t fraction, char* out, uint32_t size);
void ui_FormatLatLonDecMin(uint32_t degrees, uint32_t minutes, uint32_t fraction, char* out, uint32_t size);
void ui_FormatLatLonDecDeg(uint32_t degrees, uint32_t minutes, uint32_t fraction, char* out, uint32_t size);
// Speed, altitude, distance and bearing texts as the pages show them, with
// their unit text: units 0 metric, 1 imperial, else text 703.
void ui_FormatSpeed(const PositionRecord& r, uint32_t units, char* out, uint32_t size);
void ui_FormatAltitude(const PositionRecord& r, uint32_t units, char* out, uint32_t size);
bool ui_FormatDistance(uint32_t valid, uint32_t metres, uint32_t units, char* out, uint32_t size, char* unit,
                       uint32_t unitSize);
bool ui_FormatBearing(uint32_t valid, uint32_t metres, uint32_t degrees, char* out, uint32_t size);
// The age text "1 h 01 min 01 s" as drawn (number, then its unit text).
void ui_FormatAge(uint32_t age, char* out, uint32_t size);

// ---- Grid forms and time ---------------------------------------------------------
void ui_PositionMgrs(const PositionRecord& r, MgrsRef* out);
// column, row and the six-digit reference.
void ui_PositionMgrsShort(const PositionRecord& r, char* column, char* row, uint32_t* six);
void ui_PositionTimeDate(const PositionRecord& r, ClockDate* date, TimeOfDay* time);

// ---- Test support ------------------------------------------------------------------
struct PositionDisplayState {
  uint32_t source;
  uint8_t gridPending;
  uint8_t receivedPosition;
  uint32_t sourceUnit;
  uint32_t pages[UI_POSITION_PAGES_MAX];
  uint16_t pageCount;
  uint8_t page;
  uint8_t fieldIndex;
  uint8_t fieldCount;
  char collect[3][UI_POSITION_COLLECT_BYTES];
};
const PositionDisplayState& ui_PositionDisplayState();
void ui_PositionDisplayTestReset();
