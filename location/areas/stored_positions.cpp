#include "location/areas/stored_positions.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/power_down.h"
#include "core/task.h"
#include "location/areas/area_actions.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {

struct Entry {
  LocStoredPoint p;
  uint8_t persistent;
};

struct State {
  bool loaded;  // the image was read this power-on
  bool hooked;  // the power-down hook was added this boot
  bool stop;    // power-down began: no fix or query is acted on
  LocAreaRecord image;
  Entry list[LOC_STORED_MAX];  // oldest first
  uint16_t count;
  uint64_t radiusSquared;
  bool holdSet;
  GpsCoordParts holdLon, holdLat;
};
State g;

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

void PutRecord(uint8_t* p, const GpsCoordParts& c) {
  sys_PutBe16(p, c.degrees);
  sys_PutBe16(p + 2, c.minutes);
  sys_PutBe16(p + 4, c.fraction);
  sys_PutBe32(p + 8, c.hemisphere);
}
GpsCoordParts GetRecord(const uint8_t* p) {
  return {sys_GetBe16(p), sys_GetBe16(p + 2), sys_GetBe16(p + 4), sys_GetBe32(p + 8)};
}

GpsPointF PointOf(const GpsCoordParts* lat, const GpsCoordParts* lon) { return gps_PointFromParts(lat, lon); }

void RemoveAt(uint16_t i) {
  std::memmove(&g.list[i], &g.list[i + 1], sizeof(Entry) * (g.count - i - 1));
  --g.count;
}

// On the PERS task: the persistent points go into the image, the image into
// variable 38, then the power-down goes on.
void Save(PathHookDone done) {
  g.stop = true;
  LocAreaRecord& r = g.image;
  r.pointCount = 0;
  for (uint16_t i = 0; i < g.count; ++i)
    if (g.list[i].persistent != 0) r.points[r.pointCount++] = g.list[i].p;
  if (nv_BeginUpdate()) {
    uint8_t bytes[LOC_AREA_RECORD_BYTES];
    loc_AreaRecordEncode(&r, bytes);
    nv_Write(LOC_NV_AREA_RECORD, bytes, sizeof bytes);
    nv_EndUpdate(nullptr);
  }
  done();
}

void SavePosted(void* args) { Save(sys_ValueOf<PathHookDone>(args)); }
void SaveHook(PathHookDone done) { sys_PostValue(TASK_PERS, SavePosted, done); }

}  // namespace

void loc_AreaRecordEncode(const LocAreaRecord* r, uint8_t (&out)[LOC_AREA_RECORD_BYTES]) {
  std::memset(out, 0, sizeof out);
  sys_PutBe32(out, r->selectionKind);
  sys_PutBe16(out + 4, r->firstItem);
  sys_PutBe16(out + 6, LOC_AREA_RECORD_MARK);
  PutRecord(out + 8, r->lon);
  PutRecord(out + 20, r->lat);
  const uint16_t areas = r->areaCount < LOC_STORED_MAX ? r->areaCount : LOC_STORED_MAX;
  for (uint16_t i = 0; i < areas; ++i) sys_PutBe16(out + 32 + 2 * i, r->areas[i]);
  sys_PutBe16(out + 72, areas);
  const uint16_t points = r->pointCount < LOC_STORED_MAX ? r->pointCount : LOC_STORED_MAX;
  for (uint16_t i = 0; i < points; ++i) {
    uint8_t* p = out + 76 + 12 * i;
    sys_PutBe16(p, r->points[i].area);
    sys_PutBe32(p + 4, FloatBits(r->points[i].point.latitude));
    sys_PutBe32(p + 8, FloatBits(r->points[i].point.longitude));
  }
  sys_PutBe16(out + 316, points);
}

void loc_AreaRecordDecode(const uint8_t (&in)[LOC_AREA_RECORD_BYTES], LocAreaRecord* r) {
  *r = {};
  r->selectionKind = sys_GetBe32(in);
  r->firstItem = sys_GetBe16(in + 4);
  r->lon = GetRecord(in + 8);
  r->lat = GetRecord(in + 20);
  // Both counts come from flash: a damaged or older write may hold more
  // than the 20 places.
  const uint16_t areas = sys_GetBe16(in + 72);
  r->areaCount = areas < LOC_STORED_MAX ? areas : LOC_STORED_MAX;
  for (uint16_t i = 0; i < r->areaCount; ++i) r->areas[i] = sys_GetBe16(in + 32 + 2 * i);
  const uint16_t points = sys_GetBe16(in + 316);
  r->pointCount = points < LOC_STORED_MAX ? points : LOC_STORED_MAX;
  for (uint16_t i = 0; i < r->pointCount; ++i) {
    const uint8_t* p = in + 76 + 12 * i;
    r->points[i] = {sys_GetBe16(p), {BitsFloat(sys_GetBe32(p + 4)), BitsFloat(sys_GetBe32(p + 8))}};
  }
}

