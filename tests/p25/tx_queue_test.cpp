// The transmit request queue on a selected P25 link with the session
// stand-in: priority, replacement, the queue machine's paths, refusals, the
// conventional client notices, PERS events and the link event post.
#include "p25/link/tx_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/heap.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/shared_state.h"
#include "cp/scan/channel_sweep.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "pers/pers_cp_services.h"
#include "tests/core/boot_resets.h"
#include "tests/cp/cp_audio_fixture.h"
#include "tests/doubles/p25/tx_session_tap.h"
#include "trunking/isp_queue.h"
#include "trunking/operation_state.h"
#include "trunking/trk_hunt_state.h"

namespace {

std::vector<void*> g_done;
std::vector<void*> g_failed;
void Done(void* item) { g_done.push_back(item); }
void Failed(void* item) { g_failed.push_back(item); }

// The fake conventional client: (slot, value) per call.
std::vector<std::pair<uint32_t, uint32_t>> g_client;
void Slot0(const ConvRequest*, uint32_t, uint32_t, uint32_t v) { g_client.emplace_back(0, v); }
void Slot1(const ConvRequest*, uint32_t, uint32_t, uint32_t v) { g_client.emplace_back(1, v); }
void Slot2(const ConvRequest*, uint32_t, uint32_t, uint32_t v) { g_client.emplace_back(2, v); }
const ConvClientOps kClient{&Slot0, &Slot1, &Slot2, nullptr};

PdLinkFrame* Frame(uint16_t first_word = 0, uint32_t block_bytes = 36) {
  auto* f = static_cast<PdLinkFrame*>(sys_Malloc(sizeof(PdLinkFrame)));
  *f = PdLinkFrame{};
  f->first_word = first_word;
  f->header = static_cast<uint8_t*>(sys_Malloc(12));
  f->header_bytes = 12;
  f->blocks = static_cast<uint8_t*>(sys_Malloc(block_bytes));
  f->block_bytes = block_bytes;
  f->done = &Done;
  f->failed = &Failed;
  return f;
}

P25ExternalItem* External() {
  auto* e = static_cast<P25ExternalItem*>(sys_Malloc(sizeof(P25ExternalItem)));
  *e = P25ExternalItem{};
  e->done = &Done;
  e->failed = &Failed;
  return e;
}

// A 0x185a message: n, raw flag, twelve words, frame selector, lead byte.
void Signalling(uint16_t n, uint16_t first_word) {
  uint8_t m[sizeof(TaskMessage) + 30] = {};
  auto* head = reinterpret_cast<TaskMessage*>(m);
  head->size = sizeof m;
  head->id = 0x185a;
  uint8_t* b = m + sizeof(TaskMessage);
  b[0] = static_cast<uint8_t>(n >> 8);
  b[1] = static_cast<uint8_t>(n);
  b[4] = static_cast<uint8_t>(first_word >> 8);
  b[5] = static_cast<uint8_t>(first_word);
  b[28] = 1;
  b[29] = 0x5A;
  p25_QueueSignalling(head);
}

class P25TxQueueTest : public CpAudioTest {
 protected:
  // The queue's own PERS events (0x0C4F..0x0C52); the answers to the session
  // command that the channel events carry are the end-to-end tests' matter.
  static std::vector<uint16_t> QueueEvents() {
    std::vector<uint16_t> out;
    for (uint16_t id : Events())
      if (id >= P25_EVT_TX_STARTED && id <= P25_EVT_EXT_TX_ENDED) out.push_back(id);
    return out;
  }
  void SetUp() override {
    CpAudioTest::SetUp();
    Codeplug();
    Reset();
  }
  void Reset() {
    g_done.clear();
    g_failed.clear();
    g_client.clear();
    Cp([] {
      cp_ChannelSweepTestStateSet(0);
      pers_EventFanoutTestSet(false, false);
      cp_ChannelModesTestReset();
      cp_ConvRequestsTestReset();
      ResetP25Link();
      session_tap::Reset();
      p25_TxSessionTapSet(&session_tap::kRecording);
      p25_TxQueueTestReset();
      p25_LayerReset();
      (void)p25_LinkEvent(P25_LEV_SELECT);
      RadioSharedState* s = cp_SharedStateModify();
      s->ChannelKind = P25_RX_DIGITAL;
      s->NetworkType = 0;
      s->SiteByte4 = 0;
      s->TxTalkgroup = 5;
      s->TxCallType = 2;
      s->DigitalCapable = 7;
    });
    Events().clear();
    trk_IspQueueTestReset();
    isp_reports_before_[0] = IspReportsLogged(0);
    isp_reports_before_[1] = IspReportsLogged(1);
  }
  // The link's answers to signalling requests as the inbound request queue
  // took them since Reset: 1 sent, 0 failed (with no request queued each is
  // logged as a report without a head).
  size_t IspReports(uint32_t sent) {
    RunOnTask(TASK_PERS, [] {});
    return IspReportsLogged(sent) - isp_reports_before_[sent];
  }
  static size_t IspReportsLogged(uint32_t sent) {
    size_t n = 0;
    for (const HalLogRecord& r : tk::Logs()) n += r.line == TRK_LOG_ISP_NO_HEAD && r.aux1 == sent;
    return n;
  }
  size_t isp_reports_before_[2] = {};
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnCp([] { p25_TxQueueTestReset(); });
    p25_TxSessionTapSet(nullptr);
    CpAudioTest::TearDown();
  }
  void Cp(std::function<void()> fn) {
    OnCp(std::move(fn));
    tk::RunFor(5);
  }
  static std::vector<uint32_t> Types() {
    std::vector<uint32_t> t;
    for (const P25TxRequest& r : session_tap::Recorded().sessions) t.push_back(r.type_code);
    return t;
  }
  // The session's end of a transmission: the link may take the next request.
  void Finish(uint32_t status) {
    Cp([=] {
      (void)p25_LinkEvent(status == 0 ? P25_LEV_TX_DONE_MORE : P25_LEV_TX_ENDED);
      p25_TxQueueComplete(status);
    });
  }
  uint32_t Client() {
    uint32_t index = 0;
    Cp([&] { index = cp_ConvClientRegister(0x77, &kClient); });
    return index;
  }
};

