// The PERS task's location services on a radio started as in the field
// (PERS mode 2) with a fix fed: the repeated report cycle on the virtual
// clock, the position feeds, the location request relay and the position
// sentence query, read from what the PERS task receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/time_base.h"
#include "core/msg.h"
#include "core/task.h"
#include "location/units/received_positions.h"
#include "location/gps/gps_fix.h"
#include "location/gps_listeners.h"
#include "location/loc_pers_reporting.h"
#include "messages/pers.h"
#include "pers/core/pers_routing.h"
#include "pers/services/location_relay.h"
#include "pers/services/position_feeds.h"
#include "pers/services/report_cycle.h"
#include "pers/services/sentence_query.h"
#include "pers/services/short_data.h"
#include "platform/board/factory_image.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/location/gps_receiver_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/identity_texts.h"
#include "trunking/selected_group.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/calls/short_data_recorder.h"

namespace {

using LsBytes = std::vector<uint8_t>;
using LsRows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;

struct LsHeard {
  uint16_t id;
  LsBytes body;  // after the 8-byte head
};
std::vector<LsHeard> g_lsHeard;

GpsFix LsFix() {
  GpsFix f{};
  f.kind = 5;
  f.periodMark = 0;
  f.hasRmc = 1;
  f.hasGga = 1;
  f.status = 1;
  f.hour = 12, f.minute = 34, f.second = 56, f.year = 26, f.month = 12, f.day = 7;
  f.latDegrees = 45, f.latMinutes = 7, f.latMinuteFraction = 1234, f.latHemisphere = 2;
  f.lonDegrees = 170, f.lonMinutes = 30, f.lonMinuteFraction = 0, f.lonHemisphere = 4;
  f.speedKnots = 12, f.speedTenths = 3;
  f.altitudeMetres = 250, f.hdop = 1, f.hdopTenths = 2;
  f.satellitesInFix = 7, f.satellitesLatest = 9;
  f.receivedMs = 0;
  return f;
}

}  // namespace

class LocationServicesTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    pers_MessageTap(nullptr);
    gps_SetLatestFix(nullptr);
    tk::MachineTest::TearDown();
  }

  // The field's start on the factory codeplug with rows replaced (location
  // reporting on unless a row says otherwise) and, when given, node text 1
  // replaced, the example fix held.
  void Start(const LsRows& given = {}, const char* text1 = nullptr) {
    LsRows rows = given;
    rows.emplace(std::make_pair(0x1450Fu, uint16_t{0}), 1u);
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    for (uint8_t i = 0; i < 4; i++) {
      FcInstance inst = i == 1 ? FactoryInstanceWith(1, rows) : fc_FactoryInstance(i);
      for (uint32_t v = 0; i == 1 && text1 != nullptr && v < inst.valueCount; v++) {
        auto& value = const_cast<FcValue&>(inst.values[v]);
        if (value.id == 0x14900 && value.record == 1) value.text = text1;
      }
      ASSERT_EQ(BuildCodeplugInstance(i, inst), 0u);
    }
    tk::RunFor(500);
    tk::MachineReset();
    pers_ReportCycleTestReset();
    pers_PositionFeedsTestReset();
    pers_LocationRelayTestReset();
    pers_SentenceQueryTestReset();
    pers_DataJobsTestReset();
    pers_ShortDataTestReset();
    const GpsFix fix = LsFix();
    gps_SetLatestFix(&fix);
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    call_ShortDataPathReset();  // a fresh recording of the short data path
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    ASSERT_EQ(pers_GetMode(), 2u);
    g_lsHeard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_lsHeard.push_back({id, {b, b + n}}); });
  }
  static std::vector<LsBytes> Heard(uint16_t id) {
    std::vector<LsBytes> out;
    for (const LsHeard& h : g_lsHeard)
      if (h.id == id) out.push_back(h.body);
    return out;
  }
  // The short data packets the transmit path was handed, in order.
  static std::vector<ShortDataPathRecord> Queued() { return SentOfKind(false); }
  static std::vector<ShortDataPathRecord> SentOfKind(bool prepared) {
    std::vector<ShortDataPathRecord> out;
    for (const ShortDataPathRecord& r : call_ShortDataPathFake()->sent)
      if (r.prepared == prepared) out.push_back(r);
    return out;
  }
  // The last packet ends as sent (1) or not sent (0); its job's completion
  // follows on the PERS task.
  static void CompleteLast(uint32_t result) {
    RunOnTask(TASK_PERS, [result] {
      if (result == 1) {
        call_ShortDataPathComplete(DATA_JOB_CODE_SENDING);
        call_ShortDataPathComplete(DATA_JOB_CODE_SENT);
      } else {
        call_ShortDataPathComplete(DATA_JOB_CODE_NOT_SENT);
      }
    });
    tk::RunFor(20);
  }
  // A message to the PERS task: head, then body bytes at their offsets.
  static void Post(uint16_t id, uint16_t size, const std::vector<std::pair<uint32_t, uint32_t>>& words = {},
                   const std::vector<std::pair<uint32_t, uint8_t>>& bytes = {}) {
    alignas(8) uint8_t b[64] = {};
    *reinterpret_cast<TaskMessage*>(b) = {size, id, MSG_KIND_PLAIN};
    for (const auto& [at, v] : words) sys_PutBe32(b + at, v);
    for (const auto& [at, v] : bytes) b[at] = v;
    sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
  }
};

