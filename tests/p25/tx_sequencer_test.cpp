#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/crc.h"
#include "core/heap.h"
#include "cp/channel/conv_machine.h"
#include "p25/link/link_settings.h"
#include "p25/link/tx_sequencer.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/testkit/p25_tx_frames.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/p25/tx_session_tap.h"
#include "tests/p25/rx_fixture.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"

namespace {

class TxSequencerTest : public RxPathTest {
 protected:
  void SetUp() override {
    RxPathTest::SetUp();
    RunUntilStartUpFlashIdle();
    OnCp([] {
      p25_LinkSettingsReset();
      p25_TestCmd221Apply(0);  // the link's reset keeps the override frame type
      p25_TxSequencerTestPowerUp();
      p25_TxSessionTapSet(&session_tap::kRecording);
      p25_LinkTestForgetTimers();
      RadioSharedState* s = cp_SharedStateModify();
      s->TxNacCopy = 0x293;
      s->NacOverride = 0xFFFF;
      s->TxTalkgroup = 0x1234;
      s->OwnUnitId = 0x00ABCDEF;
      s->TxMfid = 0;
    });
    board_DspClearLogs();
  }
  void TearDown() override {
    p25_TxSessionTapSet(nullptr);
    RxPathTest::TearDown();
  }
  std::vector<uint32_t> SessionEvents() {
    std::vector<uint32_t> out;
    OnCp([&] { out = session_tap::Recorded().session_events; });
    return out;
  }

 public:
  // The link selected and the queue empty, as before a request.
  void SelectLink() {
    OnCp([] {
      p25_TxQueueTestReset();
      ResetP25Link();
      (void)p25_LinkEvent(P25_LEV_SELECT);
    });
    board_DspClearLogs();
  }
  // Does what the transmit session does with the request the queue posted to
  // the link: starts the sequence with its item, then releases the item.
  void StartPostedRequest() {
    tk::RunFor(5);
    OnCp([] {
      ASSERT_FALSE(session_tap::Recorded().sessions.empty());
      const P25TxRequest r = session_tap::Recorded().sessions.back();
      p25_TxSequenceStart(r.item, r.type_code);
      r.release(r.item);
    });
  }
  // A 0x185a request through the queue: n words 0x110, 0x111, ...
  void QueueTsbk(uint16_t n) {
    uint8_t m[sizeof(TaskMessage) + 30] = {};
    auto* head = reinterpret_cast<TaskMessage*>(m);
    head->size = sizeof m;
    head->id = 0x185a;
    uint8_t* b = m + sizeof(TaskMessage);
    b[1] = static_cast<uint8_t>(n);
    for (uint16_t i = 0; i < 12; ++i) {
      b[4 + 2 * i] = 0x01;
      b[5 + 2 * i] = static_cast<uint8_t>(0x10 + i);
    }
    OnCp([&] { p25_QueueSignalling(head); });
    StartPostedRequest();
  }
  void StartVoice(uint16_t cls, uint32_t type = 2) {
    const P25ChannelEventCopy ev{0, 0, cls, 0};
    OnCp([&] { p25_TxSequenceStart(&ev, type); });
  }
};

TEST_F(TxSequencerTest, TsbkGoesOutAsOneFrameWithItsCrc) {
  struct Case {
    uint16_t count;
    uint32_t cch_type;
    bool crc;
    uint8_t byte1;
  };
  const Case cases[] = {
      {10, 0, true, 0x11},   // one block: the link adds the CRC
      {10, 2, true, 0xD8},   // control-channel type 2: manufacturer and a fresh CRC
      {12, 0, false, 0x11},  // twelve bytes given: kept
      {12, 2, true, 0xD8},
  };
  for (const Case& c : cases) {
    OnCp([&] {
      session_tap::Reset();
      trk_HuntTestSet(trk_GetHuntState(), c.cch_type);
    });
    board_DspClearLogs();
    SelectLink();
    QueueTsbk(c.count);
    tk::RunFor(100);
    const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
    ASSERT_EQ(f.size(), 1u) << int(c.count);
    EXPECT_EQ(f[0].duid, 7);
    EXPECT_EQ(f[0].nac, 0x293);
    EXPECT_EQ(f[0].restart, 0);
    EXPECT_EQ(f[0].secure, 0);
    ASSERT_EQ(f[0].blocks.size(), 1u);
    const auto& b = f[0].blocks[0].bytes;
    EXPECT_EQ(f[0].blocks[0].frame_type, 7);
    EXPECT_EQ(b[0], 0x10);
    EXPECT_EQ(b[1], c.byte1);
    if (c.crc) {
      const uint16_t crc = sys_Crc16(b.data(), 10);
      EXPECT_EQ(b[10], crc >> 8);
      EXPECT_EQ(b[11], crc & 0xFF);
    } else {
      EXPECT_EQ(b[10], 0x1A);
      EXPECT_EQ(b[11], 0x1B);
    }
    EXPECT_EQ(SessionEvents(), (std::vector<uint32_t>{3, 4, 5})) << int(c.count);
    EXPECT_EQ(board_DspViolations().size(), 0u);
    OnCp([] { EXPECT_EQ(cp_SharedStateGet()->LinkWord, 3u); });
  }
}

TEST_F(TxSequencerTest, VoiceAlternatesLdusAndEndsWithATerminator) {
  StartVoice(1);
  tk::RunFor(40);
  OnCp([] { p25_TxEndSequence(); });
  tk::RunFor(200);
  const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
  ASSERT_GE(f.size(), 4u);
  EXPECT_EQ(f[0].duid, 0);
  EXPECT_EQ(f[0].restart, 0);
  EXPECT_EQ(f[0].secure, 0);
  ASSERT_EQ(f[0].blocks.size(), 1u);
  EXPECT_EQ(f[0].blocks[0].mi_queries, 1u);
  const auto& hdu = f[0].blocks[0].bytes;
  EXPECT_EQ(hdu[7], 1);  // the model's first message indicator
  EXPECT_EQ(hdu[10], 128);
  EXPECT_EQ(hdu[13], 0x12);
  EXPECT_EQ(hdu[14], 0x34);
  for (size_t i = 1; i + 1 < f.size(); ++i) {
    const bool ldu1 = i % 2 == 1;
    EXPECT_EQ(f[i].duid, ldu1 ? 5 : 10) << i;
    EXPECT_EQ(f[i].restart, 1) << i;
    ASSERT_EQ(f[i].blocks.size(), 1u) << i;
    const auto& b = f[i].blocks[0].bytes;
    EXPECT_EQ(f[i].blocks[0].mi_queries, ldu1 ? 0u : 1u) << i;
    if (ldu1) {
      EXPECT_EQ(b[0], 0);  // group voice
      EXPECT_EQ(b[4], 0x12);
      EXPECT_EQ(b[5], 0x34);
      EXPECT_EQ(b[6], 0xAB);
      EXPECT_EQ(b[9], 0xDE);
      EXPECT_EQ(b[10], 0xAD);
    } else {
      EXPECT_EQ(b[9], 128);
      EXPECT_EQ(b[12], 0xDE);
      EXPECT_EQ(b[13], 0xAD);
    }
  }
  EXPECT_EQ(f.back().duid, 3);
  EXPECT_TRUE(f.back().blocks.empty());
  const std::vector<uint32_t> ev = SessionEvents();
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev[ev.size() - 2], 4u);
  EXPECT_EQ(ev.back(), 5u);
  EXPECT_EQ(board_DspViolations().size(), 0u);
}

}  // namespace

