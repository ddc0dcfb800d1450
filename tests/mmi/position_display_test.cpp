// The position display's formats, the grid conversion (edge cases and a
// seeded comparison with an independent projection), the location requests
// and results, and the clock's entry steps, messages and stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mmi/heads/location_requests.h"
#include "tests/mmi/indication_fixture.h"
#include "ui/position/clock_screen.h"
#include "ui/position/grid_conversion.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/position/position_display.h"

namespace {

std::string Deg(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '~' ? static_cast<char>(UI_DEGREE_SIGN) : c;
  return out;
}

TEST(PositionFormats, LatitudeAndLongitudeForms) {
  struct Case {
    uint32_t d, m, f;
    const char* dms;
    const char* decMin;
    const char* decDeg;
  } cases[] = {
      {12, 30, 0, " 12~30'00.0\"", " 12~ 30.0000'", " 12.500000~"},
      {0, 59, 9999, " 00~59'59.9\"", " 00~ 59.9999'", "  0.999998~"},
      {179, 0, 1, "179~00'00.0\"", "179~ 00.0001'", "179.000001~"},
      {4, 15, 5000, " 04~15'30.0\"", " 04~ 15.5000'", "  4.258333~"},
  };
  for (const Case& c : cases) {
    char out[32];
    ui_FormatLatLonDms(c.d, c.m, c.f, out, sizeof out);
    EXPECT_EQ(out, Deg(c.dms)) << c.d << " " << c.m << " " << c.f;
    ui_FormatLatLonDecMin(c.d, c.m, c.f, out, sizeof out);
    EXPECT_EQ(out, Deg(c.decMin));
    ui_FormatLatLonDecDeg(c.d, c.m, c.f, out, sizeof out);
    EXPECT_EQ(out, Deg(c.decDeg));
  }
}

TEST(PositionFormats, BearingOnlyBeyondNineteenMetres) {
  char out[32];
  EXPECT_FALSE(ui_FormatBearing(1, 19, 45, out, sizeof out));
  EXPECT_FALSE(ui_FormatBearing(0, 500, 45, out, sizeof out));
  EXPECT_TRUE(ui_FormatBearing(1, 20, 45, out, sizeof out));
  EXPECT_EQ(out, Deg("045~"));
}

// ---- Grid conversion ------------------------------------------------------------

struct Utm {
  uint32_t e, n;
  int zone;
  char band;
};

Utm Convert(uint32_t ld, uint32_t lm, uint32_t lf, bool south, uint32_t od, uint32_t om, uint32_t of, bool west) {
  Utm u{};
  (void)ui_LatLonToUtm(&u.e, &u.n, &u.zone, &u.band, ld, lm, lf, od, om, of, south, west);
  return u;
}

TEST(GridConversion, ZonesBandsAndOrigin) {
  ui_GridTestReset();
  const Utm origin = Convert(0, 0, 0, false, 0, 0, 0, false);
  EXPECT_EQ(origin.zone, 31);
  EXPECT_EQ(origin.band, 'N');
  EXPECT_EQ(origin.e, 166021u);
  EXPECT_EQ(origin.n, 0u);
  EXPECT_GT(Convert(0, 0, 1, true, 0, 0, 0, false).n, 9999000u);  // false northing added

  struct ZoneCase {
    uint32_t lat, lon;
    bool south;
    int zone;
  } zones[] = {{60, 4, false, 32}, {78, 7, false, 31}, {78, 10, false, 33}, {78, 34, false, 37},
               {60, 4, true, 31},  {78, 7, true, 32},  {78, 10, true, 32},  {78, 34, true, 36},
               {55, 4, false, 31}, {71, 7, false, 32}};
  for (const ZoneCase& c : zones) EXPECT_EQ(Convert(c.lat, 0, 0, c.south, c.lon, 0, 0, false).zone, c.zone) << c.lat;

  struct BandCase {
    uint32_t d, m, f;
    bool south;
    char band;
  } bands[] = {{8, 0, 0, true, 'M'},     {8, 0, 1, true, 'L'},     {80, 0, 0, true, 'C'}, {80, 0, 1, true, 'A'},
               {81, 0, 0, true, 'A'},    {84, 0, 0, false, 'Y'},   {83, 59, 9999, false, 'X'},
               {72, 0, 0, false, 'X'},   {71, 59, 9999, false, 'W'}, {0, 0, 1, true, 'M'}};
  for (const BandCase& c : bands)
    EXPECT_EQ(Convert(c.d, c.m, c.f, c.south, 1, 0, 0, false).band, c.band) << c.d << " " << c.m << " " << c.f;
}

TEST(GridConversion, MgrsLetters) {
  MgrsRef m{};
  ui_UtmToMgrs(UtmRef{1, 'N', 500000, 0}, &m);
  EXPECT_EQ(std::string() + m.column + m.row, "EA");
  ui_UtmToMgrs(UtmRef{2, 'N', 500000, 0}, &m);
  EXPECT_EQ(std::string() + m.column + m.row, "NF");
  ui_UtmToMgrs(UtmRef{31, '?', 500000, 0}, &m);
  EXPECT_EQ(m.zone, 0);
  EXPECT_EQ(std::string() + m.column + m.row, "??");
  ui_UtmToMgrs(UtmRef{31, 'P', 636447, 1381984}, &m);
  EXPECT_EQ(m.easting, 36447u);
  EXPECT_EQ(m.northing, 81984u);
}

// The USGS form of the projection (Snyder), independent of the series the
// firmware uses; both must agree to the metre away from the zone exceptions.
void Reference(double latDeg, double lonDeg, int zone, double* e, double* n) {
  const double a = 6378137.0;
  const double f = 1 / 298.257222101;
  const double k0 = 0.9996;
  const double e2 = f * (2 - f);
  const double ep2 = e2 / (1 - e2);
  const double pi = std::acos(-1.0);
  const double phi = latDeg * pi / 180;
  const double lambda0 = (zone * 6 - 183) * pi / 180;
  const double N = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double T = std::tan(phi) * std::tan(phi);
  const double C = ep2 * std::cos(phi) * std::cos(phi);
  const double A = (lonDeg * pi / 180 - lambda0) * std::cos(phi);
  const double M = a * ((1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256) * phi -
                        (3 * e2 / 8 + 3 * e2 * e2 / 32 + 45 * e2 * e2 * e2 / 1024) * std::sin(2 * phi) +
                        (15 * e2 * e2 / 256 + 45 * e2 * e2 * e2 / 1024) * std::sin(4 * phi) -
                        (35 * e2 * e2 * e2 / 3072) * std::sin(6 * phi));
  *e = 500000 + k0 * N * (A + (1 - T + C) * std::pow(A, 3) / 6 +
                          (5 - 18 * T + T * T + 72 * C - 58 * ep2) * std::pow(A, 5) / 120);
  *n = k0 * (M + N * std::tan(phi) *
                     (A * A / 2 + (5 - T + 9 * C + 4 * C * C) * std::pow(A, 4) / 24 +
                      (61 - 58 * T + T * T + 600 * C - 330 * ep2) * std::pow(A, 6) / 720));
  if (*n < 0) *n += 10000000;
}

TEST(GridConversion, AgreesWithIndependentProjection) {
  ui_GridTestReset();
  std::mt19937 rng(1234);
  int checked = 0;
  while (checked < 1000) {
    const uint32_t ld = rng() % 80, lm = rng() % 60, lf = rng() % 10000;
    const uint32_t od = rng() % 180, om = rng() % 60, of = rng() % 10000;
    const bool south = (rng() & 1) != 0, west = (rng() & 1) != 0;
    if (!south && !west && ld >= 56) continue;  // the zone exceptions widen the zone
    const Utm u = Convert(ld, lm, lf, south, od, om, of, west);
    double lat = ld + lm / 60.0 + lf / 600000.0;
    double lon = od + om / 60.0 + of / 600000.0;
    if (south) lat = -lat;
    if (west) lon = -lon;
    ASSERT_EQ(u.zone, static_cast<int>(std::floor((lon + 186) / 6))) << lat << " " << lon;
    double e = 0;
    double n = 0;
    Reference(lat, lon, u.zone, &e, &n);
    EXPECT_NEAR(u.e, e, 1.0) << lat << " " << lon;
    EXPECT_NEAR(u.n, n, 1.0) << lat << " " << lon;
    checked++;
  }
}

// ---- Clock entry steps ------------------------------------------------------------

TEST(ClockEntry, DateStepsAndValidity) {
  ClockDate d{1, 1, 2000, 0};
  ui_ClockDateStep(&d, UI_CLOCK_YEAR, false);
  EXPECT_EQ(d.year, 2099);
  ui_ClockDateStep(&d, UI_CLOCK_YEAR, true);
  EXPECT_EQ(d.year, 2000);
  d = ClockDate{31, 12, 2024, 0};
  ui_ClockDateStep(&d, UI_CLOCK_DAY, true);
  ui_ClockDateStep(&d, UI_CLOCK_MONTH, true);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.month, 1);
  ui_ClockDateStep(&d, UI_CLOCK_DAY, false);
  ui_ClockDateStep(&d, UI_CLOCK_MONTH, false);
  EXPECT_EQ(d.day, 31);
  EXPECT_EQ(d.month, 12);
  struct Case {
    ClockDate date;
    bool valid;
  } cases[] = {{{31, 4, 2024, 0}, false}, {{29, 2, 2023, 0}, false}, {{29, 2, 2024, 0}, true},
               {{30, 4, 2024, 0}, true},  {{29, 2, 2100, 0}, false}, {{29, 2, 2000, 0}, true}};
  for (const Case& c : cases) EXPECT_EQ(ui_ClockDateValid(c.date), c.valid) << int(c.date.day) << "/" << int(c.date.month);
}