// ---- Report cycle --------------------------------------------------------------------

TEST_F(LocationServicesTest, ReportCycleWithoutPeriodNeverSends) {
  Start();
  RunOnTask(TASK_PERS, [] { pers_ReportCycleStart(); });
  tk::RunFor(20'000);
  for (const auto& q : Queued()) ADD_FAILURE() << "queued kind " << q.kind;
  EXPECT_TRUE(Queued().empty());
  EXPECT_FALSE(pers_IsReportCycleActive());
}

TEST_F(LocationServicesTest, ReportCycleSendsNReportsOnePeriodApartThenStops) {
  Start({{{0x14503, 0}, 1}, {{0x14504, 0}, 3}});
  RunOnTask(TASK_PERS, [] { pers_ReportCycleStart(); });
  std::vector<uint64_t> at;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(tk::RunUntil([i] { return Queued().size() == static_cast<size_t>(i + 1); }, 6'000)
                == KERN_RUN_CONDITION) << i;
    at.push_back(sys_NowMs());
    EXPECT_EQ(Queued().back().kind, 5u);
    EXPECT_EQ(Queued().back().data.size(), 25u) << "the short form";
    CompleteLast(1);
  }
  EXPECT_NEAR(static_cast<double>(at[1] - at[0]), 5000.0, 20.0) << "a period on the 10 ms tick";
  EXPECT_NEAR(static_cast<double>(at[2] - at[1]), 5000.0, 20.0);
  tk::RunFor(20'000);
  EXPECT_EQ(Queued().size(), 3u);
  EXPECT_EQ(pers_ReportCycleState(), REPORT_CYCLE_STOPPED);
  EXPECT_TRUE(pers_IsReportCycleActive()) << "bit 3 stays set until Stop";
  RunOnTask(TASK_PERS, [] { pers_ReportCycleStop(); });
  EXPECT_FALSE(pers_IsReportCycleActive());
}

TEST_F(LocationServicesTest, ReportCycleResendsAFailureAndGivesUpOnAReportInProgress) {
  Start({{{0x14503, 0}, 1}, {{0x14504, 0}, 2}});
  RunOnTask(TASK_PERS, [] { pers_ReportCycleStart(); });
  ASSERT_EQ(Queued().size(), 1u);
  CompleteLast(0);  // failed: not counted
  tk::RunFor(5'100);
  ASSERT_EQ(Queued().size(), 2u);
  CompleteLast(1);
  tk::RunFor(5'100);
  ASSERT_EQ(Queued().size(), 3u);
  EXPECT_EQ(pers_ReportCycleState(), REPORT_CYCLE_IN_PROGRESS);
  // This one never completes: the next tick ends the cycle.
  tk::RunFor(5'100);
  EXPECT_EQ(pers_ReportCycleState(), REPORT_CYCLE_IDLE);
  EXPECT_EQ(Queued().size(), 3u);
}

TEST_F(LocationServicesTest, ReportCycleStartDuringEmergencyStopsUntilStop) {
  Start({{{0x14503, 0}, 1}});
  // The emergency procedure not idle (here: not started).
  ResetCallEmergency();
  RunOnTask(TASK_PERS, [] { pers_ReportCycleStart(); });
  EXPECT_EQ(pers_ReportCycleState(), REPORT_CYCLE_STOPPED);
  RunOnTask(TASK_PERS, [] { call_EmergencyStart(); });
  RunOnTask(TASK_PERS, [] { pers_ReportCycleStart(); });
  EXPECT_EQ(pers_ReportCycleState(), REPORT_CYCLE_STOPPED);
  EXPECT_TRUE(Queued().empty());
  RunOnTask(TASK_PERS, [] {
    pers_ReportCycleStop();
    pers_ReportCycleStart();
  });
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(LocationServicesTest, StaleCycleTickQueuedBeforeStopAndStartIsDropped) {
  Start({{{0x14503, 0}, 1}});
  RunOnTask(TASK_PERS, [] { pers_ReportCycleStart(); });
  CompleteLast(1);
  // The expiry is queued, then the cycle is stopped and started again before
  // the task takes it.
  RunOnTask(TASK_PERS, [] {
    Post(PERS_MSG_REPORT_CYCLE_TICK, 8);
    pers_ReportCycleStop();
    pers_ReportCycleStart();
  });
  tk::RunFor(100);
  EXPECT_EQ(pers_ReportCycleState(), REPORT_CYCLE_IN_PROGRESS) << "the new cycle's report is not cut short";
  EXPECT_EQ(pers_ReportCycleStaleTicks(), 1u);
  EXPECT_EQ(Queued().size(), 2u);
}

// ---- Position feeds ------------------------------------------------------------------

TEST_F(LocationServicesTest, FeedOnSendsAtOnceThenEverySecond) {
  Start();
  RunOnTask(TASK_PERS, [] { pers_PositionFeedSet(1); });
  tk::RunFor(100);
  auto feeds = Heard(PERS_MSG_POSITION_FEED);
  ASSERT_EQ(feeds.size(), 1u);
  const uint8_t node = feeds[0][0];
  // Golden: address, first flag, periodMark, the fix from status on, kind 5,
  // RMC and GGA flags, age (whole seconds since receivedMs 0).
  LsBytes golden(84, 0);
  golden[0] = node, golden[1] = 2, golden[2] = node, golden[3] = 2;
  golden[4] = 1;
  const LsBytes fix = {0, 0, 0, 1,  12, 34, 56, 26, 12, 7, 0, 45, 0, 7,   0x04, 0xD2, 0, 0, 0,  2,
                       0, 170, 0, 30, 0, 0, 0, 0, 0, 0, 0, 4, 0, 12, 0,    3,    0,    0, 0, 0,
                       0, 0,   0, 0,  0, 0, 0, 0, 0, 250, 0, 0, 0, 1, 0,  2,    0,    7, 0, 9};
  std::copy(fix.begin(), fix.end(), golden.begin() + 8);
  golden[72 + 3] = 1;  // kind 5
  golden[76] = 1, golden[77] = 1;
  const uint32_t age = sys_GetBe32(feeds[0].data() + 80);
  golden[80] = static_cast<uint8_t>(age >> 24), golden[81] = static_cast<uint8_t>(age >> 16);
  golden[82] = static_cast<uint8_t>(age >> 8), golden[83] = static_cast<uint8_t>(age);
  EXPECT_EQ(feeds[0], golden);
  EXPECT_NEAR(age, static_cast<double>(sys_NowMs() / 1000), 1.0);
  tk::RunFor(3'000);
  feeds = Heard(PERS_MSG_POSITION_FEED);
  ASSERT_EQ(feeds.size(), 4u);
  for (size_t i = 1; i < feeds.size(); i++) EXPECT_EQ(feeds[i][4], 0u) << i;

  // On again: still on, the next message is not a first one.
  RunOnTask(TASK_PERS, [] { pers_PositionFeedSet(1); });
  tk::RunFor(100);
  EXPECT_TRUE(pers_PositionFeedOn());
  EXPECT_EQ(Heard(PERS_MSG_POSITION_FEED).back()[4], 0u);

  // Toggle while on: 0x1C74 (0, 0) and no further feed.
  RunOnTask(TASK_PERS, [] { pers_PositionFeedToggle(); });
  const size_t before = Heard(PERS_MSG_POSITION_FEED).size();
  tk::RunFor(3'000);
  EXPECT_EQ(Heard(PERS_MSG_POSITION_FEED).size(), before);
  const auto off = Heard(PERS_MSG_POSITION_FEED_OFF);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0], (LsBytes{node, 2, node, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LocationServicesTest, FeedCarriesTheReceiversFix) {
  Start();
  tk::GpsPeer peer(kGpsReceiverController);  // 12:35:19, 48 deg 07.038' N
  GpsReceiverFeed(peer, 2);
  ASSERT_FALSE(HasFatalFailure());
  g_lsHeard.clear();
  RunOnTask(TASK_PERS, [] { pers_PositionFeedSet(1); });
  tk::RunFor(100);
  const auto feeds = Heard(PERS_MSG_POSITION_FEED);
  ASSERT_EQ(feeds.size(), 1u);
  const LsBytes& f = feeds[0];
  EXPECT_EQ(sys_GetBe32(f.data() + 8), 1u) << "valid";
  EXPECT_EQ((LsBytes{f[12], f[13], f[14]}), (LsBytes{12, 35, 19}));
  EXPECT_EQ(sys_GetBe16(f.data() + 18), 48u);
  EXPECT_EQ(sys_GetBe16(f.data() + 20), 7u);
  EXPECT_EQ(sys_GetBe16(f.data() + 22), 380u);
}

TEST_F(LocationServicesTest, FeedWithoutReceiverSendsOff) {
  Start({{{0x14516, 0}, 0}});  // location reporting off: no receiver in use
  gps_SetLatestFix(nullptr);
  RunOnTask(TASK_PERS, [] { pers_PositionFeedSet(1); });
  tk::RunFor(2'000);
  EXPECT_EQ(Heard(PERS_MSG_POSITION_FEED_OFF).size(), 1u);
  EXPECT_TRUE(Heard(PERS_MSG_POSITION_FEED).empty());
}

TEST_F(LocationServicesTest, PositionRequestsGiveReportsAndText) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t status;       // the fix's
    const char* gga;       // the fix's sentences (null: that part is missing)
    const char* rmc;
    uint16_t id;           // the answer
    const char* want;      // its text (reports: none), whose length is the length word
    uint16_t size = 0;     // a report's size word
  };
  const Case cases[] = {
      {"short report", 1, 1, nullptr, nullptr, PERS_MSG_POSITION_REPORT, nullptr, 17},
      {"extended report", 4, 1, nullptr, nullptr, PERS_MSG_POSITION_REPORT, nullptr, 21},
      {"fix not reportable", 1, 3, nullptr, nullptr, PERS_MSG_POSITION_REPORT, nullptr, 3},
      {"GGA, a newline, RMC, whole", 2, 1, "$GPGGA,1*00", "$GPRMC,123456,A,4507.1234,S*00",
       MSG_ID_POSITION_TEXT, "$GPGGA,1*00\n$GPRMC,123456,A,4507.1234,S*00"},
      {"RMC only", 2, 0, nullptr, "$GPRMC,2*00", MSG_ID_POSITION_TEXT, "$GPRMC,2*00"},
      {"no sentences: no text", 2, 1, nullptr, nullptr, MSG_ID_POSITION_TEXT, ""},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpsFix fix = LsFix();
    fix.status = c.status;
    fix.hasGga = c.gga != nullptr ? 1 : 0;
    fix.hasRmc = c.rmc != nullptr ? 1 : 0;
    if (c.gga != nullptr) std::snprintf(fix.ggaText, sizeof fix.ggaText, "%s", c.gga);
    if (c.rmc != nullptr) std::snprintf(fix.rmcText, sizeof fix.rmcText, "%s", c.rmc);
    gps_SetLatestFix(&fix);
    g_lsHeard.clear();
    // Kind 2 goes to the GPS module, which answers through the installed
    // listener.
    RunOnTask(TASK_PERS, [&c] {
      if (c.kind == 2) gps_SetFixListener(pers_FixListener);
      Post(0x2820, 16, {{12, c.kind}});
    });
    tk::RunFor(100);
    const auto got = Heard(c.id);
    ASSERT_EQ(got.size(), 1u);
    if (c.want == nullptr) {
      EXPECT_EQ(sys_GetBe16(got[0].data()), c.size);
      continue;
    }
    EXPECT_EQ(got[0].size() + 8, POSITION_TEXT_BYTES + std::strlen(c.want)) << "the text, its NUL, two zero bytes";
    EXPECT_EQ(sys_GetBe32(got[0].data() + POSITION_TEXT_AT_KIND - 8), POSITION_TEXT_KIND_SENTENCES);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].data() + POSITION_TEXT_AT_TEXT - 8)), c.want);
  }
}

TEST_F(LocationServicesTest, SecondPositionRequestWhilePendingIsRefused) {
  Start();
  RunOnTask(TASK_PERS, [] {
    Post(0x2820, 16, {{12, 1}});
    Post(0x2820, 16, {{12, 1}});
  });
  tk::RunFor(100);
  EXPECT_EQ(Heard(PERS_MSG_POSITION_REPORT).size(), 1u);
  EXPECT_EQ(Heard(PERS_EVT_POSITION_BUSY).size(), 1u);
  // Kinds other than 1, 2 and 4 produce nothing.
  g_lsHeard.clear();
  RunOnTask(TASK_PERS, [] { Post(0x2820, 16, {{12, 3}}); });
  tk::RunFor(100);
  EXPECT_TRUE(Heard(PERS_MSG_POSITION_REPORT).empty());
  EXPECT_TRUE(Heard(MSG_ID_POSITION_TEXT).empty());
}

// ---- Location request relay ----------------------------------------------------------

namespace {
uint8_t g_lsHookAnswer;
uint32_t g_lsHookValue;
void LsQueryHook(uint32_t value, uint8_t port, LocationQueryDoneFn done) {
  g_lsHookValue = value;
  done(&g_lsHookAnswer, port);
}
}  // namespace

// The alias is the key alias (five digits and the key's name) of the
// selected talkgroup list's key: key record 0 is key 5 named by node text 1,
// every network's list key is `list` (one start per codeplug).
struct AliasCase {
  const char* name;
  bool hook;
  uint8_t answer;
  const char* alias;  // the text carried
  std::vector<std::pair<uint32_t, uint8_t>> replies;  // code, text length
};

class LocationAliasTest : public LocationServicesTest {
 protected:
  void Run(uint16_t list, const char* key_name, const std::vector<AliasCase>& cases) {
    LsRows rows = {{{0x1DE01, 0}, 5}, {{0x1DE00, 0}, 1}};
    for (uint16_t n = 0; n < 3; n++) rows[{0x11550, n}] = list;
    Start(rows, key_name);
    // The selection of channel 0 loads its network's list key.
    RunOnTask(TASK_PERS, [] { trk_LoadChannelGroup(0); });
    tk::RunFor(5);
    ASSERT_EQ(trk_GetSelectedGroupListKey(), list);
    for (const AliasCase& c : cases) {
      SCOPED_TRACE(c.name);
      g_lsHeard.clear();
      g_lsHookAnswer = c.answer;
      RunOnTask(TASK_PERS, [&c] {
        pers_SetLocationQueryHook(c.hook ? LsQueryHook : nullptr);
        Post(PERS_MSG_LOCATION_REQUEST, 32, {{12, 1}}, {{8, 1}, {9, 6}});
      });
      tk::RunFor(100);
      const auto got = Heard(PERS_MSG_LOCATION_REPLY);
      ASSERT_EQ(got.size(), c.replies.size());
      for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i][1], 6u) << "the requester's port";
        EXPECT_EQ(sys_GetBe32(got[i].data() + 4), c.replies[i].first) << i;
        EXPECT_EQ(got[i][9], c.replies[i].second) << i;
        if (c.replies[i].second != 0) {
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[i].data() + 10), got[i][9]), c.alias);
        }
      }
    }
  }
};