namespace {

// The LDU1s of a voice sequence of the class, with the shared state as set.
std::vector<std::array<uint8_t, 18>> Ldu1s(TxSequencerTest* t, uint8_t cls) {
  t->StartVoice(cls);
  tk::RunFor(60);
  t->OnCp([] { p25_TxEndSequence(); });
  tk::RunFor(200);
  std::vector<std::array<uint8_t, 18>> out;
  for (const tk::P25TxFrame& f : tk::P25TxFrames())
    if (f.duid == 5 && !f.blocks.empty()) out.push_back(f.blocks[0].bytes);
  return out;
}

TEST_F(TxSequencerTest, Ldu1LinkControlByClassAndIdentity) {
  struct Case {
    const char* name;
    uint8_t cls;
    bool roaming;
    uint8_t site_byte2;
    std::vector<uint8_t> first;  // leading bytes of the first LDU1
    uint8_t second0;             // byte 0 of the second LDU1
  };
  const Case cases[] = {
      {"group", 1, false, 0, {0x00, 0x00, 0xC5, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0xEF}, 0x00},
      {"group, alternate manufacturer", 1, false, 1, {0x00, 0x90, 0x40, 0x00, 0x12, 0x34}, 0x00},
      {"group, roaming", 1, true, 0, {0x00, 0x00, 0xC5, 0x01, 0x12, 0x34}, 0x49},
      {"unit to unit, registered identity differs", 2, false, 0, {0x4A, 0x01}, 0x49},
      {"unit to unit, roaming", 2, true, 0, {0x4A, 0x01}, 0x49},
      {"interconnect", 8, false, 0, {0x06, 0x00, 0xC5, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF}, 0x06},
  };
  for (const Case& c : cases) {
    OnCp([&] {
      session_tap::Reset();
      p25_TxSequencerTestReset();
      p25_TxState()->insertion_state = 0;
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = 3;
      s->HuntState = 0;
      s->RoamHold = 0;
      s->StateFlags = 0xC5;
      s->SiteByte2 = c.site_byte2;
      s->TxTargetUnit = 0x010203;
      s->HomeWacn = 0xBEE00;
      s->HomeSystem = 0x3A1;
      s->CurrentWacn = 0xBEE00;
      s->CurrentSystem = c.roaming ? 0x3A2 : 0x3A1;
      s->RegisteredUnitId = 0x00123456;
    });
    board_DspClearLogs();
    const auto l = Ldu1s(this, c.cls);
    ASSERT_GE(l.size(), 2u) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(l[0].begin(), l[0].begin() + c.first.size()), c.first) << c.name;
    EXPECT_EQ(l[1][0], c.second0) << c.name;
    if (c.second0 == 0x49) {
      // WACN in bits 16..35, System in bits 36..47, the registered unit in bytes 6..8.
      EXPECT_EQ(std::vector<uint8_t>(l[1].begin(), l[1].begin() + 9),
                (std::vector<uint8_t>{0x49, 0x00, 0xBE, 0xE0, 0x03, 0xA1, 0x12, 0x34, 0x56}))
          << c.name;
    }
  }
}

}  // namespace

namespace {

TEST_F(TxSequencerTest, DataHeaderThenBlocksOfTheClassSize) {
  struct Case {
    uint8_t cls;
    uint16_t block_type;
    size_t block_bytes;
  };
  const Case cases[] = {{6, 5, 18}, {5, 6, 12}};
  for (const Case& c : cases) {
    OnCp([] {
      session_tap::Reset();
      p25_TxSequencerTestReset();
    });
    board_DspClearLogs();
    SelectLink();
    OnCp([&] {
      auto* f = static_cast<PdLinkFrame*>(sys_Malloc(sizeof(PdLinkFrame)));
      *f = PdLinkFrame{};
      f->frame_class = c.cls;
      f->header = static_cast<uint8_t*>(sys_Malloc(12));
      f->header_bytes = 12;
      for (uint8_t i = 0; i < 12; ++i) f->header[i] = static_cast<uint8_t>(0xA0 + i);
      f->block_bytes = static_cast<uint32_t>(3 * c.block_bytes);
      f->blocks = static_cast<uint8_t*>(sys_Malloc(f->block_bytes));
      for (uint32_t i = 0; i < f->block_bytes; ++i) f->blocks[i] = static_cast<uint8_t>(i + 1);
      p25_QueuePacketData(f);
    });
    StartPostedRequest();
    tk::RunFor(100);
    const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
    ASSERT_EQ(f.size(), 1u) << int(c.cls);
    EXPECT_EQ(f[0].duid, 12);
    ASSERT_EQ(f[0].blocks.size(), 4u);
    EXPECT_EQ(f[0].blocks[0].frame_type, 4);
    EXPECT_EQ(f[0].blocks[0].bytes[11], 0xAB);
    for (size_t b = 1; b < 4; ++b) {
      EXPECT_EQ(f[0].blocks[b].frame_type, c.block_type);
      EXPECT_EQ(f[0].blocks[b].bytes[0], (b - 1) * c.block_bytes + 1);
      EXPECT_EQ(f[0].blocks[b].bytes[c.block_bytes - 1], b * c.block_bytes);
      if (c.block_bytes < 18) {
        EXPECT_EQ(f[0].blocks[b].bytes[c.block_bytes], 0);
      }
    }
    EXPECT_EQ(SessionEvents(), (std::vector<uint32_t>{3, 4, 5})) << int(c.cls);
  }
}

}  // namespace

