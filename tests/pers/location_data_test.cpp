// Location over data on a radio started as in the field (PERS mode 2) on the
// fake transmit path: data jobs and their progress, short location data
// packets and position polls, and the BCD position report.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "calls/activity_stack.h"
#include "calls/short_data.h"
#include "calls/short_data.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/network/inband_service.h"
#include "location/gps/gps_fix.h"
#include "pers/core/pers_routing.h"
#include "pers/services/bcd_position.h"
#include "pers/services/data_jobs.h"
#include "pers/services/report_cycle.h"
#include "pers/services/sentence_query.h"
#include "pers/services/short_data.h"
#include "platform/board/factory_image.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/location/gps_receiver_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/doubles/calls/short_data_recorder.h"

namespace {

using LocBytes = std::vector<uint8_t>;

std::vector<uint32_t> g_locResults;
void LocDone(uint32_t result) { g_locResults.push_back(result); }

struct LocHeard {
  uint16_t id;
  LocBytes body;
};
std::vector<LocHeard> g_locHeard;

// The worked example: 12:34:56 day 7, 45 deg 07.1234' S, 170 deg 30.0000' W,
// 12.3 knots, valid.
GpsFix LocExampleFix() {
  GpsFix f{};
  f.status = 1;
  f.hour = 12, f.minute = 34, f.second = 56, f.day = 7;
  f.latDegrees = 45, f.latMinutes = 7, f.latMinuteFraction = 1234, f.latHemisphere = 2;
  f.lonDegrees = 170, f.lonMinutes = 30, f.lonMinuteFraction = 0, f.lonHemisphere = 4;
  f.speedKnots = 12, f.speedTenths = 3;
  return f;
}
const LocBytes kLocExampleReport = {0x80, 0x00, 0x00, 0x92, 0xB4, 0xD6, 0xB4, 0x58, 0x71,
                                    0x23, 0xB7, 0x0B, 0x00, 0x00, 0x87, 0x01, 0x23};

// Factory instance 1 with numbers and texts replaced.
struct LocCodeplug {
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> numbers;
  std::map<uint32_t, std::string> texts;  // record 0
};
FcInstance LocInstance(const LocCodeplug& c) {
  static std::vector<FcValue> values;
  static std::vector<std::string> keep;
  const FcInstance base = FactoryInstanceWith(1, c.numbers);
  values.assign(base.values, base.values + base.valueCount);
  keep.clear();
  for (const auto& [id, text] : c.texts) keep.push_back(text);
  size_t k = 0;
  for (const auto& [id, text] : c.texts) {
    bool replaced = false;
    for (FcValue& v : values)
      if (v.id == id && v.record == 0) v.text = keep[k].c_str(), replaced = true;
    if (!replaced) values.push_back({id, 0, 0, keep[k].c_str(), nullptr, 0});
    ++k;
  }
  FcInstance inst = base;
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  return inst;
}

}  // namespace

class LocationDataTest : public tk::MachineTest {
 protected:
  void SetUp() override { tk::MachineTest::SetUp(); }
  void TearDown() override {
    pers_MessageTap(nullptr);
    gps_SetLatestFix(nullptr);
    tk::MachineTest::TearDown();
  }

  // The field's start with the codeplug given, a valid fix held, the fake
  // transmit path sending at once (codes 0 then 2) unless a test says so.
  void Start(const LocCodeplug& c = {}) {
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    for (uint8_t i = 0; i < 4; i++)
      ASSERT_EQ(BuildCodeplugInstance(i, i == 1 ? LocInstance(c) : fc_FactoryInstance(i)), 0u);
    tk::RunFor(500);
    tk::MachineReset();
    pers_DataJobsTestReset();
    pers_ShortDataTestReset();
    pers_ReportCycleTestReset();
    pers_SentenceQueryTestReset();
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    call_ShortDataPathReset();  // a fresh recording of the short data path
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    ASSERT_EQ(pers_GetMode(), 2u);
    call_ShortDataPathFake()->script = {DATA_JOB_CODE_SENDING, DATA_JOB_CODE_SENT};
    const GpsFix fix = LocExampleFix();
    gps_SetLatestFix(&fix);
    g_locResults.clear();
    g_locHeard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_locHeard.push_back({id, {b, b + n}}); });
  }
  static const std::vector<ShortDataPathRecord>& Sent() { return call_ShortDataPathFake()->sent; }
  static size_t HeardCount(uint16_t id) {
    size_t n = 0;
    for (const LocHeard& h : g_locHeard) n += h.id == id ? 1 : 0;
    return n;
  }
  static void Poll(const LocBytes& bytes, uint32_t cls = 0, uint32_t subtype = 0, uint8_t* result = nullptr) {
    RunOnTask(TASK_CP, [&] {
      const uint8_t r = pers_LocationPollReceived(bytes.data(), static_cast<uint32_t>(bytes.size()), cls, subtype);
      if (result != nullptr) *result = r;
    });
  }
};

