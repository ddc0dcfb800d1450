// Location areas on a booted radio: the shapes against hand-computed
// positions, loading in steps from a rebuilt codeplug, the PERS pre-filter's
// table, transitions driven by fixes on the virtual clock, the executor's
// queue, the stored positions in variable 38 and the position messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "location/areas/area_actions.h"
#include "location/areas/area_tables.h"
#include "location/areas/position_messages.h"
#include "location/areas/stored_positions.h"
#include "location/gps/gps_fix.h"
#include "location/gps/location_client.h"
#include "pers/core/pers_routing.h"
#include "pers/services/io_functions.h"
#include "pers/status/location_trigger.h"
#include "platform/testkit/machine.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/location/gps_receiver_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_lists.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Positions ----------------------------------------------------------------------------

GpsCoordParts Parts(int32_t units, uint32_t positive, uint32_t negative) {
  const uint32_t u = static_cast<uint32_t>(units < 0 ? -units : units);
  return {static_cast<uint16_t>(u / 600000), static_cast<uint16_t>(u % 600000 / 10000),
          static_cast<uint16_t>(u % 10000), units < 0 ? negative : positive};
}
GpsCoordParts Lon(int32_t units) { return Parts(units, GPS_HEMISPHERE_EAST, GPS_HEMISPHERE_WEST); }
GpsCoordParts Lat(int32_t units) { return Parts(units, GPS_HEMISPHERE_NORTH, GPS_HEMISPHERE_SOUTH); }

GpsFix FixAt(int32_t lon, int32_t lat, bool valid = true) {
  GpsFix f{};
  f.status = valid ? uint32_t{GPS_FIX_VALID} : 0u;
  f.hasRmc = f.hasGga = 1;
  const GpsCoordParts a = Lat(lat), o = Lon(lon);
  f.latDegrees = a.degrees, f.latMinutes = a.minutes, f.latMinuteFraction = a.fraction, f.latHemisphere = a.hemisphere;
  f.lonDegrees = o.degrees, f.lonMinutes = o.minutes, f.lonMinuteFraction = o.fraction, f.lonHemisphere = o.hemisphere;
  return f;
}

// ---- The programmed areas -------------------------------------------------------------------

// 0: a square polygon 20E..20E06', 10N..10N06'; 1: a rectangle across 180
// degrees (178E20' to 178W20', 10N..10N06'); 2: a circle of 50 m at 20E20'
// 10N.
constexpr int32_t kPolyW = 12'000'000, kPolyE = 12'060'000, kSouth = 6'000'000, kNorth = 6'060'000;
constexpr int32_t kRectW = 107'000'000, kRectE = -107'000'000;
constexpr int32_t kCircleLon = 12'200'000, kCircleLat = 6'000'000;

struct AreaRow {
  uint32_t shape, first, count, radius50;
  uint16_t entryFirst, entryCount, exitFirst, exitCount;
};
struct Plan {
  std::vector<AreaRow> areas;
  std::vector<std::pair<int32_t, int32_t>> vertices;  // lon, lat
  std::vector<std::pair<uint32_t, uint32_t>> rules;    // code, parameter
  std::vector<std::pair<uint32_t, uint32_t>> globals;
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> extra;  // other values of instance 1
};

// Rules: 0 {17, 20} line 20 on, 1 {7} message 0x1C5B, 2 {3, 9} select item 9
// (area 0 entry); 3 {18, 20} line 20 off (area 0 exit); 4 {17, 21} line 21
// on, 5 {13, 0} request row 0 (area 2 entry); 6 {18, 21} (area 2 exit).
Plan ThreeAreas() {
  Plan p;
  p.vertices = {{kPolyW, kSouth}, {kPolyE, kSouth}, {kPolyE, kNorth}, {kPolyW, kNorth},
                {kRectW, kNorth}, {kRectE, kSouth}, {kCircleLon, kCircleLat}};
  p.areas = {{0, 0, 4, 0, 0, 3, 3, 1}, {1, 4, 2, 0, 0, 0, 0, 0}, {2, 6, 1, 1, 4, 2, 6, 1}};
  p.rules = {{17, 20}, {7, 0}, {3, 9}, {18, 20}, {17, 21}, {13, 0}, {18, 21}};
  p.extra = {{{0x12A00, 0}, 1}, {{0x12A01, 0}, 0}, {{0x12A02, 0}, 0}, {{0x1262B, 0}, 6}};
  return p;
}

void Build(const Plan& p) {
  static std::vector<FcTable> tables;
  static std::vector<FcValue> values;
  FcInstance inst = FactoryInstanceWith(1, p.extra);
  tables.assign(inst.tables, inst.tables + inst.tableCount);
  values.assign(inst.values, inst.values + inst.valueCount);
  for (FcTable& t : tables) {
    if (t.table == 0x61) t.records = static_cast<uint16_t>(p.areas.size());
    if (t.table == 0x62) t.records = static_cast<uint16_t>(p.vertices.size());
    if (t.table == 0x29) t.records = static_cast<uint16_t>(p.rules.size());
    if (t.table == 0x2B) t.records = static_cast<uint16_t>(p.globals.size());
    if (t.table == 0x2A) t.records = 1;
  }
  auto add = [](uint32_t id, uint16_t r, uint32_t v) { values.push_back({id, r, v, nullptr, nullptr, 0}); };
  for (uint16_t r = 0; r < p.areas.size(); ++r) {
    const AreaRow& a = p.areas[r];
    add(0x16102, r, a.first), add(0x16103, r, a.count), add(0x16104, r, a.shape), add(0x16105, r, a.radius50);
    add(0x16106, r, a.entryFirst), add(0x16107, r, a.entryCount), add(0x16108, r, a.exitFirst);
    add(0x16109, r, a.exitCount);
  }
  for (uint16_t r = 0; r < p.vertices.size(); ++r) {
    add(0x16201, r, static_cast<uint32_t>(p.vertices[r].first));
    add(0x16200, r, static_cast<uint32_t>(p.vertices[r].second));
  }
  for (uint16_t r = 0; r < p.rules.size(); ++r) add(0x12901, r, p.rules[r].first), add(0x12902, r, p.rules[r].second);
  for (uint16_t r = 0; r < p.globals.size(); ++r)
    add(0x12B00, r, p.globals[r].first), add(0x12B01, r, p.globals[r].second);
  inst.tables = tables.data();
  inst.tableCount = static_cast<uint32_t>(tables.size());
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
}

