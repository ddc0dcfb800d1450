// The inbound request queue on a booted radio and the virtual clock, with a
// fake link (the 0x185A tap, answered by the test) and the arbiter (played by
// the test where it holds the grant back):
// send count and spacing until given up, the acknowledgement's longer wait,
// completion without a response, FIFO order and the overtaking rule,
// cancels, the handle wrap, the slot time floor and the raw requests'
// checks and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/channel_selection.h"
#include "core/byte_stream.h"
#include "cp/network/data_service.h"
#include "core/time_base.h"
#include "storage/block_manager_test_hooks.h"
#include "cp/core/shared_state.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/trunking/site_kit.h"
#include "tests/core/boot_fixture.h"
#include "trunking/site_events.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_event_bus.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace {

struct Send {
  uint64_t at;
  std::vector<uint8_t> bytes;  // 40 bytes from the message head
};
std::vector<Send> g_sends;
std::vector<IspResult> g_results;
// What the fake link answers: 0 nothing, 1 sent, 2 failed.
uint32_t g_link_answer = 1;

void Link(const uint8_t* m) {
  g_sends.push_back({sys_NowMs(), std::vector<uint8_t>(m, m + ISP_SIGNALLING_BYTES)});
  if (g_link_answer == 1) trk_InboundSignallingDone(nullptr);
  if (g_link_answer == 2) trk_InboundSignallingFailed(nullptr);
}

void Done(const IspResult* r) { g_results.push_back(*r); }

// The multi-block datagrams handed to the data service: kept for the test to
// confirm.
struct Datagram {
  uint64_t at;
  uint32_t mfid, kind;
  std::vector<uint8_t> bytes;
  ByteStream* stream;
};
std::vector<Datagram> g_datagrams;

void Data(uint32_t mfid, ByteStream* stream, uint32_t kind) {
  std::vector<uint8_t> b(sys_StreamAvailable(stream));
  (void)sys_StreamPeek(stream, b.data(), static_cast<uint32_t>(b.size()), 0);
  g_datagrams.push_back({sys_NowMs(), mfid, kind, b, stream});
}

class IspQueueTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_sends.clear();
    g_results.clear();
    g_link_answer = 1;
    g_datagrams.clear();
    call_NetScanStandinsTestReset();
    call_SelectionTestReset();
    HuntTapInto(HuntTapCalls());
    HuntTapCalls().calls.clear();
    OnPers([] {
      trk_IspQueueTestReset();
      trk_IspSetLinkTap(Link);
      trk_IspSetDataTap(Data);
    });
    // The start-up's flash work (the key tables' first save) is over before
    // a test times its sends: a commit running beside them delays timers.
    ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 60'000), KERN_RUN_CONDITION);
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] {
        trk_IspSetLinkTap(nullptr);
        trk_IspSetDataTap(nullptr);
      });
    call_ArbiterTestTap(nullptr, false);
    BootedTest::TearDown();
  }
  // The test plays the arbiter: the queue's arbiter calls are logged in the
  // call services' fake, no grant comes unless the test gives it.
  static ArbiterClient*& HeldArbiter() {
    static ArbiterClient* client;
    return client;
  }
  static void HoldArbiter() {
    call_ArbiterTestTap(
        [](const std::string& call, ArbiterClient* client) {
          call_NetScanFake()->calls.push_back(call);
          if (call_NetScanFake()->log != nullptr) call_NetScanFake()->log->push_back(call);
          HeldArbiter() = client;
        },
        true);
  }
  // A multi-block request of the transport: octets 1..n, MFID 0x90.
  static uint32_t QueueMulti(uint32_t transport, uint8_t response, uint16_t length = 14) {
    IspRequest* r = trk_IspCreate(0x2D, 0x90, response, 0);
    r->transport = transport;
    r->length = length;
    for (uint32_t i = 0; i < length; ++i) trk_IspOctets(r)[i] = static_cast<uint8_t>(i + 1);
    return trk_QueueIsp(r, Done);
  }
  // The data service's confirm of the last datagram: the handler of the
  // registered endpoint, called on the PERS task (as its confirm message
  // does).
  static void Confirm(uint32_t status) {
    const Datagram& d = g_datagrams.back();
    OnPersStatic([&d, status] {
      const DataServiceEntry* e = pd_ServiceEntryGet(ISP_DATA_SAP, d.mfid);
      ASSERT_NE(e, nullptr);
      e->confirm(d.stream, status);
    });
    tk::RunFor(20);
  }
  static void OnPersStatic(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  static uint32_t Count(const std::vector<std::string>& calls, const std::string& what) {
    return static_cast<uint32_t>(std::count(calls.begin(), calls.end(), what));
  }
  void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  // A group voice style request: response expected, the given priority.
  static uint32_t Queue(uint16_t opcode, uint8_t response, uint32_t priority, uint32_t give_up = 0) {
    IspRequest* r = trk_IspCreate(opcode, 0, response, priority);
    r->giveUpAction = give_up;
    r->words[2] = 0x12;
    return trk_QueueIsp(r, Done);
  }
  // On a trunked system, in trunked service.
  void Trunked() {
    RunOnTask(TASK_CP, [] { cp_SharedStateModify()->NetworkType = 3; });
    OnPers([] { trk_ChannelContextTestEdit()->networkType = CFG_NETWORK_P25_TRUNKED; });
  }
  static uint32_t Opcode(const Send& s) { return s.bytes.at(13) & 0x3F; }
  static uint32_t HeadState() {
    uint32_t v = 0;
    RunOnTask(TASK_PERS, [&] { v = trk_IspTestHeadState(); });
    return v;
  }
};