// ---- Data jobs ---------------------------------------------------------------------

TEST_F(LocationDataTest, JobsEndByTheirProgressCodes) {
  struct Case {
    const char* name;
    std::vector<uint32_t> script;  // codes the transmit path calls back at once
    int late;                      // a code called later (-1 none)
    std::vector<uint32_t> results;
    DataJobState after;
  };
  const Case cases[] = {
      {"sent", {0, 2}, -1, {1}, DATA_JOB_FREE},
      {"ended after sending", {0, 3}, -1, {0}, DATA_JOB_FREE},
      {"ended while building", {3}, -1, {0}, DATA_JOB_FREE},
      {"late sent after a failure is ignored", {1}, 2, {0}, DATA_JOB_FREE},
      {"sent before sending started is ignored", {2}, -1, {}, DATA_JOB_BUILDING},
      {"no answer yet", {0}, -1, {}, DATA_JOB_SENDING},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pers_DataJobsTestReset();
    call_ShortDataPathReset();
    g_locResults.clear();
    call_ShortDataPathFake()->script = c.script;
    RunOnTask(TASK_PERS, [] { pers_QueueShortData(LocDone, 2, 0, 0, nullptr); });
    tk::RunFor(50);
    if (c.late >= 0) {
      call_ShortDataPathComplete(static_cast<uint32_t>(c.late));
      tk::RunFor(50);
    }
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(g_locResults, c.results);
    EXPECT_EQ(pers_DataJobSlotState(0), c.after);
  }
}

namespace {
std::vector<uint32_t> g_locCloseReasons;
}  // namespace

TEST_F(LocationDataTest, JobsCloseTheTopActivityWithTheirOutcome) {
  Start();
  // An activity on top that records the close reasons asked of it and stays.
  static const CallActivityOps ops = {
      nullptr, nullptr,
      [](uint32_t reason, void*) -> uint32_t {
        g_locCloseReasons.push_back(reason);
        return 0;
      },
      nullptr, nullptr, [](void*) -> uint32_t { return 0; }, nullptr, nullptr};
  g_locCloseReasons.clear();
  RunOnTask(TASK_PERS, [] { (void)call_PushActivity(0xFFFF, 1, 0, 0, nullptr, &ops); });
  tk::RunFor(50);
  for (const std::vector<uint32_t>& script : {std::vector<uint32_t>{0, 2}, std::vector<uint32_t>{1}}) {
    call_ShortDataPathFake()->script = script;
    RunOnTask(TASK_PERS, [] { pers_QueueShortData(LocDone, 2, 0, 0, nullptr); });
    tk::RunFor(50);
  }
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(g_locCloseReasons, (std::vector<uint32_t>{9, 8}));
}

TEST_F(LocationDataTest, FourthJobFailsThroughTheOverflowSlotOnce) {
  Start();
  call_ShortDataPathFake()->script = {};  // the three real jobs stay sending
  RunOnTask(TASK_PERS, [] {
    for (int i = 0; i < 4; i++) pers_QueueShortData(LocDone, 2, 0, 0, nullptr);
    // Not from inside the queueing call.
    EXPECT_TRUE(g_locResults.empty());
  });
  tk::RunFor(100);
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{0}));
  EXPECT_EQ(Sent().size(), 3u) << "the fourth job's builder never runs";
  for (uint16_t s = 0; s < 3; s++) EXPECT_EQ(pers_DataJobSlotState(s), DATA_JOB_BUILDING) << s;
  EXPECT_EQ(pers_DataJobSlotState(DATA_JOB_OVERFLOW_SLOT), DATA_JOB_FAILED) << "never freed";
}

