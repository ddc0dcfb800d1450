// The GPS fix record: the RMC and GGA field readers against worked sentences
// and malformed fields, the merging window, the latest fix's replacement and
// freshness on the virtual clock, the integer position and sentence picking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/time_base.h"
#include "drivers/rtc.h"
#include "location/gps/gps_fix.h"
#include "platform/testkit/machine.h"
#include "tests/core/boot_fixture.h"

namespace {

constexpr const char* kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
constexpr const char* kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

GpsFix Rmc(const std::string& sentence) {
  GpsFix f;
  gps_FixClear(&f);
  nmea_RmcFieldsParse(gps_SentenceFields(sentence.c_str()), &f);
  return f;
}
GpsFix Gga(const std::string& sentence) {
  GpsFix f;
  gps_FixClear(&f);
  nmea_GgaFieldsParse(gps_SentenceFields(sentence.c_str()), &f);
  return f;
}

GpsSentenceRecord Record(uint32_t kind, const char* text, uint64_t ms) {
  GpsSentenceRecord r{};
  r.kind = kind;
  std::strncpy(r.text, text, sizeof r.text - 1);
  r.receivedMs = ms;
  return r;
}

class GpsFixTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    gps_FixTestReset();
  }
  void TearDown() override {
    gps_FixTestReset();
    BootedTest::TearDown();
  }
  // Takes one sentence in at the current time.
  void Take(uint32_t kind, const char* text, uint64_t ago = 0) {
    const GpsSentenceRecord r = Record(kind, text, sys_NowMs() - ago);
    gps_LatestFixUpdate(&r);
  }
};

TEST_F(GpsFixTest, RmcWorkedExampleReadsEveryField) {
  const GpsFix f = Rmc(kRmc);
  EXPECT_EQ(f.status, GPS_FIX_VALID);
  EXPECT_EQ(f.formatError, 0);
  EXPECT_EQ(f.hasRmc, 1);
  EXPECT_EQ((std::array<int, 6>{f.hour, f.minute, f.second, f.day, f.month, f.year}),
            (std::array<int, 6>{12, 35, 19, 23, 3, 94}));
  EXPECT_EQ((std::array<uint32_t, 4>{f.latDegrees, f.latMinutes, f.latMinuteFraction, f.latHemisphere}),
            (std::array<uint32_t, 4>{48, 7, 380, GPS_HEMISPHERE_NORTH}));
  EXPECT_EQ((std::array<uint32_t, 4>{f.lonDegrees, f.lonMinutes, f.lonMinuteFraction, f.lonHemisphere}),
            (std::array<uint32_t, 4>{11, 31, 0, GPS_HEMISPHERE_EAST}));
  EXPECT_EQ((std::array<int, 7>{f.speedKnots, f.speedTenths, f.courseDegrees, f.courseTenths, f.variationDegrees,
                                f.variationTenths, static_cast<int>(f.variationDirection)}),
            (std::array<int, 7>{22, 4, 84, 4, 3, 1, GPS_HEMISPHERE_WEST}));

  const GpsFix g = Gga(kGga);
  EXPECT_EQ(g.status, GPS_FIX_VALID);
  EXPECT_EQ(g.formatError, 0);
  EXPECT_EQ((std::array<int, 6>{g.satellitesInFix, g.satellitesLatest, g.hdop, g.hdopTenths, g.altitudeMetres,
                                g.altitudeTenths}),
            (std::array<int, 6>{8, 8, 0, 9, 545, 4}));
}