TEST_F(IspQueueTest, UnansweredRequestIsSentFiveTimesThenGivenUp) {
  const uint32_t h = Queue(0x2C, 1, 0, 1);
  tk::RunFor(30'000);
  ASSERT_EQ(g_sends.size(), 5u);
  // Outside trunked service: the response wait (1000 ms), then 250 ms back-off.
  for (size_t i = 1; i < g_sends.size(); ++i) {
    const uint64_t gap = g_sends[i].at - g_sends[i - 1].at;
    EXPECT_GE(gap, 1250u) << i;
    EXPECT_LE(gap, 1270u) << i;
  }
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].handle, h);
  EXPECT_EQ(g_results[0].status, ISP_STATUS_GIVEN_UP);
  EXPECT_EQ(HeadState(), 0xFFFFFFFFu);
}

TEST_F(IspQueueTest, GivenUpRequestReportsItsCodeToTheHuntSupervision) {
  // On a trunked system each period ends with 0 (keep going), the last one
  // with the request's code (1: the control channel is lost).
  Trunked();
  // The control channel the table's current entry: each poor period adds 50
  // to its poor-quality score.
  RunOnTask(TASK_CP, [] {
    TrkSiteMakeKnown();
    (void)TrkKitTableEntry();
    cp_SetRxFrequency(kKitRxHz);
  });
  Queue(0x2C, 1, 0, 1);
  // The score decays with the table's aging: the steps show as rises.
  int32_t last = 0;
  uint32_t rises = 0;
  for (uint32_t ms = 0; ms < 30'000; ms += 50) {
    tk::RunFor(50);
    int32_t score = 0;
    RunOnTask(TASK_CP, [&score] { score = trk_GetEntryScore(0, 2); });
    rises += score >= last + 50 ? 1 : 0;
    last = score;
  }
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(rises, 4u) << "four poor periods before the last";
  const auto& calls = HuntTapCalls().calls;
  EXPECT_EQ(Count(calls, "trk_HuntControlChannelLost"), 1u);
}

TEST_F(IspQueueTest, RequestsWaitWhileTheRadioCannotTransmit) {
  // Each start counts a 15 ms period instead of sending: 20 periods end it.
  Trunked();
  trk_SiteEventsTestEdit()->outOfRangeFlag = 1;
  Queue(0x2C, 1, 0);
  tk::RunFor(1'000);
  EXPECT_TRUE(g_sends.empty());
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].status, ISP_STATUS_GIVEN_UP);
}

TEST_F(IspQueueTest, MultiBlockRequestsGoThroughTheDataService) {
  struct Case {
    uint32_t transport, mfid, kind;
  };
  for (const Case& c : {Case{1, 0, 0}, Case{3, 0x90, 1}, Case{4, 0x90, 2}, Case{7, 0, 4}}) {
    SCOPED_TRACE(c.transport);
    g_datagrams.clear();
    g_results.clear();
    QueueMulti(c.transport, 0);
    tk::RunFor(20);
    ASSERT_EQ(g_datagrams.size(), 1u);
    EXPECT_EQ(g_datagrams[0].mfid, c.mfid);
    EXPECT_EQ(g_datagrams[0].kind, c.kind);
    EXPECT_EQ(g_datagrams[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    ASSERT_NE(pd_ServiceEntryGet(ISP_DATA_SAP, c.mfid), nullptr) << "the endpoint is held while sending";
    EXPECT_EQ(HeadState(), 3u);
    Confirm(0);
    EXPECT_EQ(pd_ServiceEntryGet(ISP_DATA_SAP, c.mfid), nullptr) << "given back on the confirm";
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].status, ISP_STATUS_SENT);
  }
  EXPECT_TRUE(g_sends.empty()) << "nothing went to the link layer";
}