namespace {
uint32_t g_locBuilds;
void LocRefusingBuilder(const GpsFix*, const DataJobProgressOps* ops, uint32_t, uint8_t, uint8_t, const char*) {
  ++g_locBuilds;
  ops->notSent(0);
}
}  // namespace

TEST_F(LocationDataTest, RefusingBuilderFreesItsSlotAndFailsOnce) {
  Start();
  g_locBuilds = 0;
  RunOnTask(TASK_PERS, [] { pers_QueueDataJob(LocDone, LocRefusingBuilder, 0, 0, 0, nullptr); });
  tk::RunFor(50);
  EXPECT_EQ(g_locBuilds, 1u);
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{0}));
  EXPECT_EQ(pers_DataJobSlotState(0), DATA_JOB_FREE);

  // A repeated fix for the slot, no longer queued, does nothing.
  RunOnTask(TASK_PERS, [] {
    DataJobFixRecord r{};
    pers_DataJobRun(&r);
  });
  EXPECT_EQ(g_locBuilds, 1u);
}

TEST_F(LocationDataTest, FixRequestSlotAndCallbackIdAreCheckedOnTheGpsSide) {
  Start();
  g_locBuilds = 0;
  RunOnTask(TASK_PERS, [] { pers_QueueDataJob(LocDone, LocRefusingBuilder, 0, 0, 0, nullptr); });
  tk::RunFor(50);
  ASSERT_EQ(g_locBuilds, 1u);
  // 0x2405 from any sender: a slot above 3, an unknown id or a short
  // message is dropped, never a stop and never a call.
  struct Case {
    uint16_t size;
    uint16_t slot;
    uint32_t id;
  };
  for (const Case& c : {Case{16, 4, 1}, Case{16, 0xFFFF, 1}, Case{16, 0, 0}, Case{16, 0, 2}, Case{12, 0, 1}}) {
    uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {c.size, PERS_MSG_DATA_JOB_FIX_REQUEST, MSG_KIND_PLAIN};
    sys_PutBe16(m + 8, c.slot);
    sys_PutBe32(m + 12, c.id);
    sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
    tk::RunFor(20);
  }
  // A forged 0x1420 / 0x1421 naming slot 9 is dropped the same way.
  uint8_t p[16] = {};
  *reinterpret_cast<TaskMessage*>(p) = {16, PERS_MSG_DATA_JOB_PROGRESS, MSG_KIND_PLAIN};
  sys_PutBe16(p + 8, 9);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(p));
  tk::RunFor(20);
  EXPECT_EQ(g_locBuilds, 1u);
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{0}));
  // Our own GPS side never hands on a slot above 3: a record with one stops
  // the radio.
  DataJobFixRecord bad{};
  bad.slot = 4;
  EXPECT_FATAL(pers_DataJobRun(&bad), PERS_FATAL_DATA_JOB_SLOT, 4u);
}

// ---- Short packets and polls -------------------------------------------------------

TEST_F(LocationDataTest, ShortPacketsCarryAddressAndReport) {
  Start();
  RunOnTask(TASK_PERS, [] {
    pers_QueueShortData(LocDone, 2, 0, 0, nullptr);
    pers_QueueShortData(LocDone, 1, 1, 1, "UNIT0001");
  });
  tk::RunFor(50);
  ASSERT_EQ(Sent().size(), 2u);
  LocBytes want(8, '0');
  want.insert(want.end(), kLocExampleReport.begin(), kLocExampleReport.end());
  EXPECT_EQ(Sent()[0].data, want);
  EXPECT_EQ(Sent()[0].kind, 2u);
  EXPECT_EQ(Sent()[0].timeWord, 500u);
  EXPECT_EQ(Sent()[0].classWord, 1u);
  EXPECT_EQ(Sent()[0].channel, 0u) << "the selected channel's data channel";
  LocBytes longWant = {'U', 'N', 'I', 'T', '0', '0', '0', '1', 0x90, 0, 0, 0, 0};
  longWant.insert(longWant.end(), kLocExampleReport.begin() + 3, kLocExampleReport.end());
  EXPECT_EQ(Sent()[1].data, longWant);
  EXPECT_EQ(Sent()[1].data.size(), 27u);
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{1, 1}));
}

