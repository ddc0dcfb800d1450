#include "location/areas/area_tables.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "core/time_base.h"
#include "location/areas/area_actions.h"
#include "location/areas/position_messages.h"
#include "location/areas/stored_positions.h"
#include "location/loc_pers_reporting.h"
#include "messages/uimmi_engine.h"
#include "pers/core/service_result.h"
#include "pers/status/location_trigger.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_channel_context.h"

namespace {

// ---- Action codes --------------------------------------------------------------------

// Codeplug action code -> kind; 0 does nothing. Codes 1, 2, 10 and 11 are
// invalid (logged at load).
constexpr uint8_t kKindOfCode[22] = {0, 0, 0, 3, 4, 6, 7, 10, 11, 12, 0, 0, 15, 14, 16, 19, 20, 8, 9, 21, 23, 22};
constexpr bool InvalidCode(uint32_t code) { return code == 1 || code == 2 || code == 10 || code == 11; }

// The 0x1C3D gate input by (u32 at offset 16) - 3.
constexpr uint8_t kGateOf1C3D[32] = {2, 2, 2, 2, 2, 2, 2, 3, 1, 3, 3, 0, 2, 3, 0, 3,
                                     2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 4};

// ---- Installed tables ------------------------------------------------------------------

struct Tables {
  LocArea* areas;
  LocVertex* vertices;
  LocRule* rules;
  uint16_t areaCount, vertexCount, ruleCount;
  uint16_t globalFirst, globalCount;  // the global rules (implicit ones included)
  bool loaded;
};

// The loader's work between steps.
struct Loader {
  uint32_t step;  // 1 areas, 2 area rules, 3 vertices, 4 done
  uint16_t row;
  uint16_t areaCount, vertexCount, ruleCount, globalCount;
  LocArea* areas;
  LocVertex* vertices;
  LocRule* rules;  // ruleCount + globalCount + 2
  bool kind5, kind16Not4;
  uint32_t wordA, wordB;
  uint8_t flag;
};

struct Query {
  bool active;
  uint16_t next;
  uint8_t allMatches;
  uint32_t user;
  LocAreaTestFn test;
  LocQueryDone done;
  GpsCoordParts lon, lat;
  int32_t x, y;
  uint16_t count;
  uint16_t matches[LOC_MATCHES_MAX];
};

struct State {
  Tables t;
  Loader* loader;
  uint32_t loaderGeneration;  // bumped at every start and stop: drops posted steps
  Query q;
  uint32_t queryGeneration;
  LocAction queue[LOC_QUEUE_MAX];
  uint32_t queued;
  uint8_t sequence;
  uint8_t flagA, flagB;
  uint16_t lastSeen = 0xFFFF;  // the u16 of the last 0x1C84
  uint32_t loaderSteps, loaderDefers, querySteps;
  uint32_t starts, startA, startB;
  uint8_t startFlag;
  uint32_t gateInputs, gateValue;
  uint8_t gateFlag;
};
State g;

uint32_t Read(uint32_t id, uint16_t record, bool is_signed = false) {
  return db_ReadField(nullptr, id, record, 0, 32, is_signed ? 1 : 0, 0);
}

// A message's field at an offset; beyond its size it reads as 0.
uint32_t U32(const TaskMessage* m, uint32_t at) {
  return at + 4 <= m->size ? sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + at) : 0;
}
uint16_t U16(const TaskMessage* m, uint32_t at) {
  return at + 2 <= m->size ? sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + at) : 0;
}
uint8_t U8(const TaskMessage* m, uint32_t at) {
  return at < m->size ? reinterpret_cast<const uint8_t*>(m)[at] : 0;
}

void PostActionRun() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { loc_ActionRun(); });
}

void FreeTables() {
  sys_Free(g.t.areas);
  sys_Free(g.t.vertices);
  sys_Free(g.t.rules);
  g.t = {};
}

void FreeLoader() {
  if (g.loader == nullptr) return;
  sys_Free(g.loader->areas);
  sys_Free(g.loader->vertices);
  sys_Free(g.loader->rules);
  sys_Free(g.loader);
  g.loader = nullptr;
}

template <typename T>
T* AllocArray(uint32_t n) {
  // One element at least: a block of size 0 is a misuse of the heap.
  auto* p = static_cast<T*>(sys_Malloc(static_cast<uint32_t>(sizeof(T)) * (n == 0 ? 1 : n)));
  std::memset(static_cast<void*>(p), 0, sizeof(T) * (n == 0 ? 1 : n));
  return p;
}