TEST(ClockEntry, TwelveHourEntryAsSent) {
  EXPECT_EQ(ui_ClockHour24(Time12{12, 30, 0, MMI_TIME_FORMAT_12, 1}), 12);
  EXPECT_EQ(ui_ClockHour24(Time12{12, 30, 0, MMI_TIME_FORMAT_12, 0}), 0);
  EXPECT_EQ(ui_ClockHour24(Time12{1, 0, 0, MMI_TIME_FORMAT_12, 1}), 13);
  Time12 t{12, 0, 0, MMI_TIME_FORMAT_12, 0};
  ui_ClockHourStep(&t, true);
  EXPECT_EQ(t.hour, 1);
  ui_ClockHourStep(&t, false);
  ui_ClockHourStep(&t, false);
  EXPECT_EQ(t.hour, 11);
  Time12 h{0, 0, 0, 0, 0};
  ui_ClockHourStep(&h, false);
  EXPECT_EQ(h.hour, 23);
}

// ---- On the running radio -----------------------------------------------------------

class PositionRadioTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    TapIndicationsIntoCalls();
    BuildInstance2([](FcValue& v) {
      if (v.id == UI_FIELD_GRID_DISPLAY) v.number = 1;
    });
    Engine([] {
      mmi_LocationTestReset();
      ui_PositionDisplayTestReset();
      ui_ClockTestReset();
    });
    ui_GridTestReset();
    Clear();
  }
  static std::vector<uint8_t> Message(uint16_t id, uint32_t size) {
    std::vector<uint8_t> b(size, 0);
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = static_cast<uint16_t>(size);
    m->id = id;
    b[8] = sys_LocalNodeId();
    b[10] = sys_LocalNodeId();
    return b;
  }
  static const TaskMessage* M(const std::vector<uint8_t>& b) { return reinterpret_cast<const TaskMessage*>(b.data()); }
  static std::vector<uint8_t> Sent(uint16_t id, size_t index = 0) {
    const auto heard = HeardOf(TASK_PERS, id);
    return index < heard.size() ? heard[index].body : std::vector<uint8_t>{};
  }
  bool Called(const std::string& text) const {
    for (const auto& c : calls_)
      if (c == text) return true;
    return false;
  }
};