TEST_F(LocationDataTest, ShortPacketCarriesTheReceiversFix) {
  Start();
  // The worked example's fix, sent by the receiver on port 2.
  tk::GpsPeer peer(kGpsReceiverController);
  peer.fix.time = "123456";
  peer.fix.latitude = "4507.1234";
  peer.fix.ns = 'S';
  peer.fix.longitude = "17030.0000";
  peer.fix.ew = 'W';
  peer.fix.speed = "012.3";
  peer.fix.course = "000.0";
  peer.fix.date = "071226";
  GpsReceiverFeed(peer, 2);
  ASSERT_FALSE(HasFatalFailure());
  RunOnTask(TASK_PERS, [] { pers_QueueShortData(LocDone, 2, 0, 0, nullptr); });
  tk::RunFor(50);
  ASSERT_EQ(Sent().size(), 1u);
  LocBytes want(8, '0');
  want.insert(want.end(), kLocExampleReport.begin(), kLocExampleReport.end());
  EXPECT_EQ(Sent()[0].data, want);
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{1}));
}

TEST_F(LocationDataTest, ChannelWithoutDataChannelFailsWithoutSending) {
  Start({{{{0x1052E, 0}, 0}, {{0x1052E, 1}, 0}, {{0x1052E, 2}, 0}}, {}});
  RunOnTask(TASK_PERS, [] { pers_QueueShortData(LocDone, 2, 0, 0, nullptr); });
  tk::RunFor(50);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{0}));
  EXPECT_EQ(pers_DataJobSlotState(0), DATA_JOB_FREE);
}

TEST_F(LocationDataTest, ReportKindsWithoutAReportChannelFailWithoutSending) {
  // No network reports emergencies: there is no report channel.
  Start({{{{0x11509, 0}, 0}, {{0x11509, 1}, 0}}, {}});
  RunOnTask(TASK_PERS, [] {
    for (uint32_t kind : {3u, 4u, 5u}) pers_QueueShortData(LocDone, kind, 0, 0, nullptr);
  });
  tk::RunFor(50);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(g_locResults, (std::vector<uint32_t>{0, 0, 0}));
  // Other kinds take the selected channel.
  RunOnTask(TASK_PERS, [] { pers_QueueShortData(LocDone, 1, 0, 0, nullptr); });
  tk::RunFor(50);
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(LocationDataTest, PollsAnswerByTheirFlags) {
  struct Case {
    const char* name;
    LocBytes poll;
    bool gps;
    uint8_t result;
    size_t packets;
    size_t cancelEvents;
  };
  const Case cases[] = {
      {"0x00: reply at once", {0x00}, true, 1, 1, 0},
      {"0x80: cancel", {0x80}, true, 0, 0, 1},
      {"0x08 of length 1: ignored", {0x08}, true, 0, 0, 0},
      {"0x00 of length 2: ignored", {0x00, 0x00}, true, 0, 0, 0},
      {"empty: ignored", {}, true, 0, 0, 0},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    call_ShortDataPathReset();
    call_ShortDataPathFake()->script = {0, 2};
    g_locHeard.clear();
    const GpsFix fix = LocExampleFix();
    gps_SetLatestFix(c.gps ? &fix : nullptr);
    uint8_t result = 0xFF;
    Poll(c.poll, 0, 0, &result);
    tk::RunFor(50);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Sent().size(), c.packets);
    EXPECT_EQ(HeardCount(PERS_EVENT_POLL_CANCEL), c.cancelEvents);
    if (c.packets == 1 && Sent().size() == 1) {
      EXPECT_EQ(Sent()[0].data.size(), 25u);
    }
  }
}