// ---- Loading ---------------------------------------------------------------------------

void LoadAreaRow(Loader* l, uint16_t r) {
  LocArea& a = l->areas[r];
  a.firstVertex = static_cast<uint16_t>(Read(LOC_CP_AREA_FIRST_VERTEX, r));
  a.vertexCount = static_cast<uint16_t>(Read(LOC_CP_AREA_VERTICES, r));
  const uint32_t shape = Read(LOC_CP_AREA_SHAPE, r);
  a.shape = shape == 1 ? LOC_AREA_SHAPE_RECTANGLE : shape == 2 ? LOC_AREA_SHAPE_CIRCLE : LOC_AREA_SHAPE_POLYGON;
  if (a.shape == LOC_AREA_SHAPE_CIRCLE) {
    a.radiusM = Read(LOC_CP_AREA_RADIUS, r) * 50;
    a.radiusSquared = static_cast<uint64_t>(a.radiusM) * a.radiusM;
  }
  a.entryFirst = static_cast<uint16_t>(Read(LOC_CP_AREA_ENTRY_FIRST, r));
  a.entryCount = static_cast<uint16_t>(Read(LOC_CP_AREA_ENTRY_COUNT, r));
  a.exitFirst = static_cast<uint16_t>(Read(LOC_CP_AREA_EXIT_FIRST, r));
  a.exitCount = static_cast<uint16_t>(Read(LOC_CP_AREA_EXIT_COUNT, r));
  // Ranges come from flash: one beyond the tables would be read out of
  // bounds at every query. Such an area keeps no vertices or no rules.
  if (uint32_t{a.firstVertex} + a.vertexCount > l->vertexCount) {
    log_Error(LOC_LOG_AREA_VERTICES, HAL_HERE(), r, a.firstVertex);
    a.vertexCount = 0;
    a.firstVertex = 0;
  }
  if (uint32_t{a.entryFirst} + a.entryCount > l->ruleCount) {
    log_Error(LOC_LOG_AREA_RULES, HAL_HERE(), r, a.entryFirst);
    a.entryFirst = a.entryCount = 0;
  }
  if (uint32_t{a.exitFirst} + a.exitCount > l->ruleCount) {
    log_Error(LOC_LOG_AREA_RULES, HAL_HERE(), r, a.exitFirst);
    a.exitFirst = a.exitCount = 0;
  }
}

LocRule RuleFromRow(uint32_t code_id, uint32_t param_id, uint16_t r) {
  const uint32_t code = Read(code_id, r);
  if (InvalidCode(code)) log_Error(LOC_LOG_ACTION_CODE, HAL_HERE(), r, code);
  return {loc_ActionKindOfCode(code), static_cast<uint16_t>(Read(param_id, r)), LOC_RULE_GLOBAL};
}

void InstallTables(Loader* l) {
  // The global rules, then the implicit ones.
  LocRule* globals = l->rules + l->ruleCount;
  bool global5 = false, global16 = false;
  for (uint16_t r = 0; r < l->globalCount; ++r) {
    globals[r] = RuleFromRow(LOC_CP_GLOBAL_CODE, LOC_CP_GLOBAL_PARAM, r);
    global5 |= globals[r].kind == 5;
    global16 |= globals[r].kind == 16;
  }
  uint16_t n = l->globalCount;
  if (l->kind16Not4 && !global16) globals[n++] = {16, 4, LOC_RULE_GLOBAL};
  if (l->kind5 && !global5) globals[n++] = {5, 0xFFFF, LOC_RULE_GLOBAL};
  // Every rule of an area's ranges is owned by the area.
  for (uint16_t a = 0; a < l->areaCount; ++a) {
    const LocArea& area = l->areas[a];
    for (uint16_t i = 0; i < area.entryCount; ++i) l->rules[area.entryFirst + i].area = a;
    for (uint16_t i = 0; i < area.exitCount; ++i) l->rules[area.exitFirst + i].area = a;
  }
  FreeTables();
  g.t.areas = l->areas;
  g.t.vertices = l->vertices;
  g.t.rules = l->rules;
  g.t.areaCount = l->areaCount;
  g.t.vertexCount = l->vertexCount;
  g.t.ruleCount = static_cast<uint16_t>(l->ruleCount + n);
  g.t.globalFirst = l->ruleCount;
  g.t.globalCount = n;
  l->areas = nullptr;
  l->vertices = nullptr;
  l->rules = nullptr;
  loc_HysteresisRadiusSet(Read(LOC_CP_HYSTERESIS_M, 0));
  pers_LocTriggerTimes(Read(LOC_CP_GATE_WAIT_S, 0), Read(LOC_CP_GATE_INTERVAL_5S, 0) * 5);
  loc_PositionGlobalRulesSet(n != 0 ? g.t.rules + g.t.globalFirst : nullptr, n);
  loc_PositionStateEnable(Read(LOC_CP_POSITION_MESSAGES, 0) != 0 ? 1 : 0);
}