// Every cell of the queue machine with one class-0 request at most: next
// state, a transmit request posted, or the event logged as not taken.
TEST_F(P25TxQueueTest, MachineCells) {
  struct Cell {
    uint32_t state, event, next;
    uint32_t posted;
    bool logged;
  };
  const Cell cells[] = {
      {P25_TXQ_IDLE, 0, P25_TXQ_REQUESTED, 1, false},
      {P25_TXQ_IDLE, 1, P25_TXQ_IDLE, 0, true},
      {P25_TXQ_IDLE, 2, P25_TXQ_IDLE, 0, true},
      {P25_TXQ_IDLE, 3, P25_TXQ_IDLE, 0, true},
      {P25_TXQ_IDLE, 4, P25_TXQ_IDLE, 0, true},
      {P25_TXQ_REQUESTED, 0, P25_TXQ_REQUESTED, 0, false},
      {P25_TXQ_REQUESTED, 1, P25_TXQ_IDLE, 0, false},
      {P25_TXQ_REQUESTED, 2, P25_TXQ_IDLE, 0, false},
      {P25_TXQ_REQUESTED, 3, P25_TXQ_TRANSMITTING, 0, false},
      {P25_TXQ_REQUESTED, 4, P25_TXQ_IDLE, 0, false},
      {P25_TXQ_TRANSMITTING, 0, P25_TXQ_TRANSMITTING, 0, false},
      {P25_TXQ_TRANSMITTING, 1, P25_TXQ_BLOCKED, 0, false},
      {P25_TXQ_TRANSMITTING, 2, P25_TXQ_TRANSMITTING, 0, false},
      {P25_TXQ_TRANSMITTING, 3, P25_TXQ_TRANSMITTING, 0, false},
      {P25_TXQ_TRANSMITTING, 4, P25_TXQ_IDLE, 0, false},
      {P25_TXQ_BLOCKED, 0, P25_TXQ_TRANSMITTING, 1, false},
      {P25_TXQ_BLOCKED, 1, P25_TXQ_BLOCKED, 0, true},
      {P25_TXQ_BLOCKED, 2, P25_TXQ_IDLE, 0, false},
      {P25_TXQ_BLOCKED, 3, P25_TXQ_BLOCKED, 0, true},
      {P25_TXQ_BLOCKED, 4, P25_TXQ_IDLE, 0, false},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " event " << c.event);
    Reset();
    if (c.state != P25_TXQ_IDLE) Cp([] { Signalling(3, 0x23); });
    if (c.state >= P25_TXQ_TRANSMITTING) Cp([] { p25_TxQueueStarted(); });
    if (c.state == P25_TXQ_BLOCKED) Finish(0);
    ASSERT_EQ(p25_TxQueueView().state, c.state);
    const size_t sessions = session_tap::Recorded().sessions.size();
    const size_t logged = tk::LogCount(P25_LOG_TXQ_NOT_TAKEN);
    switch (c.event) {
      case P25_QEV_QUEUED:
        Cp([] { Signalling(3, 0x23); });
        break;
      case P25_QEV_DONE:
      case P25_QEV_FAILED:
        Finish(c.event == P25_QEV_DONE ? 0 : 1);
        break;
      case P25_QEV_ENDED:
        Cp([] { p25_TxQueueEnded(); });
        break;
      default:
        Cp([] { p25_TxQueueStarted(); });
        break;
    }
    EXPECT_EQ(p25_TxQueueView().state, c.next);
    EXPECT_EQ(session_tap::Recorded().sessions.size() - sessions, c.posted);
    EXPECT_EQ(tk::LogCount(P25_LOG_TXQ_NOT_TAKEN) - logged, c.logged ? 1u : 0u);
  }
}