TEST_F(PositionRadioTest, LocationRequestBytes) {
  Do([] {
    mmi_LocationRequestSend(8, sys_LocalNodeId(), 5, "ABCDEFGHIJKL");
    mmi_LocationRequestSend(1, sys_LocalNodeId(), 0, nullptr);
  });
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(Sent(MSG_ID_LOCATION_REQUEST, 0),
            (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 8, 0, 0, 0, 5, 8, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0, 0,
                                  0}));
  EXPECT_EQ(Sent(MSG_ID_LOCATION_REQUEST, 1),
            (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PositionRadioTest, ResultKeepsInfoOnlyOnSuccess) {
  struct Case {
    uint8_t status;
    const char* popup;
    bool kept;
  } cases[] = {{94, "ui_ShowPopupWithArgs 395 0 0 [||]", true}, {3, "ui_ShowPopupWithArgs 204 0 0 [||]", false}};
  for (const Case& c : cases) {
    Clear();
    static std::vector<uint8_t> msg;
    msg = Message(MSG_ID_LOCATION_RESULT, 32);
    sys_PutBe32(msg.data() + 16, c.status);  // the PERS task's u32 (94 handed on)
    sys_PutBe16(msg.data() + 12, 0x1234);
    sys_PutBe32(msg.data() + 24, 0xA1B2C3D4);
    Do([] { mmi_LocationResult(M(msg)); });
    EXPECT_TRUE(Called(c.popup)) << int(c.status);
    EXPECT_EQ(sys_GetBe32(mmi_LocationInfo() + 16), c.kept ? c.status : 0u);
    Do([] { mmi_LocationInfoSend(); });
    const auto info = Sent(MSG_ID_LOCATION_INFO);
    ASSERT_EQ(info.size(), 24u);
    EXPECT_EQ(info[1], 4);  // sender port
    EXPECT_EQ(info[4], c.kept ? 0x12 : 0);
    EXPECT_EQ(info[16], c.kept ? 0xA1 : 0);
  }
  // A short result is dropped.
  Clear();
  static std::vector<uint8_t> shortMsg;
  shortMsg = Message(MSG_ID_LOCATION_RESULT, 17);
  Do([] { mmi_LocationResult(M(shortMsg)); });
  EXPECT_FALSE(Called("ui_ShowPopupWithArgs 204 0 0 [||]"));
}

TEST_F(PositionRadioTest, CancelResultAndReplyPopups) {
  struct Case {
    uint16_t id;
    uint32_t word;
    uint32_t result;  // 0x1D53: the u32 at 16; 0x1CFF: its byte 16
    uint8_t port;
    const char* call;  // null: no popup
  } cases[] = {
      {MSG_ID_LOCATION_CANCEL_RESULT, 94, 0, 0, "ui_ShowPopupWithArgs 396 0 0 [||]"},
      {MSG_ID_LOCATION_CANCEL_RESULT, 94, 0x01000000, 0, "ui_ShowPopupWithArgs 204 0 0 [||]"},
      // Refused (result 1): its top byte is 0, and it is still a failure.
      {MSG_ID_LOCATION_CANCEL_RESULT, 94, 1, 0, "ui_ShowPopupWithArgs 204 0 0 [||]"},
      {0x1CFF, 2, 0, 0, "ui_ShowPopupText 458"},
      {0x1CFF, 10, 0, 0, "ui_ShowPopupText 629"},
      {0x1CFF, 0, 0, 0x04, "ui_ShowPopupTextFlagged 147 456"},
      {0x1CFF, 1, 0, 0x08, nullptr},
  };
  for (const Case& c : cases) {
    Clear();
    static std::vector<uint8_t> msg;
    static uint16_t id;
    id = c.id;
    msg = Message(c.id, 20);
    msg[9] = c.port;
    sys_PutBe32(msg.data() + 12, c.word);
    if (id == 0x1CFF) {
      msg[16] = static_cast<uint8_t>(c.result);
    } else {
      sys_PutBe32(msg.data() + 16, c.result);
    }
    Do([] {
      if (id == 0x1CFF) {
        mmi_LocationReplyPopup(M(msg));
      } else {
        mmi_LocationCancelResult(M(msg));
      }
    });
    if (c.call != nullptr) {
      EXPECT_TRUE(Called(c.call)) << c.call << " among " << testing::PrintToString(calls_);
    } else {
      for (const auto& call : calls_) EXPECT_EQ(call.find("Popup"), std::string::npos) << call;
    }
  }
}

TEST_F(PositionRadioTest, LocationFieldsSplitAtLineFeeds) {
  struct Case {
    const char* text;
    uint8_t fieldCount;  // of the position display: lines + 1
  } cases[] = {{"Alpha", 2}, {"Alpha\nBravo\nCharlie", 4}};
  Do([] { mmi_SettingKind30Store(1); });  // a head's state report turns the fields on
  for (const Case& c : cases) {
    static const char* text;
    text = c.text;
    Do([] { mmi_LocationTextSet(text, 77); });
    EXPECT_EQ(ui_PositionDisplayState().fieldCount, c.fieldCount) << c.text;
  }
  static char line[46];
  Do([] { (void)mmi_LocationField(2, line, sizeof line); });
  EXPECT_STREQ(line, "Charlie");
  // A 0x1CFE shorter than its record is dropped.
  static std::vector<uint8_t> shortStore;
  shortStore = Message(MSG_ID_LOCATION_STORE, 159);
  sys_PutBe32(shortStore.data() + 16, 5);
  Do([] { mmi_LocationTextStore(M(shortStore)); });
  EXPECT_TRUE(mmi_LocationPresent());  // still the 77 of before
}

TEST_F(PositionRadioTest, GridConvertsOnDatabaseTask) {
  PositionRecord r{};
  r.latDegrees = 12;
  r.latMinutes = 30;
  r.lonDegrees = 4;
  r.lonMinutes = 15;
  r.fixState = 1;
  static PositionRecord rec;
  rec = r;
  Do([] { ui_PositionStore(rec, 1, 3, 0); });
  EXPECT_EQ(ui_PositionDisplayState().gridPending, 1);
  tk::RunFor(50);
  EXPECT_EQ(ui_GridLastRunTask(), static_cast<uint32_t>(TASK_DATABASE));
  const auto answers = HeardOf(TASK_UIMMI_ENGINE, UI_MSG_GRID_RESULT);
  ASSERT_EQ(answers.size(), 1u);
  const PositionRecord got = ui_PositionRecordDecode(answers[0].body.data());
  EXPECT_EQ(got.zone, 31);
  EXPECT_EQ(got.band, 'P');
  EXPECT_EQ(got.latHemisphere, 'N');
  EXPECT_EQ(got.lonHemisphere, 'E');
}

TEST_F(PositionRadioTest, ClockMessagesAcrossMidnight) {
  // Two heads, the second 90 minutes ahead: its set message is moved back
  // over midnight, date and weekday with it.
  RegisterHead(9, 2);
  HeadRecordOf(1).timeOffsetKind = 1;
  HeadRecordOf(1).timeOffsetPresent = 1;
  HeadRecordOf(1).timeOffsetMinutes = 90;
  Do([] { ui_ClockSetSend(2, TimeOfDay{0, 30, 0}, ClockDate{1, 3, 2024, 5}); });
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(Sent(MSG_ID_CLOCK_SET, 0),
            (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 2, 0, 30, 0, 0, 1, 3, 0, 24, 0, 0, 0, 5}));
  EXPECT_EQ(Sent(MSG_ID_CLOCK_SET, 1),
            (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 2, 23, 0, 0, 0, 29, 2, 0, 24, 0, 0, 0, 4}));
  Do([] { ui_ClockSyncIfEnabled(); });
  EXPECT_EQ(Sent(MSG_ID_CLOCK_SYNC), (std::vector<uint8_t>{n, 0, n, 0}));
}