TEST_F(LocationAliasTest, QueryRepliesByHookAndAlias) {
  Run(5, "ALPHA",
      {{"no hook", false, 0, nullptr, {{0, 0}}},
       {"hook answers 1", true, 1, nullptr, {{1, 0}}},
       {"hook answers 0: the list key's alias", true, 0, "00005ALPHA", {{0, 0}, {10, 10}}}});
}

TEST_F(LocationAliasTest, AliasOfFourteenCarried) {
  Run(5, "ABCDEFGHI", {{"14 characters", true, 0, "00005ABCDEFGHI", {{0, 0}, {10, 14}}}});
}

TEST_F(LocationAliasTest, AliasOfFifteenNotCarried) {
  Run(5, "ABCDEFGHIJ", {{"15 characters", true, 0, nullptr, {{0, 0}, {10, 0}}}});
}

TEST_F(LocationAliasTest, ListKeyWithoutKeyRecordNotCarried) {
  Run(6, "ALPHA", {{"no key record of the list", true, 0, nullptr, {{0, 0}, {10, 0}}}});
}

TEST_F(LocationServicesTest, AvailabilityFollowsTheModeSet) {
  struct Case {
    const char* name;
    uint16_t profile;     // the tracked network's location profile
    uint32_t setValue;    // 0x1CFD kind 4's value
    uint8_t available;
  };
  // Profile 0 has mode default 5; 0xFFFF: the network has none (default 0).
  // Networks 0 and 1 name profile 0 (their location option 0x11553 on, with
  // 0x11554 set); network 2's option is off (0x11554 clear): no profile.
  const Case cases[] = {
      {"default set, mode 2", 0, 0, 0},
      {"default set, mode 1", 0, 1, 1},
      {"no profile, mode 2", 0xFFFF, 0, 1},
  };
  Start({{{0x12D02, 0}, 5},
         {{0x11554, 0}, 1},
         {{0x11553, 0}, 1},
         {{0x11555, 0}, 0},
         {{0x11554, 1}, 1},
         {{0x11553, 1}, 1},
         {{0x11555, 1}, 0},
         {{0x11554, 2}, 0}});
  call_NetworkTrackingTestSet(true, 2);
  uint16_t network = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_lsHeard.clear();
    call_NetworkTrackingTestSet(true, network++);
    RunOnTask(TASK_PERS, [&c] {
      Post(PERS_MSG_LOCATION_REQUEST, 32, {{12, 4}, {16, c.setValue}});
      Post(PERS_MSG_LOCATION_REQUEST, 32, {{12, 3}});
    });
    tk::RunFor(100);
    const auto got = Heard(PERS_MSG_LOCATION_REPLY);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(sys_GetBe32(got[0].data() + 4), 3u);
    EXPECT_EQ(got[0][8], c.available);
    EXPECT_EQ(pers_LocationMode(), c.setValue == 0 ? 2u : 1u);
  }
  // The default follows the tracked network: network 2 (none) stays; back on
  // network 0 its profile's default 5 counts again in mode 2.
  uint8_t available = 9;
  RunOnTask(TASK_PERS, [&available] { available = pers_LocationAvailable(); });
  EXPECT_EQ(available, 1);
  call_NetworkTrackingTestSet(true, 0);
  RunOnTask(TASK_PERS, [&available] { available = pers_LocationAvailable(); });
  EXPECT_EQ(available, 0);
}

