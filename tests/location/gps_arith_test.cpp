// Position arithmetic: the cosine tables against the C library, and distance
// and bearing between known points, across the date line and near the pole.
#include <gtest/gtest.h>

#include <cmath>

#include "location/gps/gps_arith.h"

namespace {

double Rad(double deg) { return deg * 3.14159265358979323846 / 180.0; }

TEST(GpsArithTest, CosineTablesAreTheCosineRoundedToFloat) {
  for (int i = 0; i <= 90; i++) EXPECT_EQ(COS_TABLE_DEG[i], static_cast<float>(std::cos(Rad(i)))) << i;
  for (int i = 0; i <= 100; i++) {
    EXPECT_EQ(COS_TABLE_80[i], static_cast<float>(std::cos(Rad(80.0 + i / 10.0)))) << i;
    EXPECT_EQ(COS_TABLE_89[i], static_cast<float>(std::cos(Rad(89.0 + i / 100.0)))) << i;
  }
}

TEST(GpsArithTest, TableCosineBySegment) {
  EXPECT_EQ(gps_CosDeg(90.0f), 0.0f);
  EXPECT_EQ(gps_CosDeg(120.0f), 0.0f);
  EXPECT_EQ(gps_CosDeg(89.995f), COS_TABLE_89[100]);  // 99.5 rounds away from zero
  EXPECT_EQ(gps_CosDeg(89.994f), COS_TABLE_89[99]);
  EXPECT_EQ(gps_CosDeg(85.04f), COS_TABLE_80[50]);
  EXPECT_EQ(gps_CosDeg(60.0f), COS_TABLE_DEG[60]);
  EXPECT_NEAR(gps_CosDeg(45.5f), std::cos(Rad(45.5)), 1e-4);
}

TEST(GpsArithTest, DistanceAndBearingBetweenPoints) {
  struct Case {
    const char* name;
    GpsPointF from, to;
    uint64_t metresMin, metresMax;
    uint16_t bearing;
  };
  const Case cases[] = {
      {"identical", {48.1f, 11.5f}, {48.1f, 11.5f}, 0, 0, 0},
      {"due north", {10.0f, 20.0f}, {11.0f, 20.0f}, 111194, 111196, 0},
      {"due east", {0.0f, 20.0f}, {0.0f, 21.0f}, 111194, 111196, 90},
      {"due south", {10.0f, 20.0f}, {9.0f, 20.0f}, 111194, 111196, 180},
      {"due west", {0.0f, 20.0f}, {0.0f, 19.0f}, 111194, 111196, 270},
      {"across the date line", {0.0f, 179.9f}, {0.0f, -179.9f}, 22200, 22280, 90},
      // Just west of north: 359.6 degrees rounds to 360.
      {"rounds to 360", {0.0f, 0.0f}, {1.0f, -0.007f}, 111190, 111200, 360},
  };
  for (const Case& c : cases) {
    const uint64_t metres = gps_SquareRoot64(gps_DistanceSquared(&c.from, &c.to));
    EXPECT_GE(metres, c.metresMin) << c.name;
    EXPECT_LE(metres, c.metresMax) << c.name;
    EXPECT_EQ(gps_BearingDeg(&c.from, &c.to), c.bearing) << c.name;
  }
}

TEST(GpsArithTest, NearThePoleTheFinestTableIsUsed) {
  // At 89.985 degrees one degree of longitude is cos(89.99) x 111 km: the
  // 0.1-degree table would round to 90 and give no distance at all.
  const GpsPointF p{89.985f, 0.0f}, q{89.985f, 1.0f};
  const float x = COS_TABLE_89[99];
  EXPECT_EQ(gps_DistanceSquared(&p, &q), static_cast<uint64_t>(x * x * EARTH_M_PER_DEG_SQUARED));
  EXPECT_EQ(gps_SquareRoot64(gps_DistanceSquared(&p, &q)), 19u);
}

TEST(GpsArithTest, FixesAndPartsGiveSignedDegrees) {
  GpsFix a{}, b{};
  a.latDegrees = 48, a.latMinutes = 30, a.latHemisphere = 2;
  a.lonDegrees = 11, a.lonMinutes = 15, a.lonMinuteFraction = 0, a.lonHemisphere = 4;
  const GpsPointF p = gps_PointFromFix(&a);
  EXPECT_FLOAT_EQ(p.latitude, -48.5f);
  EXPECT_FLOAT_EQ(p.longitude, -11.25f);
  b = a;
  b.latMinutes = 31;  // one minute further south: 1853 m
  EXPECT_NEAR(static_cast<double>(gps_DistanceMetres(&a, &b)), 1853.0, 2.0);
  EXPECT_EQ(gps_BearingBetweenFixes(&a, &b), 180);
  EXPECT_EQ(gps_BearingBetweenFixes(&b, &a), 0);
  const GpsCoordParts lat{1, 30, 6000, 1}, lon{2, 0, 0, 3};
  const GpsPointF r = gps_PointFromParts(&lat, &lon);
  EXPECT_FLOAT_EQ(r.latitude, 1.51f);
  EXPECT_FLOAT_EQ(r.longitude, 2.0f);
}

TEST(GpsArithTest, IntegerSquareRootIsTheFloor) {
  for (uint64_t v : {0ull, 1ull, 2ull, 3ull, 4ull, 99ull, 100ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFE00000001ull}) {
    const uint64_t r = gps_SquareRoot64(v);
    EXPECT_LE(static_cast<unsigned __int128>(r) * r, v) << v;
    EXPECT_GT(static_cast<unsigned __int128>(r + 1) * (r + 1), v) << v;
  }
}

}  // namespace
