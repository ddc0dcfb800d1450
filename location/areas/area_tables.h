// Location areas: the programmed polygons, rectangles and circles with their
// entry, exit and global rules, loaded from codeplug instance 1; the query
// that answers which areas contain a position; the action queue the rules
// fill (run by the executor of area_actions.h); and the PERS task's message
// pre-filter, which recognises the answers to requests sent on the radio's
// own behalf (sender port 7) and feeds the action gate
// (pers/status/location_trigger.h) with their outcome.
//
// Coordinates: s32 in 1/600000 degree (degrees x 600000 + minutes x 10000 +
// ten-thousandths of a minute), positive north and east. A packed position
// is {longitude, latitude}. Longitudes wrap at +-108000000 (180 degrees) of a
// 216000000 circle; distances convert at 5.4147714966 units per metre on
// both axes.
//
// Codeplug (instance 1):
//   0x161 areas: 0x16102 first vertex, 0x16103 vertex count, 0x16104 shape
//         (1 rectangle, 2 circle, other polygon), 0x16105 radius in 50 m,
//         0x16106/0x16107 first entry rule and count, 0x16108/0x16109 first
//         exit rule and count
//   0x162 vertices: 0x16200 latitude, 0x16201 longitude (s32)
//   0x129 area rules, 0x12B global rules: action code, parameter
//   0x1261A area mode (0 runs the feature when areas exist), 0x1261B the
//   hysteresis radius (m), 0x1262A position messages on, 0x1262B/0x1262C the
//   gate's interval (x 5 s) and wait (s)
// An area whose vertices or rule ranges lie beyond the loaded tables is
// logged at load and keeps no vertices (never matches) or no rules.
//
// Rules: the area rules, then the global rules (owner 0xFFFF), then up to two
// implicit global rules: {16, 4} when an area rule of kind 16 has another
// parameter and no global rule is of kind 16; {5, 0xFFFF} when an area rule
// is of kind 5 and no global rule is.
//
// Long work runs in steps of 10 rows (loading) or 10 areas (a query); after
// each step the work goes on at once when the system is idle, else through
// sys_DeferUntilIdle. A restart of the loader or a power-down stop drops the
// steps still posted (a generation number rides with each).
//
// Ownership: the tables are heap blocks of this module, replaced whole at
// each load. A query's match list is valid only during its completion; the
// position records are copied. Every record handed in is copied.
//
// PERS task (loc_SelectionListenerSet of area_actions.h may come from any).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "location/gps/gps_arith.h"  // GpsCoordParts: the 12-byte position record

constexpr uint32_t LOC_AREA_SHAPE_POLYGON = 0;
constexpr uint32_t LOC_AREA_SHAPE_RECTANGLE = 1;
constexpr uint32_t LOC_AREA_SHAPE_CIRCLE = 2;
constexpr uint16_t LOC_RULE_GLOBAL = 0xFFFF;  // owner of a global rule
constexpr uint32_t LOC_AREA_STEP_ROWS = 10;   // rows or areas per step
constexpr uint16_t LOC_MATCHES_MAX = 500;     // match list entries
constexpr uint32_t LOC_QUEUE_MAX = 30;        // queued actions
constexpr int64_t LOC_LON_HALF = 108000000;   // 180 degrees
constexpr int64_t LOC_LON_FULL = 216000000;   // 360 degrees
constexpr double LOC_UNITS_PER_METRE = 5.4147714966;
constexpr uint8_t LOC_OWN_PORT = 7;  // sender port of the requests the areas make

// Codeplug fields.
constexpr uint32_t LOC_CP_AREA_COUNT = 0x161FF;
constexpr uint32_t LOC_CP_AREA_FIRST_VERTEX = 0x16102;
constexpr uint32_t LOC_CP_AREA_VERTICES = 0x16103;
constexpr uint32_t LOC_CP_AREA_SHAPE = 0x16104;
constexpr uint32_t LOC_CP_AREA_RADIUS = 0x16105;
constexpr uint32_t LOC_CP_AREA_ENTRY_FIRST = 0x16106;
constexpr uint32_t LOC_CP_AREA_ENTRY_COUNT = 0x16107;
constexpr uint32_t LOC_CP_AREA_EXIT_FIRST = 0x16108;
constexpr uint32_t LOC_CP_AREA_EXIT_COUNT = 0x16109;
constexpr uint32_t LOC_CP_VERTEX_COUNT = 0x162FF;
constexpr uint32_t LOC_CP_VERTEX_LAT = 0x16200;
constexpr uint32_t LOC_CP_VERTEX_LON = 0x16201;
constexpr uint32_t LOC_CP_RULE_COUNT = 0x129FF;
constexpr uint32_t LOC_CP_RULE_CODE = 0x12901;
constexpr uint32_t LOC_CP_RULE_PARAM = 0x12902;
constexpr uint32_t LOC_CP_GLOBAL_COUNT = 0x12BFF;
constexpr uint32_t LOC_CP_GLOBAL_CODE = 0x12B00;
constexpr uint32_t LOC_CP_GLOBAL_PARAM = 0x12B01;
constexpr uint32_t LOC_CP_AREA_MODE = 0x1261A;
constexpr uint32_t LOC_CP_HYSTERESIS_M = 0x1261B;
constexpr uint32_t LOC_CP_POSITION_MESSAGES = 0x1262A;
constexpr uint32_t LOC_CP_GATE_INTERVAL_5S = 0x1262B;
constexpr uint32_t LOC_CP_GATE_WAIT_S = 0x1262C;