namespace {
std::vector<std::string> g_lsHooks;
void LsRequestHook(const uint8_t* request, LocationRequestDoneFn done) {
  g_lsHooks.push_back("request " + std::to_string(sys_GetBe32(request)));
  const uint8_t ok = 1;
  done(&ok);
}
void LsStopHook(uint32_t value, uint32_t zero) {
  g_lsHooks.push_back("stop " + std::to_string(value) + " " + std::to_string(zero));
}
void LsRecordingQuery(uint32_t value, uint8_t, LocationQueryDoneFn) {
  g_lsHooks.push_back("query " + std::to_string(value));
}
}  // namespace

TEST_F(LocationServicesTest, CommandsReachTheirHooks) {
  Start();
  g_lsHooks.clear();
  // Without hooks: a request is answered as failed at once.
  RunOnTask(TASK_PERS, [] { pers_LocationCommandPost(1, 0, 0); });
  tk::RunFor(100);
  auto replies = Heard(PERS_MSG_LOCATION_REPLY);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(sys_GetBe32(replies[0].data() + 4), 4u);
  RunOnTask(TASK_PERS, [] {
    pers_SetLocationQueryHook(LsRecordingQuery);
    pers_SetLocationRequestHook(LsRequestHook);
    pers_SetLocationStopHook(LsStopHook);
    pers_LocationCommandPost(0, 0, 77);
    pers_LocationCommandPost(0, 1, 77);  // no such sub
    pers_LocationCommandPost(0, 2, 77);
    pers_LocationCommandPost(0, 3, 77);
    pers_LocationCommandPost(1, 0, 0);   // the request record starts at the value
    pers_LocationCommandPost(2, 0, 9);
    pers_LocationCommandPost(3, 0, 5);
    pers_LocationCommandPost(4, 0, 0);
    pers_LocationCommandPost(5, 0, 0);
  });
  tk::RunFor(100);
  EXPECT_EQ(g_lsHooks, (std::vector<std::string>{"query 77", "query 16777215", "query 0", "request 0", "stop 5 0"}));
  replies = Heard(PERS_MSG_LOCATION_REPLY);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(sys_GetBe32(replies[1].data() + 4), 5u);
  EXPECT_EQ(Heard(PERS_MSG_LOCATION_ALIAS).size(), 0u) << "the current id has a key";
  // Kind 4 asks the GPS module for the NMEA text (0x2820 kind 2), which the
  // installed fix listener sends.
  GpsFix fix = LsFix();
  std::snprintf(fix.rmcText, sizeof fix.rmcText, "%s", "$GPRMC,9*00");
  fix.hasGga = 0;
  gps_SetLatestFix(&fix);
  RunOnTask(TASK_PERS, [] {
    gps_SetFixListener(pers_FixListener);
    pers_LocationCommandPost(4, 0, 0);
  });
  tk::RunFor(100);
  const auto texts = Heard(MSG_ID_POSITION_TEXT);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(texts[0].data() + POSITION_TEXT_AT_TEXT - 8)), "$GPRMC,9*00");
}

