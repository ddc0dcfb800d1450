// The channel access client and the transmit session on a booted radio: both
// machines' cells, refusal statuses, a busy conventional channel, a grant
// taken away while transmitting, the events sent on DSP messages, and the
// session's chaining of a next request.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/conv_requests.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "radio_hw/iotxrx_tx_end.h"
#include "tests/cp/cp_audio_fixture.h"
#include "tests/doubles/cp/conv_start_tap.h"
#include "tests/doubles/p25/tx_session_tap.h"
#include "tests/p25/quiet_rf.h"

namespace {

std::vector<void*> g_released;
void Release(void* item) { g_released.push_back(item); }

// Channel event items (the queue's 8-byte copy): no-check flag, slot kind.
uint8_t g_item[8] = {1, 3};
uint8_t g_next[8] = {0, 0};

class TxSessionTest : public CpAudioTest {
 protected:
  void SetUp() override {
    CpAudioTest::SetUp();
    g_released.clear();
    OnCp([] {
      session_tap::Reset();
      p25_AccessTestReset();
      p25_TxSessionTestReset();
      p25_TxQueueTestReset();
      p25_TxSequencerTestReset();
      iotxrx_TxEndNoticeReset();
      cp_ConvRfOpsSet(&kQuietRf);
      cp_ConvMachineInit();
      cp_ConvTestSetState(CONV_LISTENING, nullptr);
      // Operating mode 1 off the data channel: starting reception does
      // nothing, the tests tell the access client that it restarted.
      cp_SharedStateModify()->NetworkType = 1;
    });
    // The DSP takes the transmit commands and never answers: the tests
    // send the sequencer's events themselves.
    board_DspP25TxSilent(true);
    tk::RunFor(5);
    tk::ClearLogs();
    board_DspClearLogs();
  }
  void TearDown() override {
    board_DspP25TxSilent(false);
    cp_ConvStartTap(nullptr);
    if (tk::LastFatal() == nullptr) OnCp([] { p25_TxSequencerTestReset(); });
    cp_ConvRfOpsSet(nullptr);
    CpAudioTest::TearDown();
  }
  void Cp(std::function<void()> fn) {
    OnCp(std::move(fn));
    tk::RunFor(5);
  }
  static P25TxRequest Req(void* item = g_item, uint32_t type = 2) { return P25TxRequest{0x40, type, item, &Release}; }
  void Both(uint32_t access, uint32_t session, bool granted = false) {
    Cp([=] {
      p25_AccessTestSetState(access);
      const P25TxRequest r = Req();
      p25_TxSessionTestSetState(session, &r, granted ? p25_AccessRecordGet() : nullptr);
    });
  }
  uint32_t Acc(uint32_t event) {
    uint32_t taken = 9;
    Cp([&] { taken = p25_AccessEvent(event); });
    return taken;
  }
  static const ConvClientOps* Ops() { return p25_AccessClientOps(); }
  // A machine's cells: state -> {event -> next state}; events not listed
  // are not taken and leave the state. Each event 0..last is sent in each
  // state (set by into); check sees whether the cell is listed and what the
  // sender answered.
  using CellTable = std::map<uint32_t, std::map<uint32_t, uint32_t>>;
  void Cells(const CellTable& table, uint32_t last, const std::function<void(uint32_t)>& into,
             uint32_t (*send)(uint32_t), uint32_t (*state_get)(),
             const std::function<void(uint32_t, bool, uint32_t)>& check) {
    for (const auto& [state, cells] : table) {
      for (uint32_t event = 0; event <= last; event++) {
        SCOPED_TRACE(testing::Message() << "state " << state << " event " << event);
        into(state);
        tk::ClearLogs();
        uint32_t taken = 9, next = 99;
        OnCp([&] {
          taken = send(event);
          next = state_get();
        });
        tk::RunFor(5);
        const auto it = cells.find(event);
        EXPECT_EQ(next, it != cells.end() ? it->second : state);
        check(event, it != cells.end(), taken);
      }
    }
  }
  // The notices the idle queue got, in order: 1 done, 2 ended, 3 started,
  // 4 failed (it logs each as not taken in its idle state).
  static std::vector<uint32_t> QueueNotices() {
    std::vector<uint32_t> out;
    for (const HalLogRecord& r : tk::Logs())
      if (r.line == P25_LOG_TXQ_NOT_TAKEN) out.push_back(r.aux1);
    return out;
  }
  // Completions as statuses: done is 0, a failure carries the session's status.
  static std::vector<uint32_t> Completions() {
    std::vector<uint32_t> out;
    for (uint32_t n : QueueNotices())
      if (n == P25_QEV_DONE || n == P25_QEV_FAILED) out.push_back(n == P25_QEV_DONE ? 0 : p25_TxSessionStatusGet());
    return out;
  }
  // The previous request done on its access (the transmitter still on) and a
  // request started on that access; access requests are recorded, not placed.
  void StartOnTheSameAccess();
  // Sequences started: transmit starts (command 102) sent to the DSP.
  static size_t SequenceStarts() { return Log({102}).size(); }
  static void ClearObservations() {
    tk::ClearLogs();
    board_DspClearLogs();
    g_released.clear();
  }
};

// Every cell of the access machine: taken or not and the next state.
// Events 3, 4 and 7 (sent on DSP messages) not taken are logged and
// answered as taken.
TEST_F(TxSessionTest, AccessCells) {
  // state -> {event -> next}; events missing are not taken.
  const CellTable table = {
      {P25_ACCESS_OFF, {{2, P25_ACCESS_OFF}, {3, P25_ACCESS_IDLE}, {4, P25_ACCESS_OFF}}},
      {P25_ACCESS_IDLE,
       {{0, P25_ACCESS_PENDING},
        {2, P25_ACCESS_IDLE},
        {3, P25_ACCESS_IDLE},
        {4, P25_ACCESS_OFF},
        {6, P25_ACCESS_IDLE},
        {8, P25_ACCESS_IDLE}}},
      {P25_ACCESS_PENDING, {{2, P25_ACCESS_IDLE}, {5, P25_ACCESS_IDLE}, {6, P25_ACCESS_GRANTED}}},
      {P25_ACCESS_GRANTED,
       {{1, P25_ACCESS_RELEASED}, {2, P25_ACCESS_LOST}, {7, P25_ACCESS_DSP_TX}, {8, P25_ACCESS_GRANTED}}},
      {P25_ACCESS_DSP_TX,
       {{1, P25_ACCESS_RELEASED}, {2, P25_ACCESS_LOST}, {7, P25_ACCESS_DSP_TX}, {8, P25_ACCESS_DSP_TX}}},
      {P25_ACCESS_RELEASED, {{2, P25_ACCESS_RELEASED}, {3, P25_ACCESS_RELEASED}, {8, P25_ACCESS_RESTARTING}}},
      {P25_ACCESS_LOST,
       {{1, P25_ACCESS_RESTARTING},
        {2, P25_ACCESS_LOST},
        {3, P25_ACCESS_LOST},
        {7, P25_ACCESS_LOST},
        {8, P25_ACCESS_LOST}}},
      {P25_ACCESS_RESTARTING, {{2, P25_ACCESS_RESTARTING}, {3, P25_ACCESS_IDLE}}},
  };
  Cells(
      table, 8, [this](uint32_t state) { Both(state, P25_SESS_IDLE); }, &p25_AccessEvent, &p25_AccessStateGet,
      [](uint32_t event, bool listed, uint32_t taken) {
        const bool dsp = event == 3 || event == 4 || event == 7;
        EXPECT_EQ(taken, listed || dsp ? 1u : 0u);
        EXPECT_EQ(tk::Logged(P25_LOG_ACCESS_DSP_EVENT), dsp && !listed);
      });
}

// An event posted by the request layer's client operations that the state
// does not take stops the radio with the event and the state.
TEST_F(TxSessionTest, PostedEventNotTakenIsFatal) {
  EXPECT_FATAL(Cp([] { Ops()->refused(nullptr, 0, 0, 0x20); }), P25_ACC_FAILED, P25_ACCESS_OFF);
}

TEST_F(TxSessionTest, RefusalReasonGivesTheStatus) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0x2000, 3}, {0x20, 3},   {0x10, 3}, {0x2030, 3},
                                                 {0x1, 1},    {0x4000, 1}, {0x80, 1}, {0, 1}};
  for (const auto& [bits, status] : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << bits);
    Both(P25_ACCESS_PENDING, P25_SESS_WAIT_ACCESS);
    ClearObservations();
    Cp([b = bits] { Ops()->refused(nullptr, 0, 0, b); });
    EXPECT_EQ(Completions(), std::vector<uint32_t>{status});
    EXPECT_EQ(g_released, std::vector<void*>{g_item});
    EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE);
    EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_IDLE);
  }
  // A request ended before it was granted: refused with status 1.
  Both(P25_ACCESS_PENDING, P25_SESS_WAIT_ACCESS);
  ClearObservations();
  Cp([] { Ops()->ended(nullptr, 0, 0, 0); });
  EXPECT_EQ(Completions(), std::vector<uint32_t>{1});
}