enum : uint32_t {
  LOC_LOG_ACTION_CODE = 2740,     // an invalid action code 1, 2, 10 or 11 (rule row, code)
  LOC_LOG_AREA_VERTICES = 2741,   // an area's vertices lie beyond the table (area, first vertex)
  LOC_LOG_AREA_RULES = 2742,      // an area's rule range lies beyond the table (area, first rule)
  LOC_LOG_MATCHES_FULL = 2743,    // more matching areas than the match list holds (area, 500)
  LOC_LOG_QUERY_BUSY = 2744,      // a query asked for while one runs (0, 0)
  LOC_LOG_QUEUE_FULL = 2745,      // the queue was full: its last action gave way (dropped kind, parameter)
};

struct LocArea {
  uint16_t vertexCount;
  uint16_t firstVertex;
  uint32_t shape;
  uint32_t radiusM;       // circles only
  uint32_t radiusSquared;
  uint16_t entryFirst, entryCount;
  uint16_t exitFirst, exitCount;
};

struct LocVertex {
  int32_t lon;
  int32_t lat;
};

struct LocRule {
  uint32_t kind;
  uint16_t parameter;
  uint16_t area;  // LOC_RULE_GLOBAL for a global rule
};
static_assert(sizeof(LocRule) == 8);

// One queued action (kinds 1..5 selections, 13..15 requests, 16 position
// messages, 17/18 left/entered bookkeeping).
struct LocAction {
  uint32_t kind;
  uint32_t parameter;
  GpsCoordParts lon, lat;
  uint64_t startMs;
  uint32_t limitMs;
  uint8_t started;
  uint8_t sequence;
  uint16_t area;  // the owner of the rule behind it (position messages name it)
};

struct LocActionRequest {
  uint32_t kind;
  uint32_t parameter;
  uint16_t area = LOC_RULE_GLOBAL;
};

using LocAreaTestFn = bool (*)(const LocArea* area, const LocVertex* vertices, int32_t lon, int32_t lat,
                               uint32_t user);
using LocQueryDone = void (*)(const uint16_t* matches, uint16_t count, const GpsCoordParts* lon,
                              const GpsCoordParts* lat);

// The PERS task's first step for every message: true when it consumed m.
bool loc_PersPreFilter(const TaskMessage* m);
// Stops the area engine and, with area mode 0 and areas programmed, loads
// the tables in steps and starts it (word A, word B and flag go to
// loc_AreaTrackStart).
void loc_AreasStart(uint32_t word_a, uint32_t word_b, uint8_t flag);
// Starts a query; false (logged) while another runs.
bool loc_AreaQuery(const GpsCoordParts* lon, const GpsCoordParts* lat, int32_t packed_lon, int32_t packed_lat,
                   uint8_t all_matches, uint32_t user, LocAreaTestFn test, LocQueryDone done);
// Rows of table 0x161 (0 when the database is not open).
uint16_t loc_AreaCount();
void loc_ActionQueue(const LocActionRequest* action, uint32_t limit_ms, const GpsCoordParts* lon,
                     const GpsCoordParts* lat);
// The codeplug action code as an action kind (0: nothing).
uint32_t loc_ActionKindOfCode(uint32_t code);
// Whether one shape contains the packed position.
bool loc_AreaContains(const LocArea* area, const LocVertex* vertices, int32_t lon, int32_t lat);
// Packs a position record: degrees x 600000 + minutes x 10000 + fraction,
// negative for the hemisphere given.
int32_t loc_PackCoordinate(const GpsCoordParts* c, uint32_t negative_hemisphere);

// The installed tables (null and 0 before the first load).
const LocArea* loc_Areas(uint16_t* count);
const LocVertex* loc_Vertices(uint16_t* count);
const LocRule* loc_Rules(uint16_t* count);
// The global rules within the rule table (their first index and count,
// implicit rules included).
const LocRule* loc_GlobalRules(uint16_t* count);
bool loc_AreasLoaded();

// The action queue, head first.
uint32_t loc_ActionCount();
LocAction* loc_ActionAt(uint32_t index);
void loc_ActionDropHead();
void loc_ActionClear();

// Stops the loader and any query, frees the tables (loc_AreaTrackStop).
void loc_AreaTablesFree();
// Flags the pre-filter keeps for the gate: A (requests may go out) and B
// (requests go out without the channel check).
uint8_t loc_GateFlagA();
uint8_t loc_GateFlagB();
void loc_GateFlagsClear();

// Test support: every state of this module forgotten.
void loc_AreaTablesTestReset();
struct LocAreaTablesView {
  uint32_t loaderSteps;   // loader steps run since the reset
  uint32_t loaderDefers;  // of them, continued through the idle deferral
  uint32_t querySteps;
  uint16_t lastSeenChannel;
  uint32_t starts;  // loc_AreasStart calls, with the last one's arguments
  uint32_t startA, startB;
  uint8_t startFlag;
  uint32_t gateInputs;  // inputs handed to the gate, with the last one
  uint32_t gateValue;
  uint8_t gateFlag;
};
LocAreaTablesView loc_AreaTablesView();