TEST_F(LocationServicesTest, NullSentenceIsForwardedEmpty) {
  Start();
  uint8_t source[PERS_NMEA_SOURCE_BYTES] = {0, 0, 0, 42, 1, 'U', 'N', 'I', 'T'};
  RunOnTask(TASK_PERS, [&source] {
    pers_NmeaSentenceForward(source, nullptr, 7);
    pers_NmeaSentenceForward(source, "$GPRMC,1*00", 0);
  });
  tk::RunFor(100);
  const auto got = Heard(PERS_MSG_NMEA_FORWARD);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size() + 8, 53u);
  EXPECT_EQ(LsBytes(got[0].begin(), got[0].begin() + 40), LsBytes(source, source + 40));
  EXPECT_EQ(got[0][40], 7u);
  EXPECT_EQ(got[0][42], 0u);
  EXPECT_EQ(got[1].size() + 8, 53u + 11);
  EXPECT_STREQ(reinterpret_cast<const char*>(got[1].data() + 42), "$GPRMC,1*00");
  // (The forwards also reach the NMEA output's 0x2C41 row of the system messages.)
  // The received position store keeps the second (the first had no text).
  uint8_t kept[LOC_RECEIVED_RECORD_BYTES] = {};
  ASSERT_TRUE(nv_Read(LOC_NV_RECEIVED_POSITION, kept, sizeof kept));
  EXPECT_EQ(sys_GetBe32(kept), 42u);
  EXPECT_STREQ(reinterpret_cast<const char*>(kept + 4), "UNIT");
  EXPECT_STREQ(reinterpret_cast<const char*>(kept + 19), "$GPRMC,1*00");
}