// A busy conventional operation, or a client that has not seen reception
// start, refuses at once: status 1, the client entry freed, the access
// client never pending.
TEST_F(TxSessionTest, RequestRefusedAtOnce) {
  struct Case {
    bool busy;
    uint32_t access;
  };
  for (const Case c : {Case{true, P25_ACCESS_IDLE}, Case{false, P25_ACCESS_OFF}}) {
    SCOPED_TRACE(c.busy ? "busy" : "off");
    Cp([c] {
      p25_AccessTestReset();
      p25_AccessTestSetState(c.access);
      cp_ConvTestSetTransmitting(c.busy);
    });
    ClearObservations();
    EXPECT_EQ(p25_AccessRecordGet()->client, CP_CONV_CLIENT_NONE);
    Cp([c] {
      const P25TxRequest r = Req();
      p25_TxSessionStart(&r);
      EXPECT_EQ(p25_AccessStateGet(), c.access);
      EXPECT_EQ(p25_AccessRecordGet()->kind, 0x40u);
      EXPECT_EQ(p25_AccessRecordGet()->no_check, 1);
      EXPECT_EQ(cp_ConvClientFind(3), p25_AccessRecordGet()->client) << "entry of the item's slot kind";
    });
    EXPECT_EQ(Completions(), std::vector<uint32_t>{1});
    EXPECT_EQ(p25_TxSessionStatusGet(), 1u);
    EXPECT_EQ(g_released, std::vector<void*>{g_item});
    EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_IDLE);
    EXPECT_EQ(p25_AccessStateGet(), c.access);
    EXPECT_EQ(cp_ConvClientFind(3), CP_CONV_CLIENT_NONE) << "entry freed";
    Cp([] { cp_ConvTestSetTransmitting(false); });
  }
}

