#include "location/gps/location_client.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/time_base.h"
#include "location/gps/gps_arith.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint16_t kGrowBy = 2;

struct Table {
  LocationClient* clients = nullptr;  // heap, capacity entries
  uint16_t capacity = 0;
  uint16_t count = 0;
  uint16_t lastId = 0;
  KernMutex mutex{};
  bool ready = false;
  uint8_t prevFresh = 0;  // the latest fix was not silent at the previous evaluation
};
Table g;

uint16_t NextId(uint16_t id) { return id == 0xFFFF ? 1 : static_cast<uint16_t>(id + 1); }

LocationClient* Find(uint16_t id) {
  for (uint16_t i = 0; i < g.count; i++)
    if (g.clients[i].id == id) return &g.clients[i];
  return nullptr;
}

// Runs change on the client under the mutex; false for an unknown id.
template <typename Change>
bool Set(uint16_t id, Change change) {
  if (!g.ready) return false;
  if (!kern_MutexLock(&g.mutex)) return false;
  LocationClient* c = Find(id);
  if (c != nullptr) change(*c);
  kern_MutexUnlock(&g.mutex);
  return c != nullptr;
}

// |a - b| as an unsigned 16-bit value.
uint16_t AbsDiff(int32_t a, int32_t b) { return static_cast<uint16_t>(a > b ? a - b : b - a); }

bool Due(const LocationClient& c, uint32_t now) {
  return c.intervalMs == 0 || now - static_cast<uint32_t>(c.lastReportMs) >= c.intervalMs;
}

}  // namespace

void loc_ClientTableInit() {
  if (g.ready) return;
  kern_MutexInit(&g.mutex);
  g.clients = static_cast<LocationClient*>(sys_Calloc(kGrowBy, sizeof(LocationClient)));
  if (g.clients == nullptr) SYS_FATAL(kGrowBy, sizeof(LocationClient));
  g.capacity = kGrowBy;
  g.count = 0;
  g.prevFresh = 0;
  g.ready = true;
}

uint16_t location_client_register(LocationReportFn callback, uint32_t triggerMask, uint32_t options) {
  loc_ClientTableInit();
  if (!kern_MutexLock(&g.mutex)) SYS_FATAL(0, 0);
  uint16_t id = NextId(g.lastId);
  // At most 65535 ids: a full table of them is out of the heap's reach.
  while (Find(id) != nullptr) id = NextId(id);
  g.lastId = id;
  if (g.count == g.capacity) {
    const uint32_t capacity = uint32_t{g.capacity} + kGrowBy;
    auto* grown = static_cast<LocationClient*>(sys_Calloc(capacity, sizeof(LocationClient)));
    if (grown == nullptr) SYS_FATAL(capacity, sizeof(LocationClient));
    std::memcpy(grown, g.clients, sizeof(LocationClient) * g.count);
    sys_Free(g.clients);
    g.clients = grown;
    g.capacity = static_cast<uint16_t>(capacity);
  }
  LocationClient& c = g.clients[g.count++];
  c = LocationClient{};
  c.id = id;
  c.triggerMask = triggerMask;
  c.callback = callback;
  c.options = options;
  c.stillSinceMs = sys_NowMs();
  c.stillFired = 1;
  kern_MutexUnlock(&g.mutex);
  return id;
}

bool location_client_set_triggers(uint16_t id, uint32_t mask) {
  return Set(id, [&](LocationClient& c) { c.triggerMask = mask; });
}
bool location_client_set_interval(uint16_t id, uint32_t intervalMs, uint32_t timedMask) {
  return Set(id, [&](LocationClient& c) {
    c.intervalMs = intervalMs;
    c.timedMask = timedMask;
  });
}
bool location_client_set_distance(uint16_t id, uint64_t metres) {
  return Set(id, [&](LocationClient& c) { c.distanceSquaredThreshold = metres * metres; });
}
bool location_client_set_still_time(uint16_t id, uint32_t seconds) {
  return Set(id, [&](LocationClient& c) { c.stillTimeMs = seconds * 1000u; });
}
bool location_client_set_speed_threshold(uint16_t id, uint16_t knots) {
  return Set(id, [&](LocationClient& c) { c.speedThreshold = knots; });
}
bool location_client_set_altitude_threshold(uint16_t id, uint16_t metres) {
  return Set(id, [&](LocationClient& c) { c.altitudeThreshold = metres; });
}
bool location_client_set_course_threshold(uint16_t id, uint16_t degrees) {
  return Set(id, [&](LocationClient& c) { c.courseThreshold = degrees; });
}