// ---- Position sentence query ---------------------------------------------------------

class SentenceQueryTest : public LocationServicesTest {
 protected:
  static void Request(const std::string& text) {
    static std::string kept;
    kept = text;
    RunOnTask(TASK_PERS, [] {
      LsBytes b(24, 0);
      std::memcpy(b.data() + 8, kept.data(), kept.size() < 14 ? kept.size() : 14);
      sys_PutBe16(b.data() + 22, static_cast<uint16_t>(kept.size()));
      *reinterpret_cast<TaskMessage*>(b.data()) = {24, 0x1423, MSG_KIND_PLAIN};
      sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b.data()));
    });
    tk::RunFor(20);
  }
  static std::vector<ShortDataPathRecord> Prepared() { return SentOfKind(true); }
  static void Reply(uint16_t lengthWord, const std::string& text) {
    RunOnTask(TASK_PERS, [lengthWord, text] { ASSERT_TRUE(gps_SentenceQueryTestReply(lengthWord, text)); });
    tk::RunFor(20);
  }
};

TEST_F(SentenceQueryTest, SentenceIsCaughtAndSentToTheAddress) {
  struct Case {
    const char* request;
    const char* address;
    uint8_t noAddress;
  };
  Start();
  for (const Case& c : {Case{"ABCDE", "00000000", 1}, Case{"ABCDE,UNIT0001", "UNIT0001", 0}}) {
    SCOPED_TRACE(c.request);
    call_ShortDataPathReset();
    g_lsHeard.clear();
    Request(c.request);
    const auto start = Heard(PERS_MSG_SENTENCE_QUERY_START);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0], (LsBytes{'$', 'A', 'B', 'C', 'D', 'E', '*', 1, 0, 5, c.noAddress, 0, 0, 0, 0, 2}));
    EXPECT_EQ(Heard(PERS_EVT_SENTENCE_DELAY_DONE).size(), 1u) << "delay 0: at once";
    EXPECT_EQ(gps_SentenceQueryPending(), "ABCDE");
    Reply(11, "$GPABC,1*00");
    ASSERT_EQ(Prepared().size(), 1u);
    const LsBytes r = Prepared()[0].data;
    ASSERT_EQ(r.size(), 24u + 11);
    EXPECT_EQ(sys_GetBe32(r.data() + 4), 11u);
    EXPECT_EQ(std::string(r.begin() + 8, r.begin() + 16), c.address);
    EXPECT_EQ(r[20], 0x44);
    EXPECT_EQ(std::string(r.begin() + 24, r.end()), "$GPABC,1*00");
    EXPECT_EQ(Prepared()[0].record, (LsBytes{0, 0, 0, 0, 0, 0, 0x01, 0xF4}));
    EXPECT_EQ(gps_SentenceQueryPending(), "") << "0x2408 stopped the GPS module's query";
    // Sent: the query ends.
    RunOnTask(TASK_PERS, [] { Prepared().back().ops->sent(0); });
    tk::RunFor(20);
    EXPECT_EQ(pers_SentenceQueryState(), SENTENCE_QUERY_IDLE);
  }
}

