// Fix subscriptions on the virtual clock: a recording call-back against fixes
// fed once a second, for the timed fix trigger, distance with re-arm and
// reference, course and speed, standstill, availability, silence and resume,
// options, and the id wrap.
#include <gtest/gtest.h>

#include <vector>

#include "core/time_base.h"
#include "location/gps/gps_arith.h"
#include "location/gps/gps_fix.h"
#include "location/gps/location_client.h"
#include "platform/testkit/machine.h"
#include "tests/core/boot_fixture.h"

namespace {

struct Heard {
  uint32_t reasons;
  uint16_t id;
  uint16_t latMinuteFraction;
};
std::vector<Heard> g_heard;
void OnReport(const LocationReportFix* r) { g_heard.push_back({r->reasons, r->id, r->fix.latMinuteFraction}); }

GpsFix Fix() {
  GpsFix f{};
  f.status = GPS_FIX_VALID, f.hasRmc = 1, f.hasGga = 1;
  f.latDegrees = 10, f.latHemisphere = GPS_HEMISPHERE_NORTH;
  f.lonDegrees = 20, f.lonHemisphere = GPS_HEMISPHERE_EAST;
  f.speedKnots = 5;
  return f;
}

class LocationClientTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    loc_ClientTableTestReset();
    g_heard.clear();
  }
  void TearDown() override {
    gps_SetLatestFix(nullptr);
    loc_ClientTableTestReset();
    BootedTest::TearDown();
  }
  // One second passes, then fix is evaluated as the latest.
  void Feed(const GpsFix& fix) {
    tk::RunFor(1000);
    gps_SetLatestFix(&fix);
    loc_ClientsEvaluate();
  }
  std::vector<uint32_t> Reasons() {
    std::vector<uint32_t> r;
    for (const Heard& h : g_heard) r.push_back(h.reasons);
    g_heard.clear();
    return r;
  }
};