TEST_F(P25TxQueueTest, PriorityReplacementAndBlocking) {
  PdLinkFrame* replaced = nullptr;
  Cp([&] {
    Signalling(3, 0x23);  // posted at once
    p25_TxQueueStarted();
    p25_QueueExternal(External());
    replaced = Frame();
    p25_QueuePacketData(replaced);
    p25_QueuePacketData(Frame(7));  // replaces the first, no callbacks
    Signalling(2, 0x01);
    const ChannelEventRecord r{0x11, 11, 0};
    p25_QueueChannelEvent(&r);
  });
  EXPECT_EQ(Types(), std::vector<uint32_t>{1});
  EXPECT_EQ(cp_SharedStateGet()->DigitalActive, 1u);
  EXPECT_EQ(p25_TxQueueView().count, 4u);
  EXPECT_TRUE(g_failed.empty());
  // Done while class 1 and 3 wait: nothing posted until the session ends.
  Finish(0);
  EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_BLOCKED);
  EXPECT_EQ(IspReports(1), 1u);
  Cp([] { p25_TxQueueEnded(); });
  Finish(0);
  Finish(0);
  Finish(0);
  EXPECT_EQ(Types(), (std::vector<uint32_t>{1, 3, 1, 6, 5}));
  EXPECT_EQ(session_tap::Recorded().sessions[3].frame_code, 0u) << "first word 7";
  EXPECT_EQ(session_tap::Recorded().sessions[1].frame_code, 0x11u);
  EXPECT_EQ(session_tap::Recorded().sessions[2].frame_code, 11u);
  EXPECT_EQ(g_done.size(), 1u) << "the packet frame";
  EXPECT_EQ(IspReports(1), 2u);
  Cp([] { p25_TxQueueStarted(); });
  Finish(0);
  EXPECT_EQ(g_done.size(), 2u);
  EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_BLOCKED);
  Cp([] { p25_TxQueueEnded(); });
  EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_IDLE);
  // Nothing left after a signalling transmission: blocked, then a new
  // request is posted directly.
  Cp([] {
    Signalling(3, 0x23);
    p25_TxQueueStarted();
  });
  Finish(0);
  EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_BLOCKED);
  Cp([] { p25_QueuePacketDataAlt(Frame()); });
  EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_TRANSMITTING);
  EXPECT_EQ(Types().back(), 7u);
  Cp([] {
    (void)p25_LinkEvent(P25_LEV_TX_ENDED);
    p25_TxQueueComplete(1);
  });
  EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_IDLE);
  EXPECT_EQ(cp_SharedStateGet()->DigitalActive, 7u) << "the rest value";
  EXPECT_EQ(g_failed.size(), 1u);
}