TEST_F(LocationDataTest, PollWithoutAReceiverInUseIsTakenWithoutReply) {
  Start({{{{0x14516, 0}, 0}}, {}});  // location reporting off: no receiver in use
  gps_SetLatestFix(nullptr);
  call_ShortDataPathFake()->script = {0, 2};
  uint8_t result = 0xFF;
  Poll({0x00}, 0, 0, &result);
  tk::RunFor(50);
  EXPECT_EQ(result, 1u);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(HeardCount(PERS_EVENT_POLL_CANCEL), 0u);
}

TEST_F(LocationDataTest, DelayedLongPollRepliesOnceToItsAddress) {
  Start({{{{0x14511, 0}, 3}}, {}});  // 30 ms
  EXPECT_EQ(pers_LocationPollReplyDelay(), 30u);
  const LocBytes poll = {0x09, 'A', 'B', 'C', 'D', '1', '2', '3', '4'};
  Poll(poll);
  tk::RunFor(20);
  // A second poll while the reply timer runs: the timer starts anew and
  // the first expiry, if already posted, is dropped.
  Poll(poll);
  tk::RunFor(25);
  EXPECT_TRUE(Sent().empty()) << "not before the delay";
  tk::RunFor(100);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].data.size(), 27u);
  EXPECT_EQ(LocBytes(Sent()[0].data.begin(), Sent()[0].data.begin() + 8), LocBytes(poll.begin() + 1, poll.end()));
  EXPECT_EQ(Sent()[0].kind, 2u);
}

TEST_F(LocationDataTest, StaleReplyExpiryIsDropped) {
  Start({{{{0x14511, 0}, 3}}, {}});
  const LocBytes poll = {0x00};
  Poll(poll);
  // An expiry posted (0x1422) and, before the PERS task takes it, a new
  // poll restarting the timer: that expiry is dropped and the new poll's own
  // expiry answers, so one reply.
  tk::RunFor(29);
  RunOnTask(TASK_CP, [&] {
    const TaskMessage m = {sizeof(TaskMessage), PERS_MSG_POLL_REPLY, MSG_KIND_PLAIN};
    sys_SendCopy(TASK_PERS, &m);  // as a posted expiry would
    (void)pers_LocationPollReceived(poll.data(), 1, 0, 0);
  });
  tk::RunFor(100);
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(pers_ShortDataStaleReplies(), 1u);
}

TEST_F(LocationDataTest, SentenceRepliesUpToFourteenCharacters) {
  Start();
  uint8_t result = 0;
  Poll(LocBytes(14, 'S'), 2, 6, &result);
  EXPECT_EQ(result, 1);
  Poll(LocBytes(15, 'T'), 2, 6, &result);
  EXPECT_EQ(result, 1);
  tk::RunFor(20);
  ASSERT_EQ(HeardCount(PERS_MSG_SENTENCE_REPLY), 1u);
  for (const LocHeard& h : g_locHeard) {
    if (h.id != PERS_MSG_SENTENCE_REPLY) continue;
    ASSERT_EQ(h.body.size(), 16u);
    EXPECT_EQ(LocBytes(h.body.begin(), h.body.begin() + 14), LocBytes(14, 'S'));
    EXPECT_EQ(sys_GetBe16(&h.body[14]), 14u);
  }
}

TEST_F(LocationDataTest, SettingsLoadReadsTheCodeplugOrGivesTheDefaults) {
  Start({{{{0x14509, 0}, 7}, {{0x14511, 0}, 5}}, {{0x1450B, "ABCDEFGH"}}});
  EXPECT_EQ(pers_ShortDataTimeWord(), 35u);
  EXPECT_EQ(pers_LocationPollReplyDelay(), 50u);
  EXPECT_STREQ(pers_ShortDataAddressDefault(), "ABCDEFGH");
}