TEST_F(PositionRadioTest, StoreDefaultsAndStamps) {
  EXPECT_EQ(ui_ClockDateNow().year, 2021);
  EXPECT_EQ(ui_ClockDateNow().weekday, 5u);
  Do([] { ui_ClockSet(TimeOfDay{13, 5, 0}, ClockDate{1, 3, 24, 5}); });
  EXPECT_EQ(ui_ClockDateNow().year, 2024);
  static UiClockStamp stamp;
  stamp = UiClockStamp{2024, 3, 1, 13, 5, 9, 1};
  static char date[64];
  static char time[64];
  static bool today;
  Do([] {
    ui_FormatClockDate(&stamp, date, sizeof date);
    ui_FormatClockTime(&stamp, time, sizeof time);
    today = ui_ClockIsToday(&stamp);
  });
  EXPECT_NE(std::string(date).find("01 03 2024"), std::string::npos) << date;
  EXPECT_TRUE(std::string(time) == "1:05:09 " + std::string(time).substr(8) || std::string(time) == "13:05:09")
      << time;
  EXPECT_TRUE(today);
}

}  // namespace

namespace {

// The pages and texts on the running radio with the factory texts.
class PositionPagesTest : public PositionRadioTest {
 protected:
  // Instance 2 with page entries (the rest 0), wrapping and the unit setting.
  static void Build(std::vector<uint32_t> entries, uint32_t wrap, uint32_t units = 0, uint32_t grid = 0) {
    static std::vector<uint32_t> e;
    static uint32_t w, u, gd;
    e = std::move(entries);
    w = wrap;
    u = units;
    gd = grid;
    BuildInstance2([](FcValue& v) {
      if (v.id == UI_FIELD_POSITION_PAGES) v.number = v.record < e.size() ? e[v.record] : 0;
      if (v.id == 0x22600) v.number = w;
      if (v.id == UI_FIELD_UNITS) v.number = u;
      if (v.id == UI_FIELD_GRID_DISPLAY) v.number = gd;
    });
    Engine([] { ui_PositionDisplayTestReset(); });
  }
  static PositionRecord Fix() {
    PositionRecord r{};
    r.latDegrees = 12;
    r.latMinutes = 30;
    r.lonDegrees = 4;
    r.lonMinutes = 15;
    r.hour = 23;
    r.minute = 59;
    r.second = 58;
    r.year = 24;
    r.month = 2;
    r.day = 29;
    r.speed = 10;
    r.course = 45;
    r.courseValid = 1;
    r.altitude = -12;
    r.altitudeTenths = 4;
    r.altitudeValid = 1;
    r.fixState = 1;
    r.age = 3661;
    return r;
  }
  static void Store(const PositionRecord& r, uint32_t latCode = 1, uint32_t lonCode = 3) {
    static PositionRecord rec;
    static uint32_t la, lo;
    rec = r;
    la = latCode;
    lo = lonCode;
    Do([] { ui_PositionStore(rec, la, lo, 0); });
  }
  static std::string PageText() {
    static char text[161];
    Do([] { ui_PosPageText(text, sizeof text); });
    return text;
  }
  static std::vector<std::string> Rows() {
    Do([] { ui_PosPageDraw(nullptr); });
    const auto& c = ui_PositionDisplayState().collect;
    return {c[1], c[2]};
  }
  static void Next() {
    Do([] { ui_PosPageNext(nullptr); });
  }
  static void Prev() {
    Do([] { ui_PosPagePrev(nullptr); });
  }
  static uint32_t Page() { return ui_PositionDisplayState().page; }
};

TEST_F(PositionPagesTest, PageListFromTheCodeplug) {
  struct Case {
    std::vector<uint32_t> entries;
    uint16_t pages;
    size_t faults;
  } cases[] = {
      {{2, 5, 4}, 3, 0},
      {std::vector<uint32_t>(14, 2), 14, 0},
      {std::vector<uint32_t>(15, 2), 14, 1},
      {{1, 6, 7, 9, 11, 13, 12, 2}, 1, 0},  // grid pages off, source 0: only the DMS page
  };
  for (const Case& c : cases) {
    Build(c.entries, 0);
    tk::ClearLogs();
    Do([] { ui_PosPagesBuild(); });
    EXPECT_EQ(ui_PositionDisplayState().pageCount, c.pages) << c.entries.size();
    EXPECT_EQ(tk::LogCount(UI_LOG_POS_PAGES), c.faults);
  }
}

TEST_F(PositionPagesTest, NextAndPreviousWrapOnlyWhenAllowed) {
  for (uint32_t wrap : {0u, 1u}) {
    Build({2, 5, 4}, wrap);
    Do([] { ui_PosPagesBuild(); });
    Prev();
    EXPECT_EQ(Page(), wrap != 0 ? 2u : 0u);
    Do([] { ui_PositionDisplayTestReset(); });
    Do([] { ui_PosPagesBuild(); });
    Next();
    Next();
    EXPECT_EQ(Page(), 2u);
    Next();
    EXPECT_EQ(Page(), wrap != 0 ? 0u : 2u);
  }
}

TEST_F(PositionPagesTest, FieldTimerStepsOnTheClock) {
  Build({11}, 0);
  Do([] { ui_PosFieldCountSet(1); });  // one label line: three fields
  Do([] { ui_PosPagesBuild(); });
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; i++) {
    tk::RunFor(1000);
    seen.push_back(ui_PositionDisplayState().fieldIndex);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 0, 1}));
}