namespace {

// A start refused with result 5 (busy) ends a voice sequence, on its first
// start and on a restart between blocks, with the conventional channel idle
// or transmitting: no retry, the transmitter-stopped event, nothing more.
TEST_F(TxSequencerTest, StartResultFiveEndsAVoiceSequence) {
  struct Case {
    bool restart, conv_busy;
  };
  const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "restart " << c.restart << " busy " << c.conv_busy);
    OnCp([&] {
      session_tap::Reset();
      p25_TxSequencerTestReset();
      cp_ConvTestSetState(c.conv_busy ? CONV_TRANSMITTING : CONV_LISTENING, nullptr);
    });
    board_DspClearLogs();
    tk::ClearLogs();
    if (!c.restart) board_DspP25TxNextStartResult(5);
    StartVoice(1);
    tk::RunFor(2);  // the header started; the LDU1 starts next
    if (c.restart) board_DspP25TxNextStartResult(5);
    tk::RunFor(200);
    const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
    ASSERT_EQ(f.size(), c.restart ? 2u : 1u);
    EXPECT_TRUE(f.back().blocks.empty());
    EXPECT_EQ(SessionEvents(), c.restart ? (std::vector<uint32_t>{3, 5}) : (std::vector<uint32_t>{5}));
    OnCp([] {
      EXPECT_EQ(p25_TxHandshakeState(), P25_HS_IDLE);
      EXPECT_EQ(p25_TxState()->tx_active, 0);
      EXPECT_EQ(p25_TxState()->retry_count, 0);
    });
    EXPECT_FALSE(tk::Logged(P25_LOG_UNEXPECTED_STOP));
  }
}

}  // namespace