bool location_client_unregister(uint16_t id) {
  if (!g.ready || !kern_MutexLock(&g.mutex)) return false;
  LocationClient* c = Find(id);
  if (c != nullptr) {
    const auto at = static_cast<uint16_t>(c - g.clients);
    std::memmove(c, c + 1, sizeof(LocationClient) * (g.count - at - 1u));
    --g.count;
  }
  kern_MutexUnlock(&g.mutex);
  return c != nullptr;
}

void loc_ClientsEvaluate() {
  if (!g.ready || g.count == 0) return;
  LocationReportFix report{};
  (void)gps_GetLatestFix(&report.fix);
  const GpsFix& f = report.fix;
  const bool silentNow = f.periodMark != 0;
  const bool wentSilent = g.prevFresh != 0 && silentNow;
  const bool resumed = g.prevFresh == 0 && !silentNow;
  const bool good = !silentNow && f.status == GPS_FIX_VALID;
  GpsPointF point{0.0f, 0.0f};
  int32_t speed = 0, course = 0;
  int16_t altitude = 0;
  if (good) {
    point = gps_PointFromFix(&f);
    speed = f.speedKnots;
    altitude = static_cast<int16_t>(f.altitudeMetres + (f.altitudeTenths >= 5 ? 1 : 0));
    course = f.courseDegrees + (f.courseTenths >= 5 ? 1 : 0);
  }
  const uint64_t nowMs = sys_NowMs();
  const auto now = static_cast<uint32_t>(nowMs);

  if (!kern_MutexLock(&g.mutex)) return;
  for (uint16_t i = 0; i < g.count; i++) {
    LocationClient& c = g.clients[i];
    const uint32_t mask = c.triggerMask;
    bool clientGood = good;
    if (((c.options & LOC_OPTION_NEEDS_GGA) != 0 || (mask & LOC_TRIGGER_ALTITUDE) != 0) && f.hasGga == 0)
      clientGood = false;
    if (((c.options & LOC_OPTION_NEEDS_RMC) != 0 ||
         (mask & (LOC_TRIGGER_STATIONARY | LOC_TRIGGER_SPEED | LOC_TRIGGER_COURSE)) != 0) &&
        f.hasRmc == 0)
      clientGood = false;
    const bool due = Due(c, now);
    const auto may = [&](uint32_t bit) { return due || (c.timedMask & bit) == 0; };

    uint32_t reasons = 0;
    if ((mask & LOC_TRIGGER_SILENT) != 0 && wentSilent) reasons |= LOC_TRIGGER_SILENT;
    if ((mask & LOC_TRIGGER_RESUMED) != 0 && resumed) reasons |= LOC_TRIGGER_RESUMED;
    if ((mask & LOC_TRIGGER_AVAILABILITY) != 0 && (c.lastGood != 0) != clientGood) {
      reasons |= LOC_TRIGGER_AVAILABILITY;
      c.lastGood = clientGood ? 1 : 0;
    }
    if ((mask & LOC_TRIGGER_REFERENCE) != 0 && clientGood) {
      c.refLat = point.latitude;
      c.refLon = point.longitude;
      c.refSpeed = static_cast<uint16_t>(speed);
      c.refAltitude = altitude;
      c.refCourse = static_cast<uint16_t>(course);
      c.distanceArmed = c.speedArmed = c.altitudeArmed = c.courseArmed = 1;
      c.triggerMask &= ~uint32_t{LOC_TRIGGER_REFERENCE};
      reasons |= LOC_TRIGGER_REFERENCE;
    }
    if ((mask & LOC_TRIGGER_STATIONARY) != 0 && clientGood) {
      if (c.stillSinceMs != 0 && speed > 1) {
        c.stillFired = 0;
        c.stillSinceMs = 0;
      }
      if (c.stillSinceMs == 0 && speed <= 0) c.stillSinceMs = nowMs;
      if (c.stillFired == 0 && c.stillSinceMs != 0 &&
          now - static_cast<uint32_t>(c.stillSinceMs) >= c.stillTimeMs) {
        c.stillFired = 1;
        reasons |= LOC_TRIGGER_STATIONARY;
      }
    }
    if ((mask & LOC_TRIGGER_FIX) != 0 && clientGood && !wentSilent && may(LOC_TRIGGER_FIX))
      reasons |= LOC_TRIGGER_FIX;
    if ((mask & LOC_TRIGGER_DISTANCE) != 0 && clientGood && c.distanceArmed != 0 && may(LOC_TRIGGER_DISTANCE)) {
      const GpsPointF ref{c.refLat, c.refLon};
      if (gps_DistanceSquared(&point, &ref) >= c.distanceSquaredThreshold) {
        c.distanceArmed = 0;
        reasons |= LOC_TRIGGER_DISTANCE;
        if ((mask & LOC_TRIGGER_DISTANCE_REARM) != 0) {
          c.refLat = point.latitude;
          c.refLon = point.longitude;
          c.distanceArmed = 1;
        }
      }
    }
    if ((mask & LOC_TRIGGER_SPEED) != 0 && clientGood && c.speedArmed != 0 && may(LOC_TRIGGER_SPEED) &&
        AbsDiff(static_cast<uint16_t>(speed), c.refSpeed) >= c.speedThreshold) {
      c.speedArmed = 0;
      reasons |= LOC_TRIGGER_SPEED;
      if ((mask & LOC_TRIGGER_SPEED_REARM) != 0) {
        c.refSpeed = static_cast<uint16_t>(speed);
        c.speedArmed = 1;
      }
    }
    if ((mask & LOC_TRIGGER_ALTITUDE) != 0 && clientGood && c.altitudeArmed != 0 && may(LOC_TRIGGER_ALTITUDE) &&
        AbsDiff(altitude, c.refAltitude) >= c.altitudeThreshold) {
      c.altitudeArmed = 0;
      reasons |= LOC_TRIGGER_ALTITUDE;
      if ((mask & LOC_TRIGGER_ALTITUDE_REARM) != 0) {
        c.refAltitude = altitude;
        c.altitudeArmed = 1;
      }
    }
    if ((mask & LOC_TRIGGER_COURSE) != 0 && clientGood && c.courseArmed != 0 && may(LOC_TRIGGER_COURSE) &&
        speed > 1) {
      uint32_t d = AbsDiff(course, c.refCourse);  // 0..360
      if (d > 180) d = 360 - d;
      if (d >= c.courseThreshold) {
        c.courseArmed = 0;
        reasons |= LOC_TRIGGER_COURSE;
        if ((mask & LOC_TRIGGER_COURSE_REARM) != 0) {
          c.refCourse = static_cast<uint16_t>(course);
          c.courseArmed = 1;
        }
      }
    }
    if (reasons != 0) {
      c.lastReportMs = nowMs;
      report.reasons = reasons;
      report.id = c.id;
      if (c.callback != nullptr) c.callback(&report);
    }
  }
  g.prevFresh = silentNow ? 0 : 1;
  kern_MutexUnlock(&g.mutex);
}

bool pers_GpsPortEnabled() { return gps_IsReceiverInUse(); }

bool loc_ClientTestGet(uint16_t id, LocationClient* out) {
  return Set(id, [&](LocationClient& c) { *out = c; });
}

void loc_ClientTableTestReset() { g = Table{}; }