TEST_F(LocationDataTest, SettingsLoadWithTheDatabaseClosedGivesTheDefaults) {
  BootFirmware(BOOTLDR_POWER_UP);  // no codeplug built: instance 1 stays closed
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  pers_ShortDataTestReset();
  pers_SentenceQueryTestReset();
  call_ShortDataPathReset();
  RunOnTask(TASK_CP, [] { pers_ShortDataSettingsLoad(); });
  const ShortDataRequest* r = pers_ShortDataRequestView();
  EXPECT_EQ(r->channel, 0xFFFFu);
  EXPECT_EQ(r->timeWord, 500u);
  EXPECT_EQ(r->classWord, 1u);
  EXPECT_EQ(r->kind, 0u);
  EXPECT_EQ(pers_LocationPollReplyDelay(), 0u);
  EXPECT_STREQ(pers_ShortDataAddressDefault(), "00000000");
  EXPECT_EQ(pers_SentenceQueryHeaderResets(), 1u);
  EXPECT_FALSE(pers_IsLocationReportingOn());
}

// ---- End to end --------------------------------------------------------------------

class LocationPollEndToEndTest : public LocationDataTest {
 protected:
  // A one-byte poll 0x00 as an in-band long packet of type 1 for this radio;
  // the ms from the delivery to the packet at the transmit path.
  uint64_t PollThroughTheInbandService(uint32_t delayField) {
    // The radio's own address, 0x10904, is the identity the frame names.
    Start({{{{0x1450A, 0}, 4}, {{0x14511, 0}, delayField}}, {{0x10904, "12345678"}}});
    RunOnTask(TASK_PERS, [] { cp_InbandSettingsLoad(); });
    // The long packet's body: its length (4), two head bytes, the poll.
    LocBytes frame = {0x73, 0x01, '1', '2', '3', '4', '5', '6', '7', '8', 4, 'a', 'b', 0x00};
    const uint64_t t0 = sys_NowMs();
    RunOnTask(TASK_PERS, [&] { cp_InbandLocationFrame(frame.data(), static_cast<uint32_t>(frame.size())); });
    EXPECT_EQ(pers_ShortDataRequestView()->poll, 1u) << "the poll reached the location receiver";
    EXPECT_EQ(tk::RunUntil([] { return !Sent().empty(); }, 5'000), KERN_RUN_CONDITION);
    const uint64_t elapsed = sys_NowMs() - t0;
    return elapsed;
  }
  static void ExpectTheDefaultReply() {
    ASSERT_EQ(Sent().size(), 1u);
    const ShortDataPathRecord& r = Sent()[0];
    EXPECT_EQ(r.data.size(), 25u);
    EXPECT_EQ(LocBytes(r.data.begin(), r.data.begin() + 8), LocBytes(8, '0'));
    EXPECT_EQ(r.kind, 2u);
    EXPECT_EQ(r.channel, 0u);
  }
};

TEST_F(LocationPollEndToEndTest, PollRepliesAtOnce) {
  EXPECT_LT(PollThroughTheInbandService(0), 50u);
  ExpectTheDefaultReply();
}

TEST_F(LocationPollEndToEndTest, PollRepliesAfterTheConfiguredDelay) {
  const uint64_t elapsed = PollThroughTheInbandService(100);
  EXPECT_GE(elapsed, 1'000u);
  EXPECT_LT(elapsed, 1'050u);
  ExpectTheDefaultReply();
}

// ---- BCD position report -------------------------------------------------------------

TEST_F(LocationDataTest, BcdReportByFixAndRadioState) {
  // A report cycle with a period and no reports to send: Start leaves it
  // stopped, which counts as running (status bit 3) until Stop.
  Start({{{{0x14503, 0}, 1}, {{0x14504, 0}, 0}}, {{0x10904, "12345678"}}});
  struct Case {
    const char* name;
    uint32_t status;
    uint8_t periodMark;
    bool cycle;
    uint16_t sizeIn;
    uint16_t channel;
    uint16_t sizeOut;
    LocBytes head;  // the first bytes wanted
  };
  const Case cases[] = {
      {"example", 1, 0, false, 17, 0xFFFF, 17, kLocExampleReport},
      {"example, cycle running", 1, 0, true, 17, 0xFFFF, 17, {0x88, 0x00, 0x00, 0x92}},
      {"stale keeps the position", 2, 0, false, 17, 0xFFFF, 17, {0x81, 0x00, 0x00, 0x92}},
      {"periodMark: id only", 1, 1, false, 17, 0xFFFF, 3, {0x82, 0x00, 0x00, 0x00}},
      {"no receiver data, short", 3, 0, false, 17, 0xFFFF, 3, {0x82, 0x00, 0x00, 0x00}},
      {"no receiver data, long", 3, 0, false, 19, 0xFFFF, 5, {0x92, 0, 0, 0, 0, 0}},
      {"other state", 0, 0, false, 17, 0xFFFF, 3, {0x83, 0x00, 0x00}},
      {"long form of id 12345678", 1, 0, false, 19, 0, 19, {0x90, 0x12, 0x34, 0x56, 0x78, 0x92}},
      {"short form keeps the low id digits", 3, 0, false, 17, 0, 3, {0x82, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnTask(TASK_PERS, [&c] { c.cycle ? pers_ReportCycleStart() : pers_ReportCycleStop(); });
    ASSERT_EQ(pers_IsReportCycleActive(), c.cycle);
    GpsFix fix = LocExampleFix();
    fix.status = c.status;
    fix.periodMark = c.periodMark;
    uint8_t out[24];
    std::memset(out, 0xEE, sizeof out);
    uint16_t size = c.sizeIn;
    RunOnTask(TASK_PERS, [&] { pers_BuildBcdPositionReport(&fix, out, &size, c.channel); });
    EXPECT_EQ(size, c.sizeOut);
    EXPECT_EQ(LocBytes(out, out + c.head.size()), c.head);
    EXPECT_EQ(out[c.sizeIn], 0xEE) << "nothing past the size";
  }
}

TEST_F(LocationDataTest, BcdReportIdNotNumericIsZero) {
  Start({{}, {{0x10904, "1234X678"}}});
  GpsFix fix = LocExampleFix();
  uint8_t out[19];
  uint16_t size = 19;
  RunOnTask(TASK_PERS, [&] { pers_BuildBcdPositionReport(&fix, out, &size, 0); });
  EXPECT_EQ(LocBytes(out, out + 5), (LocBytes{0x90, 0, 0, 0, 0}));
}

TEST_F(LocationDataTest, BcdExtendedFormAndOutOfRangeValuesStayInTheirBytes) {
  Start();
  GpsFix fix = LocExampleFix();
  fix.altitudeMetres = 1234, fix.hdop = 12, fix.hdopTenths = 5;
  uint8_t out[24];
  std::memset(out, 0xEE, sizeof out);
  uint16_t size = 21;
  RunOnTask(TASK_PERS, [&] { pers_BuildBcdPositionReportExt(&fix, out, &size, 0xFFFF); });
  EXPECT_EQ(size, 21u);
  EXPECT_EQ(LocBytes(out, out + 17), kLocExampleReport);
  EXPECT_EQ(LocBytes(out + 17, out + 22), (LocBytes{0x12, 0x34, 0x01, 0x25, 0xEE}));

  // A speed of 1234 writes only its two bytes; an altitude of -1 is taken
  // unsigned and cut to its bytes.
  fix.speedKnots = 1234, fix.speedTenths = 0, fix.altitudeMetres = -1;
  std::memset(out, 0xEE, sizeof out);
  size = 21;
  RunOnTask(TASK_PERS, [&] { pers_BuildBcdPositionReportExt(&fix, out, &size, 0xFFFF); });
  EXPECT_EQ(out[15], static_cast<uint8_t>((12 << 4) | 3));
  EXPECT_EQ(out[16], 0x40);
  EXPECT_EQ(out[17], static_cast<uint8_t>((65535 / 1000) << 4 | 5));
  EXPECT_EQ(out[18], 0x35);
  EXPECT_EQ(out[21], 0xEE);

  // Not reportable: the extended form shrinks like the short one.
  fix.status = 3;
  size = 21;
  RunOnTask(TASK_PERS, [&] { pers_BuildBcdPositionReportExt(&fix, out, &size, 0xFFFF); });
  EXPECT_EQ(size, 3u);
}