// The whole path of one transmission through both machines.
TEST_F(TxSessionTest, SimpleSession) {
  Both(P25_ACCESS_PENDING, P25_SESS_WAIT_ACCESS);
  EXPECT_EQ(Acc(P25_ACC_TX_ASKED), 1u);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_SENDING);
  EXPECT_EQ(SequenceStarts(), 1u);
  EXPECT_EQ(p25_TxHandshakeState(), P25_HS_STARTING);
  EXPECT_EQ(g_released, std::vector<void*>{g_item});
  EXPECT_EQ(Acc(P25_ACC_DSP_TX), 1u);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_DSP_TX);
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STARTED); });
  EXPECT_EQ(QueueNotices(), std::vector<uint32_t>{P25_QEV_STARTED});
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_SEQ_DONE); });
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_DONE);
  EXPECT_EQ(Completions(), std::vector<uint32_t>{0});
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STOPPED); });
  EXPECT_EQ(iotxrx_TxEndNoticeCount(), 1u);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_RELEASED);
  EXPECT_EQ(Acc(P25_ACC_RESTART), 1u);
  EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_IDLE);
  EXPECT_EQ(QueueNotices(), (std::vector<uint32_t>{P25_QEV_STARTED, P25_QEV_DONE, P25_QEV_ENDED}))
      << "ended without a second completion";
  EXPECT_FALSE(tk::Logged(P25_LOG_SESSION_NOT_TAKEN));
  EXPECT_FALSE(tk::Logged(P25_LOG_SESSION_NO_GRANT));
}