namespace {

// Every cell of the transmit handshake (the DSP model silent, no frame to
// send): taken or logged, the next state and the command sent. Event 1 is
// the link's cancel, p25_TxHandshakeCancel.
TEST_F(TxSequencerTest, HandshakeCells) {
  enum : uint16_t { kNoCmd = 0 };
  struct Cell {
    uint32_t state, event;
    bool taken;
    uint32_t next;
    uint16_t cmd;
    uint16_t duid = 0;  // the DUID code when the event arrives
  };
  const std::vector<uint32_t> path[] = {
      {}, {0}, {0, 7}, {0, 5}, {0, 1}, {0, 3}, {0, 3, 2},
  };
  const Cell cells[] = {
      {P25_HS_IDLE, 0, true, P25_HS_STARTING, 102},
      {P25_HS_IDLE, 1, false, P25_HS_IDLE, kNoCmd},
      {P25_HS_IDLE, 2, false, P25_HS_IDLE, kNoCmd},
      {P25_HS_IDLE, 3, false, P25_HS_IDLE, kNoCmd},
      {P25_HS_IDLE, 4, false, P25_HS_IDLE, kNoCmd},
      {P25_HS_IDLE, 5, true, P25_HS_IDLE, kNoCmd},
      {P25_HS_IDLE, 6, true, P25_HS_IDLE, kNoCmd},
      {P25_HS_IDLE, 7, false, P25_HS_IDLE, kNoCmd},
      {P25_HS_STARTING, 0, false, P25_HS_STARTING, kNoCmd},
      {P25_HS_STARTING, 1, true, P25_HS_CANCELLING, 104},
      {P25_HS_STARTING, 2, false, P25_HS_STARTING, kNoCmd},
      {P25_HS_STARTING, 3, true, P25_HS_STARTED, kNoCmd},
      {P25_HS_STARTING, 4, false, P25_HS_STARTING, kNoCmd},
      {P25_HS_STARTING, 5, true, P25_HS_FAILED, kNoCmd},
      {P25_HS_STARTING, 6, true, P25_HS_STARTING, kNoCmd},
      {P25_HS_STARTING, 7, true, P25_HS_BUSY, kNoCmd},
      {P25_HS_BUSY, 0, false, P25_HS_BUSY, kNoCmd},
      {P25_HS_BUSY, 1, true, P25_HS_FAILED, 104},
      {P25_HS_BUSY, 2, false, P25_HS_BUSY, kNoCmd},
      {P25_HS_BUSY, 3, false, P25_HS_BUSY, kNoCmd},
      {P25_HS_BUSY, 4, false, P25_HS_BUSY, kNoCmd},
      {P25_HS_BUSY, 5, true, P25_HS_FAILED, kNoCmd},
      {P25_HS_BUSY, 6, false, P25_HS_BUSY, kNoCmd},
      {P25_HS_BUSY, 7, false, P25_HS_BUSY, kNoCmd},
      {P25_HS_FAILED, 0, false, P25_HS_FAILED, kNoCmd},
      {P25_HS_FAILED, 1, false, P25_HS_FAILED, kNoCmd},
      {P25_HS_FAILED, 2, false, P25_HS_FAILED, kNoCmd},
      {P25_HS_FAILED, 3, false, P25_HS_FAILED, kNoCmd},
      {P25_HS_FAILED, 4, false, P25_HS_FAILED, kNoCmd},
      {P25_HS_FAILED, 5, true, P25_HS_FAILED, kNoCmd},
      {P25_HS_FAILED, 6, true, P25_HS_IDLE, kNoCmd},
      {P25_HS_FAILED, 7, false, P25_HS_FAILED, kNoCmd},
      {P25_HS_CANCELLING, 0, false, P25_HS_CANCELLING, kNoCmd},
      {P25_HS_CANCELLING, 1, true, P25_HS_CANCELLING, kNoCmd},
      {P25_HS_CANCELLING, 2, false, P25_HS_CANCELLING, kNoCmd},
      {P25_HS_CANCELLING, 3, true, P25_HS_STARTED, kNoCmd},
      {P25_HS_CANCELLING, 4, false, P25_HS_CANCELLING, kNoCmd},
      {P25_HS_CANCELLING, 5, true, P25_HS_FAILED, kNoCmd},
      {P25_HS_CANCELLING, 6, true, P25_HS_IDLE, kNoCmd},
      {P25_HS_CANCELLING, 7, true, P25_HS_BUSY, kNoCmd},
      {P25_HS_STARTED, 0, true, P25_HS_STARTING, 102},
      {P25_HS_STARTED, 1, false, P25_HS_STARTED, kNoCmd},  // start mode 0, voice
      {P25_HS_STARTED, 1, true, P25_HS_CANCELLING, 104, 12},
      {P25_HS_STARTED, 2, true, P25_HS_BLOCK_WAIT, 103},
      {P25_HS_STARTED, 3, false, P25_HS_STARTED, kNoCmd},
      {P25_HS_STARTED, 4, false, P25_HS_STARTED, kNoCmd},
      {P25_HS_STARTED, 5, true, P25_HS_FAILED, kNoCmd},
      {P25_HS_STARTED, 6, true, P25_HS_IDLE, kNoCmd},
      {P25_HS_STARTED, 7, false, P25_HS_STARTED, kNoCmd},
      {P25_HS_BLOCK_WAIT, 0, false, P25_HS_BLOCK_WAIT, kNoCmd},
      {P25_HS_BLOCK_WAIT, 1, false, P25_HS_BLOCK_WAIT, kNoCmd},
      {P25_HS_BLOCK_WAIT, 1, true, P25_HS_CANCELLING, 104, 12},
      {P25_HS_BLOCK_WAIT, 2, false, P25_HS_BLOCK_WAIT, kNoCmd},
      {P25_HS_BLOCK_WAIT, 3, false, P25_HS_BLOCK_WAIT, kNoCmd},
      {P25_HS_BLOCK_WAIT, 4, true, P25_HS_STARTED, kNoCmd},
      {P25_HS_BLOCK_WAIT, 5, true, P25_HS_FAILED, kNoCmd},
      {P25_HS_BLOCK_WAIT, 6, true, P25_HS_BLOCK_WAIT, kNoCmd},
      {P25_HS_BLOCK_WAIT, 7, false, P25_HS_BLOCK_WAIT, kNoCmd},
  };
  board_DspP25TxSilent(true);
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " event " << c.event << " duid " << c.duid);
    OnCp([&] {
      p25_TxSequencerTestReset();
      p25_TxState()->current_type = P25_FRAME_NONE;
      p25_TxState()->pending_type = P25_FRAME_NONE;
      p25_TxState()->busy_start = 0;
      for (uint32_t e : path[c.state]) ASSERT_EQ(p25_TxHandshakeEvent(e), 1u);
      ASSERT_EQ(p25_TxHandshakeState(), c.state);
      p25_TxState()->duid = c.duid;
    });
    board_DspClearLogs();
    tk::ClearLogs();
    uint32_t taken = 0;
    OnCp([&] {
      if (c.event == P25_HSE_CANCEL) {
        p25_TxHandshakeCancel();
        taken = tk::Logged(P25_LOG_HS_NOT_TAKEN) ? 0 : 1;
      } else {
        taken = p25_TxHandshakeEvent(c.event);
      }
    });
    EXPECT_EQ(taken != 0, c.taken);
    EXPECT_EQ(tk::LogCount(P25_LOG_HS_NOT_TAKEN), c.taken ? 0u : 1u);
    EXPECT_EQ(p25_TxHandshakeState(), c.next);
    std::vector<uint16_t> cmds;
    for (const DspLoggedCommand& d : board_DspCommands())
      if (d.opcode >= 102 && d.opcode <= 104) cmds.push_back(d.opcode);
    EXPECT_EQ(cmds, c.cmd == kNoCmd ? std::vector<uint16_t>{} : std::vector<uint16_t>{c.cmd});
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// DSP answers are peer bytes: any result in any handshake state maps to its
// event or a log line and never stops the radio.
TEST_F(TxSequencerTest, DspAnswersMapToEventsAndNeverStopTheRadio) {
  struct Case {
    uint16_t message, result;
    uint32_t from, next;
    uint32_t log;  // 0: none
  };
  const Case cases[] = {
      {28, 0, P25_HS_STARTING, P25_HS_STARTED, 0},
      {28, 3, P25_HS_STARTING, P25_HS_STARTING, P25_LOG_START_RESULT3},
      {28, 5, P25_HS_STARTING, P25_HS_FAILED, 0},
      {28, 11, P25_HS_STARTING, P25_HS_BUSY, 0},
      {28, 0xFFFF, P25_HS_STARTING, P25_HS_FAILED, 0},
      {28, 0, P25_HS_IDLE, P25_HS_IDLE, P25_LOG_HS_NOT_TAKEN},
      {28, 11, P25_HS_FAILED, P25_HS_FAILED, P25_LOG_HS_NOT_TAKEN},
      {29, 0, P25_HS_BLOCK_WAIT, P25_HS_STARTED, 0},
      {29, 3, P25_HS_BLOCK_WAIT, P25_HS_BLOCK_WAIT, P25_LOG_BLOCK_RESULT3},
      {29, 7, P25_HS_BLOCK_WAIT, P25_HS_FAILED, 0},
      {29, 0, P25_HS_STARTING, P25_HS_STARTING, P25_LOG_HS_NOT_TAKEN},
      {29, 0, P25_HS_IDLE, P25_HS_IDLE, P25_LOG_HS_NOT_TAKEN},
      {30, 0, P25_HS_BUSY, P25_HS_BUSY, P25_LOG_HS_NOT_TAKEN},
      {30, 0, P25_HS_IDLE, P25_HS_IDLE, 0},
  };
  const std::vector<uint32_t> path[] = {{}, {0}, {0, 7}, {0, 5}, {0, 1}, {0, 3}, {0, 3, 2}};
  board_DspP25TxSilent(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << " result " << c.result << " in " << c.from);
    OnCp([&] {
      p25_TxSequencerTestReset();
      p25_TxState()->current_type = P25_FRAME_NONE;
      p25_TxState()->pending_type = P25_FRAME_NONE;
      p25_TxState()->busy_start = 0;
      for (uint32_t e : path[c.from]) ASSERT_EQ(p25_TxHandshakeEvent(e), 1u);
    });
    tk::ClearLogs();
    const uint8_t record[4] = {0xFF, 0xFF, static_cast<uint8_t>(c.result >> 8), static_cast<uint8_t>(c.result)};
    OnCp([&] {
      if (c.message == 28) p25_TxStartConfirm(record);
      if (c.message == 29) p25_TxBlockConfirm(record);
      if (c.message == 30) p25_TxStopped(record);
    });
    EXPECT_EQ(p25_TxHandshakeState(), c.next);
    if (c.log != 0) {
      EXPECT_EQ(tk::LogCount(c.log), 1u);
    }
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

}  // namespace

namespace {

uint16_t NoFrame(void*, uint8_t*, uint32_t*) { return P25_EXT_NO_FRAME; }

// The first start request of a sequence of the class (the DSP model silent):
// 3 a signalling item with the opcode and fourth word, 5 and 6 a packet
// frame with the response octet, 9 an external item, others voice.
tk::P25TxFrame FirstStart(TxSequencerTest* t, uint8_t cls, uint16_t opcode = 0x30, uint16_t word4 = 0,
                          uint8_t response = 0) {
  board_DspClearLogs();
  t->OnCp([&] {
    if (cls == 3) {
      P25SignallingItem s{};
      s.data[0] = opcode;
      s.data[3] = word4;
      s.opcode = opcode;
      s.word4 = word4;
      p25_TxSequenceStart(&s, 1);
    } else if (cls == 5 || cls == 6) {
      PdLinkFrame f{};
      f.frame_class = cls;
      f.response = response;
      p25_TxSequenceStart(&f, 6);
    } else if (cls == 9) {
      P25ExternalItem e{};
      e.first_duid = 0;
      e.next = &NoFrame;
      p25_TxSequenceStart(&e, 5);
    } else {
      const P25ChannelEventCopy ev{0, 0, cls, 0};
      p25_TxSequenceStart(&ev, 2);
    }
  });
  const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
  return f.empty() ? tk::P25TxFrame{} : f[0];
}

// Start mode and parameter words (words 1 and 3 of trunking's record, word 3
// replaced by word 2 for data with the response octet and, outside operating
// mode 3, for signalling with the alternate word), first matching row.
TEST_F(TxSequencerTest, StartModeTable) {
  struct Case {
    const char* name;
    uint8_t cls;
    uint32_t mode, hunt;
    std::function<void()> setup;
    uint16_t start_mode, param2;
    uint16_t opcode = 0x30, word4 = 0;
    uint8_t response = 0;
  };
  auto busy = [] { cp_ConvTestSetState(CONV_TRANSMITTING, nullptr); };
  auto counting = [] { cp_SharedFlagCountingSet(1); };
  auto data_channel = [] { trk_ConfigTestSetFlags(1, 0); };
  auto none = [] {};
  const Case cases[] = {
      {"class 9", 9, 3, 2, none, 3, 0x13},
      {"control channel", 1, 3, 2, none, 2, 0x13},
      {"control channel, stop requested", 3, 3, 2, [] { p25_TxState()->stop_requested = 1; }, 0, 0x13},
      {"control channel of type 2", 5, 3, 2, [] { trk_HuntTestSet(trk_GetHuntState(), 2); }, 0, 0x13},
      {"mode 3 signalling", 3, 3, 4, none, 1, 0x13, 0x20},
      {"mode 3 signalling, busy", 3, 3, 4, busy, 0, 0x13},
      {"mode 3 data with response", 6, 3, 4, none, 1, 0x12, 0x30, 0, 1},
      {"mode 3 data, busy", 5, 3, 4, busy, 0, 0x13},
      {"mode 3 voice", 1, 3, 4, none, 0, 0x13},
      {"signalling", 3, 0, 0, none, 1, 0x13},
      {"signalling, alternate word 0x20", 3, 0, 0, none, 1, 0x12, 0x20},
      {"signalling, alternate word 0x24/0xFE", 3, 0, 0, none, 1, 0x12, 0x24, 0xFE},
      {"signalling, 0x24 other word", 3, 0, 0, none, 1, 0x13, 0x24, 0x10},
      {"signalling, counting", 3, 0, 0, counting, 0, 0x13},
      {"signalling, data channel", 3, 0, 0, data_channel, 0, 0x13},
      {"signalling, busy", 3, 0, 0, busy, 0, 0x13},
      {"data", 5, 0, 0, none, 1, 0x13},
      {"data with response", 5, 0, 0, none, 1, 0x12, 0x30, 0, 1},
      {"data, counting", 6, 0, 0, counting, 0, 0x13},
      {"data, busy", 6, 0, 0, busy, 0, 0x13},
      {"voice", 1, 0, 0, none, 0, 0x13},
  };
  board_DspP25TxSilent(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnCp([&] {
      p25_TxSequencerTestReset();
      ResetP25Link();
      trk_HuntTestSet(trk_GetHuntState(), 0);
      cp_SharedFlagCountingSet(0);
      cp_ConvTestSetState(CONV_LISTENING, nullptr);
      p25_TxState()->stop_requested = 0;
      for (uint16_t i = 0; i < TRK_LINK_PARAMETER_WORDS; ++i) trk_LinkParameterRecordEdit()[i] = 0x10 + i;
      cp_SharedStateModify()->NetworkType = c.mode;
      trk_SetHuntState(c.hunt);
      trk_ConfigTestSetFlags(0, 0);
      c.setup();
    });
    const tk::P25TxFrame f = FirstStart(this, c.cls, c.opcode, c.word4, c.response);
    EXPECT_EQ(f.start_mode, c.start_mode);
    EXPECT_EQ(f.param1, 0x11);
    EXPECT_EQ(f.param2, c.param2);
    EXPECT_EQ(p25_LinkView().timer_b_running, c.mode == 3 && c.hunt == 2 && c.cls != 9) << "supervision re-armed";
  }
}

// The working NAC by operating mode and overrides, and the secure flag (126)
// sent before each start.
TEST_F(TxSequencerTest, NacAndSecureFlag) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint16_t override_nac;
    uint8_t secure_byte;
    uint16_t nac;
    int32_t secure;
  };
  const Case cases[] = {
      {"operating mode 3: control-channel NAC", 3, 0x111, 0, 0x3C3, 0},
      {"override", 0, 0x111, 1, 0x111, 1},
      {"secure: receive NAC", 0, 0xFFFF, 1, 0x2A2, 1},
      {"clear: transmit NAC copy", 0, 0xFFFF, 0, 0x293, 0},
  };
  board_DspP25TxSilent(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnCp([&] {
      p25_TxSequencerTestReset();
      trk_SetHuntState(4);
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = c.mode;
      s->ChannelWord = 0x3C3;
      s->RxNac = 0x2A2;
      s->NacOverride = c.override_nac;
      s->TrunkLinkByte = c.secure_byte;
    });
    const tk::P25TxFrame f = FirstStart(this, 1);
    EXPECT_EQ(f.nac, c.nac);
    EXPECT_EQ(f.secure, c.secure);
  }
}

}  // namespace