TEST_F(P25TxQueueTest, ChannelEventPreemptsARequestedPacketAndNotifiesItsClient) {
  const uint32_t client = Client();
  Cp([] { p25_QueuePacketData(Frame()); });
  ASSERT_EQ(Types(), std::vector<uint32_t>{6});
  Cp([=] {
    const ChannelEventRecord r{0x22, static_cast<uint8_t>(client), 0};
    p25_QueueChannelEvent(&r);
  });
  EXPECT_EQ(session_tap::Recorded().session_events, std::vector<uint32_t>{P25_SESSION_ABORT});
  Finish(1);  // the aborted session fails
  EXPECT_EQ(g_failed.size(), 1u);
  EXPECT_EQ(Types(), (std::vector<uint32_t>{6, 3}));
  Cp([] { p25_TxQueueStarted(); });
  EXPECT_EQ(QueueEvents(), std::vector<uint16_t>{P25_EVT_TX_STARTED});
  Finish(0);
  EXPECT_EQ(QueueEvents(), (std::vector<uint16_t>{P25_EVT_TX_STARTED, P25_EVT_TX_ENDED}));
  EXPECT_EQ(g_client, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 0}}));
  EXPECT_EQ(cp_ConvRequestView().clients_used, 0) << "freed after the done notice";
}

TEST_F(P25TxQueueTest, FailedChannelEventsReachTheClient) {
  // Failed while requested: reason 32 for status 3, else 0, slot 0.
  for (uint32_t status : {3u, 1u}) {
    g_client.clear();
    const uint32_t client = Client();
    Cp([=] {
      const ChannelEventRecord r{0x22, static_cast<uint8_t>(client), 0};
      p25_QueueChannelEvent(&r);
    });
    Finish(status);
    EXPECT_EQ(g_client, (std::vector<std::pair<uint32_t, uint32_t>>{{0, status == 3 ? 32u : 0u}}));
  }
  // Failed while transmitting: the ended notice (slot 2).
  g_client.clear();
  const uint32_t client = Client();
  Cp([=] {
    const ChannelEventRecord r{0x22, static_cast<uint8_t>(client), 0};
    p25_QueueChannelEvent(&r);
    p25_TxQueueStarted();
  });
  Finish(2);
  EXPECT_EQ(g_client, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 0}}));
  EXPECT_EQ(cp_ConvRequestView().clients_used, 0);
}

