#include "location/gps/gps_arith.h"

#include <cmath>

#include "core/fatal.h"
#include "platform/hal/hal.h"

namespace {

// Nearest integer with halves away from zero, in double.
double RoundHalfAway(double v) { return std::round(v); }

float Degrees(const GpsCoordParts* c, uint32_t negativeHemisphere) {
  float v = static_cast<float>(c->minutes) / 60.0f;
  v += static_cast<float>(c->degrees);
  v += static_cast<float>(c->fraction) / 600000.0f;
  return c->hemisphere == negativeHemisphere ? -v : v;
}

float Table(const float* table, uint32_t size, double index) {
  if (!(index >= 0.0 && index < size)) SYS_FATAL(static_cast<uint32_t>(index), size);
  return table[static_cast<uint32_t>(index)];
}

}  // namespace

GpsPointF gps_PointFromParts(const GpsCoordParts* latitude, const GpsCoordParts* longitude) {
  return GpsPointF{Degrees(latitude, 2), Degrees(longitude, 4)};
}

GpsPointF gps_PointFromFix(const GpsFix* fix) {
  const GpsCoordParts lat{fix->latDegrees, fix->latMinutes, fix->latMinuteFraction, fix->latHemisphere};
  const GpsCoordParts lon{fix->lonDegrees, fix->lonMinutes, fix->lonMinuteFraction, fix->lonHemisphere};
  return gps_PointFromParts(&lat, &lon);
}

float gps_CosDeg(float a) {
  if (a >= 90.0f) return 0.0f;
  if (a >= 89.0f) return Table(COS_TABLE_89, 101, RoundHalfAway((static_cast<double>(a) - 89.0) * 100.0));
  if (a >= 80.0f) return Table(COS_TABLE_80, 101, RoundHalfAway((static_cast<double>(a) - 80.0) * 10.0));
  const double whole = std::floor(static_cast<double>(a));
  const float lo = Table(COS_TABLE_DEG, 90, whole);  // i + 1 stays within the 91 entries
  const auto i = static_cast<uint32_t>(whole);
  const float f = a - static_cast<float>(i);
  return lo + (COS_TABLE_DEG[i + 1] - lo) * f;
}

uint64_t gps_DistanceSquared(const GpsPointF* p, const GpsPointF* q) {
  const float m = gps_CosDeg(std::fabs(p->latitude + q->latitude) * 0.5f);
  float d = q->longitude - p->longitude;
  if (std::fabs(d) >= 180.0f) d = std::fabs(d) - 360.0f;
  const float x = m * d;
  const float y = q->latitude - p->latitude;
  return static_cast<uint64_t>((x * x + y * y) * EARTH_M_PER_DEG_SQUARED);
}

uint64_t gps_SquareRoot64(uint64_t v) {
  uint64_t result = 0;
  uint64_t bit = uint64_t{1} << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= result + bit) {
      v -= result + bit;
      result = (result >> 1) + bit;
    } else {
      result >>= 1;
    }
    bit >>= 2;
  }
  return result;
}

uint64_t gps_DistanceMetres(const GpsFix* p, const GpsFix* q) {
  const GpsPointF a = gps_PointFromFix(p), b = gps_PointFromFix(q);
  return gps_SquareRoot64(gps_DistanceSquared(&a, &b));
}

uint16_t gps_BearingDeg(const GpsPointF* from, const GpsPointF* to) {
  const float m = gps_CosDeg(std::fabs(from->latitude + to->latitude) * 0.5f);
  float d = to->longitude - from->longitude;
  if (d >= 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  const float x = d * m;
  const float y = to->latitude - from->latitude;
  constexpr float kBand = 1.0f / 8388608.0f;  // 2^-23
  if (x >= -kBand && x <= kBand) return y < 0.0f ? 180 : 0;
  const float h = std::atan(std::fabs(y / x));
  const auto deg = static_cast<float>(static_cast<double>(h) * 180.0 / 3.14159265358979323846);
  float r;
  if (x >= 0.0f)
    r = y >= 0.0f ? 90.0f - deg : 90.0f + deg;
  else
    r = y >= 0.0f ? 270.0f + deg : 270.0f - deg;
  return static_cast<uint16_t>(RoundHalfAway(r));
}

uint16_t gps_BearingBetweenFixes(const GpsFix* from, const GpsFix* to) {
  const GpsPointF a = gps_PointFromFix(from), b = gps_PointFromFix(to);
  return gps_BearingDeg(&a, &b);
}