LocAreaRecord* loc_AreaRecordGet() {
  if (!g.loaded) {
    g.loaded = true;
    g.image = {};
    if (!g.hooked) path_AddShutdownHook(SaveHook);
    g.hooked = true;
    uint8_t bytes[LOC_AREA_RECORD_BYTES] = {};
    if (nv_Read(LOC_NV_AREA_RECORD, bytes, sizeof bytes)) loc_AreaRecordDecode(bytes, &g.image);
  }
  return &g.image;
}

void loc_AreaRecordSelectionWrite(uint32_t kind, uint16_t first_item, const GpsCoordParts* lon,
                                  const GpsCoordParts* lat) {
  LocAreaRecord* r = loc_AreaRecordGet();
  r->selectionKind = kind;
  r->firstItem = first_item;
  r->lon = *lon;
  r->lat = *lat;
}

void loc_StoredPointsRestore() {
  g.count = 0;
  g.radiusSquared = 0;
  g.holdSet = false;
  const LocAreaRecord* r = loc_AreaRecordGet();
  for (uint16_t i = 0; i < r->pointCount; ++i) g.list[g.count++] = {r->points[i], 1};
}

void loc_StoredPointNote(uint16_t area, const GpsCoordParts* lon, const GpsCoordParts* lat, bool persistent) {
  const GpsPointF point = PointOf(lat, lon);
  for (uint16_t i = 0; i < g.count; ++i) {
    Entry& e = g.list[i];
    if (e.p.area == area && e.p.point.latitude == point.latitude && e.p.point.longitude == point.longitude) {
      e.persistent |= persistent ? 1 : 0;
      return;
    }
  }
  if (persistent) return;
  if (g.count == LOC_STORED_MAX) RemoveAt(0);  // the oldest gives way
  g.list[g.count++] = {{area, point}, 0};
}

void loc_StoredPointsPrune(const GpsCoordParts* lat, const GpsCoordParts* lon) {
  const GpsPointF point = PointOf(lat, lon);
  uint16_t kept = 0;
  for (uint16_t i = 0; i < g.count; ++i) {
    if (g.radiusSquared != 0 && gps_DistanceSquared(&point, &g.list[i].p.point) < g.radiusSquared)
      g.list[kept++] = g.list[i];
  }
  g.count = kept;
}

bool loc_StoredPointExists(uint16_t area) {
  for (uint16_t i = 0; i < g.count; ++i)
    if (g.list[i].p.area == area) return true;
  return false;
}

bool loc_StoredPointRemoveAt(uint16_t index) {
  if (index >= g.count) return false;
  RemoveAt(index);
  return true;
}

void loc_StoredAreaEntered(uint16_t area, const GpsCoordParts* lon, const GpsCoordParts* lat) {
  loc_StoredPointNote(area, lon, lat, true);
  LocAreaRecord* r = loc_AreaRecordGet();
  if (r->areaCount == LOC_STORED_MAX) {
    log_Error(LOC_LOG_AREA_LIST_FULL, HAL_HERE(), area, LOC_STORED_MAX);
    return;
  }
  r->areas[r->areaCount++] = area;
}

void loc_StoredAreaLeft(uint16_t area, const GpsCoordParts* lon, const GpsCoordParts* lat) {
  loc_StoredPointNote(area, lon, lat, true);
  LocAreaRecord* r = loc_AreaRecordGet();
  for (uint16_t i = 0; i < r->areaCount; ++i) {
    if (r->areas[i] != area) continue;
    std::memmove(&r->areas[i], &r->areas[i + 1], sizeof(uint16_t) * (r->areaCount - i - 1));
    --r->areaCount;
    return;
  }
}

void loc_HysteresisRadiusSet(uint32_t metres) { g.radiusSquared = uint64_t{metres} * metres; }

void loc_HoldPositionSet(const GpsCoordParts* lat, const GpsCoordParts* lon) {
  g.holdLat = *lat;
  g.holdLon = *lon;
  g.holdSet = true;
}

void loc_HoldPositionEvaluate() {
  if (g.radiusSquared == 0 || !g.holdSet) return;
  loc_PositionEvaluate(loc_AreaTrackFixValid(), &g.holdLon, &g.holdLat);
}

bool loc_StoredStop() { return g.stop; }

LocStoredView loc_StoredView() {
  LocStoredView v{};
  v.count = g.count;
  for (uint16_t i = 0; i < g.count; ++i) {
    v.points[i] = g.list[i].p;
    v.persistent[i] = g.list[i].persistent;
  }
  v.radiusSquared = g.radiusSquared;
  v.holdSet = g.holdSet;
  return v;
}

void loc_AreaRecordSaveForTest(void (*done)()) { Save(done); }
void loc_StoredTestReset() { g = {}; }
void loc_StoredReloadForTest() {
  const bool hooked = g.hooked;
  g = {};
  g.hooked = hooked;
}