// A grant taken away while transmitting ends the session with status 2; the
// next request is only taken once reception restarted.
TEST_F(TxSessionTest, GrantTakenAwayWhileTransmitting) {
  Both(P25_ACCESS_DSP_TX, P25_SESS_ACTIVE, true);
  Cp([] { p25_TxSequenceStart(g_item, 2); });
  Cp([] { Ops()->flushed(nullptr, 0, 0, 0); });
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_LOST);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_STOPPING);
  EXPECT_EQ(p25_TxSessionStatusGet(), 2u);
  EXPECT_EQ(Log({104}).size(), 1u) << "the sequence stopped: the start cancelled";
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_SEQ_DONE); });
  EXPECT_EQ(Completions(), std::vector<uint32_t>{2});
  EXPECT_EQ(Acc(P25_ACC_QUEUED), 0u);
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STOPPED); });
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_RESTARTING);
  EXPECT_EQ(Acc(P25_ACC_QUEUED), 0u);
  EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_IDLE);
  EXPECT_EQ(QueueNotices(), std::vector<uint32_t>{P25_QEV_FAILED}) << "completed once";
  // Reception ended (result 2) takes an idle client off.
  EXPECT_EQ(Acc(P25_ACC_RX_ENDED), 1u);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_OFF);
  // In pending it is not taken: logged, the radio runs on.
  Both(P25_ACCESS_PENDING, P25_SESS_IDLE);
  EXPECT_EQ(Acc(P25_ACC_RX_ENDED), 1u);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_PENDING);
  EXPECT_TRUE(tk::Logged(P25_LOG_ACCESS_DSP_EVENT));
}

// A request completes once: a grant taken away before or after its sequence
// finished leaves one completion; reception restarting afterwards ends a
// successful request and adds nothing to a failed one.
TEST_F(TxSessionTest, ARequestCompletesOnceWhenItsGrantIsTakenAway) {
  struct Case {
    const char* name;
    bool finished_first;  // the sequence finished before the grant went
    std::vector<uint32_t> notices;
  };
  const Case cases[] = {
      {"taken away, then finished", false, {P25_QEV_FAILED}},
      {"finished, then taken away", true, {P25_QEV_DONE, P25_QEV_ENDED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Both(P25_ACCESS_DSP_TX, P25_SESS_ACTIVE, true);
    ClearObservations();
    if (c.finished_first) Cp([] { (void)p25_TxSessionEvent(P25_SESSION_SEQ_DONE); });
    Cp([] { Ops()->flushed(nullptr, 0, 0, 0); });
    if (!c.finished_first) Cp([] { (void)p25_TxSessionEvent(P25_SESSION_SEQ_DONE); });
    Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STOPPED); });
    EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
    EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_IDLE);
    EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE);
    EXPECT_EQ(QueueNotices(), c.notices);
    EXPECT_FALSE(tk::Logged(P25_LOG_ACCESS_GRANT)) << "the session gave back the grant it held";
  }
}

std::vector<ConvRequest> g_conv_starts;
void RecordConvStart(const ConvRequest* r, ConvCompletionFn, uint32_t) { g_conv_starts.push_back(*r); }

void TxSessionTest::StartOnTheSameAccess() {
  g_conv_starts.clear();
  Both(P25_ACCESS_DSP_TX, P25_SESS_DONE, true);
  ClearObservations();
  Cp([] {
    cp_ConvStartTap(&RecordConvStart);
    const P25TxRequest r = Req(g_next, 3);
    p25_TxSessionStart(&r);
  });
}