namespace {

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> g_taps;
void TapA(const uint8_t* b, uint32_t n) { g_taps.emplace_back(0, std::vector<uint8_t>(b, b + n)); }
void TapB(const uint8_t* b, uint32_t n) { g_taps.emplace_back(1, std::vector<uint8_t>(b, b + n)); }

// The end of a voice sequence with test commands 223 and 224: 223 with count
// 2 sends two terminators, then the sequence ends; 224 with count 1 starts a
// new header after one terminator (it makes the terminator the first frame).
TEST_F(TxSequencerTest, TerminatorCountsOfTestCommands) {
  struct Case {
    const char* name;
    uint32_t cmd, count;
    std::vector<uint16_t> head;  // DUIDs of the first frames
    size_t tail_terminators;     // terminators at the end
  };
  const Case cases[] = {
      {"223 count 2", 223, 2, {0, 5, 10}, 2},
      {"224 count 1", 224, 1, {3, 0, 5, 10}, 1},
      {"neither", 0, 0, {0, 5, 10}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnCp([&] {
      session_tap::Reset();
      p25_TxSequencerTestReset();
      p25_LinkSettingsReset();
      p25_TestCmd221Apply(0);
      if (c.cmd == 223) p25_TestCmd223Apply(1, c.count);
      if (c.cmd == 224) p25_TestCmd224Apply(1, c.count);
    });
    board_DspClearLogs();
    StartVoice(1);
    tk::RunFor(40);
    OnCp([] { p25_TxEndSequence(); });
    tk::RunFor(300);
    const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
    ASSERT_GT(f.size(), c.head.size() + c.tail_terminators);
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(f[i].duid, c.head[i]) << i;
    for (size_t i = 0; i < c.tail_terminators; ++i) {
      const tk::P25TxFrame& t = f[f.size() - 1 - i];
      EXPECT_EQ(t.duid, 3) << i;
      EXPECT_TRUE(t.blocks.empty());
    }
    EXPECT_NE(f[f.size() - 1 - c.tail_terminators].duid, 3);
    EXPECT_EQ(SessionEvents().back(), 5u);
    OnCp([] { EXPECT_EQ(p25_TxHandshakeState(), P25_HS_IDLE); });
  }
}

// Taps see each block of their frame type; a tap held by another callback
// is refused, the same callback accepted; a cleared tap sees nothing more.
TEST_F(TxSequencerTest, TapsSeeTheBlocksOfTheirType) {
  g_taps.clear();
  OnCp([] {
    EXPECT_EQ(p25_TxTapSet(0, &TapA), 1u);
    EXPECT_EQ(p25_TxTapSet(0, &TapA), 1u);
    EXPECT_EQ(p25_TxTapSet(0, &TapB), 0u);
    EXPECT_EQ(p25_TxTapSet(1, &TapB), 1u);
    EXPECT_EQ(p25_TxTapSet(4, &TapB), 0u) << "no tap for data headers";
  });
  StartVoice(1);
  tk::RunFor(40);
  OnCp([] { p25_TxEndSequence(); });
  tk::RunFor(300);
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> expected;
  for (const tk::P25TxFrame& f : tk::P25TxFrames()) {
    if (f.blocks.empty() || (f.duid != 0 && f.duid != 5)) continue;
    const size_t n = f.duid == 0 ? 15 : 11;
    expected.emplace_back(f.duid == 0 ? 0 : 1,
                          std::vector<uint8_t>(f.blocks[0].bytes.begin(), f.blocks[0].bytes.begin() + n));
  }
  EXPECT_EQ(g_taps, expected);
  ASSERT_GE(g_taps.size(), 2u);
  g_taps.clear();
  OnCp([] {
    p25_TxTapClear(0);
    p25_TxTapClear(1);
    session_tap::Reset();
  });
  StartVoice(1);
  tk::RunFor(40);
  EXPECT_TRUE(g_taps.empty());
}

// A block the DSP never confirms stops the radio after 2000 ms (the timer
// is re-armed by each block).
TEST_F(TxSequencerTest, MissingBlockConfirmIsFatalAfterTwoSeconds) {
  StartVoice(1);
  tk::RunFor(3);  // the header is started: the next command is its block
  board_DspP25TxSilent(true);
  tk::RunFor(1990);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  ASSERT_EQ(tk::P25TxFrames().back().blocks.size(), 1u);
  EXPECT_FATAL(tk::RunFor(20), P25_TX_BLOCK_MS, 0);
}

// Regression: the block timer's expiry queued while the CP task was busy,
// behind the DSP's confirmation of that block, stopped the radio although the
// confirmation came first (the confirmation stops the timer, but cannot take
// back an expiry already posted). The stale expiry is now dropped and counted.
TEST_F(TxSequencerTest, StaleBlockExpiryBehindItsConfirmIsNotFatal) {
  StartVoice(1);
  tk::RunFor(3);  // the header is started: the next command is its block
  board_DspP25TxSilent(true);
  tk::RunFor(1900);
  const uint32_t stale = p25_TxSequencerStaleExpiries();
  OnCp([] {
    kern_ThreadDelay(200);  // the expiry falls in here: queued behind the confirmation
    static const uint8_t kConfirmed[4] = {0, 0, 0, 0};
    p25_TxBlockConfirm(kConfirmed);
  });
  tk::RunFor(50);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(p25_TxSequencerStaleExpiries(), stale + 1);
}

}  // namespace

namespace {

// While the conventional channel transmits, a refused start (any result but
// 0, 3, 5 and 11) is retried from the override frame type once the DSP
// reports the transmitter stopped; five retries, then a sixth refusal ends
// the sequence with a log line instead of stopping the radio.
TEST_F(TxSequencerTest, RefusedStartsAreRetriedFiveTimesThenTheSequenceEnds) {
  OnCp([] { cp_ConvTestSetState(CONV_TRANSMITTING, nullptr); });
  board_DspP25TxNextStartResult(9);
  StartVoice(1);
  auto starts = [] {
    size_t n = 0;
    for (const DspLoggedCommand& d : board_DspCommands()) n += d.opcode == 102 ? 1 : 0;
    return n;
  };
  // Each refusal is armed once the start before it has taken the last one.
  for (size_t i = 1; i < 6; ++i) {
    for (int ms = 0; ms < 100 && starts() < i; ++ms) tk::RunFor(1);
    ASSERT_EQ(starts(), i);
    board_DspP25TxNextStartResult(9);
  }
  tk::RunFor(100);
  const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
  ASSERT_EQ(f.size(), 6u);
  for (const tk::P25TxFrame& x : f) {
    EXPECT_EQ(x.duid, 0);
    EXPECT_EQ(x.restart, 0) << "the handshake went idle in between";
    EXPECT_TRUE(x.blocks.empty());
  }
  EXPECT_EQ(tk::LogCount(P25_LOG_RETRIES_OUT), 1u);
  EXPECT_EQ(SessionEvents(), std::vector<uint32_t>{5});
  OnCp([] {
    EXPECT_EQ(p25_TxHandshakeState(), P25_HS_IDLE);
    EXPECT_EQ(p25_TxState()->retry_count, 0);
  });
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace

namespace {

// The fake external sequencer: its frames in order, then none.
struct ExtFrame {
  uint16_t code;
  std::vector<uint8_t> bytes;
};
std::vector<ExtFrame> g_ext;
size_t g_ext_next;
uint16_t ExtNext(void*, uint8_t* bytes, uint32_t* count) {
  if (g_ext_next >= g_ext.size()) return P25_EXT_NO_FRAME;
  const ExtFrame& f = g_ext[g_ext_next++];
  std::copy(f.bytes.begin(), f.bytes.end(), bytes);
  *count = static_cast<uint32_t>(f.bytes.size());
  return f.code;
}
// The route callback: (one, DUID code) per call; the route byte is the
// code's low byte plus 0x40.
std::vector<std::pair<uint32_t, uint16_t>> g_routes;
uint8_t Route(uint32_t one, uint16_t duid, uint16_t) {
  g_routes.emplace_back(one, duid);
  return static_cast<uint8_t>(0x40 + (duid & 0xFF));
}

// Class 9: the external item gives the first frame and each next one; 0xFF01
// and 0xFF02 select unconfirmed (6) and confirmed (5) data blocks carrying
// the item's bytes; with no next frame the one-shot buffer goes out as one
// byte until the sequence is ended, which cancels the handshake (start mode
// 3 allows it).
TEST_F(TxSequencerTest, ExternalSequenceClassNine) {
  std::vector<uint8_t> twelve(12), eighteen(18);
  for (uint8_t i = 0; i < 18; ++i) {
    if (i < 12) twelve[i] = static_cast<uint8_t>(0x60 + i);
    eighteen[i] = static_cast<uint8_t>(0x80 + i);
  }
  g_ext = {{5, {}}, {0xFF01, twelve}, {0xFF02, eighteen}};
  g_ext_next = 0;
  g_routes.clear();
  OnCp([] {
    p25_TxSetSequencer(&Route);
    P25ExternalItem e{};
    e.first_duid = 0;
    e.next = &ExtNext;
    p25_TxSequenceStart(&e, 5);
  });
  tk::RunFor(60);
  OnCp([] { p25_TxEndSequence(); });
  tk::RunFor(100);
  const std::vector<tk::P25TxFrame> f = tk::P25TxFrames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(cp_SharedStateGet()->LinkWord, 9u);
  for (const tk::P25TxFrame& x : f) EXPECT_EQ(x.start_mode, 3);
  EXPECT_EQ(f[0].duid, 0);
  ASSERT_EQ(f[0].blocks.size(), 1u);
  EXPECT_EQ(f[0].blocks[0].route, 0x40) << "set by the route callback after the start";
  EXPECT_EQ(f[0].blocks[0].frame_type, 0);
  EXPECT_EQ(f[0].blocks[0].bytes[13], 0) << "no talkgroup in class 9";
  EXPECT_EQ(f[1].duid, 5);
  ASSERT_EQ(f[1].blocks.size(), 1u);
  EXPECT_EQ(f[1].blocks[0].frame_type, 1);
  EXPECT_EQ(f[1].blocks[0].route, 0x45);
  // Data blocks have no DUID code of their own: the start keeps the last one.
  ASSERT_EQ(f[2].blocks.size(), 1u);
  EXPECT_EQ(f[2].duid, 5);
  EXPECT_EQ(f[2].blocks[0].frame_type, 6);
  EXPECT_EQ(f[2].blocks[0].route, 0x40 + 0x01);
  EXPECT_EQ(std::vector<uint8_t>(f[2].blocks[0].bytes.begin(), f[2].blocks[0].bytes.begin() + 12), twelve);
  EXPECT_EQ(f[2].blocks[0].bytes[12], 0);
  ASSERT_GE(f[3].blocks.size(), 2u);
  EXPECT_EQ(f[3].blocks[0].frame_type, 5);
  EXPECT_EQ(f[3].blocks[0].route, 0x40 + 0x02);
  EXPECT_EQ(std::vector<uint8_t>(f[3].blocks[0].bytes.begin(), f[3].blocks[0].bytes.end()), eighteen);
  // Nothing more from the sequencer: one-byte blocks of the current type
  // until the end cancels the frame.
  EXPECT_EQ(f[3].blocks[1].frame_type, 5);
  EXPECT_EQ(std::vector<uint8_t>(f[3].blocks[1].bytes.begin() + 1, f[3].blocks[1].bytes.end()),
            std::vector<uint8_t>(17, 0));
  EXPECT_TRUE(f[3].cancelled);
  EXPECT_EQ(SessionEvents().back(), 5u);
  const std::vector<std::pair<uint32_t, uint16_t>> first_routes(g_routes.begin(), g_routes.begin() + 3);
  EXPECT_EQ(first_routes, (std::vector<std::pair<uint32_t, uint16_t>>{{1, 0}, {1, 5}, {1, 5}}));
  EXPECT_TRUE(std::find(g_routes.begin(), g_routes.end(), std::make_pair(0u, uint16_t{0xFF01})) != g_routes.end());
  EXPECT_TRUE(std::find(g_routes.begin(), g_routes.end(), std::make_pair(0u, uint16_t{0xFF02})) != g_routes.end());
  OnCp([] {
    EXPECT_EQ(p25_TxHandshakeState(), P25_HS_IDLE);
    p25_TxSetSequencer(nullptr);
  });
}

}  // namespace

namespace {

// The one-shot link control goes out in one LDU1 only; a periodic item
// stored during the sequence takes two LDU1s, one half each. The upcalls
// report the start, each block and the end; the sequence is counted.
TEST_F(TxSequencerTest, OneShotAndPeriodicLinkControlAndReports) {
  uint8_t lc[P25_LC_BYTES];
  uint8_t item[P25_PERIODIC_ITEM_BYTES];
  for (uint8_t i = 0; i < P25_LC_BYTES; ++i) lc[i] = static_cast<uint8_t>(0xC0 + i);
  for (uint8_t i = 0; i < P25_PERIODIC_ITEM_BYTES; ++i) item[i] = static_cast<uint8_t>(0x20 + i);
  TxStatistics before{};
  OnCp([&] {
    p25_TxStatsEnable();
    before = p25_TxStatsRead();
    p25_TxSetLinkControl(lc);
  });
  rx::g_upcalls.clear();
  StartVoice(1);
  // The item is stored as soon as the first LDU1 (one-shot) is out, before
  // the next LDU1 is built: the model's short blocks put several frames in
  // a few milliseconds, so a fixed wait would depend on the clock's phase.
  const auto first_ldu1_out = [] {
    for (const tk::P25TxFrame& f : tk::P25TxFrames())
      if (f.duid == 5 && !f.blocks.empty()) return true;
    return false;
  };
  ASSERT_EQ(tk::RunUntil(first_ldu1_out, 100), KERN_RUN_CONDITION);
  OnCp([&] { p25_PeriodicItemStore(item); });
  tk::RunFor(60);
  OnCp([] { p25_TxEndSequence(); });
  tk::RunFor(200);
  std::vector<std::vector<uint8_t>> ldu1;
  size_t blocks = 0, frames = 0;
  for (const tk::P25TxFrame& f : tk::P25TxFrames()) {
    frames++;
    blocks += f.blocks.size();
    if (f.duid == 5 && !f.blocks.empty()) ldu1.emplace_back(f.blocks[0].bytes.begin(), f.blocks[0].bytes.begin() + 11);
  }
  ASSERT_GE(ldu1.size(), 4u);
  EXPECT_EQ(ldu1[0], std::vector<uint8_t>(lc, lc + P25_LC_BYTES));
  EXPECT_EQ(ldu1[1], std::vector<uint8_t>(item, item + 11));
  EXPECT_EQ(ldu1[2], std::vector<uint8_t>(item + 11, item + 22));
  EXPECT_EQ(ldu1[3][0], 0) << "group voice again";
  EXPECT_EQ(ldu1[3][9], 0xDE);
  OnCp([] {
    EXPECT_EQ(p25_TxState()->one_shot_flag, P25_SLOT_EMPTY);
    EXPECT_EQ(p25_TxState()->periodic_state, P25_SLOT_EMPTY);
  });
  ASSERT_FALSE(rx::g_upcalls.empty());
  EXPECT_EQ(rx::g_upcalls.front().kind, P25_UP_LINK_STARTED);
  EXPECT_EQ(rx::g_upcalls.front().datum, 1u);
  // A note per block and one for the terminator's start.
  EXPECT_EQ(rx::UpcallCount(P25_UP_FRAME_NOTE), blocks + 1);
  size_t ends = 0;
  for (const rx::Upcall& u : rx::g_upcalls) ends += u.kind == P25_UP_TX_SEQ_END && u.datum == 0 ? 1 : 0;
  EXPECT_EQ(ends, 1u);
  EXPECT_GT(frames, 4u);
  OnCp([&] { EXPECT_EQ(p25_TxStatsRead().voice_class1, before.voice_class1 + 1); });
}

}  // namespace