// ---- Observers ---------------------------------------------------------------------------------

std::vector<std::pair<uint32_t, uint8_t>> g_lines;  // output function calls
std::vector<LocModeEvent> g_notices;
std::vector<Bytes> g_messages;  // PERS messages of the ids below, whole

bool Watched(uint16_t id) {
  return id == 0x1435 || id == 0x1C5B || id == 0x1C5E || id == 0x1D65 || id == 0x143A || id == 0x143C;
}

class AreasTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_lines.clear();
    g_notices.clear();
    g_messages.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
      if (!Watched(id)) return;
      Bytes m(8, 0);
      sys_PutBe16(m.data(), static_cast<uint16_t>(size + 8));
      sys_PutBe16(m.data() + 2, id);
      m.insert(m.end(), body, body + size);
      g_messages.push_back(m);
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    gps_SetLatestFix(nullptr);
    BootedTest::TearDown();
  }
  // Builds the plan and starts the areas on the PERS task with the
  // recording output function and listener.
  void StartAreas(const Plan& p, uint32_t word_a = 0, uint8_t flag = 0) {
    Build(p);
    if (HasFatalFailure()) return;
    static uint32_t a;
    static uint8_t f;
    a = word_a, f = flag;
    RunOnTask(TASK_PERS, [] {
      loc_OutputFunctionSet([](const LocIoRecord* r) { g_lines.emplace_back(r->function, r->value); });
      loc_AreasStart(a, 0, f);
    });
    loc_SelectionListenerSet([](const LocModeEvent* e) { g_notices.push_back(*e); });
    ASSERT_EQ(tk::RunUntil([] { return loc_AreasLoaded(); }, 2'000), KERN_RUN_CONDITION);
    tk::RunFor(50);
  }
  // One second, then the fix is the latest and the subscriptions run.
  static void Feed(const GpsFix& fix) {
    tk::RunFor(1000);
    static GpsFix f;
    f = fix;
    gps_SetLatestFix(&f);
    loc_ClientsEvaluate();
    tk::RunFor(100);
  }
  static void Send(uint16_t id, uint8_t port, std::vector<std::pair<uint32_t, uint32_t>> words, uint16_t size = 32) {
    Bytes m(size, 0);
    *reinterpret_cast<TaskMessage*>(m.data()) = {size, id, 0};
    m[8] = m[10] = sys_LocalNodeId();
    m[9] = port;
    for (auto [at, v] : words) sys_PutBe32(m.data() + at, v);
    sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
    tk::RunFor(50);
  }
  static size_t Count(uint16_t id) {
    size_t n = 0;
    for (const Bytes& m : g_messages) n += sys_GetBe16(m.data() + 2) == id;
    return n;
  }
  static uint32_t Queries() { return loc_AreaTrackView().queries; }
};

}  // namespace

// ---- Geometry ----------------------------------------------------------------------------------