// The request handed to the conventional request layer, and giving the
// grant back with a pointer that is not the grant: logged, released anyway.
TEST_F(TxSessionTest, AccessRequestRecordAndRelease) {
  g_conv_starts.clear();
  Cp([] {
    cp_ConvStartTap(&RecordConvStart);
    p25_AccessTestSetState(P25_ACCESS_IDLE);
    const P25TxRequest r = Req();
    p25_TxSessionStart(&r);
  });
  ASSERT_EQ(g_conv_starts.size(), 1u);
  const ConvRequest& q = g_conv_starts[0];
  EXPECT_EQ(q.kind, 0x40u);
  EXPECT_EQ(q.client, cp_ConvClientFind(3));
  EXPECT_EQ(q.type, 4u);
  EXPECT_EQ(q.activity_kind, P25_ACCESS_KIND);
  EXPECT_EQ(q.start_delay_ms | q.end_delay_ms, 0);
  EXPECT_EQ(q.no_check, 1);
  EXPECT_EQ(q.flag_b | q.flag_c, 0);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_PENDING);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_WAIT_ACCESS);
  Cp([] { cp_ConvStartTap(nullptr); });

  Both(P25_ACCESS_GRANTED, P25_SESS_IDLE);
  tk::ClearLogs();
  static const ConvRequest other{};
  const ConvRequest* held = &other;
  Cp([&] { p25_AccessRelease(&held); });
  EXPECT_TRUE(tk::Logged(P25_LOG_ACCESS_GRANT));
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_RELEASED);
}

// The transmitter stops before the sequence ends and a new request arrives
// while the channel is given back: the first completes with 2 once reception
// restarted, the second then asks for access afresh.
TEST_F(TxSessionTest, NextRequestWhileReleasingAsksForAccessAgain) {
  g_conv_starts.clear();
  Both(P25_ACCESS_GRANTED, P25_SESS_SENDING, true);
  Cp([] {
    cp_ConvStartTap(&RecordConvStart);
    (void)p25_TxSessionEvent(P25_SESSION_TX_STOPPED);
  });
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_RELEASING);
  EXPECT_EQ(p25_TxSessionStatusGet(), 2u);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_RELEASED);
  Cp([] {
    const P25TxRequest r = Req(g_next, 3);
    p25_TxSessionStart(&r);
  });
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_RELEASING_NEXT);
  EXPECT_TRUE(QueueNotices().empty());
  EXPECT_EQ(Acc(P25_ACC_RESTART), 1u);
  EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
  EXPECT_EQ(QueueNotices(), std::vector<uint32_t>{P25_QEV_FAILED});
  EXPECT_EQ(p25_TxSessionStatusGet(), 0u) << "the new request's";
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_WAIT_ACCESS);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_PENDING);
  ASSERT_EQ(g_conv_starts.size(), 1u);
  EXPECT_EQ(g_conv_starts[0].no_check, 0) << "the new item's";
  EXPECT_TRUE(g_released.empty()) << "the new item is held";
  Cp([] { cp_ConvStartTap(nullptr); });
}

// A request while the request layer only ends the last transmission (its
// activities over, the transmitter going off: the link's released grant,
// whose hang end restarted reception just before) goes to the layer, which
// keys again for it at that end: not refused, nothing completed. Busy with
// anything more (the hang wait, transmitting) it is refused at once as
// before.
TEST_F(TxSessionTest, RequestWhileTheLayerOnlyEndsATransmissionWaitsForItsKeying) {
  struct Case {
    const char* name;
    uint32_t phase;
    bool taken;
  };
  const Case cases[] = {{"ending", 5, true}, {"hang wait", 3, false}, {"transmitting", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cp([c] {
      p25_AccessTestReset();
      p25_AccessTestSetState(P25_ACCESS_IDLE);
      cp_ConvRequestsTestReset();
      cp_ConvTestSetPhase(c.phase);
    });
    ClearObservations();
    g_conv_starts.clear();
    Cp([] {
      cp_ConvStartTap(&RecordConvStart);
      const P25TxRequest r = Req(g_next, 3);
      p25_TxSessionStart(&r);
    });
    if (c.taken) {
      EXPECT_TRUE(Completions().empty());
      EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_WAIT_ACCESS);
      EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_PENDING);
      EXPECT_TRUE(g_released.empty()) << "the item is held for its sending";
      ASSERT_EQ(g_conv_starts.size(), 1u) << "the request reached the layer";
      EXPECT_EQ(g_conv_starts[0].activity_kind, P25_ACCESS_KIND);
    } else {
      EXPECT_TRUE(g_conv_starts.empty());
      EXPECT_EQ(Completions(), std::vector<uint32_t>{1});
      EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_IDLE);
      EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE);
      EXPECT_EQ(g_released, std::vector<void*>{g_next});
    }
    Cp([] {
      cp_ConvStartTap(nullptr);
      p25_TxSessionTestReset();
      p25_AccessTestReset();
      cp_ConvRequestsTestReset();
    });
  }
}