TEST_F(PositionPagesTest, PageRowsAndTextByUnitSetting) {
  // DMS, altitude, course and speed, time; then decimal degrees and distance.
  struct Case {
    uint32_t units;
    std::vector<std::string> rows;  // the four pages' rows
  } cases[] = {
      {0, {Deg(" 12~30'00.0\"N"), Deg(" 04~15'00.0\"E"), "Alt -12 m", "", Deg("Course 045~"), "Speed 019 km/h",
           "Time 23:59:58", "29 02 24"}},
      {1, {Deg(" 12~30'00.0\"N"), Deg(" 04~15'00.0\"E"), "Alt -41 ft", "", Deg("Course 045~"), "Speed 012 mph",
           "Time 23:59:58", "29 02 24"}},
      {2, {Deg(" 12~30'00.0\"N"), Deg(" 04~15'00.0\"E"), "Alt N/A", "", Deg("Course 045~"), "Speed N/A",
           "Time 23:59:58", "29 02 24"}},
  };
  for (const Case& c : cases) {
    Build({2, 5, 4, 8}, 1, c.units);
    Do([] { ui_PosPagesBuild(); });
    Store(Fix());
    std::vector<std::string> rows;
    for (int page = 0; page < 4; page++) {
      const auto r = Rows();
      rows.insert(rows.end(), r.begin(), r.end());
      Next();
    }
    EXPECT_EQ(rows, c.rows) << "units " << c.units;
    EXPECT_EQ(PageText(), Deg("N  12~30'00.0\"\rE  04~15'00.0\""));
  }
  EXPECT_GE(tk::LogCount(UI_LOG_POS_UNITS), 1u);
}