// One step; false when the loader is done (and freed).
bool LoaderStep() {
  Loader* l = g.loader;
  ++g.loaderSteps;
  uint32_t left = LOC_AREA_STEP_ROWS;
  switch (l->step) {
    case 1:
      for (; left != 0 && l->row < l->areaCount; --left) LoadAreaRow(l, l->row++);
      if (l->row == l->areaCount) l->step = 2, l->row = 0;
      return true;
    case 2:
      for (; left != 0 && l->row < l->ruleCount; --left, ++l->row) {
        const LocRule rule = RuleFromRow(LOC_CP_RULE_CODE, LOC_CP_RULE_PARAM, l->row);
        l->rules[l->row] = rule;
        l->kind5 |= rule.kind == 5;
        l->kind16Not4 |= rule.kind == 16 && rule.parameter != 4;
      }
      if (l->row == l->ruleCount) l->step = 3, l->row = 0;
      return true;
    case 3:
      for (; left != 0 && l->row < l->vertexCount; --left, ++l->row) {
        l->vertices[l->row] = {static_cast<int32_t>(Read(LOC_CP_VERTEX_LON, l->row, true)),
                               static_cast<int32_t>(Read(LOC_CP_VERTEX_LAT, l->row, true))};
      }
      if (l->row == l->vertexCount) {
        InstallTables(l);
        l->step = 4;
      }
      return true;
    default:
      FreeLoader();
      g.t.loaded = true;
      loc_AreaTrackLoaded();
      return false;
  }
}

void RunLoader(void* arg) {
  if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)) != g.loaderGeneration || g.loader == nullptr) return;
  while (LoaderStep()) {
    if (sys_DeferUntilIdle(RunLoader, reinterpret_cast<void*>(uintptr_t{g.loaderGeneration})) == 0) {
      ++g.loaderDefers;
      return;
    }
  }
}

// ---- Query -----------------------------------------------------------------------------

// A longitude on the circle 0..216000000 measured eastwards from 0: the
// west longitudes follow 180 degrees, so a range across the 180-degree
// meridian ascends. (An offset of 180 degrees before the modulo, as the
// range check was first written, keeps the order of every longitude and so
// never joins the two sides.)
int64_t Wrap(int64_t v) { return (v % LOC_LON_FULL + LOC_LON_FULL) % LOC_LON_FULL; }

bool PolygonContains(const LocVertex* v, uint16_t n, int64_t x, int64_t y) {
  if (n < 3) return false;
  bool inside = false;
  for (uint16_t i = 0, j = static_cast<uint16_t>(n - 1); i < n; j = i++) {
    const int64_t yi = v[i].lat, yj = v[j].lat, xi = v[i].lon, xj = v[j].lon;
    if ((yi > y) == (yj > y)) continue;
    // 128-bit product: two 32-bit differences can pass 2^63.
    const __int128 xc = xi + static_cast<__int128>(xj - xi) * (y - yi) / (yj - yi);
    if (xc > x) inside = !inside;
  }
  return inside;
}

bool RectangleContains(const LocVertex* v, uint16_t n, int64_t x, int64_t y) {
  if (n != 2) return false;
  int64_t ax = v[0].lon, bx = v[1].lon;
  if (bx < ax) {  // across the 180-degree meridian
    ax = Wrap(ax);
    bx = Wrap(bx);
    x = Wrap(x);
  }
  return y >= v[1].lat && y <= v[0].lat && x <= bx && x >= ax;
}