// Every cell of the session machine, events 0..9: taken and the next state.
TEST_F(TxSessionTest, SessionCells) {
  const CellTable table = {
      {P25_SESS_IDLE, {{0, P25_SESS_WAIT_ACCESS}}},
      {P25_SESS_WAIT_ACCESS,
       {{1, P25_SESS_IDLE}, {2, P25_SESS_SENDING}, {7, P25_SESS_ABORT_WAIT}, {9, P25_SESS_ABORT_WAIT}}},
      {P25_SESS_SENDING, {{5, P25_SESS_RELEASING}, {7, P25_SESS_SENDING}, {8, P25_SESS_DSP_TX}, {9, P25_SESS_SENDING}}},
      {P25_SESS_ABORT_WAIT,
       {{1, P25_SESS_IDLE}, {2, P25_SESS_RELEASING}, {7, P25_SESS_ABORT_WAIT}, {9, P25_SESS_ABORT_WAIT}}},
      {P25_SESS_RELEASING, {{0, P25_SESS_RELEASING_NEXT}, {6, P25_SESS_IDLE}, {7, P25_SESS_RELEASING}}},
      {P25_SESS_RELEASING_NEXT, {{6, P25_SESS_WAIT_ACCESS}, {7, P25_SESS_RELEASING}}},
      {P25_SESS_DSP_TX, {{3, P25_SESS_ACTIVE}, {5, P25_SESS_RELEASING}, {7, P25_SESS_STOPPING}}},
      {P25_SESS_ACTIVE, {{3, P25_SESS_ACTIVE}, {4, P25_SESS_DONE}, {5, P25_SESS_RELEASING}, {7, P25_SESS_STOPPING}}},
      {P25_SESS_STOPPING,
       {{0, P25_SESS_STOPPING_NEXT},
        {3, P25_SESS_STOPPING},
        {4, P25_SESS_DONE},
        {5, P25_SESS_RELEASING},
        {7, P25_SESS_STOPPING}}},
      {P25_SESS_DONE, {{0, P25_SESS_DSP_TX}, {5, P25_SESS_RELEASING}, {7, P25_SESS_STOPPING}}},
      {P25_SESS_STOPPING_NEXT,
       {{3, P25_SESS_STOPPING_NEXT}, {4, P25_SESS_DSP_TX}, {5, P25_SESS_RELEASING_NEXT}, {7, P25_SESS_STOPPING}}},
  };
  Cells(
      table, 9, [this](uint32_t state) { Both(P25_ACCESS_IDLE, state); }, &p25_TxSessionEvent, &p25_TxSessionStateGet,
      [](uint32_t, bool listed, uint32_t taken) {
        EXPECT_EQ(taken, listed ? 1u : 0u);
        EXPECT_EQ(tk::Logged(P25_LOG_SESSION_NOT_TAKEN), !listed);
      });
}

