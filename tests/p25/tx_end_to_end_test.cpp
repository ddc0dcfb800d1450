// A radio in the alternate CP state on the factory P25 channel keys up for a
// conventional group voice call: the channel event goes through the transmit
// queue, the link, the transmit session, the channel access client (granted
// by the conventional request layer's keying through the link's resume) and
// the transmit sequencer to the DSP model's frames; the conventional request
// ending takes the grant away, the sequence ends with its terminator and
// everything returns to idle with reception restarted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/session_answers.h"
#include "cp/core/shared_state.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/p25_tx_frames.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/p25/alternate_fixture.h"

namespace {

std::vector<uint16_t> g_pers;

class TxEndToEnd : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    RunOnTask(TASK_CP, [] {
      p25_AccessTestReset();
      p25_TxSessionTestReset();
      p25_TxQueueTestReset();
      p25_TxSequencerTestReset();
    });
    g_pers.clear();
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
      if (id == P25_EVT_TX_STARTED || id == P25_EVT_TX_ENDED) g_pers.push_back(id);
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    AlternateStateTest::TearDown();
  }
  struct Machines {
    uint32_t link, access, session, queue;
  };
  Machines Now() {
    Machines m{};
    RunOnTask(TASK_CP, [&] {
      m = {p25_LinkStateGet(), p25_AccessStateGet(), p25_TxSessionStateGet(), p25_TxQueueView().state};
    });
    return m;
  }
};

TEST_F(TxEndToEnd, ConventionalVoiceKeyUpReachesTheDspAndReturnsToIdle) {
  ASSERT_EQ(cp_CpStateGet(), 3u);
  SelectP25Channel();
  EXPECT_EQ(Now().access, P25_ACCESS_IDLE) << "reception started";

  // Key up: a group voice channel event.
  board_DspClearLogs();
  RunOnTask(TASK_CP, [] {
    RadioSharedState* s = cp_SharedStateModify();
    s->TxCallType = 1;
    s->TxTalkgroup = 0x1234;
    const ChannelEventRecord r{1, CP_CONV_CLIENT_NONE, CP_EVENT_INSERT_FLAG};
    p25_QueueChannelEvent(&r);
  });
  tk::RunFor(200);
  Machines m = Now();
  EXPECT_EQ(m.link, P25_LINK_TX);
  EXPECT_EQ(m.access, P25_ACCESS_DSP_TX) << "granted, the DSP transmits";
  EXPECT_EQ(m.session, P25_SESS_ACTIVE);
  EXPECT_EQ(m.queue, P25_TXQ_TRANSMITTING);
  EXPECT_EQ(g_pers, std::vector<uint16_t>{P25_EVT_TX_STARTED});
  // Voice: the header, then LDU1 and LDU2 alternating, the group's talkgroup
  // in each LDU1's link control.
  const std::vector<tk::P25TxFrame> voice = tk::P25TxFrames();
  ASSERT_GE(voice.size(), 5u);
  EXPECT_EQ(voice[0].duid, 0);
  EXPECT_EQ(voice[0].restart, 0);
  for (size_t i = 1; i + 1 < voice.size(); ++i) {
    const bool ldu1 = i % 2 == 1;
    EXPECT_EQ(voice[i].duid, ldu1 ? 5 : 10) << i;
    EXPECT_EQ(voice[i].restart, 1) << i;
    ASSERT_EQ(voice[i].blocks.size(), 1u) << i;
    if (ldu1) {
      EXPECT_EQ(voice[i].blocks[0].bytes[4], 0x12) << i;
      EXPECT_EQ(voice[i].blocks[0].bytes[5], 0x34) << i;
    }
  }

  // The conventional request ends (CP message 0x1806, a stop record of kind
  // 4): the access client loses the grant and the sequence ends with its
  // terminator; the DSP's transmitter stop gives the channel back and
  // reception restarts.
  board_DspClearLogs();
  tk::ClearLogs();
  struct {
    TaskMessage head;
    uint8_t body[8];
  } stop = {{16, 0x1806, MSG_KIND_PLAIN}, {0x7F, 0, 0, 0, 0x00, 0x10, 0x00, 0x00}};
  sys_SendCopy(TASK_CP, &stop.head);
  tk::RunFor(500);
  const std::vector<tk::P25TxFrame> end = tk::P25TxFrames();
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back().duid, 3);
  EXPECT_TRUE(end.back().blocks.empty());
  m = Now();
  EXPECT_EQ(m.link, P25_LINK_ACTIVE);
  EXPECT_EQ(m.access, P25_ACCESS_IDLE) << "reception restarted";
  EXPECT_EQ(m.session, P25_SESS_IDLE);
  EXPECT_EQ(m.queue, P25_TXQ_IDLE);
  EXPECT_EQ(g_pers, (std::vector<uint16_t>{P25_EVT_TX_STARTED, P25_EVT_TX_ENDED}));
  EXPECT_FALSE(tk::Logged(P25_LOG_SESSION_NOT_TAKEN));
  EXPECT_FALSE(tk::Logged(P25_LOG_TXQ_NOT_TAKEN));
  EXPECT_FALSE(tk::Logged(P25_LOG_ACCESS_GRANT)) << "the grant given back is the grant";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The answers the P25 link gives a session command (request code 3): the