TEST_F(IspQueueTest, MultiBlockFailuresAndATakenEndpoint) {
  // A failed confirm is a failed send: tried again 15 ms later.
  QueueMulti(4, 1);
  tk::RunFor(20);
  Confirm(2);
  tk::RunFor(50);
  ASSERT_EQ(g_datagrams.size(), 2u);
  // A cancel while the data service holds the datagram ends on its confirm.
  uint32_t head = 1;
  OnPers([&head] { trk_CancelServiceRequest(&head); });
  EXPECT_EQ(HeadState(), 4u);
  Confirm(0);
  EXPECT_EQ(HeadState(), 0xFFFFFFFFu);
  EXPECT_TRUE(g_results.empty());
  // The endpoint taken by another: the send is tried again every 250 ms.
  OnPers([] { (void)pd_ServiceRegister(ISP_DATA_SAP, 0x90, TASK_PERS, [](ByteStream*, uint32_t) {}, nullptr); });
  const uint64_t start = sys_NowMs();
  QueueMulti(3, 0);
  tk::RunFor(600);
  EXPECT_EQ(g_datagrams.size(), 2u);
  OnPers([] { pd_ServiceUnregister(ISP_DATA_SAP, 0x90); });
  tk::RunFor(300);
  ASSERT_EQ(g_datagrams.size(), 3u);
  EXPECT_GE(g_datagrams[2].at - start, 750u);
  EXPECT_LE(g_datagrams[2].at - start, 800u);
  Confirm(0);
}

TEST_F(IspQueueTest, TunnelModeSendsSingleBlocksAsMultiBlock) {
  // The tunnel flag with its unit (kind 2), or the second flag with the
  // radio's own unit (kind 1): unit, 0x0F, the ten octets; MFID 0xD8.
  struct Case {
    uint32_t system_value;
    bool report_flag;
    uint32_t kind;
    std::vector<uint8_t> head;
  };
  // The active unit: the registered one in trunked service, else the own.
  trk_RegistrationRecordsTestEdit()->registration.regUnitId = 0x123456;
  trk_ChannelContextTestEdit()->ownSuid.unitId = 0x123456;
  tk::RunFor(500);  // past the tunnel gap of the boot's time stamp 0
  for (const Case& c : {Case{0xABCDEF, false, 2, {0xAB, 0xCD, 0xEF}}, Case{0, true, 1, {0x12, 0x34, 0x56}}}) {
    SCOPED_TRACE(c.kind);
    g_datagrams.clear();
    trk_SiteEventsTestEdit()->systemFlag = {static_cast<uint8_t>(c.system_value != 0), c.system_value};
    trk_SiteEventsTestEdit()->serviceReport.mode = c.report_flag ? 1 : 0;
    trk_SiteEventsTestEdit()->serviceReport.flag = c.report_flag ? 1 : 0;
    Queue(0x2C, 0, 0);
    tk::RunFor(20);
    ASSERT_EQ(g_datagrams.size(), 1u);
    std::vector<uint8_t> want = c.head;
    for (uint8_t o : {0x0F, 0xAC, 0x00, 0x12, 0, 0, 0, 0, 0, 0, 0}) want.push_back(o);
    EXPECT_EQ(g_datagrams[0].bytes, want);
    EXPECT_EQ(g_datagrams[0].kind, c.kind);
    EXPECT_EQ(g_datagrams[0].mfid, 0xD8u);
    Confirm(0);
  }
  EXPECT_TRUE(g_sends.empty());
}

TEST_F(IspQueueTest, TunnelSendsKeepTheGapAfterTheStamp) {
  trk_SiteEventsTestEdit()->systemFlag = {1, 0xABCDEF};
  trk_IspTunnelStampPost(sys_NowMs());
  tk::RunFor(100);
  const uint64_t queued = sys_NowMs();
  Queue(0x2C, 0, 0);
  tk::RunFor(600);
  ASSERT_EQ(g_datagrams.size(), 1u);
  EXPECT_GE(g_datagrams[0].at - queued, 450u) << "within 450 ms of the stamp: a 450 ms wait";
  EXPECT_LE(g_datagrams[0].at - queued, 470u);
  Confirm(0);
  const uint64_t later = sys_NowMs();
  Queue(0x2C, 0, 0);
  tk::RunFor(20);
  ASSERT_EQ(g_datagrams.size(), 2u);
  EXPECT_LE(g_datagrams[1].at - later, 10u) << "past the gap: at once";
}