// The edges: an abort while waiting for access, a request while stopping,
// the handshake cancel, a start not taken and a start without an item.
TEST_F(TxSessionTest, AbortWhileWaitingForAccess) {
  Both(P25_ACCESS_PENDING, P25_SESS_WAIT_ACCESS);
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_ABORT); });
  EXPECT_EQ(g_released, std::vector<void*>{g_item}) << "released at once";
  Cp([] { Ops()->refused(nullptr, 0, 0, 0); });
  EXPECT_EQ(Completions(), std::vector<uint32_t>{1});
  // Granted instead: given back at once, completion 2 after reception is back.
  Both(P25_ACCESS_PENDING, P25_SESS_WAIT_ACCESS);
  ClearObservations();
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_ABORT); });
  EXPECT_EQ(Acc(P25_ACC_TX_ASKED), 1u);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_RELEASING);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_RELEASED);
  EXPECT_EQ(SequenceStarts(), 0u);
  EXPECT_EQ(Acc(P25_ACC_RESTART), 1u);
  EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
  EXPECT_EQ(Completions(), std::vector<uint32_t>{2});
}

TEST_F(TxSessionTest, RequestWhileStoppingRunsOnTheSameAccess) {
  Both(P25_ACCESS_DSP_TX, P25_SESS_STOPPING, true);
  Cp([] {
    const P25TxRequest r = Req(g_next, 3);
    p25_TxSessionStart(&r);
  });
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_STOPPING_NEXT);
  EXPECT_TRUE(tk::Logged(P25_LOG_SESSION_ITEM_HELD));
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_SEQ_DONE); });
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_DSP_TX);
  EXPECT_EQ(SequenceStarts(), 1u);
  EXPECT_TRUE(g_released.empty()) << "kept until its transmission starts";
  EXPECT_EQ(Completions(), std::vector<uint32_t>{0});
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_DSP_TX) << "same access";
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STARTED); });
  EXPECT_EQ(g_released, std::vector<void*>{g_next});
}

// A request handed over within the previous one's completion starts on the
// same access; the previous transmission's transmitter stop (the DSP's idle
// stop) arrives before the new transmission starts. The request is neither
// failed nor lost: access goes back, is asked for again once reception
// restarted, and the item is sent on the new grant.
TEST_F(TxSessionTest, RequestStartedOnTheSameAccessIsSentAgainWhenTheTransmitterStopsFirst) {
  StartOnTheSameAccess();
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_DSP_TX);
  EXPECT_EQ(SequenceStarts(), 1u);
  EXPECT_TRUE(g_released.empty());
  // The DSP ends its transmitter before the new start took: the sequencer
  // drops the sequence and reports the transmitter stopped.
  Cp([] { (void)p25_TxHandshakeEvent(P25_HSE_FAILURE); });
  Cp([] {
    const uint8_t stopped[16] = {};
    p25_TxStopped(stopped);
  });
  EXPECT_EQ(iotxrx_TxEndNoticeCount(), 1u) << "the previous transmission's end";
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_RELEASED);
  EXPECT_EQ(Acc(P25_ACC_RESTART), 1u);
  EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
  EXPECT_TRUE(QueueNotices().empty()) << "neither completed nor ended";
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_WAIT_ACCESS);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_PENDING);
  ASSERT_EQ(g_conv_starts.size(), 1u) << "access asked for again";
  EXPECT_TRUE(g_released.empty());
  EXPECT_EQ(Acc(P25_ACC_TX_ASKED), 1u);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_SENDING);
  EXPECT_EQ(SequenceStarts(), 2u) << "sent on the new grant";
  EXPECT_EQ(g_released, std::vector<void*>{g_next});
  EXPECT_EQ(Acc(P25_ACC_DSP_TX), 1u);
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STARTED); });
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_SEQ_DONE); });
  EXPECT_EQ(Completions(), std::vector<uint32_t>{0});
  EXPECT_EQ(g_released.size(), 1u) << "released once";
  EXPECT_FALSE(tk::Logged(P25_LOG_SESSION_NOT_TAKEN));
  Cp([] { cp_ConvStartTap(nullptr); });
}