TEST_F(PositionPagesTest, MissingHemisphereAndNoFix) {
  Build({2, 8}, 1);
  Do([] { ui_PosPagesBuild(); });
  PositionRecord r = Fix();
  r.fixState = 3;
  Store(r);
  // A grid result whose latitude has no hemisphere: no letter, zero values.
  static std::vector<uint8_t> msg;
  msg.assign(UI_POSITION_MESSAGE_BYTES, 0);
  PositionRecord none = ui_PositionCurrent();
  none.latHemisphere = 0;
  ui_PositionRecordEncode(none, msg.data() + 8);
  reinterpret_cast<TaskMessage*>(msg.data())->size = UI_POSITION_MESSAGE_BYTES;
  Do([] { ui_PositionGridResult(M(msg)); });
  EXPECT_EQ(Rows()[0], Deg(" 00~00'00.0\""));
  EXPECT_EQ(Rows()[1], Deg(" 04~15'00.0\"E"));
  Next();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Time N/A", ""})) << "no date row without a fix";
}

TEST(PositionFormatsTexts, DistanceAndAge) {
  // Texts not read: the number parts only.
  struct Case {
    uint32_t metres;
    const char* metric;
  } cases[] = {{19, "< 0.02"}, {20, "0.02"}, {1234, "1.23"}, {1995, "2.00"}};
  for (const Case& c : cases) {
    char out[32];
    char unit[16];
    EXPECT_TRUE(ui_FormatDistance(1, c.metres, 0, out, sizeof out, unit, sizeof unit));
    EXPECT_STREQ(out, c.metric) << c.metres;
  }
}

