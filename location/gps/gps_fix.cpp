#include "location/gps/gps_fix.h"

#include <cstring>
#include <ctime>

#include "core/fault_log.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/gps_ubx.h"
#include "drivers/rtc.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_port.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

struct Records {
  GpsFix rmcPart;          // PERS task
  GpsFix ggaPart;          // PERS task
  GpsFix latest;           // under the scheduler lock
  bool running = false;
  uint32_t checksumErrors = 0;
  uint32_t talker = 0;
  uint32_t timeAids = 0;
  LocTimeRecord lastTimeAid{};
};
Records g;
bool g_validSeen;  // a valid fix was stored since power-on (kept across stops)
// The test feed's fix stands for a receiver repeating it: it is the latest
// fix whatever the engine's records hold, across engine starts and resets,
// until the feed is cleared. Under the scheduler lock.
GpsFix g_feed;
bool g_feeding;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The C library's string-to-integer reading (white space, sign, digits),
// saturated to the s32 range as the radio's 32-bit conversion is: a value the
// range checks must reject never wraps into a valid-looking one.
int32_t ReadInteger(const char* s) {
  while (IsSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  for (; IsDigit(*s); ++s) {
    v = v * 10 + (*s - '0');
    if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// One character consumed unless at the end.
const char* SkipOne(const char* p) { return *p != 0 ? p + 1 : p; }

const char* TimeFieldRead(const char* p, GpsFix* fix) {
  int32_t v[2];
  const uint16_t n = nmea_NumberFieldRead(v, p, &fix->formatError);
  if (n > 1) {
    const int32_t hour = v[0] / 10000, minute = (v[0] % 10000) / 100, second = v[0] % 100;
    if (minute > 59 || hour > 23 || second > 59 || v[0] < 0) {
      fix->hour = fix->minute = fix->second = 0;
      fix->formatError = 1;
    } else {
      fix->hour = static_cast<uint8_t>(hour);
      fix->minute = static_cast<uint8_t>(minute);
      fix->second = static_cast<uint8_t>(second);
    }
  }
  return p + n;
}

// ddmm.ffff (maxDegrees 89, north 1 / south 2) or dddmm.ffff (179, 3 / 4),
// then the hemisphere letter and its comma.
const char* CoordinateFieldRead(const char* p, GpsFix* fix, bool latitude) {
  uint16_t* deg = latitude ? &fix->latDegrees : &fix->lonDegrees;
  uint16_t* min = latitude ? &fix->latMinutes : &fix->lonMinutes;
  uint16_t* frac = latitude ? &fix->latMinuteFraction : &fix->lonMinuteFraction;
  uint32_t* hemi = latitude ? &fix->latHemisphere : &fix->lonHemisphere;
  const int32_t maxDegrees = latitude ? 89 : 179;
  const char positive = latitude ? 'N' : 'E', negative = latitude ? 'S' : 'W';
  const uint32_t first = latitude ? GPS_HEMISPHERE_NORTH : GPS_HEMISPHERE_EAST;

  int32_t v[2];
  const uint16_t n = nmea_NumberFieldRead(v, p, &fix->formatError);
  p += n;
  bool invalid = false;
  if (n > 1) {
    const int32_t d = v[0] / 100, m = v[0] % 100;
    invalid = v[0] < 0 || m > 59 || v[1] > 9999 || d > maxDegrees;
    *deg = static_cast<uint16_t>(d);
    *min = static_cast<uint16_t>(m);
    *frac = static_cast<uint16_t>(v[1]);
  } else {
    fix->status = GPS_FIX_NONE;
  }
  if (*p == positive) {
    *hemi = first;
    ++p;
  } else if (*p == negative) {
    *hemi = first + 1;
    ++p;
  } else if (*p != 0 && *p != ',') {
    invalid = true;
    ++p;
  }
  if (invalid) {
    *deg = *min = *frac = 0;
    *hemi = first;
    fix->formatError = 1;
  }
  return SkipOne(p);
}

// A one-character field (RMC status, GGA quality) and its comma; the two are
// skipped only while no format error is known.
const char* StatusCharRead(const char* p, GpsFix* fix, uint32_t status) {
  if (fix->status == GPS_FIX_VALID) fix->status = status;
  if (*p == 0 || p[1] != ',') fix->formatError = 1;
  if (fix->formatError == 0) p += 2;
  return p;
}

// A unit letter after a number: NUL or "," nothing; "M" consumed; any other
// letter consumed with a format error. The field's comma follows.
const char* UnitRead(const char* p, GpsFix* fix) {
  if (*p == 0 || *p == ',') return p;
  if (*p != 'M') fix->formatError = 1;
  return SkipOne(SkipOne(p));
}

// A signed decimal with a leading "-" read apart (altitude, geoid).
const char* SignedRead(const char* p, int32_t v[2], bool* negative, GpsFix* fix, uint16_t* n) {
  *negative = *p == '-';
  if (*negative) ++p;
  *n = nmea_NumberFieldRead(v, p, &fix->formatError);
  return p + *n;
}

void CopyText(char* dst, const char* src) {
  const size_t n = strnlen(src, GPS_SENTENCE_TEXT - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// The clock's time as the time update carries it.
LocTimeRecord TimeRecord(const struct tm& t) {
  return {static_cast<uint32_t>(t.tm_sec),  static_cast<uint32_t>(t.tm_min),  static_cast<uint32_t>(t.tm_hour),
          static_cast<uint32_t>(t.tm_mday), static_cast<uint32_t>(t.tm_mon),  static_cast<uint32_t>(t.tm_year),
          static_cast<uint32_t>(t.tm_wday), static_cast<uint32_t>(t.tm_yday), static_cast<uint32_t>(t.tm_isdst)};
}

// On the PERS task: the time goes to the radio's own receiver (location
// reporting on, source 2, its port open) while no fresh valid fix exists.
void TimeUpdate(void* args) {
  if (gps_HasFreshFix()) return;
  LocTimeRecord r;
  std::memcpy(&r, args, sizeof r);
  ++g.timeAids;
  g.lastTimeAid = r;
  IoDevice* dev = gps_PortDevice();
  if (dev == nullptr || !db_IsInstanceOpen(1) || !gps_IsReportingEnabled() || !gps_IsUbxReceiver()) return;
  struct tm t {};
  t.tm_sec = static_cast<int>(r.sec);
  t.tm_min = static_cast<int>(r.min);
  t.tm_hour = static_cast<int>(r.hour);
  t.tm_mday = static_cast<int>(r.mday);
  t.tm_mon = static_cast<int>(r.mon);
  t.tm_year = static_cast<int>(r.year);
  t.tm_wday = static_cast<int>(r.wday);
  t.tm_yday = static_cast<int>(r.yday);
  t.tm_isdst = static_cast<int>(r.isdst);
  io_UbxTimeAid(dev, &t);
}

void PostTimeAid() {
  struct tm now {};
  if (io_RtcGetTime(&now) == -1) return;
  const LocTimeRecord record = TimeRecord(now);
  loc_TimeUpdatePost(&record);
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void loc_TimeUpdatePost(const LocTimeRecord* time) {
  void* args = sys_PostCall(TASK_PERS, TimeUpdate, sizeof *time);
  std::memcpy(args, time, sizeof *time);
  sys_PostCommit(TASK_PERS);
}

void gps_FixClear(GpsFix* fix) {
  *fix = GpsFix{};
  fix->status = GPS_FIX_NONE;
}

uint16_t nmea_NumberFieldRead(int32_t out[2], const char* s, uint8_t* formatError) {
  out[0] = ReadInteger(s);
  out[1] = 0;
  uint16_t i = 0;
  while (IsDigit(s[i])) ++i;
  if (s[i] == '.') {
    ++i;
    static constexpr int32_t kWeights[4] = {1000, 100, 10, 1};
    for (int32_t w : kWeights) {
      if (!IsDigit(s[i])) break;
      out[1] += (s[i] - '0') * w;
      ++i;
    }
    while (IsDigit(s[i])) ++i;
  }
  if (s[i] == ',') return static_cast<uint16_t>(i + 1);
  if (s[i] == '.') *formatError = 1;
  return i;
}

void nmea_RmcFieldsParse(const char* fields, GpsFix* fix) {
  fix->formatError = 0;
  fix->hasRmc = 1;
  fix->status = GPS_FIX_VALID;
  const char* p = TimeFieldRead(SkipOne(fields), fix);
  p = StatusCharRead(p, fix, *p == 'A' ? GPS_FIX_VALID : *p == 'V' ? GPS_FIX_INVALID : GPS_FIX_NONE);
  p = CoordinateFieldRead(p, fix, true);
  p = CoordinateFieldRead(p, fix, false);

  int32_t v[2];
  uint16_t n = nmea_NumberFieldRead(v, p, &fix->formatError);
  p += n;
  if (n > 1) {
    fix->speedKnots = static_cast<int16_t>(v[0]);
    fix->speedTenths = static_cast<uint16_t>(v[1] / 1000);
  }
  n = nmea_NumberFieldRead(v, p, &fix->formatError);
  p += n;
  if (n > 1) {
    const bool bad = v[0] > 359 || v[0] < 0;
    fix->courseDegrees = bad ? 0 : static_cast<int16_t>(v[0]);
    fix->courseTenths = bad ? 0 : static_cast<uint16_t>(v[1] / 1000);
    if (bad) fix->formatError = 1;
  }
  n = nmea_NumberFieldRead(v, p, &fix->formatError);
  p += n;
  if (n == 1) {
    fix->day = fix->month = fix->year = 0;
    fix->formatError = 1;
    PostTimeAid();
  } else if (n > 1) {
    const int32_t day = v[0] / 10000, month = (v[0] % 10000) / 100, year = v[0] % 100;
    if (day < 1 || day > 31 || month > 12 || month < 1 || year < 0) {
      fix->day = fix->month = fix->year = 0;
      fix->formatError = 1;
    } else {
      fix->day = static_cast<uint8_t>(day);
      fix->month = static_cast<uint8_t>(month);
      fix->year = static_cast<uint8_t>(year);
    }
  }
  n = nmea_NumberFieldRead(v, p, &fix->formatError);
  p += n;
  if (n > 1) {
    fix->variationDegrees = static_cast<int16_t>(v[0]);
    fix->variationTenths = static_cast<uint16_t>(v[1] / 1000);
    bool bad = v[0] > 359 || v[0] < 0;
    if (*p == 'E') {
      fix->variationDirection = GPS_HEMISPHERE_EAST;
    } else if (*p == 'W') {
      fix->variationDirection = GPS_HEMISPHERE_WEST;
    } else if (*p != 0 && *p != ',') {
      bad = true;
    }
    if (bad) {
      fix->variationDegrees = 0;
      fix->variationTenths = 0;
      fix->variationDirection = GPS_HEMISPHERE_EAST;
      fix->formatError = 1;
    }
  }
}

void nmea_GgaFieldsParse(const char* fields, GpsFix* fix) {
  fix->formatError = 0;
  fix->hasGga = 1;
  fix->status = GPS_FIX_VALID;
  const char* p = TimeFieldRead(SkipOne(fields), fix);
  p = CoordinateFieldRead(p, fix, true);
  p = CoordinateFieldRead(p, fix, false);
  p = StatusCharRead(p, fix,
                     (*p == '1' || *p == '2') ? GPS_FIX_VALID : *p == '0' ? GPS_FIX_INVALID : GPS_FIX_NONE);

  int32_t v[2];
  uint16_t n = nmea_NumberFieldRead(v, p, &fix->formatError);
  p += n;
  if (n > 1) {
    fix->satellitesInFix = static_cast<uint16_t>(v[0]);
    fix->satellitesLatest = static_cast<uint16_t>(v[0]);
  }
  n = nmea_NumberFieldRead(v, p, &fix->formatError);
  p += n;
  fix->hdop = static_cast<uint16_t>(v[0]);
  fix->hdopTenths = static_cast<uint16_t>(v[1] / 1000);

  bool negative = false;
  p = SignedRead(p, v, &negative, fix, &n);
  int64_t altitude = negative ? -int64_t{v[0]} : int64_t{v[0]};
  if (altitude > INT16_MAX) {
    altitude = INT16_MAX;
    fix->formatError = 1;
  } else if (altitude < INT16_MIN) {
    altitude = INT16_MIN;
    fix->formatError = 1;
  }
  fix->altitudeMetres = static_cast<int16_t>(altitude);
  fix->altitudeTenths = static_cast<uint16_t>(v[1] / 1000);
  p = UnitRead(p, fix);
  // Geoid separation, age of differential data and station id: read, not kept.
  p = SignedRead(p, v, &negative, fix, &n);
  p = UnitRead(p, fix);
  p += nmea_NumberFieldRead(v, p, &fix->formatError);
  (void)nmea_NumberFieldRead(v, p, &fix->formatError);
}

const char* gps_SentenceFields(const char* text) {
  // Sentences also come from the framed link and the serial command protocol
  // at any length: one shorter than its name has only empty fields.
  return strnlen(text, 6) < 6 ? "" : text + 6;
}

void gps_FixFromSentence(const GpsSentenceRecord* rec, const char* fields, GpsFix* out) {
  gps_FixClear(out);
  out->periodMark = 0;
  switch (rec->kind) {
    case GPS_SENTENCE_RMC:
      nmea_RmcFieldsParse(fields, out);
      CopyText(out->rmcText, rec->text);
      break;
    case GPS_SENTENCE_GGA:
      nmea_GgaFieldsParse(fields, out);
      CopyText(out->ggaText, rec->text);
      break;
    case GPS_SENTENCE_GSA:
      CopyText(out->ggaText, rec->text);
      break;
    default:
      return;
  }
  out->kind = rec->kind;
  out->receivedMs = rec->receivedMs;
}

bool gps_FixMergePart(const GpsFix* src, GpsFix* dst) {
  if (dst->status == GPS_FIX_NONE) {
    *dst = *src;
    return dst->status != GPS_FIX_NONE;
  }
  if (src->status == GPS_FIX_NONE) return false;
  if (src->hasRmc != 0 && dst->hasRmc == 0) {
    dst->hasRmc = 1;
    dst->year = src->year;
    dst->month = src->month;
    dst->day = src->day;
    dst->speedKnots = src->speedKnots;
    dst->speedTenths = src->speedTenths;
    dst->courseDegrees = src->courseDegrees;
    dst->courseTenths = src->courseTenths;
    dst->variationDegrees = src->variationDegrees;
    dst->variationTenths = src->variationTenths;
    dst->variationDirection = src->variationDirection;
    std::memcpy(dst->rmcText, src->rmcText, sizeof dst->rmcText);
  }
  if (src->hasGga != 0 && dst->hasGga == 0) {
    dst->hasGga = 1;
    dst->altitudeMetres = src->altitudeMetres;
    dst->altitudeTenths = src->altitudeTenths;
    dst->hdop = src->hdop;
    dst->hdopTenths = src->hdopTenths;
    dst->satellitesInFix = src->satellitesInFix;
    dst->satellitesLatest = src->satellitesLatest;
    std::memcpy(dst->ggaText, src->ggaText, sizeof dst->ggaText);
  }
  return dst->status != GPS_FIX_NONE;
}

uint8_t gps_FixMergePair(GpsFix* a, GpsFix* b, GpsFix* out) {
  const GpsFix* first = a->receivedMs >= b->receivedMs ? a : b;
  const GpsFix* second = first == a ? b : a;
  const auto mergeable = [](const GpsFix* f) { return f->kind != GPS_SENTENCE_NONE && f->kind != GPS_SENTENCE_GSA; };
  gps_FixClear(out);
  uint8_t n = 0;
  if (mergeable(first) && gps_FixMergePart(first, out)) ++n;
  if (second->status == GPS_FIX_NONE) return n;
  const uint64_t apart = first->receivedMs - second->receivedMs;
  if (apart < (uint64_t{1} << 32) && apart <= GPS_MERGE_WINDOW_MS && mergeable(second) &&
      gps_FixMergePart(second, out))
    ++n;
  return n;
}

void gps_LatestFixUpdate(const GpsSentenceRecord* rec) {
  GpsFix* part = nullptr;
  char* text = nullptr;
  if (rec->kind == GPS_SENTENCE_RMC) {
    part = &g.rmcPart;
    text = g.rmcPart.rmcText;
  } else if (rec->kind == GPS_SENTENCE_GGA) {
    part = &g.ggaPart;
    text = g.ggaPart.ggaText;
  } else {
    return;
  }
  gps_FixFromSentence(rec, gps_SentenceFields(rec->text), part);
  gps_TalkerRewrite(text);

  GpsFix candidate;
  const uint8_t n = gps_FixMergePair(&g.rmcPart, &g.ggaPart, &candidate);
  if (n == 0) candidate.formatError = 1;
  if (candidate.status == GPS_FIX_VALID) {
    candidate.lastValidMs = candidate.receivedMs;
    g_validSeen = true;
  } else if (!g_validSeen) {
    candidate.status = GPS_FIX_NONE;
  }

  KernSchedLockGuard lock;
  GpsFix& latest = g.latest;
  const uint32_t p = uint32_t{latest.hasRmc} + latest.hasGga;
  const bool latestValid = latest.status == GPS_FIX_VALID;
  if (latest.status == GPS_FIX_NONE || (n >= p && !latestValid) ||
      (candidate.status == GPS_FIX_VALID && (candidate.receivedMs > latest.receivedMs || n > p))) {
    latest = candidate;
  } else if (latestValid && candidate.status == GPS_FIX_INVALID) {
    latest.status = GPS_FIX_STALE;
  }
  latest.satellitesLatest = candidate.satellitesLatest;
}

uint32_t gps_GetLatestFix(GpsFix* out) {
  uint32_t status;
  uint64_t lastValidMs;
  {
    KernSchedLockGuard lock;
    if (!g.running && !g_feeding) {
      if (out != nullptr) gps_FixClear(out);
      return 0;
    }
    if (g_feeding && g_feed.status == GPS_FIX_VALID) g_feed.lastValidMs = sys_NowMs();
    const GpsFix& latest = g_feeding ? g_feed : g.latest;
    status = latest.status;
    lastValidMs = latest.lastValidMs;
    if (out != nullptr) {
      *out = latest;
      out->checksumErrors = g.checksumErrors;
    }
  }
  if (status != GPS_FIX_VALID) return 0;
  // Low 32 bits, as the radio's millisecond counter compares them.
  if (static_cast<uint32_t>(sys_NowMs()) - static_cast<uint32_t>(lastValidMs) <= GPS_FIX_FRESH_MS) return 1;
  if (out != nullptr) out->status = GPS_FIX_STALE;
  return 0;
}

bool gps_HasFreshFix() { return gps_GetLatestFix(nullptr) != 0; }

void gps_FixRecordsStart() {
  gps_FixClear(&g.rmcPart);
  gps_FixClear(&g.ggaPart);
  KernSchedLockGuard lock;
  gps_FixClear(&g.latest);
  g.running = true;
}

void gps_FixRecordsStop() {
  gps_FixClear(&g.rmcPart);
  gps_FixClear(&g.ggaPart);
  KernSchedLockGuard lock;
  gps_FixClear(&g.latest);
  g.running = false;
}

bool gps_FixRecordsRunning() { return g.running || g_feeding; }

void gps_ChecksumErrorCount() { ++g.checksumErrors; }

const GpsFix* gps_PartFix(uint32_t kind) {
  return kind == GPS_SENTENCE_RMC ? &g.rmcPart : kind == GPS_SENTENCE_GGA ? &g.ggaPart : nullptr;
}

void gps_LatestFixMarkPeriod() {
  KernSchedLockGuard lock;
  g.latest.periodMark = 1;
  if (g_feeding) g_feed.periodMark = 1;  // the feed stands as the latest
}

void gps_TalkerSet(uint32_t talker) { g.talker = talker; }

void gps_TalkerRewrite(char* text) {
  char letter;
  int x;
  if (g.talker == 1) {
    letter = 'P';
    x = 'N' ^ 'P';  // 0x1E
  } else if (g.talker == 2) {
    letter = 'L';
    x = 'N' ^ 'L';  // 0x02
  } else {
    return;
  }
  if (strnlen(text, 3) < 3 || text[2] != 'N') return;
  char* star = std::strchr(text, '*');
  if (star == nullptr) return;
  const int hi = HexValue(star[1]);
  const int lo = hi < 0 ? -1 : HexValue(star[2]);
  if (lo < 0) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int sum = ((hi << 4) | lo) ^ x;
  text[2] = letter;
  star[1] = kHex[sum >> 4];
  star[2] = kHex[sum & 0xF];
}

GpsPosition gps_FixToPosition(const GpsFix* fix) {
  GpsPosition pos{0, 0, GPS_ALTITUDE_UNKNOWN, -1};
  if (fix->status != GPS_FIX_VALID || fix->periodMark != 0 || fix->formatError != 0) return pos;
  const auto degrees = [](uint16_t d, uint16_t m, uint16_t f, bool negative) {
    const double v = (d + m / 60.0 + (f / 10000.0) / 60.0) * 10000000.0;
    const auto whole = static_cast<int32_t>(v);
    return negative ? -whole : whole;
  };
  pos.latitude = degrees(fix->latDegrees, fix->latMinutes, fix->latMinuteFraction,
                         fix->latHemisphere == GPS_HEMISPHERE_SOUTH);
  pos.longitude = degrees(fix->lonDegrees, fix->lonMinutes, fix->lonMinuteFraction,
                          fix->lonHemisphere == GPS_HEMISPHERE_WEST);
  if (fix->hasGga == 0) {
    log_Error(GPS_LOG_POSITION_NO_GGA, HAL_HERE(), fix->kind, 0);
    return pos;
  }
  const int32_t tenths = fix->altitudeTenths * 10;
  pos.altitude = fix->altitudeMetres * 100 + (fix->altitudeMetres < 0 ? -tenths : tenths);
  int32_t hdop = fix->hdop * 100 + fix->hdopTenths * 10;
  if (hdop <= 0) hdop = 100;
  pos.accuracy = static_cast<int32_t>(hdop * 6.7);
  return pos;
}

void gps_sentence_pick(const char* text, GpsFix* out) {
  GpsFix a, b;
  gps_FixClear(&a);
  gps_FixClear(&b);
  if (const char* rmc = std::strstr(text, "$GPRMC"); rmc != nullptr) {
    nmea_RmcFieldsParse(rmc + 6, &a);
    a.kind = GPS_SENTENCE_RMC;
    a.status = a.formatError != 0 ? GPS_FIX_NONE : GPS_FIX_VALID;
  }
  if (const char* gga = std::strstr(text, "$GPGGA"); gga != nullptr) {
    nmea_GgaFieldsParse(gga + 6, &b);
    b.kind = GPS_SENTENCE_GGA;
    b.status = b.formatError != 0 ? GPS_FIX_NONE : GPS_FIX_VALID;
  }
  (void)gps_FixMergePair(&a, &b, out);
}

bool gps_FixFed() {
  KernSchedLockGuard lock;
  return g_feeding;
}

void gps_SetLatestFix(const GpsFix* fix) {
  KernSchedLockGuard lock;
  g_feeding = fix != nullptr;
  if (fix != nullptr) g_feed = *fix;
}

void gps_FixTestReset() {
  gps_FixRecordsStop();
  g = Records{};
  gps_FixClear(&g.rmcPart);
  gps_FixClear(&g.ggaPart);
  gps_FixClear(&g.latest);
  g_validSeen = false;
}

uint32_t gps_FixTestTimeAids() { return g.timeAids; }
LocTimeRecord gps_FixTestLastTimeAid() { return g.lastTimeAid; }