// The kept item's other ends: released once and the request reported, never
// dropped unreported. A stop before the transmission started (the grant
// taken away) fails it with 2; a stop while waiting to be sent again fails
// it with 2 once reception restarted; a refusal of the new access fails it
// with 1.
TEST_F(TxSessionTest, AKeptItemIsReleasedOnceAndItsRequestReported) {
  struct Case {
    const char* name;
    std::function<void()> after_start;
    uint32_t status;
  };
  const Case cases[] = {
      {"stopped before its transmission",
       [this] {
         Cp([] { p25_TxSessionStop(1); });
         Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STOPPED); });
         EXPECT_EQ(Acc(P25_ACC_RESTART), 1u);
         EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
       },
       2},
      {"stopped while waiting to be sent again",
       [this] {
         Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STOPPED); });
         Cp([] { p25_TxSessionStop(1); });
         EXPECT_EQ(Acc(P25_ACC_RESTART), 1u);
         EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
       },
       2},
      {"the new access refused",
       [this] {
         Cp([] { (void)p25_TxSessionEvent(P25_SESSION_TX_STOPPED); });
         EXPECT_EQ(Acc(P25_ACC_RESTART), 1u);
         EXPECT_EQ(Acc(P25_ACC_RX_STARTED), 1u);
         Cp([] { Ops()->refused(nullptr, 0, 0, 0); });
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOnTheSameAccess();
    c.after_start();
    EXPECT_EQ(g_released, std::vector<void*>{g_next});
    EXPECT_EQ(Completions(), std::vector<uint32_t>{c.status});
    EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_IDLE);
    Cp([] {
      cp_ConvStartTap(nullptr);
      p25_TxSessionTestReset();
      p25_AccessTestReset();
    });
  }
}

TEST_F(TxSessionTest, StopWhileSendingCancelsTheHandshake) {
  Both(P25_ACCESS_GRANTED, P25_SESS_SENDING, true);
  // No transmission started yet: the handshake does not take the cancel.
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_ABORT); });
  EXPECT_TRUE(tk::Logged(P25_LOG_SESSION_CANCEL));
  EXPECT_EQ(Log({104}).size(), 0u);
  tk::ClearLogs();
  Cp([] { p25_TxSequenceStart(g_item, 2); });
  Cp([] { (void)p25_TxSessionEvent(P25_SESSION_STOP); });
  EXPECT_EQ(p25_TxHandshakeState(), P25_HS_CANCELLING);
  EXPECT_EQ(Log({104}).size(), 1u);
  EXPECT_FALSE(tk::Logged(P25_LOG_SESSION_CANCEL));
}

TEST_F(TxSessionTest, StartNotTakenCompletesWithOne) {
  Both(P25_ACCESS_GRANTED, P25_SESS_SENDING);
  ClearObservations();
  Cp([] {
    const P25TxRequest r = Req(g_next, 1);
    p25_TxSessionStart(&r);
  });
  EXPECT_EQ(g_released, std::vector<void*>{g_next});
  EXPECT_EQ(QueueNotices(), std::vector<uint32_t>{P25_QEV_FAILED});
  EXPECT_EQ(SequenceStarts(), 0u);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_SENDING);
}

TEST_F(TxSessionTest, StartWithoutAnItemIsFatal) {
  EXPECT_FATAL(Cp([] {
                 const P25TxRequest r{0x40, 2, nullptr, &Release};
                 p25_TxSessionStart(&r);
               }),
               0x40, 2);
}

// The access word per type code: slot kind and no-check from the item.
TEST_F(TxSessionTest, AccessWordPerTypeCode) {
  struct Case {
    uint32_t type;
    P25AccessWord want;
  };
  const Case cases[] = {{1, {0x40, 1, 0, 0}}, {2, {0x40, 1, 3, 1}}, {4, {0x40, 1, 3, 1}}, {5, {0x40, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Both(P25_ACCESS_GRANTED, P25_SESS_SENDING);
    Cp([t = c.type] {
      const P25TxRequest r = Req(g_item, t);
      p25_TxSessionStart(&r);
    });
    const P25AccessWord w = p25_TxSessionAccessWordGet();
    EXPECT_EQ(w.request_code, c.want.request_code);
    EXPECT_EQ(w.no_check, c.want.no_check);
    EXPECT_EQ(w.slot_kind, c.want.slot_kind);
    EXPECT_EQ(w.slot_kind_given, c.want.slot_kind_given);
  }
}

}  // namespace