TEST_F(PositionPagesTest, AgeRowsAndImperialDistance) {
  struct Case {
    uint32_t age;
    const char* text;
  } cases[] = {{3661, "1h 01min 01s"}, {360000, "100h 00min "}, {3600000, "1000h "}, {UI_POSITION_AGE_NONE, "Unknown"}};
  for (const Case& c : cases) {
    static uint32_t age;
    static char out[64];
    age = c.age;
    Do([] { ui_FormatAge(age, out, sizeof out); });
    EXPECT_STREQ(out, c.text) << c.age;
  }
  static char d[32];
  static char u[16];
  Do([] { (void)ui_FormatDistance(1, 1609, 1, d, sizeof d, u, sizeof u); });
  EXPECT_STREQ(d, "1.00");
  EXPECT_STREQ(u, "mi");
  Do([] { (void)ui_FormatDistance(1, 19, 1, d, sizeof d, u, sizeof u); });
  EXPECT_STREQ(d, "< 0.01");
  Do([] { EXPECT_FALSE(ui_FormatDistance(1, 500, 2, d, sizeof d, u, sizeof u)); });
  EXPECT_STREQ(d, "N/A");
}

}  // namespace

namespace {

// Regression: an empty or non-numeric flattening text gave f = inf and NaN
// grid values converted to integers; a zone width of 0 divided by zero.
TEST_F(PositionRadioTest, BadGridParametersKeepTheirDefaults) {
  struct Case {
    const char* axis;
    const char* flattening;
    const char* scale;
    uint32_t width;
    double wantAxis, wantFlattening, wantScale;
  } cases[] = {
      {"", "abc", "-1", 0, 6378137.0, 298.257222101, 0.9996},
      {"6378388", "297", "0.9996x", 6, 6378388.0, 297.0, 0.9996},
  };
  for (const Case& c : cases) {
    static Case cur;
    cur = c;
    BuildInstance2([](FcValue& v) {
      if (v.id == UI_FIELD_GRID_AXIS) v.text = cur.axis;
      if (v.id == UI_FIELD_GRID_FLATTENING) v.text = cur.flattening;
      if (v.id == UI_FIELD_GRID_SCALE) v.text = cur.scale;
      if (v.id == UI_FIELD_GRID_WIDTH) v.number = cur.width;
      if (v.id == UI_FIELD_GRID_DISPLAY) v.number = 1;
    });
    ui_GridTestReset();
    Engine([] { ui_PositionDisplayTestReset(); });
    PositionRecord r{};
    r.latDegrees = 1;
    r.fixState = 1;
    static PositionRecord rec;
    rec = r;
    HeardList().clear();
    Do([] { ui_PositionStore(rec, 1, 3, 0); });
    tk::RunFor(50);
    EXPECT_EQ(ui_GridParams().semiMajor, c.wantAxis);
    EXPECT_EQ(ui_GridParams().inverseFlattening, c.wantFlattening);
    EXPECT_EQ(ui_GridParams().scale, c.wantScale);
    EXPECT_EQ(ui_GridParams().zoneWidth, 6);
    const auto answers = HeardOf(TASK_UIMMI_ENGINE, UI_MSG_GRID_RESULT);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(ui_PositionRecordDecode(answers[0].body.data()).zone, 31);
  }
}

TEST_F(PositionRadioTest, GridResultAfterTheScreenChangedIsDiscarded) {
  static std::vector<uint8_t> msg;
  msg.assign(UI_POSITION_MESSAGE_BYTES, 0);
  PositionRecord r{};
  r.zone = 31;
  r.band = 'P';
  ui_PositionRecordEncode(r, msg.data() + 8);
  reinterpret_cast<TaskMessage*>(msg.data())->size = UI_POSITION_MESSAGE_BYTES;
  static bool taken;
  for (uint32_t item : {74u, 75u}) {
    static uint32_t it;
    it = item;
    Do([] { taken = ui_PositionGridMessage(it, M(msg)); });
    EXPECT_EQ(taken, item == 75);
    EXPECT_EQ(ui_PositionCurrent().zone, item == 75 ? 31 : 0);
    EXPECT_EQ(ui_PositionDisplayState().gridPending, 0);
  }
}

}  // namespace