// PERS task's request slot hears {id, code byte, u32 value (0x100 with 0x0C0A
// and 0x0C08)}; at most one 0x0C0B, then exactly one last answer.
struct LinkAnswer {
  uint16_t id;
  uint8_t code;
  uint32_t value;
  bool operator==(const LinkAnswer&) const = default;
};
std::vector<LinkAnswer> g_linkAnswers;

TEST_F(TxEndToEnd, SessionCommandAnswers) {
  SelectP25Channel();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id < CP_ANSWER_INTERRUPTED || id > CP_ANSWER_ON_AIR || n < 4) return;
    uint32_t value = 0;
    if (n >= 8) std::memcpy(&value, b + 4, 4);
    g_linkAnswers.push_back({id, b[0], value});
  });
  const auto key_up = [](uint16_t talkgroup) {
    RunOnTask(TASK_CP, [talkgroup] {
      RadioSharedState* s = cp_SharedStateModify();
      s->TxCallType = 1;
      s->TxTalkgroup = talkgroup;
      const ChannelEventRecord r{1, 3, CP_EVENT_INSERT_FLAG};
      p25_QueueChannelEvent(&r);
    });
  };
  const auto stop = [] {
    struct {
      TaskMessage head;
      uint8_t body[8];
    } m = {{16, 0x1806, MSG_KIND_PLAIN}, {0, 0, 0, 0, 3, 0x10, 0, 0}};
    sys_SendCopy(TASK_CP, &m.head);
  };
  // The transmitter's RF status fails while on the air.
  const auto abort = [] { RunOnTask(TASK_CP, [] { cp_ConvNotify(true, 2, true); }); };
  constexpr uint16_t kOnAir = CP_ANSWER_ON_AIR;
  struct Case {
    const char* name;
    uint16_t talkgroup;
    void (*end)();  // after 200 ms on the air; nullptr: none
    std::vector<LinkAnswer> answers;
  };
  const std::vector<Case> cases = {
      {"refused (no talkgroup)", 0, nullptr, {{CP_ANSWER_REFUSED, 3, CP_ANSWER_FLAGS}}},
      {"transmitting", 0x1234, nullptr, {{kOnAir, 3, 0}}},
      {"ended by the stop record", 0x1234, stop, {{kOnAir, 3, 0}, {CP_ANSWER_DONE, 3, 0}}},
      {"interrupted", 0x1234, abort, {{kOnAir, 3, 0}, {CP_ANSWER_INTERRUPTED, 3, CP_ANSWER_FLAGS}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_linkAnswers.clear();
    key_up(c.talkgroup);
    tk::RunFor(200);
    if (c.end != nullptr) {
      c.end();
      tk::RunFor(500);
    }
    EXPECT_EQ(g_linkAnswers, c.answers);
    if (c.end == nullptr && c.talkgroup != 0) stop();
    RunOnTask(TASK_CP, [] { cp_ConvNotify(true, 2, false); });
    // Idle again, the request layer's hang after the kind-13 activity over.
    tk::RunFor(2'000);
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