TEST_F(SentenceQueryTest, TheReceiversNextSentenceIsCaught) {
  Start();
  tk::GpsPeer peer(kGpsReceiverController);
  GpsReceiverFeed(peer, 1);
  ASSERT_FALSE(HasFatalFailure());
  Request("GPGGA");
  EXPECT_EQ(gps_SentenceQueryPending(), "GPGGA");
  peer.RunSeconds(1);
  tk::RunFor(50);
  ASSERT_EQ(Prepared().size(), 1u);
  const LsBytes r = Prepared()[0].data;
  const std::string gga = tk::GpsPeer::Gga(peer.fix);
  // The sentence without its line end, with its NUL.
  EXPECT_EQ(std::string(r.begin() + 24, r.end()), gga.substr(0, gga.size() - 2) + std::string(1, '\0'));
  EXPECT_EQ(gps_SentenceQueryPending(), "");
}

TEST_F(SentenceQueryTest, MalformedRequestsAreIgnored) {
  Start({{{0x14511, 0}, 100}});  // the poll reply delay: 1000 ms
  for (const char* text : {"ABCD1", "ABCD", "ABCDE;UNIT0001", "ABCDE,UNIT-001", "ABCDEFGHIJKLMNO"}) {
    Request(text);
    EXPECT_EQ(pers_SentenceQueryState(), SENTENCE_QUERY_IDLE) << text;
  }
  EXPECT_TRUE(Heard(PERS_MSG_SENTENCE_QUERY_START).empty());
  // A second request while one runs.
  Request("ABCDE");
  Request("FGHIJ");
  EXPECT_EQ(Heard(PERS_MSG_SENTENCE_QUERY_START).size(), 1u);
  EXPECT_EQ(gps_SentenceQueryPending(), "ABCDE");
}