TEST_F(IspQueueTest, FailedSendsAreRetriedWithoutUsingASend) {
  // A failed send waits 15 ms, counts one response period and is repeated
  // at once (no send was used): 20 periods end it.
  g_link_answer = 2;
  Queue(0x2C, 1, 0);
  tk::RunFor(30'000);
  EXPECT_EQ(g_sends.size(), 20u);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].status, ISP_STATUS_GIVEN_UP);
}

TEST_F(IspQueueTest, AcknowledgementOfTheHeadsServiceWaitsLonger) {
  Trunked();
  Queue(0x2C, 1, 0);
  tk::RunFor(500);
  ASSERT_EQ(g_sends.size(), 1u);
  struct Case {
    uint32_t id, service;
    bool restarts;
  };
  // Another service or another MFID leaves the 1000 ms wait running.
  for (const Case& c : {Case{0x0020, 0x2D, false}, Case{0xD820, 0x2C, false}, Case{0x0020, 0x2C, true}}) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, c.id);
    trk_EventWrite(&e, TRK_EV_RESP_SERVICE, 1, c.service);
    RunOnTask(TASK_CP, [&e] { trk_EventPublish(&e); });
  }
  tk::RunFor(5'000);
  EXPECT_EQ(g_sends.size(), 1u) << "the acknowledgement restarted the wait with 6000 ms";
  tk::RunFor(1'700);
  EXPECT_EQ(g_sends.size(), 2u);
}

TEST_F(IspQueueTest, RequestWithoutResponseCompletesOnceSentAndTheNextWaits) {
  g_link_answer = 0;
  const uint32_t a = Queue(0x20, 0, 0);
  const uint32_t b = Queue(0x18, 0, 0);
  tk::RunFor(100);
  ASSERT_EQ(g_sends.size(), 1u) << "the second waits for the head";
  EXPECT_EQ(Opcode(g_sends[0]), 0x20u);
  OnPers([] { trk_InboundSignallingDone(nullptr); });
  tk::RunFor(100);
  ASSERT_EQ(g_sends.size(), 2u);
  EXPECT_EQ(Opcode(g_sends[1]), 0x18u);
  OnPers([] { trk_InboundSignallingDone(nullptr); });
  tk::RunFor(100);
  ASSERT_EQ(g_results.size(), 2u);
  EXPECT_EQ(g_results[0].handle, a);
  EXPECT_EQ(g_results[1].handle, b);
  EXPECT_EQ(g_results[0].status, ISP_STATUS_SENT);
  EXPECT_EQ(g_results[1].status, ISP_STATUS_SENT);
}

TEST_F(IspQueueTest, RequestWithoutArbitrationOvertakesAnUngrantedHead) {
  HoldArbiter();
  Queue(0x28, 0, 21);
  tk::RunFor(100);
  EXPECT_TRUE(g_sends.empty());
  EXPECT_EQ(HeadState(), 1u);
  Queue(0x20, 0, 0);
  tk::RunFor(100);
  ASSERT_EQ(g_sends.size(), 1u);
  EXPECT_EQ(Opcode(g_sends[0]), 0x20u);
  // The head let go of its channel request and asks again after the newcomer.
  const auto& calls = call_NetScanFake()->calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "call_ArbiterRequestTagged 21 1"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "call_ArbiterRelease"), 1);
}