TEST_F(LocationClientTest, TimedFixTriggerReportsOncePerInterval) {
  const uint16_t id = location_client_register(OnReport, LOC_TRIGGER_FIX, 0);
  ASSERT_TRUE(location_client_set_interval(id, 10'000, LOC_TRIGGER_FIX));
  tk::RunFor(10'000);
  for (int i = 0; i < 30; i++) Feed(Fix());
  ASSERT_EQ(g_heard.size(), 3u);
  for (const Heard& h : g_heard) EXPECT_EQ(h.id, id);
}

TEST_F(LocationClientTest, DistanceWithReferenceReportsEachHundredMetres) {
  const uint16_t id = location_client_register(
      OnReport, LOC_TRIGGER_DISTANCE | LOC_TRIGGER_DISTANCE_REARM | LOC_TRIGGER_REFERENCE, 0);
  ASSERT_TRUE(location_client_set_distance(id, 100));
  GpsFix f = Fix();
  Feed(f);
  EXPECT_EQ(Reasons(), (std::vector<uint32_t>{LOC_TRIGGER_REFERENCE}));
  // 0.01 minute of latitude is 18.5 m: a report at each sixth step (111 m).
  std::vector<int> reportedAt;
  for (int step = 1; step <= 12; step++) {
    f.latMinuteFraction = static_cast<uint16_t>(step * 100);
    Feed(f);
    if (g_heard.empty()) continue;
    reportedAt.push_back(step);
    EXPECT_EQ(Reasons(), (std::vector<uint32_t>{LOC_TRIGGER_DISTANCE}));
  }
  EXPECT_EQ(reportedAt, (std::vector<int>{6, 12}));
  LocationClient c;
  ASSERT_TRUE(loc_ClientTestGet(id, &c));
  EXPECT_EQ(c.triggerMask & LOC_TRIGGER_REFERENCE, 0u);  // used once
}

TEST_F(LocationClientTest, CourseSpeedAndStandstill) {
  const uint16_t course = location_client_register(OnReport, LOC_TRIGGER_COURSE | LOC_TRIGGER_REFERENCE, 0);
  ASSERT_TRUE(location_client_set_course_threshold(course, 20));
  GpsFix f = Fix();
  f.courseDegrees = 9, f.courseTenths = 5;  // rounds to 10
  Feed(f);
  g_heard.clear();
  f.courseDegrees = 350, f.courseTenths = 0, f.speedKnots = 1;
  Feed(f);
  EXPECT_TRUE(Reasons().empty()) << "no course report at 1 knot";
  f.speedKnots = 2;
  Feed(f);
  EXPECT_EQ(Reasons(), (std::vector<uint32_t>{LOC_TRIGGER_COURSE}));  // 350 against 10: 20 degrees
  ASSERT_TRUE(location_client_unregister(course));

  const uint16_t still = location_client_register(OnReport, LOC_TRIGGER_STATIONARY, 0);
  ASSERT_TRUE(location_client_set_still_time(still, 3));
  struct Step {
    int16_t speed;
    bool fires;
  };
  // A new client counts as fired: only a speed above 1 knot re-arms it; 1
  // knot neither starts nor resets a standstill.
  const Step steps[] = {{0, false}, {0, false}, {0, false}, {0, false}, {2, false}, {1, false},
                        {0, false}, {0, false}, {1, false}, {0, true},  {0, false}, {2, false}};
  int i = 0;
  for (const Step& s : steps) {
    f.speedKnots = s.speed;
    Feed(f);
    EXPECT_EQ(Reasons().size(), s.fires ? 1u : 0u) << "step " << i;
    ++i;
  }
}

TEST_F(LocationClientTest, AvailabilitySilenceResumeAndOptions) {
  location_client_register(OnReport, LOC_TRIGGER_AVAILABILITY | LOC_TRIGGER_SILENT | LOC_TRIGGER_RESUMED, 0);
  const uint16_t gga = location_client_register(OnReport, LOC_TRIGGER_FIX, LOC_OPTION_NEEDS_GGA);
  const uint16_t rmc = location_client_register(OnReport, LOC_TRIGGER_FIX, LOC_OPTION_NEEDS_RMC);
  GpsFix f = Fix();
  f.hasGga = 0;
  Feed(f);
  // First evaluation: resumed and available; only the RMC client has its part.
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[0].reasons, uint32_t{LOC_TRIGGER_AVAILABILITY | LOC_TRIGGER_RESUMED});
  EXPECT_EQ(g_heard[1].id, rmc);
  g_heard.clear();
  f.hasGga = 1, f.hasRmc = 0;
  Feed(f);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].id, gga);
  g_heard.clear();
  // The receiver goes silent: silent and unavailable, no fix reports.
  gps_LatestFixMarkPeriod();
  loc_ClientsEvaluate();
  EXPECT_EQ(Reasons(), (std::vector<uint32_t>{LOC_TRIGGER_AVAILABILITY | LOC_TRIGGER_SILENT}));
  loc_ClientsEvaluate();
  EXPECT_TRUE(Reasons().empty());
  f.hasRmc = 1;
  Feed(f);
  EXPECT_EQ(Reasons(), (std::vector<uint32_t>{LOC_TRIGGER_AVAILABILITY | LOC_TRIGGER_RESUMED, LOC_TRIGGER_FIX,
                                              LOC_TRIGGER_FIX}));
  f.status = GPS_FIX_INVALID;
  Feed(f);
  EXPECT_EQ(Reasons(), (std::vector<uint32_t>{LOC_TRIGGER_AVAILABILITY}));
}

TEST_F(LocationClientTest, IdsWrapToOneSkippingIdsInUse) {
  const uint16_t first = location_client_register(OnReport, 0, 0);
  const uint16_t second = location_client_register(OnReport, 0, 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  for (uint32_t i = 3; i <= 0xFFFF; i++) {
    const uint16_t id = location_client_register(OnReport, 0, 0);
    ASSERT_TRUE(location_client_unregister(id));
  }
  ASSERT_TRUE(location_client_unregister(first));
  EXPECT_EQ(location_client_register(OnReport, 0, 0), 1);  // 65535 wrapped to 1
  EXPECT_EQ(location_client_register(OnReport, 0, 0), 3);  // 2 is still in use
  EXPECT_FALSE(location_client_set_triggers(4, LOC_TRIGGER_FIX));
  EXPECT_FALSE(location_client_unregister(4));
}

}  // namespace