TEST_F(P25TxQueueTest, RefusalsAnswerOnTheirOwnPath) {
  enum Producer { kSig, kEvent, kPacket, kPacketAlt, kExternal };
  struct Case {
    const char* name;
    Producer producer;
    std::function<void()> setup;
    uint16_t n = 3, first_word = 0x23;
  };
  auto mode3 = [](uint32_t hunt) {
    return [=] {
      cp_SharedStateModify()->NetworkType = 3;
      trk_SetHuntState(hunt);
    };
  };
  std::vector<Case> cases = {
      {"mode 3 hunt 0", kSig, mode3(0)},
      {"mode 3 hunt 1", kEvent, mode3(1)},
      {"mode 3 hunt 3", kPacket, mode3(3)},
      {"mode 3 hunt 2 inhibit", kExternal,
       [=] {
         mode3(2)();
         trk_OperationTestSet(TRK_OP_LEARNING);  // searching: transmit inhibited
       }},
      {"mode 3 hunt 4 inhibit", kSig,
       [=] {
         mode3(4)();
         trk_OperationTestSet(TRK_OP_EXTENDED);
       }},
      {"sweep", kPacket, [] { cp_ChannelSweepTestStateSet(1); }},
      {"fan-out", kExternal, [] { pers_EventFanoutTestSet(true, true); }},
      {"traffic opcode", kSig, mode3(4), 3, 0x24},
      {"more than 12 words", kSig, [] {}, 13},
      {"lock-out", kEvent,
       [] {
         cp_SharedStateModify()->TxCallType = 1;
         cp_SharedStateModify()->SiteByte4 = 1;
       }},
      {"talkgroup 0", kEvent,
       [] {
         cp_SharedStateModify()->TxCallType = 1;
         cp_SharedStateModify()->TxTalkgroup = 0;
       }},
      {"type 7 on the control channel", kPacketAlt, mode3(2)},
      {"external on the control channel", kExternal, mode3(2)},
      {"frame over 700 bytes", kPacket, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const uint32_t client = Client();
    Events().clear();
    Cp([&] {
      trk_OperationTestSet(TRK_OP_IDLE);
      c.setup();
      switch (c.producer) {
        case kSig:
          Signalling(c.n, c.first_word);
          break;
        case kEvent: {
          const ChannelEventRecord r{0x22, static_cast<uint8_t>(client), 0};
          p25_QueueChannelEvent(&r);
          break;
        }
        case kPacket:
          p25_QueuePacketData(std::strcmp(c.name, "frame over 700 bytes") == 0 ? Frame(0, P25_PD_MAX_BLOCK_BYTES + 1)
                                                                               : Frame());
          break;
        case kPacketAlt:
          p25_QueuePacketDataAlt(Frame());
          break;
        case kExternal:
          p25_QueueExternal(External());
          break;
      }
    });
    EXPECT_EQ(p25_TxQueueView().count, 0u);
    EXPECT_TRUE(session_tap::Recorded().sessions.empty());
    EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_IDLE);
    EXPECT_EQ(IspReports(0), c.producer == kSig ? 1u : 0u);
    EXPECT_EQ(g_failed.size(), c.producer == kPacket || c.producer == kPacketAlt || c.producer == kExternal ? 1u : 0u);
    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    const Calls calls = c.producer == kEvent ? Calls{{0, 0}} : Calls{};
    EXPECT_EQ(g_client, calls);
    std::vector<uint16_t> pers;
    if (c.producer == kEvent) pers = {P25_EVT_TX_ENDED};
    if (c.producer == kExternal) pers = {P25_EVT_EXT_TX_ENDED};
    EXPECT_EQ(QueueEvents(), pers);
  }
}

TEST_F(P25TxQueueTest, ExternalEventsCancelAndLinkEventPost) {
  Cp([] {
    p25_QueueExternal(External());
    p25_TxQueueStarted();
  });
  Finish(0);
  EXPECT_EQ(QueueEvents(), (std::vector<uint16_t>{P25_EVT_EXT_TX_STARTED, P25_EVT_EXT_TX_ENDED}));
  EXPECT_EQ(g_done.size(), 1u);
  // Cancel with a waiting packet request: its failure callback, no abort.
  Cp([] {
    p25_QueueExternal(External());
    p25_QueuePacketData(Frame());
    p25_CancelPacketData();
  });
  EXPECT_EQ(g_failed.size(), 1u);
  EXPECT_FALSE(p25_TxQueueView().waiting[P25_TXQ_PACKET]);
  EXPECT_TRUE(session_tap::Recorded().session_events.empty());
  // Without one: the running transmission is aborted.
  Cp([] { p25_CancelPacketData(); });
  const uint8_t zero = 0;
  Cp([&] { p25_LinkEventPost(&zero); });
  EXPECT_EQ(session_tap::Recorded().session_events, (std::vector<uint32_t>{P25_SESSION_ABORT, 7}));
}

}  // namespace