TEST(AreaGeometry, ShapesAgainstHandComputedPositions) {
  const LocVertex square[] = {{kPolyW, kSouth}, {kPolyE, kSouth}, {kPolyE, kNorth}, {kPolyW, kNorth}};
  const LocVertex rect[] = {{kRectW, kNorth}, {kRectE, kSouth}};
  const LocVertex centre[] = {{kCircleLon, kCircleLat}};
  const LocArea polygon{4, 0, LOC_AREA_SHAPE_POLYGON, 0, 0, 0, 0, 0, 0};
  const LocArea twoVertices{2, 0, LOC_AREA_SHAPE_POLYGON, 0, 0, 0, 0, 0, 0};
  const LocArea rectangle{2, 0, LOC_AREA_SHAPE_RECTANGLE, 0, 0, 0, 0, 0, 0};
  const LocArea circle{1, 0, LOC_AREA_SHAPE_CIRCLE, 50, 2500, 0, 0, 0, 0};
  const LocArea radius0{1, 0, LOC_AREA_SHAPE_CIRCLE, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    const LocArea* area;
    const LocVertex* v;
    int32_t lon, lat;
    bool inside;
  };
  const Case cases[] = {
      {"polygon inside", &polygon, square, kPolyW + 30'000, kSouth + 30'000, true},
      {"polygon outside east", &polygon, square, kPolyE + 1, kSouth + 30'000, false},
      {"polygon outside north", &polygon, square, kPolyW + 30'000, kNorth + 1, false},
      // The crossing test counts a point on the west edge in (the east edge
      // crosses to its right) and one on the east edge out.
      {"polygon on the west edge", &polygon, square, kPolyW, kSouth + 30'000, true},
      {"polygon on the east edge", &polygon, square, kPolyE, kSouth + 30'000, false},
      {"two vertices never", &twoVertices, square, kPolyW + 30'000, kSouth + 1, false},
      {"rectangle east of 180", &rectangle, rect, 107'500'000, kSouth + 30'000, true},
      {"rectangle west of 180", &rectangle, rect, -107'500'000, kSouth + 30'000, true},
      {"rectangle at 180", &rectangle, rect, 108'000'000, kSouth + 30'000, true},
      {"rectangle at 0", &rectangle, rect, 0, kSouth + 30'000, false},
      {"rectangle west of A", &rectangle, rect, 106'000'000, kSouth + 30'000, false},
      {"rectangle south of B", &rectangle, rect, 107'500'000, kSouth - 1, false},
      {"circle centre", &circle, centre, kCircleLon, kCircleLat, true},
      // 20 and 270 units are exactly 50 m (2500 m^2 after truncation): out.
      {"circle at its radius", &circle, centre, kCircleLon + 20, kCircleLat + 270, false},
      {"circle just inside", &circle, centre, kCircleLon + 20, kCircleLat + 269, true},
      {"radius 0 never", &radius0, centre, kCircleLon, kCircleLat, false},
  };
  for (const Case& c : cases) EXPECT_EQ(loc_AreaContains(c.area, c.v, c.lon, c.lat), c.inside) << c.name;
}

TEST(AreaGeometry, CircleAcross180Wraps) {
  const LocVertex centre[] = {{107'999'900, 0}};  // 100 units west of 180
  const LocArea circle{1, 0, LOC_AREA_SHAPE_CIRCLE, 50, 2500, 0, 0, 0, 0};
  EXPECT_TRUE(loc_AreaContains(&circle, centre, -107'999'950, 0));  // 150 units away across 180: 27.7 m
  EXPECT_FALSE(loc_AreaContains(&circle, centre, -107'999'000, 0));
}

TEST(AreaGeometry, ActionCodeMap) {
  const uint32_t kinds[] = {0, 0, 0, 3, 4, 6, 7, 10, 11, 12, 0, 0, 15, 14, 16, 19, 20, 8, 9, 21, 23, 22, 0, 0};
  for (uint32_t code = 0; code < sizeof kinds / sizeof kinds[0]; ++code)
    EXPECT_EQ(loc_ActionKindOfCode(code), kinds[code]) << "code " << code;
  EXPECT_EQ(loc_ActionKindOfCode(0xFFFFFFFF), 0u);
}

// ---- Loading ---------------------------------------------------------------------------------

TEST_F(AreasTest, TwentyFiveAreasLoadInStepsThroughTheIdleDeferral) {
  Plan p;
  p.areas.assign(25, AreaRow{0, 0, 0, 0, 0, 0, 0, 0});
  p.rules = {{1, 0}, {14, 2}};  // an invalid code (logged) and a kind-16 rule
  p.areas[3].entryCount = 2;
  Build(p);
  ASSERT_FALSE(HasFatalFailure());
  tk::ClearLogs();
  RunOnTask(TASK_PERS, [] {
    // Work pending elsewhere: each step hands the rest to the idle deferral.
    sys_PostCallNoArgs(TASK_HAL, [](void*) {});
    loc_AreasStart(0, 0, 0);
    EXPECT_FALSE(loc_AreasLoaded());
  });
  ASSERT_EQ(tk::RunUntil([] { return loc_AreasLoaded(); }, 2'000), KERN_RUN_CONDITION);
  const LocAreaTablesView v = loc_AreaTablesView();
  // Areas 10 + 10 + 5, the rules, the vertices (none), the completion.
  EXPECT_EQ(v.loaderSteps, 6u);
  EXPECT_GE(v.loaderDefers, 1u);
  uint16_t n = 0;
  ASSERT_NE(loc_Areas(&n), nullptr);
  EXPECT_EQ(n, 25u);
  EXPECT_EQ(tk::LogCount(LOC_LOG_ACTION_CODE), 1u);
  const LocRule* rules = loc_Rules(&n);
  ASSERT_EQ(n, 3u);  // two area rules and the implicit {16, 4}
  EXPECT_EQ(rules[0].kind, 0u);
  EXPECT_EQ(rules[1].kind, 16u);
  EXPECT_EQ(rules[1].area, 3u);
  const LocRule* globals = loc_GlobalRules(&n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(globals[0].kind, 16u);
  EXPECT_EQ(globals[0].parameter, 4u);
  EXPECT_EQ(globals[0].area, LOC_RULE_GLOBAL);
}

TEST_F(AreasTest, ImplicitGlobalRuleOnlyWhenNoGlobalOfItsKind) {
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> rules, globals;
    uint16_t globalCount;
  };
  const Case cases[] = {
      {{{14, 4}}, {}, 0},         // parameter 4 already: nothing added
      {{{14, 1}}, {{14, 0}}, 1},  // a global kind-16 rule exists
      {{{14, 1}}, {{17, 3}}, 2},  // another global rule: {16, 4} added
  };
  for (const Case& c : cases) {
    Plan p;
    p.areas = {{0, 0, 0, 0, 0, 1, 0, 0}};
    p.rules = c.rules;
    p.globals = c.globals;
    StartAreas(p);
    ASSERT_FALSE(HasFatalFailure());
    uint16_t n = 0;
    const LocRule* g = loc_GlobalRules(&n);
    EXPECT_EQ(n, c.globalCount);
    if (n == 2) {
      EXPECT_EQ(g[1].kind, 16u);
      EXPECT_EQ(g[1].parameter, 4u);
    }
  }
}

TEST_F(AreasTest, RangesBeyondTheTablesAreLoggedAndNeverRead) {
  Plan p;
  p.vertices = {{kPolyW, kSouth}};
  p.areas = {{0, 0, 4, 0, 0, 0, 0, 0}, {2, 5, 1, 1, 3, 2, 0, 0}};  // 4 vertices of 1; rules 3..4 of none
  tk::ClearLogs();
  StartAreas(p);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(tk::LogCount(LOC_LOG_AREA_VERTICES), 2u);
  EXPECT_EQ(tk::LogCount(LOC_LOG_AREA_RULES), 1u);
  uint16_t n = 0;
  const LocArea* a = loc_Areas(&n);
  EXPECT_EQ(a[0].vertexCount, 0u);
  EXPECT_EQ(a[1].entryCount, 0u);
}

TEST_F(AreasTest, FeatureOffWithoutAreasOrWithAnotherMode) {
  RunOnTask(TASK_PERS, [] { loc_AreasStart(0, 0, 0); });  // the factory codeplug: no areas
  tk::RunFor(100);
  EXPECT_FALSE(loc_AreasLoaded());
  Plan p = ThreeAreas();
  p.extra[{0x1261A, 0}] = 1;
  Build(p);
  RunOnTask(TASK_PERS, [] { loc_AreasStart(0, 0, 0); });
  tk::RunFor(100);
  EXPECT_FALSE(loc_AreasLoaded());
  EXPECT_EQ(loc_AreaTrackView().subscription, 0u);
}

// ---- Pre-filter --------------------------------------------------------------------------------

namespace {

struct FilterRow {
  const char* name;
  uint16_t id;
  uint8_t port;
  std::vector<std::pair<uint32_t, uint32_t>> words;
  uint32_t state;
  int input;  // -1: none
  uint8_t flag;
  bool consumed;
  uint16_t size = 32;
};

// Puts the gate into state 0, 1 (a forced request of row 0 sent: flag B
// from a channel status of mode 2, flag A from the registration that
// follows) or 2 (under way).
void GateState(uint32_t state) {
  pers_LocTriggerTestReset();
  if (state == 0) return;
  static uint16_t seen = 1000;
  Bytes status(32, 0);
  *reinterpret_cast<TaskMessage*>(status.data()) = {32, 0x1C84, 0};
  sys_PutBe16(status.data() + 12, ++seen);
  sys_PutBe32(status.data() + 16, 2);
  (void)loc_PersPreFilter(reinterpret_cast<const TaskMessage*>(status.data()));
  Bytes registration(128, 0);
  *reinterpret_cast<TaskMessage*>(registration.data()) = {128, 0x1C82, 0};
  sys_PutBe32(registration.data() + 24, 3);
  registration[126] = 1;
  (void)loc_PersPreFilter(reinterpret_cast<const TaskMessage*>(registration.data()));
  const LocTriggerEntry e{14, 0};
  pers_LocTriggerEvaluate(&e);
  ASSERT_EQ(pers_LocTriggerState(), 1u);
  if (state == 2) pers_LocTriggerActivity(1, 1);
}

}  // namespace

TEST_F(AreasTest, PreFilterTable) {
  Plan requestRow;  // the gate builds request row 0 and reads its channel
  requestRow.extra = {{{0x12A00, 0}, 1}, {{0x12A01, 0}, 0}, {{0x12A02, 0}, 0}};
  Build(requestRow);
  ASSERT_FALSE(HasFatalFailure());
  const FilterRow rows[] = {
      {"1C0F own a3", 0x1C0F, 7, {{12, 3}}, 0, 1, 1, true},
      {"1C0F other a3", 0x1C0F, 3, {{12, 3}}, 0, 1, 0, false},
      {"1C0F other a3 under way", 0x1C0F, 3, {{12, 3}}, 2, 1, 1, true},
      {"1C0F a1 b7", 0x1C0F, 7, {{12, 1}, {16, 7}}, 0, 2, 1, true},
      {"1C0F a1 b29", 0x1C0F, 7, {{12, 1}, {16, 29}}, 0, 2, 1, true},
      {"1C0F a1 b30", 0x1C0F, 7, {{12, 1}, {16, 30}}, 0, -1, 0, true},
      {"1C0F a1 b26", 0x1C0F, 7, {{12, 1}, {16, 26}}, 0, 3, 1, true},
      {"1C0F a1 b9", 0x1C0F, 7, {{12, 1}, {16, 9}}, 0, -1, 0, true},
      {"1C0F a6 b0", 0x1C0F, 7, {{12, 6}, {16, 0}}, 0, 4, 1, true},
      {"1C0F a6 b0 sent", 0x1C0F, 7, {{12, 6}, {16, 0}}, 1, -1, 0, true},
      {"1C0F a7 b23", 0x1C0F, 7, {{12, 7}, {16, 23}}, 0, 4, 1, true},
      {"1C0F a7 b9", 0x1C0F, 7, {{12, 7}, {16, 9}}, 0, 3, 1, true},
      {"1C0F a4", 0x1C0F, 7, {{12, 4}}, 0, -1, 0, true},
      {"1C0F short: fields read 0", 0x1C0F, 7, {{}}, 0, -1, 0, true, 12},
      {"1C13 own", 0x1C13, 7, {}, 1, 1, 1, true},
      {"1C13 other", 0x1C13, 3, {}, 1, 1, 0, false},
      {"1C14 own", 0x1C14, 7, {}, 0, -1, 0, true},
      {"1C14 other", 0x1C14, 3, {}, 2, -1, 0, false},
      {"1C17 a1 11", 0x1C17, 7, {{12, 1}, {16, 11}}, 0, 4, 1, true},
      {"1C17 a1 other", 0x1C17, 3, {{12, 1}, {16, 2}}, 0, 3, 0, false},
      {"1C17 a2", 0x1C17, 7, {{12, 2}}, 0, 3, 1, true},
      {"1C17 a3", 0x1C17, 7, {{12, 3}}, 0, -1, 0, true},
      {"1C1C own", 0x1C1C, 7, {}, 0, -1, 0, true},
      {"1C1D under way", 0x1C1D, 3, {}, 2, -1, 0, true},
      {"1C1D idle", 0x1C1D, 7, {}, 0, -1, 0, false},
      {"1C3D index 0", 0x1C3D, 7, {{16, 3}}, 0, 2, 1, true},
      {"1C3D index 8", 0x1C3D, 7, {{16, 11}}, 0, 1, 1, true},
      {"1C3D index 31", 0x1C3D, 7, {{16, 34}}, 0, 4, 1, true},
      {"1C3D index 32", 0x1C3D, 3, {{16, 35}}, 0, 3, 0, false},
      {"1C3D index -1", 0x1C3D, 7, {{16, 2}}, 0, 3, 1, true},
      {"1C48 a1 b1", 0x1C48, 7, {{12, 1}, {16, 1}}, 0, 1, 1, true},
      {"1C48 a1 b4", 0x1C48, 7, {{12, 1}, {16, 4}}, 0, 2, 1, true},
      {"1C48 a1 b5 p3", 0x1C48, 7, {{12, 1}, {16, 5}, {20, 3}}, 0, 4, 1, true},
      {"1C48 a1 b5 p10", 0x1C48, 7, {{12, 1}, {16, 5}, {20, 10}}, 0, 3, 1, true},
      {"1C48 a1 b5 p11", 0x1C48, 7, {{12, 1}, {16, 5}, {20, 11}}, 0, -1, 0, true},
      {"1C48 a0 p3", 0x1C48, 7, {{20, 3}}, 0, 4, 1, true},
      {"1C48 a0 p4", 0x1C48, 7, {{20, 4}}, 0, 3, 1, true},
      {"1C48 a0 p2 sent", 0x1C48, 7, {{20, 2}}, 1, 4, 1, true},
      {"1C48 a0 p2 idle", 0x1C48, 7, {{20, 2}}, 0, -1, 0, true},
      {"1C48 other", 0x1C48, 3, {{12, 1}, {16, 1}}, 0, -1, 0, false},
      {"1C82", 0x1C82, 7, {}, 0, -1, 0, false, 128},
      {"another id", 0x1C00, 7, {{12, 3}}, 0, -1, 0, false},
  };
  for (const FilterRow& r : rows) {
    static const FilterRow* row;
    row = &r;
    RunOnTask(TASK_PERS, [] {
      GateState(row->state);
      Bytes m(row->size, 0);
      *reinterpret_cast<TaskMessage*>(m.data()) = {row->size, row->id, 0};
      m[8] = m[10] = 8;
      m[9] = row->port;
      for (auto [at, v] : row->words)
        if (at != 0) sys_PutBe32(m.data() + at, v);
      const uint32_t before = loc_AreaTablesView().gateInputs;
      const uint32_t stateBefore = pers_LocTriggerState();
      EXPECT_EQ(loc_PersPreFilter(reinterpret_cast<const TaskMessage*>(m.data())), row->consumed) << row->name;
      const LocAreaTablesView v = loc_AreaTablesView();
      if (row->input < 0) {
        EXPECT_EQ(v.gateInputs, before) << row->name;
      } else {
        EXPECT_EQ(v.gateInputs, before + 1) << row->name;
        EXPECT_EQ(v.gateValue, static_cast<uint32_t>(row->input)) << row->name;
        EXPECT_EQ(v.gateFlag, row->flag) << row->name;
      }
      if (row->id == 0x1C13 && row->consumed) {
        EXPECT_EQ(stateBefore, 1u);
        EXPECT_EQ(pers_LocTriggerState(), 2u) << "the gate moved from 1 to 2";
      }
      if (row->id == 0x1C13 && !row->consumed) {
        EXPECT_EQ(pers_LocTriggerState(), 1u);
      }
    });
  }
}

TEST_F(AreasTest, ChannelStatusDrivesTheGateFlagsOncePerValue) {
  RunOnTask(TASK_PERS, [] { GateState(0); });
  auto status = [](uint16_t seen, uint32_t mode) {
    static uint16_t s;
    static uint32_t md;
    s = seen, md = mode;
    RunOnTask(TASK_PERS, [] {
      Bytes m(32, 0);
      *reinterpret_cast<TaskMessage*>(m.data()) = {32, 0x1C84, 0};
      sys_PutBe16(m.data() + 12, s);
      sys_PutBe32(m.data() + 16, md);
      EXPECT_FALSE(loc_PersPreFilter(reinterpret_cast<const TaskMessage*>(m.data())));
    });
  };
  status(5, 1);
  EXPECT_EQ(loc_GateFlagA(), 1u);
  EXPECT_EQ(pers_LocTriggerArmed(), 1u);
  status(5, 2);  // the same u16 as the last: nothing changes
  EXPECT_EQ(loc_GateFlagA(), 1u);
  EXPECT_EQ(loc_GateFlagB(), 0u);
  status(6, 2);
  EXPECT_EQ(loc_GateFlagA(), 0u);
  EXPECT_EQ(loc_GateFlagB(), 1u);
  EXPECT_EQ(pers_LocTriggerArmed(), 0u);
  status(7, 9);
  EXPECT_EQ(loc_GateFlagA() | loc_GateFlagB(), 0u);
}

TEST_F(AreasTest, RestartFanOutStartsTheAreas) {
  const uint32_t before = loc_AreaTablesView().starts;
  Send(0x1D40, 0, {});
  const LocAreaTablesView v = loc_AreaTablesView();
  EXPECT_EQ(v.starts, before + 1);
  EXPECT_EQ(v.startB, 0u);
}

// ---- Transitions --------------------------------------------------------------------------------

TEST_F(AreasTest, EnterAndLeaveTheCircle) {
  StartAreas(ThreeAreas());
  ASSERT_FALSE(HasFatalFailure());
  Send(0x1C84, 2, {{16, 1}});  // flag A: requests may go out
  Feed(FixAt(kCircleLon + 2000, kCircleLat));
  EXPECT_TRUE(g_lines.empty());
  Feed(FixAt(kCircleLon + 100, kCircleLat));
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], std::make_pair(21u, uint8_t{1}));
  ASSERT_EQ(Count(0x1435), 1u) << "the request of row 0";
  const Bytes& req = g_messages.back();
  EXPECT_EQ(req[9], 7u) << "sender port 7";
  EXPECT_EQ(sys_GetBe32(req.data() + 12), 8u);
  EXPECT_EQ(sys_GetBe16(req.data() + 28), 3000u);
  // Its answers: consumed by the pre-filter, the request finished.
  Send(0x1C13, 7, {});
  EXPECT_EQ(pers_LocTriggerState(), 2u);
  Send(0x1C0F, 7, {{12, 1}, {16, 7}});
  EXPECT_EQ(pers_LocTriggerState(), 0u);
  EXPECT_EQ(loc_ActionCount(), 0u) << "the request and {18, 2} ran";
  EXPECT_EQ(loc_AreaRecordGet()->areaCount, 1u);
  EXPECT_EQ(loc_AreaRecordGet()->areas[0], 2u);
  Feed(FixAt(kCircleLon + 2000, kCircleLat));
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[1], std::make_pair(21u, uint8_t{0}));
  EXPECT_EQ(loc_AreaRecordGet()->areaCount, 0u) << "{17, 2} ran";
}

TEST_F(AreasTest, SmallMovesDoNotQuery) {
  StartAreas(ThreeAreas());
  ASSERT_FALSE(HasFatalFailure());
  Feed(FixAt(kPolyW - 5000, kSouth));
  const uint32_t q = Queries();
  Feed(FixAt(kPolyW - 5000 + 9, kSouth + 9));  // 1.7 m on both axes
  EXPECT_EQ(Queries(), q);
  Feed(FixAt(kPolyW - 5000 + 20, kSouth));
  EXPECT_EQ(Queries(), q + 1);
}

TEST_F(AreasTest, HysteresisKeepsABorderPointFromFlipping) {
  StartAreas(ThreeAreas());
  ASSERT_FALSE(HasFatalFailure());
  Feed(FixAt(kPolyW + 100, kSouth + 30'000));  // in area 0
  ASSERT_EQ(g_lines.size(), 1u);
  // Its message rule (kind 10): 0x1C5B to the PERS task (the tap hands no
  // kind word: bytes 4..7 stay 0 here).
  ASSERT_EQ(Count(0x1C5B), 1u);
  for (const Bytes& m : g_messages) {
    if (sys_GetBe16(m.data() + 2) != 0x1C5B) continue;
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 24), (Bytes{0, 24, 0x1C, 0x5B, 0, 0, 0, 0, 4, 2, 4, 2,
                                                       0, 0, 0, 18, 0, 0, 0, 1, 0, 0, 0, 0}));
  }
  Feed(FixAt(kPolyW - 100, kSouth + 30'000));  // 200 units (37 m) away, outside
  EXPECT_EQ(g_lines.size(), 1u) << "within 50 m of the entry point: not left";
  Feed(FixAt(kPolyW - 400, kSouth + 30'000));  // 92 m from the entry point
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[1], std::make_pair(20u, uint8_t{0}));
}

TEST_F(AreasTest, RadiusZeroDropsEveryStoredPoint) {
  Plan p = ThreeAreas();
  p.extra[{0x1261B, 0}] = 0;
  StartAreas(p);
  ASSERT_FALSE(HasFatalFailure());
  Feed(FixAt(kPolyW + 100, kSouth + 30'000));
  Feed(FixAt(kPolyW - 100, kSouth + 30'000));
  ASSERT_EQ(g_lines.size(), 2u) << "no hysteresis: left at once";
  EXPECT_EQ(loc_StoredView().count, 1u) << "the exit point, until the next query";
  Feed(FixAt(kPolyW + 100, kSouth + 30'000));
  ASSERT_EQ(g_lines.size(), 3u) << "entered again at once";
  EXPECT_EQ(g_lines[2], std::make_pair(20u, uint8_t{1}));
}

TEST_F(AreasTest, FirstRunAfterARestartRunsOnlyOutputAndSwitchKinds) {
  LocAreaRecord r{};
  r.areas[0] = 0;
  r.areaCount = 1;
  uint8_t image[LOC_AREA_RECORD_BYTES];
  loc_AreaRecordEncode(&r, image);
  static uint8_t copy[LOC_AREA_RECORD_BYTES];
  std::memcpy(copy, image, sizeof copy);
  RunOnTask(TASK_PERS, [] {
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(LOC_NV_AREA_RECORD, copy, sizeof copy);
    nv_EndUpdate(nullptr);
    loc_StoredReloadForTest();  // a fresh power-on reads the image again
  });
  StartAreas(ThreeAreas());
  ASSERT_FALSE(HasFatalFailure());
  Feed(FixAt(kPolyW + 30'000, kSouth + 30'000));
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], std::make_pair(20u, uint8_t{1})) << "kind 8 runs again";
  EXPECT_EQ(Count(0x1C5B), 0u) << "kind 10 is not sent again";
  Feed(FixAt(kPolyW + 31'000, kSouth + 30'000));
  EXPECT_EQ(g_lines.size(), 1u);
}

TEST_F(AreasTest, FixLossAppliesTheZeroSelectionOnceAndRegainReappliesThePending) {
  StartAreas(ThreeAreas());
  ASSERT_FALSE(HasFatalFailure());
  Feed(FixAt(kPolyW + 30'000, kSouth + 30'000));  // area 0: select item 9 (kind 3)
  tk::RunFor(800);
  ASSERT_FALSE(g_notices.empty());
  EXPECT_EQ(g_notices.back().kind, 2u);
  EXPECT_EQ(g_notices.back().parameters[0], 9u);
  g_notices.clear();
  Feed(FixAt(kPolyW + 30'000, kSouth + 30'000, false));
  Feed(FixAt(kPolyW + 30'000, kSouth + 30'000, false));
  ASSERT_EQ(g_notices.size(), 1u) << "the zero selection once";
  EXPECT_EQ(g_notices[0].kind, 5u);
  Feed(FixAt(kPolyW + 30'000, kSouth + 30'000));
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[1].kind, 2u);
  EXPECT_EQ(g_notices[1].parameters[0], 9u);
}

// ---- Executor -------------------------------------------------------------------------------

TEST_F(AreasTest, ExecutorQueue) {
  static const GpsCoordParts lon = Lon(kPolyW), lat = Lat(kSouth);
  loc_SelectionListenerSet(nullptr);
  tk::RunFor(20);
  tk::ClearLogs();
  RunOnTask(TASK_PERS, [] {
    loc_ActionClear();
    // 31 queued: the last gives way to the 31st; equal neighbours collapse.
    for (uint32_t i = 0; i < 31; ++i) {
      const LocActionRequest a{17, i};
      loc_ActionQueue(&a, 0, &lon, &lat);
    }
    EXPECT_EQ(loc_ActionCount(), LOC_QUEUE_MAX);
    EXPECT_EQ(loc_ActionAt(29)->parameter, 30u);
    EXPECT_EQ(tk::LogCount(LOC_LOG_QUEUE_FULL), 1u);
    const LocActionRequest same{17, 30};
    loc_ActionQueue(&same, 0, &lon, &lat);
    EXPECT_EQ(loc_ActionCount(), LOC_QUEUE_MAX);
    loc_ActionClear();
    // Two kind-5 selections: one selection of two items.
    const LocActionRequest five1{5, 21}, five2{5, 22};
    loc_ActionQueue(&five1, 700, &lon, &lat);
    loc_ActionQueue(&five2, 700, &lon, &lat);
    loc_ActionRun();
  });
  ASSERT_EQ(g_notices.size(), 0u) << "no listener yet: refused and dropped";
  EXPECT_EQ(loc_ActionCount(), 0u);
  loc_SelectionListenerSet([](const LocModeEvent* e) { g_notices.push_back(*e); });
  tk::RunFor(20);
  RunOnTask(TASK_PERS, [] {
    // (The refused selection became the applied one: another one now.)
    const LocActionRequest five1{5, 11}, five2{5, 12}, five3{5, 12};
    loc_ActionQueue(&five1, 700, &lon, &lat);
    loc_ActionQueue(&five2, 700, &lon, &lat);
    loc_ActionQueue(&five3, 700, &lon, &lat);  // equal to the last: not queued
    loc_ActionRun();
  });
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].kind, 4u);
  EXPECT_EQ(g_notices[0].count, 2u);
  EXPECT_EQ(g_notices[0].parameters[1], 12u);
  EXPECT_EQ(loc_ActionCount(), 2u) << "accepted: started, held until its limit";
  tk::RunFor(800);  // the 710 ms re-run drops the expired selection
  EXPECT_EQ(loc_ActionCount(), 0u);
  // A request expires once started and past its limit.
  RunOnTask(TASK_PERS, [] {
    const LocActionRequest req{14, 0};
    loc_ActionQueue(&req, 100, &lon, &lat);
    loc_ActionAt(0)->started = 1;
    loc_ActionAt(0)->startMs = 0;
    loc_ActionRun();
    EXPECT_EQ(loc_ActionCount(), 0u);
  });
  // A kind-16 in flight holds the queue until its completion.
  RunOnTask(TASK_PERS, [] {
    const LocActionRequest msg{16, 0}, left{17, 1};
    loc_ActionQueue(&msg, 0, &lon, &lat);
    loc_ActionQueue(&left, 0, &lon, &lat);
    loc_ActionRun();
    EXPECT_EQ(loc_PositionMessageInFlight(), 1u);
    loc_ActionRun();
    EXPECT_EQ(loc_ActionCount(), 2u);
    loc_PositionMessageComplete(LOC_POSITION_DONE_ID);
  });
  tk::RunFor(20);
  EXPECT_EQ(loc_ActionCount(), 0u);
  EXPECT_EQ(loc_PositionMessageInFlight(), 0u);
}

// ---- Stored positions ---------------------------------------------------------------------------

TEST(AreaRecord, GoldenImageAndClampedCounts) {
  LocAreaRecord r{};
  r.selectionKind = 3;
  r.firstItem = 7;
  r.lon = {20, 1, 2, 3};
  r.lat = {10, 4, 5, 1};
  r.areas[0] = 2;
  r.areaCount = 1;
  r.points[0] = {2, {0.5f, 1.0f}};
  r.pointCount = 1;
  uint8_t b[LOC_AREA_RECORD_BYTES];
  loc_AreaRecordEncode(&r, b);
  const Bytes head(b, b + 32);
  EXPECT_EQ(head, (Bytes{0, 0, 0, 3, 0, 7, 0x01, 0xF6, 0, 20, 0, 1, 0, 2, 0, 0, 0, 0, 0, 3,
                         0, 10, 0, 4, 0, 5, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(sys_GetBe16(b + 32), 2u);
  EXPECT_EQ(sys_GetBe16(b + 72), 1u);
  EXPECT_EQ(Bytes(b + 76, b + 88), (Bytes{0, 2, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0x80, 0, 0}));
  EXPECT_EQ(sys_GetBe16(b + 316), 1u);
  LocAreaRecord back{};
  loc_AreaRecordDecode(b, &back);
  EXPECT_EQ(back.points[0].point.longitude, 1.0f);
  EXPECT_EQ(back.lat.hemisphere, 1u);
  // Counts from a damaged write: clamped to 20.
  sys_PutBe16(b + 72, 0xFFFF);
  sys_PutBe16(b + 316, 21);
  loc_AreaRecordDecode(b, &back);
  EXPECT_EQ(back.areaCount, LOC_STORED_MAX);
  EXPECT_EQ(back.pointCount, LOC_STORED_MAX);
}

TEST_F(AreasTest, TwentyFirstPointPushesOutTheOldestAndOnlyRunPointsPersist) {
  RunOnTask(TASK_PERS, [] {
    loc_StoredReloadForTest();
    loc_StoredPointsRestore();
    for (uint16_t i = 0; i < 21; ++i) {
      const GpsCoordParts lon = Lon(kPolyW + i * 1000), lat = Lat(kSouth);
      loc_StoredPointNote(i, &lon, &lat, false);
    }
    const LocStoredView v = loc_StoredView();
    EXPECT_EQ(v.count, 20u);
    EXPECT_EQ(v.points[0].area, 1u) << "area 0's point was the oldest";
    const GpsCoordParts lon = Lon(kPolyW + 5000), lat = Lat(kSouth);
    loc_StoredAreaEntered(5, &lon, &lat);  // its kind-18 action ran
    loc_AreaRecordSaveForTest([] {});
  });
  uint8_t image[LOC_AREA_RECORD_BYTES] = {};
  ASSERT_TRUE(nv_Read(LOC_NV_AREA_RECORD, image, sizeof image));
  EXPECT_EQ(sys_GetBe16(image + 316), 1u) << "only the point whose action ran";
  EXPECT_EQ(sys_GetBe16(image + 76), 5u);
  EXPECT_EQ(sys_GetBe16(image + 72), 1u);
  EXPECT_EQ(sys_GetBe16(image + 32), 5u);
  RunOnTask(TASK_PERS, [] {
    loc_StoredReloadForTest();  // a restart: the image again
    loc_StoredPointsRestore();
    const LocStoredView v = loc_StoredView();
    ASSERT_EQ(v.count, 1u);
    EXPECT_EQ(v.points[0].area, 5u);
    EXPECT_EQ(v.persistent[0], 1u);
    EXPECT_EQ(loc_AreaRecordGet()->areas[0], 5u);
  });
}

// ---- Position messages ----------------------------------------------------------------------------

TEST(PositionMessages, CodeTable) {
  const uint32_t codes[] = {1, 2, 4, 3, 6, 0, 0};
  for (uint32_t p = 0; p < 7; ++p) EXPECT_EQ(loc_PositionCode(p), codes[p]) << p;
}

TEST_F(AreasTest, PositionMessageGoldenBytesDuplicatesAndTenEntries) {
  RunOnTask(TASK_PERS, [] {
    std::vector<LocRule> list;
    for (uint16_t p : {0, 1, 0, 5, 2, 3, 4}) list.push_back({16, p, 3});
    loc_PositionMessageSend(list.data(), static_cast<uint16_t>(list.size()));
  });
  ASSERT_EQ(Count(0x143A), 1u);
  const Bytes& m = g_messages.back();
  ASSERT_EQ(m.size(), 100u);
  const Bytes head(m.begin(), m.begin() + 12);
  EXPECT_EQ(head, (Bytes{0, 100, 0x14, 0x3A, 0, 0, 0, 0, sys_LocalNodeId(), 7, sys_LocalNodeId(), 7}));
  const Bytes entries(m.begin() + 12, m.begin() + 52);
  EXPECT_EQ(entries, (Bytes{0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 3,
                            0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 3}));
  EXPECT_EQ(sys_GetBe16(m.data() + 92), 5u) << "duplicate and code-less entries skipped";
  EXPECT_EQ(sys_GetBe32(m.data() + 96), LOC_POSITION_DONE_ID);
}

TEST_F(AreasTest, PositionMessagesFollowTheConfigurationCheck) {
  Plan p = ThreeAreas();
  // Area 2 asks for a position message (code 2) instead of the request.
  p.rules[5] = {14, 1};
  StartAreas(p);
  ASSERT_FALSE(HasFatalFailure());
  Feed(FixAt(kCircleLon, kCircleLat));
  EXPECT_EQ(Count(0x143A), 0u) << "the network configuration answers no";
  cfg_PositionMessagesAllowedTestSet(1);
  Feed(FixAt(kCircleLon + 5000, kCircleLat));
  // Outside every area: the implicit global rule {16, 4} (an area rule has
  // another parameter), code 6 for no area.
  ASSERT_EQ(Count(0x143A), 1u);
  EXPECT_EQ(sys_GetBe32(g_messages.back().data() + 12), 6u);
  EXPECT_EQ(sys_GetBe32(g_messages.back().data() + 16), 0xFFFFu);
  RunOnTask(TASK_PERS, [] { loc_PositionMessageComplete(LOC_POSITION_DONE_ID); });
  Feed(FixAt(kCircleLon, kCircleLat));
  cfg_PositionMessagesAllowedTestSet(0);
  ASSERT_EQ(Count(0x143A), 2u);
  const Bytes& m = g_messages.back();
  EXPECT_EQ(sys_GetBe32(m.data() + 12), 2u);
  EXPECT_EQ(sys_GetBe32(m.data() + 16), 2u) << "area 2";
  EXPECT_EQ(sys_GetBe16(m.data() + 92), 1u);
}

TEST_F(AreasTest, ElevenEntriesKeepTen) {
  RunOnTask(TASK_PERS, [] {
    std::vector<LocRule> list;
    for (uint16_t i = 0; i < 11; ++i) list.push_back({16, static_cast<uint16_t>(i % 5), i});
    loc_PositionMessageSend(list.data(), static_cast<uint16_t>(list.size()));
  });
  ASSERT_EQ(Count(0x143A), 1u);
  EXPECT_EQ(sys_GetBe16(g_messages.back().data() + 92), 5u) << "five distinct codes";
}

// ---- End to end ----------------------------------------------------------------------------------

// A radio started as in the field with the three areas programmed: the
// restart fan-out starts them, the GPS receiver peer walks into the circle
// and out; the I/O function of the entry rule follows, the request goes to
// the PERS task with sender port 7 and its answers stop at the pre-filter,
// and variable 38 keeps the entry point.
class AreasEndToEndTest : public tk::MachineTest {};

TEST_F(AreasEndToEndTest, WalkIntoTheCircleAndOut) {
  // I/O line 20 drives function 13, which the circle's entry and exit rules
  // switch.
  constexpr uint32_t function = 13;
  const std::map<std::pair<uint32_t, uint16_t>, uint32_t> io = {{{IO_FIELD_LINE, 0}, 20},
                                                                 {{IO_FIELD_LINE + 1, 0}, function},
                                                                 {{IO_FIELD_LINE + 2, 0}, IO_DIRECTION_OUTPUT},
                                                                 {{IO_FIELD_LINE + 3, 0}, 1}};
  BootAsInTheField(io);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(pers_IoFunctionOf(function)->line, 20u);
  Plan p = ThreeAreas();
  p.rules[4] = {17, function};
  p.rules[6] = {18, function};
  p.extra.insert(io.begin(), io.end());
  Build(p);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(loc_OutputFunctionForTest(), nullptr) << "the I/O functions registered theirs";
  static std::vector<uint32_t> stages;
  stages.clear();
  g_messages.clear();
  pers_StageTap([](uint32_t stage) { stages.push_back(stage); });
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
    if (id != 0x1435) return;
    Bytes m(8, 0);
    m.insert(m.end(), body, body + size);
    g_messages.push_back(m);
  });
  auto send = [](uint16_t id, uint8_t port, std::vector<std::pair<uint32_t, uint32_t>> words) {
    Bytes m(32, 0);
    *reinterpret_cast<TaskMessage*>(m.data()) = {32, id, 0};
    m[8] = m[10] = sys_LocalNodeId();
    m[9] = port;
    for (auto [at, v] : words) sys_PutBe32(m.data() + at, v);
    stages.clear();
    sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
    tk::RunFor(50);
  };
  send(0x1D40, 2, {});  // the MMI engine's restart fan-out
  ASSERT_EQ(tk::RunUntil([] { return loc_AreasLoaded(); }, 2'000), KERN_RUN_CONDITION);
  send(0x1C84, 2, {{12, 0x7FFF0000}, {16, 1}});  // channel status: requests may go out

  tk::GpsPeer peer(kGpsReceiverController);
  peer.fix.latitude = "1000.0000";
  peer.fix.longitude = "02020.2000";  // 2000 units (370 m) east of the centre
  GpsReceiverFeed(peer, 3);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(pers_IoFunctionOf(function)->state, 0u);
  peer.fix.longitude = "02020.0100";  // 18 m from the centre
  peer.RunSeconds(2);
  EXPECT_EQ(pers_IoFunctionOf(function)->state, 1u) << "entry rule: the function on";
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0][9], 7u) << "sender port 7";
  EXPECT_EQ(g_messages[0][10], sys_LocalNodeId());
  send(0x1C13, 7, {});
  EXPECT_EQ(stages, (std::vector<uint32_t>{PERS_STAGE_CONSUMED})) << "the answer stops at the pre-filter";
  send(0x1C0F, 7, {{12, 1}, {16, 7}});
  EXPECT_EQ(stages, (std::vector<uint32_t>{PERS_STAGE_CONSUMED}));
  EXPECT_EQ(pers_LocTriggerState(), 0u);
  // The power-down's save: variable 38 holds the entry point.
  RunOnTask(TASK_PERS, [] { loc_AreaRecordSaveForTest([] {}); });
  uint8_t image[LOC_AREA_RECORD_BYTES] = {};
  ASSERT_TRUE(nv_Read(LOC_NV_AREA_RECORD, image, sizeof image));
  LocAreaRecord r{};
  loc_AreaRecordDecode(image, &r);
  ASSERT_EQ(r.pointCount, 1u);
  EXPECT_EQ(r.points[0].area, 2u);
  EXPECT_NEAR(r.points[0].point.latitude, 10.0f, 1e-5f);
  EXPECT_NEAR(r.points[0].point.longitude, 20.0 + 20.01 / 60.0, 1e-5);
  ASSERT_EQ(r.areaCount, 1u);
  EXPECT_EQ(r.areas[0], 2u);
  RunOnTask(TASK_PERS, [] { loc_StoredReloadForTest(); });  // powered on again, as far as the points go

  peer.fix.longitude = "02020.2000";
  peer.RunSeconds(2);
  EXPECT_EQ(pers_IoFunctionOf(function)->state, 0u) << "exit rule: the function off";
  pers_StageTap(nullptr);
  pers_MessageTap(nullptr);
}