TEST_F(SentenceQueryTest, DelayAndTimeoutOnTheVirtualClock) {
  Start({{{0x14511, 0}, 3000}});  // the poll reply delay: 30'000 ms
  Request("ABCDE");
  const uint64_t t0 = sys_NowMs();
  Reply(5, "$GPAB");
  tk::RunFor(29'900);
  EXPECT_TRUE(Prepared().empty()) << "the delay not elapsed";
  ASSERT_EQ(tk::RunUntil([] { return !Heard(PERS_EVT_SENTENCE_DELAY_DONE).empty(); }, 1'000), KERN_RUN_CONDITION);
  tk::RunFor(20);
  EXPECT_EQ(Prepared().size(), 1u);
  EXPECT_GE(sys_NowMs() - t0, 30'000u);

  // No reply: the query ends at 30005 ms without sending.
  RunOnTask(TASK_PERS, [] { Prepared().back().ops->ended(0); });
  tk::RunFor(20);
  ASSERT_EQ(pers_SentenceQueryState(), SENTENCE_QUERY_IDLE);
  g_lsHeard.clear();
  Request("FGHIJ");
  const uint64_t t1 = sys_NowMs();
  ASSERT_EQ(tk::RunUntil([] { return !Heard(PERS_EVT_SENTENCE_TIMEOUT).empty(); }, 40'000), KERN_RUN_CONDITION);
  EXPECT_NEAR(static_cast<double>(sys_NowMs() - t1), 30'005.0, 30.0);
  tk::RunFor(20);
  EXPECT_EQ(pers_SentenceQueryState(), SENTENCE_QUERY_IDLE);
  EXPECT_EQ(Prepared().size(), 1u);
}

TEST_F(SentenceQueryTest, RefusedTransmissionEndsTheQuery) {
  Start();
  Request("ABCDE");
  Reply(5, "$GPAB");
  ASSERT_EQ(Prepared().size(), 1u);
  RunOnTask(TASK_PERS, [] { Prepared().back().ops->notSent(0); });
  tk::RunFor(20);
  EXPECT_EQ(pers_SentenceQueryState(), SENTENCE_QUERY_IDLE);
  Request("FGHIJ");
  EXPECT_EQ(pers_SentenceQueryState(), SENTENCE_QUERY_WAITING) << "a new query may start";
}

TEST_F(SentenceQueryTest, LongerSecondReplyAndOverlongLengthStayInTheBuffer) {
  Start({{{0x14511, 0}, 10}});  // the poll reply delay: 100 ms
  Request("ABCDE");
  Reply(4, "$GPA");
  // A capture serves one sentence: asked again for the second reply.
  RunOnTask(TASK_PERS, [] {
    const GpsCaptureRequest again{{'A', 'B', 'C', 'D', 'E'}, 1, pers_SentenceQueryReplyCallback};
    gps_CaptureRequest(&again);
  });
  Reply(300, std::string(128, 'X'));  // a length word past the record
  tk::RunFor(200);
  ASSERT_EQ(Prepared().size(), 1u);
  const LsBytes r = Prepared()[0].data;
  EXPECT_EQ(sys_GetBe32(r.data() + 4), 128u);
  EXPECT_EQ(std::string(r.begin() + 24, r.end()), std::string(128, 'X'));
}

TEST_F(SentenceQueryTest, StaleDelayAndTimeoutOfTheLastQueryAreDropped) {
  Start({{{0x14511, 0}, 100}});  // the poll reply delay: 1000 ms
  Request("ABCDE");
  // The last query's delay and timeout events are queued when it ends and a
  // new one starts before the task takes them.
  RunOnTask(TASK_PERS, [] {
    sys_SendEvent(TASK_PERS, PERS_EVT_SENTENCE_DELAY_DONE, 0);
    sys_SendEvent(TASK_PERS, PERS_EVT_SENTENCE_TIMEOUT, 0);
    pers_SentenceQueryStep(SENTENCE_EVENT_END);
    LsBytes b(24, 0);
    std::memcpy(b.data() + 8, "FGHIJ", 5);
    sys_PutBe16(b.data() + 22, 5);
    *reinterpret_cast<TaskMessage*>(b.data()) = {24, 0x1423, MSG_KIND_PLAIN};
    pers_SentenceQueryRequest(reinterpret_cast<TaskMessage*>(b.data()));
  });
  tk::RunFor(20);
  EXPECT_EQ(pers_SentenceQueryState(), SENTENCE_QUERY_WAITING);
  EXPECT_EQ(pers_SentenceQueryStaleEvents(), 2u);
  Reply(5, "$GPFG");
  EXPECT_TRUE(Prepared().empty()) << "the new query's own delay is still running";
  tk::RunFor(1'000);
  EXPECT_EQ(Prepared().size(), 1u);
}

// The GPS side calls only a reply call-back of its table: a 0x2407 naming
// another id (from any sender) is logged and dropped.
TEST_F(SentenceQueryTest, QueryStartNamingAnUnknownCallBackIsDropped) {
  Start();
  for (uint32_t id : {0u, 1u, 3u, 0xFFFFFFFFu}) {
    tk::ClearLogs();
    RunOnTask(TASK_PERS, [id] { Post(PERS_MSG_SENTENCE_QUERY_START, 24, {{20, id}}, {{9, 'A'}}); });
    tk::RunFor(20);
    EXPECT_EQ(gps_SentenceQueryPending(), "") << id;
    EXPECT_TRUE(tk::Logged(GPS_LOG_QUERY_CALLBACK_ID)) << id;
  }
  RunOnTask(TASK_PERS, [] { Post(PERS_MSG_SENTENCE_QUERY_START, 24, {{20, 2}}, {{9, 'A'}}); });
  tk::RunFor(20);
  EXPECT_EQ(gps_SentenceQueryPending().substr(0, 1), "A");
}