namespace {

TEST_F(PositionRadioTest, LocationMenuOptionsAndSelections) {
  struct Menu {
    uint32_t flags;
    std::vector<uint32_t> options;
  } menus[] = {{0, {56}}, {3, {56, 57, 58}}, {0x13, {57, 58}}};
  for (const Menu& m : menus) {
    static uint32_t flags;
    flags = m.flags;
    Do([] { mmi_LocationMenu(flags, nullptr); });
    std::vector<uint32_t> got;
    for (const uint32_t* o = mmi_LocationMenuOptions(); *o != 0; o++) got.push_back(*o);
    EXPECT_EQ(got, m.options) << m.flags;
  }
  Clear();
  Do([] {
    mmi_LocationMenuSelect(380, 58, 0x1234);
    mmi_LocationMenuSelect(380, 56, 0x1234);
    mmi_LocationMenuSelect(381, 62, 0);
  });
  EXPECT_EQ(sys_GetBe32(Sent(MSG_ID_LOCATION_REQUEST, 0).data() + 4), 9u);
  EXPECT_EQ(sys_GetBe32(Sent(MSG_ID_LOCATION_REQUEST, 0).data() + 8), 0x1234u);
  EXPECT_EQ(sys_GetBe32(Sent(MSG_ID_LOCATION_REQUEST, 1).data() + 4), 6u);
  EXPECT_EQ(sys_GetBe32(Sent(MSG_ID_LOCATION_REQUEST, 1).data() + 8), 0x34u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_LOCATION_OPTION), 1u);
}

}  // namespace