namespace {

// The lock-out byte counts only for requested classes 1, 2 and 8: those are
// refused through the conventional client, any other class is queued.
TEST_F(P25TxQueueTest, LockOutByRequestedClass) {
  struct Case {
    uint32_t call_type;
    bool refused;
    uint32_t type_code;
  };
  const Case cases[] = {{1, true, 0}, {2, true, 0}, {8, true, 0}, {3, false, 2}, {0, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "call type " << c.call_type);
    Reset();
    const uint32_t client = Client();
    Cp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->TxCallType = c.call_type;
      s->SiteByte4 = 1;
      const ChannelEventRecord r{0x22, static_cast<uint8_t>(client), 0};
      p25_QueueChannelEvent(&r);
    });
    EXPECT_EQ(cp_SharedStateGet()->LinkParameter, c.call_type);
    if (c.refused) {
      EXPECT_TRUE(Types().empty());
      EXPECT_EQ(g_client, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
      EXPECT_EQ(QueueEvents(), std::vector<uint16_t>{P25_EVT_TX_ENDED});
    } else {
      EXPECT_EQ(Types(), std::vector<uint32_t>{c.type_code});
      EXPECT_TRUE(g_client.empty());
    }
  }
}

// With the P25 link the active channel mode, a request in progress makes the
// mode busy: a further request is refused unless the receive mode is digital.
TEST_F(P25TxQueueTest, BusyChannelModeRefusesUnlessReceivingDigital) {
  struct Case {
    uint32_t receive_mode;
    bool refused;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "receive mode " << c.receive_mode);
    Reset();
    Cp([&] {
      cp_OnChannelModeEvent(1, CP_MODE_SELECTED, 0);
      cp_SharedStateModify()->ChannelKind = c.receive_mode;
      p25_QueuePacketData(Frame());  // not busy yet: posted
    });
    ASSERT_EQ(Types(), std::vector<uint32_t>{6});
    bool busy = false;
    Cp([&] {
      busy = cp_IsChannelModeBusy();
      Signalling(3, 0x23);
    });
    EXPECT_TRUE(busy);
    EXPECT_EQ(IspReports(0), c.refused ? 1u : 0u);
    EXPECT_EQ(p25_TxQueueView().waiting[P25_TXQ_SIGNALLING], !c.refused);
    EXPECT_TRUE(g_failed.empty());
  }
}

// On a trunked system with the control channel held, transmit waits while
// the operation searches for a control channel and is allowed otherwise.
TEST_F(P25TxQueueTest, TrunkedTransmitWaitsWhileTheOperationSearches) {
  struct Case {
    uint32_t operation;
    bool may;
  };
  const Case cases[] = {{TRK_OP_IDLE, true},
                        {TRK_OP_LOCKED, true},
                        {TRK_OP_BACKGROUND, true},
                        {TRK_OP_LEARNING, false},
                        {TRK_OP_EXTENDED, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "operation " << c.operation);
    Reset();
    bool may = !c.may;
    Cp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      const uint32_t network = s->NetworkType;
      s->NetworkType = 3;
      s->ChannelKind = P25_RX_DIGITAL;
      trk_SetHuntState(TRK_HUNT_ON_CONTROL);
      trk_OperationTestSet(c.operation);
      may = p25_MayTransmit();
      trk_OperationTestSet(TRK_OP_UNINITIALISED);
      s->NetworkType = network;
    });
    EXPECT_EQ(may, c.may);
  }
}

}  // namespace