TEST_F(GpsFixTest, MalformedFieldsClearAndMarkTheFix) {
  struct Case {
    const char* name;
    bool rmc;
    std::string sentence;
    uint32_t status;
    uint8_t formatError;
    int latDegrees;  // -1: not checked
    uint32_t latHemisphere;
  };
  const Case cases[] = {
      {"status V", true, "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", 0, 0, 48, 1},
      {"quality 6", false, "$GPGGA,123519,4807.038,N,01131.000,E,6,08,0.9,545.4,M,46.9,M,,", 3, 0, 48, 1},
      {"quality 0", false, "$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,", 0, 0, 48, 1},
      {"minutes 60", true, "$GPRMC,123519,A,4860.038,S,01131.000,E,022.4,084.4,230394,003.1,W", 1, 1, 0, 1},
      {"hemisphere X", true, "$GPRMC,123519,A,4807.038,X,01131.000,E,022.4,084.4,230394,003.1,W", 1, 1, 0, 1},
      {"degrees 90", false, "$GPGGA,123519,9000.000,S,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 1, 1, 0, 1},
      // The 64-bit host's conversion would make this 0 (a valid-looking
      // latitude); saturated to the s32 range it is out of range.
      {"4294967296", true, "$GPRMC,123519,A,4294967296.0,N,01131.000,E,022.4,084.4,230394,003.1,W", 1, 1, 0, 1},
      {"empty latitude", true, "$GPRMC,123519,A,,,01131.000,E,022.4,084.4,230394,003.1,W", 3, 0, 0, 0},
      // A field left part-read shifts the fields after it: the fix is unusable.
      {"two dots", true, "$GPRMC,123519,A,4807.03.8,N,01131.000,E,022.4,084.4,230394,003.1,W", 3, 1, 0, 1},
      {"hour 24", true, "$GPRMC,243519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", 3, 1, 0, 1},
      {"course 360", true, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,360.0,230394,003.1,W", 1, 1, 48, 1},
      {"month 13", true, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,231394,003.1,W", 1, 1, 48, 1},
      {"variation Q", true, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,Q", 1, 1, 48, 1},
      {"altitude unit F", false, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,F,46.9,M,,", 1, 1, 48, 1},
      {"missing fields", true, "$GPRMC,123519,A", 3, 1, 0, 1},
      {"name only", false, "$GPGGA", 3, 1, 0, 0},
      {"shorter than the name", true, "$GP", 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const GpsFix f = c.rmc ? Rmc(c.sentence) : Gga(c.sentence);
    EXPECT_EQ(f.status, c.status) << c.name;
    EXPECT_EQ(f.formatError, c.formatError) << c.name;
    if (c.latDegrees >= 0) {
      EXPECT_EQ(f.latDegrees, c.latDegrees) << c.name;
      EXPECT_EQ(f.latHemisphere, c.latHemisphere) << c.name;
    }
  }
  // Cleared fields of the rows above.
  EXPECT_EQ(Rmc(cases[10].sentence).courseDegrees, 0);
  EXPECT_EQ(Rmc(cases[11].sentence).day, 0);
  EXPECT_EQ(Rmc(cases[12].sentence).variationDirection, GPS_HEMISPHERE_EAST);
  EXPECT_EQ(Rmc(cases[9].sentence).hour, 0);
}

TEST_F(GpsFixTest, AltitudeClampsToSixteenBitsAndKeepsUnsignedTenths) {
  struct Case {
    const char* altitude;
    int metres;
    int tenths;
    uint8_t formatError;
  };
  const Case cases[] = {
      {"-40000.0", -32768, 0, 1}, {"40000.0", 32767, 0, 1}, {"-12.7", -12, 7, 0}, {"32767.9", 32767, 9, 0}};
  for (const Case& c : cases) {
    const GpsFix f = Gga(std::string("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,") + c.altitude + ",M,-46.9,M,,");
    EXPECT_EQ(f.altitudeMetres, c.metres) << c.altitude;
    EXPECT_EQ(f.altitudeTenths, c.tenths) << c.altitude;
    EXPECT_EQ(f.formatError, c.formatError) << c.altitude;
  }
}

TEST_F(GpsFixTest, NumberFieldReaderCountsWhatItConsumed) {
  struct Case {
    const char* text;
    uint16_t consumed;
    int32_t whole, tenThousandths;
    uint8_t formatError;
  };
  const Case cases[] = {
      {",", 1, 0, 0, 0},          {"", 0, 0, 0, 0},           {"5.5,", 4, 5, 5000, 0},
      {"12.34567,", 9, 12, 3456, 0}, {"1.2.3,", 3, 1, 2000, 1}, {"99999999999,", 12, INT32_MAX, 0, 0},
      {"7X", 1, 7, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t v[2];
    uint8_t err = 0;
    EXPECT_EQ(nmea_NumberFieldRead(v, c.text, &err), c.consumed) << c.text;
    EXPECT_EQ(v[0], c.whole) << c.text;
    EXPECT_EQ(v[1], c.tenThousandths) << c.text;
    EXPECT_EQ(err, c.formatError) << c.text;
  }
}

TEST_F(GpsFixTest, EmptyDatePostsTheClocksTimeAsAnAid) {
  struct tm now {};
  now.tm_year = 126, now.tm_mon = 11, now.tm_mday = 15, now.tm_hour = 8;
  ASSERT_GE(io_RtcSetTime(&now), 0);
  tk::RunFor(50);
  const GpsFix f = Rmc("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,,003.1,W");
  EXPECT_EQ(f.formatError, 1);
  EXPECT_EQ(f.day + f.month + f.year, 0);
  tk::RunFor(50);
  EXPECT_EQ(gps_FixTestTimeAids(), 1u);
  const LocTimeRecord aid = gps_FixTestLastTimeAid();
  EXPECT_EQ((std::vector<uint32_t>{aid.year, aid.mon, aid.mday, aid.hour}), (std::vector<uint32_t>{126, 11, 15, 8}));
  (void)Rmc(kRmc);
  tk::RunFor(50);
  EXPECT_EQ(gps_FixTestTimeAids(), 1u);
}

TEST_F(GpsFixTest, MergingJoinsPartsWithinTwoSeconds) {
  for (uint64_t apart : {2000u, 2500u}) {
    GpsSentenceRecord gga = Record(GPS_SENTENCE_GGA, kGga, 10'000);
    GpsSentenceRecord rmc = Record(GPS_SENTENCE_RMC, kRmc, 10'000 + apart);
    GpsFix a, b, out;
    gps_FixFromSentence(&rmc, gps_SentenceFields(rmc.text), &a);
    gps_FixFromSentence(&gga, gps_SentenceFields(gga.text), &b);
    const uint8_t n = gps_FixMergePair(&b, &a, &out);  // the later part comes first either way
    EXPECT_EQ(n, apart <= 2000 ? 2 : 1) << apart;
    EXPECT_EQ(out.kind, GPS_SENTENCE_RMC) << apart;
    EXPECT_EQ(out.hasRmc, 1) << apart;
    EXPECT_EQ(out.hasGga, apart <= 2000 ? 1 : 0) << apart;
    EXPECT_EQ(out.altitudeMetres, apart <= 2000 ? 545 : 0) << apart;
    EXPECT_STREQ(out.rmcText, kRmc);
  }
  // A GSA record is never merged.
  GpsSentenceRecord gsa = Record(GPS_SENTENCE_GSA, "$GPGSA,A,3,04,05,,*3C", 5);
  GpsFix a, b, out;
  gps_FixFromSentence(&gsa, gps_SentenceFields(gsa.text), &a);
  gps_FixClear(&b);
  EXPECT_EQ(gps_FixMergePair(&a, &b, &out), 0);
  EXPECT_EQ(out.status, GPS_FIX_NONE);
}

TEST_F(GpsFixTest, LatestFixIsFreshForTwoSecondsThenHandedOutStale) {
  GpsFix out;
  EXPECT_EQ(gps_GetLatestFix(&out), 0u);  // not running: cleared
  EXPECT_EQ(out.status, GPS_FIX_NONE);
  gps_FixRecordsStart();
  gps_ChecksumErrorCount();
  tk::RunFor(3'000);
  Take(GPS_SENTENCE_GGA, kGga, 2000);
  Take(GPS_SENTENCE_RMC, kRmc, 2000);
  ASSERT_EQ(gps_GetLatestFix(&out), 1u);
  EXPECT_EQ(out.hasRmc + out.hasGga, 2);
  EXPECT_EQ(out.checksumErrors, 1u);
  EXPECT_EQ(out.lastValidMs, sys_NowMs() - 2000);
  Take(GPS_SENTENCE_RMC, kRmc, 2001);  // older than the fix held: kept
  EXPECT_TRUE(gps_HasFreshFix());
  gps_FixRecordsStart();
  Take(GPS_SENTENCE_RMC, kRmc, 2001);
  EXPECT_EQ(gps_GetLatestFix(&out), 0u);
  EXPECT_EQ(out.status, GPS_FIX_STALE);
  gps_FixRecordsStop();
  EXPECT_FALSE(gps_HasFreshFix());
}

TEST_F(GpsFixTest, LatestFixReplacementFollowsValidity) {
  gps_FixRecordsStart();
  GpsFix out;
  // No valid fix since power-on: an invalid one is "none".
  Take(GPS_SENTENCE_RMC, "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D");
  (void)gps_GetLatestFix(&out);
  EXPECT_EQ(out.status, GPS_FIX_NONE);
  tk::RunFor(100);
  Take(GPS_SENTENCE_GGA, kGga);
  Take(GPS_SENTENCE_RMC, kRmc);
  EXPECT_EQ(gps_GetLatestFix(&out), 1u);
  // The receiver loses the fix: the valid latest is kept, marked stale, with
  // the satellite count of the newest GGA.
  tk::RunFor(100);
  Take(GPS_SENTENCE_GGA, "$GPGGA,123520,4807.038,N,01131.000,E,0,03,0.9,545.4,M,46.9,M,,*4D");
  EXPECT_EQ(gps_GetLatestFix(&out), 0u);
  EXPECT_EQ(out.status, GPS_FIX_STALE);
  EXPECT_EQ(out.second, 19);
  EXPECT_EQ(out.satellitesLatest, 3);
  EXPECT_EQ(out.satellitesInFix, 8);
  // A stale fix gives way to an invalid one with as many parts.
  Take(GPS_SENTENCE_RMC, "$GPRMC,123520,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*75");
  (void)gps_GetLatestFix(&out);
  EXPECT_EQ(out.status, GPS_FIX_INVALID);
  EXPECT_EQ(out.second, 20);
  // Silence marks the fix, which then gives no position.
  tk::RunFor(100);
  Take(GPS_SENTENCE_RMC, kRmc);
  gps_LatestFixMarkPeriod();
  (void)gps_GetLatestFix(&out);
  EXPECT_EQ(out.periodMark, 1);
  EXPECT_EQ(gps_FixToPosition(&out).latitude, 0);
}

TEST_F(GpsFixTest, TalkerRewriteOfStoredSentences) {
  struct Case {
    uint32_t talker;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {2, "$GNRMC,1*41", "$GLRMC,1*43"},
      {1, "$GNRMC,1*41", "$GPRMC,1*5F"},
      {0, "$GNRMC,1*41", "$GNRMC,1*41"},
      {2, "$GPRMC,1*5F", "$GPRMC,1*5F"},
      {2, "$GNRMC,1*4", "$GNRMC,1*4"},
      {2, "$GN", "$GN"},
  };
  for (const Case& c : cases) {
    char text[GPS_SENTENCE_TEXT] = {};
    std::strcpy(text, c.in);
    gps_TalkerSet(c.talker);
    gps_TalkerRewrite(text);
    EXPECT_STREQ(text, c.out) << c.talker << " " << c.in;
  }
}

TEST_F(GpsFixTest, FixToPositionRows) {
  struct Case {
    const char* name;
    GpsFix fix;
    GpsPosition want;
  };
  GpsFix base{};
  base.status = GPS_FIX_VALID, base.hasRmc = 1, base.hasGga = 1;
  base.latDegrees = 48, base.latMinutes = 7, base.latMinuteFraction = 380, base.latHemisphere = 1;
  base.lonDegrees = 11, base.lonMinutes = 31, base.lonMinuteFraction = 0, base.lonHemisphere = 3;
  base.altitudeMetres = 545, base.altitudeTenths = 4, base.hdop = 0, base.hdopTenths = 9;
  GpsFix south = base;
  south.latHemisphere = 2, south.lonHemisphere = 4;
  GpsFix noGga = base;
  noGga.hasGga = 0;
  GpsFix below = base;
  below.altitudeMetres = -12, below.altitudeTenths = 7, below.hdop = 0, below.hdopTenths = 0;
  GpsFix invalid = base;
  invalid.formatError = 1;
  const Case cases[] = {
      {"north east", base, {481173000, 115166666, 54540, 603}},
      {"south west", south, {-481173000, -115166666, 54540, 603}},
      {"no GGA part", noGga, {481173000, 115166666, GPS_ALTITUDE_UNKNOWN, -1}},
      {"below sea, HDOP 0", below, {481173000, 115166666, -1270, 670}},
      {"format error", invalid, {0, 0, GPS_ALTITUDE_UNKNOWN, -1}},
  };
  for (const Case& c : cases) {
    const GpsPosition p = gps_FixToPosition(&c.fix);
    EXPECT_EQ(p.latitude, c.want.latitude) << c.name;
    EXPECT_EQ(p.longitude, c.want.longitude) << c.name;
    EXPECT_EQ(p.altitude, c.want.altitude) << c.name;
    EXPECT_EQ(p.accuracy, c.want.accuracy) << c.name;
  }
}

TEST_F(GpsFixTest, SentencePickFindsSentencesAnywhere) {
  GpsFix out;
  gps_sentence_pick("no sentences here", &out);
  EXPECT_EQ(out.status, GPS_FIX_NONE);
  EXPECT_EQ(out.hasRmc + out.hasGga, 0);

  const std::string text = std::string("junk ") + kGga + "\r\n" + kRmc + " tail";
  gps_sentence_pick(text.c_str(), &out);
  EXPECT_EQ(out.status, GPS_FIX_VALID);
  EXPECT_EQ(out.hasRmc + out.hasGga, 2);
  EXPECT_EQ(out.latDegrees, 48);
  EXPECT_EQ(out.altitudeMetres, 545);
  // The status letter does not count here; a format error makes it unusable.
  gps_sentence_pick("$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", &out);
  EXPECT_EQ(out.status, GPS_FIX_VALID);
  gps_sentence_pick("$GPRMC,123519,A,4860.038,N,01131.000,E,022.4,084.4,230394,003.1,W", &out);
  EXPECT_EQ(out.status, GPS_FIX_NONE);
}

}  // namespace