bool CircleContains(const LocArea* a, const LocVertex* v, int64_t x, int64_t y) {
  if (a->vertexCount == 0 || a->radiusSquared == 0) return false;
  int64_t xc = v[0].lon;
  if ((x > xc ? x - xc : xc - x) > LOC_LON_HALF) {
    x = Wrap(x);
    xc = Wrap(xc);
  }
  const double dx = static_cast<double>(x - xc) / LOC_UNITS_PER_METRE;
  const double dy = static_cast<double>(y - v[0].lat) / LOC_UNITS_PER_METRE;
  return static_cast<uint64_t>(dx * dx + dy * dy) < a->radiusSquared;
}

void QueryEnd(bool complete) {
  g.q.active = false;
  ++g.queryGeneration;
  if (complete && g.q.done != nullptr) g.q.done(g.q.matches, g.q.count, &g.q.lon, &g.q.lat);
}

// One step of 10 areas; false when the query ended.
bool QueryStep() {
  ++g.querySteps;
  if (loc_StoredStop()) {
    QueryEnd(false);  // power-down: no completion
    return false;
  }
  Query& q = g.q;
  for (uint32_t left = LOC_AREA_STEP_ROWS; left != 0 && q.next < g.t.areaCount; --left, ++q.next) {
    const LocArea* a = &g.t.areas[q.next];
    const LocVertex* v = g.t.vertices + a->firstVertex;
    const bool match = q.test != nullptr ? q.test(a, v, q.x, q.y, q.user) : loc_AreaContains(a, v, q.x, q.y);
    if (!match) continue;
    if (q.count == LOC_MATCHES_MAX) {
      log_Error(LOC_LOG_MATCHES_FULL, HAL_HERE(), q.next, LOC_MATCHES_MAX);
      ++q.next;
      QueryEnd(true);
      return false;
    }
    q.matches[q.count++] = q.next;
    if (q.allMatches == 0) {
      QueryEnd(true);
      return false;
    }
  }
  if (q.next >= g.t.areaCount) {
    QueryEnd(true);
    return false;
  }
  return true;
}

void RunQuery(void* arg) {
  if (!g.q.active || static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)) != g.queryGeneration) return;
  while (QueryStep()) {
    if (sys_DeferUntilIdle(RunQuery, reinterpret_cast<void*>(uintptr_t{g.queryGeneration})) == 0) return;
  }
}

// ---- Pre-filter --------------------------------------------------------------------------

void Gate(uint32_t value, bool flag) {
  ++g.gateInputs;
  g.gateValue = value;
  g.gateFlag = flag ? 1 : 0;
  pers_LocTriggerActivity(value, flag ? 1 : 0);
}

// The copies of flags A and B the gate keeps follow the flags.
void CopyFlags() { pers_LocTriggerArm(); }

void OnChannelStatus(const TaskMessage* m) {
  const uint16_t seen = U16(m, 12);
  if (seen == g.lastSeen) return;
  g.lastSeen = seen;
  const uint32_t mode = U32(m, 16);
  const bool copyA = pers_LocTriggerArmed() != 0;
  switch (mode) {
    case 2:
      if (g.flagB != 0) return;
      g.flagB = 1;
      g.flagA = 0;
      break;
    case 1:
    case 3:
      g.flagB = 0;
      g.flagA = mode == 1 || trk_IsP25DigitalActive() ? 1 : 0;
      if (g.flagA != 0 && !copyA) PostActionRun();
      break;
    default:
      g.flagA = g.flagB = 0;
      break;
  }
  CopyFlags();
}

void OnRegistrationStatus(const TaskMessage* m) {
  if (U8(m, 126) == 0 || g.flagB == 0) return;
  if (U32(m, 24) == 3 && U32(m, 120) == 0 && U8(m, 125) == 0) {
    g.flagA = 1;
    if (pers_LocTriggerArmed() == 0) {
      PostActionRun();
      CopyFlags();
    }
    return;
  }
  g.flagA = 0;
  CopyFlags();
}

}  // namespace

// ---- Public --------------------------------------------------------------------------------

uint32_t loc_ActionKindOfCode(uint32_t code) { return code < sizeof kKindOfCode ? kKindOfCode[code] : 0; }

int32_t loc_PackCoordinate(const GpsCoordParts* c, uint32_t negative_hemisphere) {
  const int32_t v = static_cast<int32_t>(c->degrees) * 600000 + static_cast<int32_t>(c->minutes) * 10000 +
                    static_cast<int32_t>(c->fraction);
  return c->hemisphere == negative_hemisphere ? -v : v;
}