TEST_F(IspQueueTest, CancelledHeadAwaitingItsGrantLetsTheNextBeSent) {
  Trunked();
  HoldArbiter();
  uint32_t h = Queue(0x28, 1, 21);
  tk::RunFor(100);
  OnPers([c = h]() mutable { trk_CancelServiceRequest(&c); });
  Queue(0x2C, 0, 21);
  tk::RunFor(100);
  EXPECT_TRUE(g_sends.empty());
  // A late grant for the cancelled handle is not the next request's.
  OnPers([h] { HeldArbiter()->granted(h); });
  tk::RunFor(100);
  EXPECT_TRUE(g_sends.empty());
  OnPers([] { HeldArbiter()->granted(HeldArbiter()->tag); });
  tk::RunFor(100);
  // The cancelled head's channel request was released; the next is granted.
  ASSERT_EQ(g_sends.size(), 1u);
  EXPECT_EQ(Opcode(g_sends[0]), 0x2Cu);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].handle, 2u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(IspQueueTest, CancelEndsWithoutCompletion) {
  g_link_answer = 0;
  const uint32_t head = Queue(0x2C, 1, 0);
  const uint32_t queued = Queue(0x28, 1, 0);
  tk::RunFor(100);
  EXPECT_EQ(HeadState(), 2u);
  OnPers([c = queued]() mutable { trk_CancelServiceRequest(&c); });
  OnPers([c = head]() mutable { trk_CancelServiceRequest(&c); });
  tk::RunFor(100);
  EXPECT_EQ(HeadState(), 4u) << "the link layer still holds the packet";
  OnPers([] { trk_InboundSignallingDone(nullptr); });
  tk::RunFor(3'000);
  EXPECT_EQ(HeadState(), 0xFFFFFFFFu);
  EXPECT_EQ(g_sends.size(), 1u) << "the cancelled second request was never sent";
  EXPECT_TRUE(g_results.empty());
  // A head waiting for its response leaves at once, timers stopped.
  g_link_answer = 1;
  const uint32_t waiting = Queue(0x2C, 1, 0);
  tk::RunFor(100);
  EXPECT_EQ(HeadState(), 0u);
  OnPers([c = waiting]() mutable { trk_CancelServiceRequest(&c); });
  tk::RunFor(5'000);
  EXPECT_EQ(HeadState(), 0xFFFFFFFFu);
  EXPECT_EQ(g_sends.size(), 2u);
  EXPECT_TRUE(g_results.empty());
}

TEST_F(IspQueueTest, HandleAfterTheLastIsOne) {
  OnPers([] { trk_IspTestSetNextHandle(0xFFFFFFFF); });
  EXPECT_EQ(Queue(0x20, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Queue(0x20, 0, 0), 1u);
}

TEST_F(IspQueueTest, TrunkedBackOffUsesTheSlotTimeNeverBelowTheFloor) {
  Trunked();
  trk_IspSlotTimePost(20);
  OnPers([] { trk_SetRequestTiming(20, 1000, 6000); });
  Queue(0x2C, 1, 0);
  tk::RunFor(40'000);
  ASSERT_EQ(g_sends.size(), 20u);
  // Gap = the 1000 ms response wait + 15 ms + k x 38 ms (k 0..4), the timers
  // rounded up to 10 ms ticks and each a tick late: 5 to 35 ms past that sum,
  // however the sends fall on the ticks. The windows of successive k do not
  // meet; a 20 ms slot would never give a gap above 1015 + 80 + 35 = 1130.
  bool long_seen = false;
  for (size_t i = 1; i < g_sends.size(); ++i) {
    const uint64_t gap = g_sends[i].at - g_sends[i - 1].at;
    bool fits = false;
    for (uint64_t k = 0; k <= 4; ++k) fits = fits || (gap >= 1020 + 38 * k && gap <= 1050 + 38 * k);
    EXPECT_TRUE(fits) << i << " gap " << gap;
    long_seen = long_seen || gap > 1130;
  }
  EXPECT_TRUE(long_seen);
}

TEST_F(IspQueueTest, RawRequestsAreCheckedAndSentAsGiven) {
  const uint16_t words[13] = {0x80 | 0x2C, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  tk::ClearLogs();
  trk_SendShortRequest(words, 0);
  trk_SendShortRequest(words, 13);
  tk::RunFor(100);
  EXPECT_TRUE(g_sends.empty());
  EXPECT_TRUE(tk::Logged(TRK_LOG_ISP_SHORT_COUNT));
  trk_SendShortRequest(words, 3);
  tk::RunFor(100);
  ASSERT_EQ(g_sends.size(), 1u);
  const std::vector<uint8_t> want = {0x00, 0x03, 0x00, 0x01,              // length 3, raw
                                     0x00, 0xAC, 0x00, 0x00, 0x00, 0x01,  // the three words
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0x01, 0x00, 0x00, 0x00};  // linkFlag 1, emergency off
  EXPECT_EQ(std::vector<uint8_t>(g_sends[0].bytes.begin() + 8, g_sends[0].bytes.end()), want);
  EXPECT_EQ(HeadState(), 0xFFFFFFFFu) << "no response expected";
}

}  // namespace
