// The inbound request queue on a booted radio and the virtual clock, with a
// fake link (the 0x185A tap, answered by the test) and the arbiter stand-in:
// send count and spacing until given up, the acknowledgement's longer wait,
// completion without a response, FIFO order and the overtaking rule,
// cancels, the handle wrap, the slot time floor and the raw requests'
// checks and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "calls/call_netscan_standins.h"
#include "core/time_base.h"
#include "cp/core/shared_state.h"
#include "tests/core/boot_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event.h"
#include "trunking/trk_event_bus.h"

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

class IspQueueTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_sends.clear();
    g_results.clear();
    g_link_answer = 1;
    call_NetScanStandinsTestReset();
    OnPers([] {
      trk_IspQueueTestReset();
      trk_IspSetLinkTap(Link);
    });
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] { trk_IspSetLinkTap(nullptr); });
    BootedTest::TearDown();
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
  call_NetScanFake()->hold_tagged = true;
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
  call_NetScanFake()->hold_tagged = true;
  uint32_t h = Queue(0x28, 1, 21);
  tk::RunFor(100);
  OnPers([c = h]() mutable { trk_CancelServiceRequest(&c); });
  call_NetScanFake()->hold_tagged = false;
  Queue(0x2C, 0, 21);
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
  // Gap = the 1000 ms response wait + 15 ms + k x 38 ms (k 0..4), each
  // timer a tick late on 10 ms ticks; a 20 ms slot never goes past 1120.
  const uint64_t allowed[] = {1040, 1080, 1120, 1150, 1190};
  bool long_seen = false;
  for (size_t i = 1; i < g_sends.size(); ++i) {
    const uint64_t gap = g_sends[i].at - g_sends[i - 1].at;
    EXPECT_TRUE(std::any_of(std::begin(allowed), std::end(allowed),
                            [gap](uint64_t a) { return gap + 5 >= a && gap <= a + 5; }))
        << i << " gap " << gap;
    long_seen = long_seen || gap >= 1180;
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
                                     0x01, 0x00, 0x00, 0x00};  // linkFlag 1, emergency off  EXPECT_EQ(std::vector<uint8_t>(g_sends[0].bytes.begin() + 8, g_sends[0].bytes.end()), want);
  EXPECT_EQ(HeadState(), 0xFFFFFFFFu) << "no response expected";
}

}  // namespace