bool loc_AreaContains(const LocArea* area, const LocVertex* vertices, int32_t lon, int32_t lat) {
  switch (area->shape) {
    case LOC_AREA_SHAPE_RECTANGLE:
      return RectangleContains(vertices, area->vertexCount, lon, lat);
    case LOC_AREA_SHAPE_CIRCLE:
      return CircleContains(area, vertices, lon, lat);
    default:
      return PolygonContains(vertices, area->vertexCount, lon, lat);
  }
}

bool loc_PersPreFilter(const TaskMessage* m) {
  if (loc_PreFilterTestConsumes(m->id)) return true;
  const bool own = U8(m, 9) == LOC_OWN_PORT;
  const uint32_t state = pers_LocTriggerState();
  switch (m->id) {
    case 0x1C0F: {
      const bool flag = own || state == PERS_TRIGGER_ACTIVE_AFTER;
      const uint32_t a = U32(m, 12), b = U32(m, 16);
      if (a == 3) {
        Gate(1, flag);
      } else if (a == 1) {
        if (b <= 29 && (0x20000180u >> b & 1u) != 0) {
          Gate(2, flag);
        } else if (b == 5) {
          PostActionRun();
        } else if (b == 25 || b == 26) {
          Gate(3, flag);
        }
      } else if (a == 6 || a == 7) {
        if (b == 0) {
          if (state != PERS_TRIGGER_SENT) Gate(4, flag);
        } else {
          Gate(b == 23 ? 4 : 3, flag);
        }
      }
      return flag;
    }
    case MSG_ID_CALL_FRAME:
      Gate(1, own);
      return own;
    case MSG_ID_ALERT_TAKEN:
    case MSG_ID_SHORT_DATA_PARTY:
      return own;
    case MSG_ID_REQUEST_RESULT: {
      const uint32_t a = U32(m, 12);
      if (a == 0) {
        if (pers_LocTriggerChannelKind() == 1) Gate(2, own);
      } else if (a == 1) {
        Gate(U32(m, 16) == 11 ? 4 : 3, own);
      } else if (a == 2) {
        Gate(3, own);
      }
      return own;
    }
    case MSG_ID_SERVICE_OUTCOME:
      return state == PERS_TRIGGER_ACTIVE_AFTER;
    case 0x1C3D: {
      const uint32_t index = U32(m, 16) - 3;  // wraps for 0..2: outside the table
      Gate(index < sizeof kGateOf1C3D ? kGateOf1C3D[index] : 3, own);
      return own;
    }
    case PERS_SERVICE_RESULT_ID: {
      if (!own) return false;
      const PersServiceResult r = pers_ServiceResultWords(m);
      const uint32_t a = r.status, b = r.result, p = r.detail;
      if (a == 1) {
        if (b == 1) {
          Gate(1, true);
        } else if (b == 3 || b == 4) {
          Gate(2, true);
        } else if (b == 5) {
          if (p == 1 || (p >= 4 && p <= 10)) Gate(3, true);
          if (p == 2 || p == 3) Gate(4, true);
        }
      } else if (p == 3) {
        Gate(4, true);
      } else if (p == 4) {
        Gate(3, true);
      } else if (p == 2 && state == PERS_TRIGGER_SENT) {
        Gate(4, true);
      }
      return true;
    }
    case 0x1C82:
      OnRegistrationStatus(m);
      return false;
    case 0x1C84:
      OnChannelStatus(m);
      return false;
    default:
      return false;
  }
}

void loc_AreasStart(uint32_t word_a, uint32_t word_b, uint8_t flag) {
  ++g.starts;
  g.startA = word_a;
  g.startB = word_b;
  g.startFlag = flag;
  loc_AreaTrackStop();
  // Without the database there are no areas (loc_AreaCount); a database that
  // goes away while the tables load stops the radio in the reads.
  if (loc_AreaCount() == 0 || Read(LOC_CP_AREA_MODE, 0) != 0) return;
  (void)loc_AreaRecordGet();
  loc_AreaTrackStart(loc_AreaCount(), word_a, word_b, flag);
  auto* l = static_cast<Loader*>(sys_Malloc(sizeof(Loader)));
  *l = {};
  l->step = 1;
  l->areaCount = loc_AreaCount();
  l->vertexCount = db_GetRecordCount(nullptr, LOC_CP_VERTEX_COUNT);
  l->ruleCount = db_GetRecordCount(nullptr, LOC_CP_RULE_COUNT);
  l->globalCount = db_GetRecordCount(nullptr, LOC_CP_GLOBAL_COUNT);
  l->areas = AllocArray<LocArea>(l->areaCount);
  l->vertices = AllocArray<LocVertex>(l->vertexCount);
  l->rules = AllocArray<LocRule>(uint32_t{l->ruleCount} + l->globalCount + 2);
  g.loader = l;
  RunLoader(reinterpret_cast<void*>(uintptr_t{g.loaderGeneration}));
}

bool loc_AreaQuery(const GpsCoordParts* lon, const GpsCoordParts* lat, int32_t packed_lon, int32_t packed_lat,
                   uint8_t all_matches, uint32_t user, LocAreaTestFn test, LocQueryDone done) {
  if (g.q.active) {
    log_Error(LOC_LOG_QUERY_BUSY, HAL_HERE(), 0, 0);
    return false;
  }
  g.q.active = true;
  g.q.next = 0;
  g.q.count = 0;
  g.q.allMatches = all_matches;
  g.q.user = user;
  g.q.test = test;
  g.q.done = done;
  g.q.lon = *lon;
  g.q.lat = *lat;
  g.q.x = packed_lon;
  g.q.y = packed_lat;
  RunQuery(reinterpret_cast<void*>(uintptr_t{g.queryGeneration}));
  return true;
}

uint16_t loc_AreaCount() { return db_IsInstanceOpen(1) ? db_GetRecordCount(nullptr, LOC_CP_AREA_COUNT) : 0; }

void loc_ActionQueue(const LocActionRequest* action, uint32_t limit_ms, const GpsCoordParts* lon,
                     const GpsCoordParts* lat) {
  const bool request = action->kind >= 13 && action->kind <= 15;
  if (!request && g.queued != 0) {
    const LocAction& last = g.queue[g.queued - 1];
    if (last.kind == action->kind && last.parameter == action->parameter) return;
  }
  if (g.queued == LOC_QUEUE_MAX) {  // full: the last one gives way
    --g.queued;
    log_Error(LOC_LOG_QUEUE_FULL, HAL_HERE(), g.queue[g.queued].kind, g.queue[g.queued].parameter);
  }
  LocAction& a = g.queue[g.queued++];
  a = {};
  a.kind = action->kind;
  a.parameter = action->parameter;
  a.lon = *lon;
  a.lat = *lat;
  a.limitMs = limit_ms;
  a.area = action->area;
  a.sequence = g.sequence++;
}

const LocArea* loc_Areas(uint16_t* count) {
  *count = g.t.areaCount;
  return g.t.areas;
}
const LocVertex* loc_Vertices(uint16_t* count) {
  *count = g.t.vertexCount;
  return g.t.vertices;
}
const LocRule* loc_Rules(uint16_t* count) {
  *count = g.t.ruleCount;
  return g.t.rules;
}
const LocRule* loc_GlobalRules(uint16_t* count) {
  *count = g.t.globalCount;
  return g.t.rules != nullptr ? g.t.rules + g.t.globalFirst : nullptr;
}
bool loc_AreasLoaded() { return g.t.loaded; }

uint32_t loc_ActionCount() { return g.queued; }
LocAction* loc_ActionAt(uint32_t index) { return index < g.queued ? &g.queue[index] : nullptr; }
void loc_ActionDropHead() {
  if (g.queued == 0) return;
  std::memmove(&g.queue[0], &g.queue[1], sizeof(LocAction) * (g.queued - 1));
  --g.queued;
}
void loc_ActionClear() { g.queued = 0; }

void loc_AreaTablesFree() {
  ++g.loaderGeneration;
  FreeLoader();
  if (g.q.active) QueryEnd(false);
  FreeTables();
}

uint8_t loc_GateFlagA() { return g.flagA; }
uint8_t loc_GateFlagB() { return g.flagB; }
void loc_GateFlagsClear() { g.flagA = g.flagB = 0; }

void loc_AreaTablesTestReset() {
  // The blocks lived in the earlier heap: forgotten, not freed.
  const uint32_t generation = g.loaderGeneration, queries = g.queryGeneration;
  g = {};
  g.loaderGeneration = generation;  // steps still posted stay stale
  g.queryGeneration = queries;
}

LocAreaTablesView loc_AreaTablesView() { return {g.loaderSteps, g.loaderDefers, g.querySteps, g.lastSeen, g.starts, g.startA, g.startB, g.startFlag, g.gateInputs, g.gateValue, g.gateFlag}; }
