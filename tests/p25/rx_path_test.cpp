// The P25 receive path: the handshake with the DSP, frame start by DUID,
// block routing, what each step reports, and the call-start retry a frame
// runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/network/activity_monitor.h"
#include "p25/link/channel_access.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "tests/p25/rx_fixture.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_hunt_state.h"

using namespace tk;

namespace {

constexpr uint16_t kNac = 0x293;

// On the CP task: a fresh packet data link holding an unconfirmed packet to
// all units whose one block has not come yet.
void PlantPacketInProgress() {
  pd_RxTestReset();
  const DspP25RxBlock header = P25CrcBlock({0x35, 0x20, 0, 0xFF, 0xFF, 0xFF, 1});
  uint16_t units[18];
  for (uint32_t i = 0; i < 18; ++i) units[i] = header.bytes[i];
  const PdRxAnswer a = pd_RxBlock(units, 1);
  EXPECT_EQ(a.status, 1u);
}

// The packet slots the packet data link holds.
uint32_t PacketDataSlots() {
  static uint32_t slots;
  RunOnTask(TASK_CP, [] { slots = pd_RxView().slots_used; });
  return slots;
}

TEST_F(RxPathTest, HandshakeCells) {
  // Each event is delivered through the entry that sends it; a start
  // confirm carries a TSDU (block 7 requested at once), a block confirm
  // "no data" (reception restarts), an error result 1.
  enum Ev { kStart, kStop, kBlockReq, kStartCnf, kBlockCnf, kError, kStopped };
  struct Cell {
    P25RxState from;
    Ev event;
    P25RxState to;  // after the cell's action and what it starts
    std::vector<uint16_t> sent;
    bool taken;
  };
  const P25RxState I = P25_RX_IDLE, S = P25_RX_STARTING, T = P25_RX_STARTED, B = P25_RX_BLOCK_WAIT,
                   C = P25_RX_CANCELLING, R = P25_RX_CANCEL_RESTART;
  const Cell cells[] = {
      {I, kStart, S, {99}, true},   {I, kStop, I, {}, false},       {I, kBlockReq, I, {}, false},
      {I, kStartCnf, I, {}, false}, {I, kBlockCnf, I, {}, false},   {I, kError, I, {}, true},
      {I, kStopped, I, {}, true},   {S, kStart, S, {}, false},      {S, kStop, C, {101}, true},
      {S, kBlockReq, S, {}, false}, {S, kStartCnf, B, {100}, true}, {S, kBlockCnf, S, {}, false},
      {S, kError, C, {}, true},     {S, kStopped, I, {}, true},     {T, kStart, S, {99}, true},
      {T, kStop, C, {101}, true},   {T, kBlockReq, B, {100}, true}, {T, kStartCnf, T, {}, false},
      {T, kBlockCnf, T, {}, false}, {T, kError, C, {}, true},       {T, kStopped, I, {}, true},
      {B, kStart, B, {}, false},    {B, kStop, C, {101}, true},     {B, kBlockReq, B, {}, false},
      {B, kStartCnf, B, {}, false}, {B, kBlockCnf, S, {99}, true},  {B, kError, C, {}, true},
      {B, kStopped, I, {}, true},   {C, kStart, R, {}, true},       {C, kStop, C, {}, false},
      {C, kBlockReq, C, {}, false}, {C, kStartCnf, C, {}, true},    {C, kBlockCnf, C, {}, true},
      {C, kError, C, {}, true},     {C, kStopped, S, {99}, true},   {R, kStart, R, {}, false},
      {R, kStop, C, {}, true},      {R, kBlockReq, R, {}, false},   {R, kStartCnf, R, {}, true},
      {R, kBlockCnf, R, {}, true},  {R, kError, R, {}, true},       {R, kStopped, S, {99}, true},
  };
  static_assert(sizeof cells / sizeof cells[0] == 6 * 7, "every cell");
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "state " << c.from << " event " << c.event);
    P25RxState after = P25_RX_IDLE;
    OnCp([&] {
      p25_RxTestSetState(c.from, 0);
      const uint8_t start_cnf[8] = {0, 1, 0, 0, 0x02, 0x93, 0, 7};
      uint8_t block_cnf[20] = {0, 12};
      const uint8_t error_cnf[20] = {0, 1};
      const uint8_t stopped[2] = {};
      switch (c.event) {
        case kStart:
          p25_RxStart();
          break;
        case kStop:
          p25_RxCancel();
          break;
        case kBlockReq:
          p25_RxRequestBlock(7, 1);
          break;
        case kStartCnf:
          p25_RxStartConfirm(start_cnf);
          break;
        case kBlockCnf:
          p25_RxBlockConfirm(block_cnf);
          break;
        case kError:
          p25_RxBlockConfirm(error_cnf);
          break;
        case kStopped:
          p25_RxStopped(stopped);
          break;
      }
      after = p25_RxStateGet();
    });
    EXPECT_EQ(after, c.to);
    EXPECT_EQ(Opcodes(), c.sent);
    EXPECT_EQ(LogCount(P25_RX_LOG_EVENT_NOT_TAKEN), c.taken ? 0u : 1u);
    RunFor(10);  // the model's answers, before the next cell resets the state
    OnCp([] { p25_RxTestReset(); });
    board_DspClearLogs();
    ClearLogs();
  }
}

TEST_F(RxPathTest, StartAndBlockRequestBytes) {
  struct Case {
    uint32_t mode;
    bool alt;
    uint16_t parameter;
    uint8_t trunked;
  };
  const Case cases[] = {{0, false, 0x1111, 0}, {0, true, 0x1111, 0}, {3, false, 0x1111, 1}, {3, true, 0x6666, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " alt " << c.alt);
    OnCp([&] {
      p25_RxTestReset();
      const uint16_t words[6] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
      std::memcpy(trk_LinkParameterRecordEdit(), words, sizeof words);
      // The alternative word while registering on an idle control channel.
      trk_RegistrationTestSetState(c.alt ? 1 : 0);
      trk_OperationTestSet(TRK_OP_IDLE);
      cp_SharedStateModify()->NetworkType = c.mode;
      p25_RxSetRoute(0x42);
      p25_RxStart();
    });
    const std::vector<rx::Cmd> cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].bytes, (std::vector<uint8_t>{0, 1, static_cast<uint8_t>(c.parameter >> 8),
                                                   static_cast<uint8_t>(c.parameter), 0, 0x42, c.trunked, 0}));
  }
  // Output wanted (call audio 2), then not wanted: suppress 1 and path request 15.
  Shared([](RadioSharedState* s) { s->NetworkType = 0; });
  for (uint32_t audio : {2u, 0u}) {
    Shared([&](RadioSharedState* s) { s->NetWord2 = audio; });
    Paths();
    Starting();
    Confirm(7, kNac);
    const std::vector<rx::Cmd> cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    const uint8_t suppress = audio == 2 ? 0 : 1;
    EXPECT_EQ(cmds[0].bytes, (std::vector<uint8_t>{0, 1, 0, 7, 0, suppress, 0, 1, 0, 0x42}));
    EXPECT_EQ(Paths(), audio == 2 ? std::vector<uint32_t>{} : std::vector<uint32_t>{15});
  }
}

// Which outputs the frame's block is delivered with.
TEST_F(RxPathTest, DeliveryRule) {
  struct Case {
    uint32_t override_value;
    bool log_wants;
    bool alt_session;
    uint32_t mode;  // 3: on a trunked channel
    uint32_t audio;
    bool path_on;  // the audio path left open by an earlier decision (last row: it stays open)
    bool deliver;
  };
  const Case cases[] = {
      {0, false, false, 0, 0, false, false}, {1, false, false, 0, 0, false, false},
      {2, false, false, 0, 0, false, true},  {3, false, false, 0, 0, false, true},
      {0, true, false, 0, 0, false, true},   {1, false, true, 0, 0, false, true},
      {0, false, false, 3, 0, false, true},  {1, false, false, 0, 2, false, true},
      {0, false, false, 0, 1, false, false}, {1, false, false, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "override " << c.override_value << " log " << c.log_wants << " alt "
                                    << c.alt_session << " mode " << c.mode << " audio " << c.audio << " path "
                                    << c.path_on);
    OnCp([&] {
      p25_RxTestReset();
      cp_SharedStateModify()->ChannelKind = 0;
      cp_SharedStateModify()->NetworkType = 0;
      // With no channel kind the arbiter opens the path for override 3 only.
      cp_SquelchOverrideTestSet(c.path_on ? 3 : 0);
      path_Request(PATH_REEVALUATE);
      ASSERT_EQ(path_IsOff(), !c.path_on);
      cp_SquelchOverrideTestSet(c.override_value);
      p25_LinkLogTestSetMode(c.log_wants ? 1 : 0);
      scp_AltSessionTestSet(c.alt_session);
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = c.mode;
      s->NetWord2 = c.audio;
      p25_RxTestSetState(P25_RX_STARTING, 0);
    });
    Paths();
    Confirm(7, kNac);
    const std::vector<rx::Cmd> cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].Word(4), c.deliver ? 0 : 1);
    EXPECT_EQ(Paths(), c.deliver ? std::vector<uint32_t>{} : std::vector<uint32_t>{15});
  }
  OnCp([] {
    cp_SquelchOverrideTestSet(0);
    path_Request(PATH_REEVALUATE);
  });
}

TEST_F(RxPathTest, HandleMismatchIsLoggedAndProcessed) {
  board_DspP25RxSilent(false);
  Script({P25Frame(P25_DUID_TSDU, kNac, {P25CrcBlock({0x80 | 0x3A}, false)})});
  board_DspP25RxHandleMismatch();
  Start();
  RunFor(10);
  EXPECT_EQ(p25_LinkLogTapCount("RxStartCnf HandleMismatch exp(1) rxd(2)"), 1u);
  EXPECT_EQ(Requests(), (std::vector<int>{-1, 7, -1}));  // processed: the TSBK, then the next frame
  EXPECT_EQ(p25_DecodersView().tsbk_calls, 1u);
}

// The DSP model's script: an error result stops the DSP's receiver and
// reception restarts on the next frame; a frame without blocks answers 12;
// a block the DSP could not decode is logged with the frame's DUID.
TEST_F(RxPathTest, ScriptedErrorsRestartReception) {
  board_DspP25RxSilent(false);
  Script({P25Frame(P25_DUID_TSDU, kNac, {P25CrcBlock({0x80})}), P25Frame(P25_DUID_TSDU, kNac)});
  board_DspP25RxNextResult(9);
  Start();
  RunFor(10);
  EXPECT_EQ(Requests(), (std::vector<int>{-1, -1, 7, -1}));
  EXPECT_EQ(rx::TrkMessageResults(0), 1u);
  EXPECT_EQ(p25_DecodersView().tsbk_calls, 0u);
  EXPECT_EQ(State(), P25_RX_STARTING);  // the script is exhausted: a quiet channel

  // The waiting start takes the frame added to the script.
  Script({P25Frame(P25_DUID_LDU2, kNac, {P25FailedBlock(13)})});
  RunFor(10);
  EXPECT_EQ(Requests(), (std::vector<int>{2, -1}));
  EXPECT_EQ(p25_LinkLogTapCount("DUID(0a) BLOCK DECODE FAIL"), 1u);
  EXPECT_EQ(rx::TrkMessageResults(0), 2u);
}

TEST_F(RxPathTest, StopWhileStartingEndsReceptionWithoutRestart) {
  board_DspP25RxSilent(false);
  Script({P25Frame(P25_DUID_TSDU, kNac, {P25CrcBlock({0x80})})});
  OnCp([] {
    p25_AccessTestReset();
    p25_AccessTestSetState(P25_ACCESS_IDLE);
    p25_RxStart();
    p25_RxCancel();
  });
  EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{99, 101}));
  RunFor(10);  // the start confirm (ignored) and the receiver stopped
  EXPECT_EQ(State(), P25_RX_IDLE);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_OFF) << "reception ended";
  EXPECT_TRUE(Opcodes().empty());
  EXPECT_EQ(p25_LinkLogTapCount("RxCancelReq hdl(1)"), 1u);
}

TEST_F(RxPathTest, ConfirmResults) {
  // A start confirm with 3 or 5 is ignored; an error result cancels, and the
  // DSP's receiver stopped then restarts reception (no access event).
  for (uint16_t result : {3, 5}) {
    Starting();
    Confirm(7, kNac, result);
    EXPECT_EQ(State(), P25_RX_STARTING);
    EXPECT_TRUE(Opcodes().empty());
  }
  OnCp([] {
    p25_AccessTestReset();
    p25_AccessTestSetState(P25_ACCESS_IDLE);
  });
  Confirm(7, kNac, 9);
  EXPECT_EQ(State(), P25_RX_CANCELLING);
  Stopped();
  EXPECT_EQ(Opcodes(), std::vector<uint16_t>{99});
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE) << "reception did not end";

  struct Case {
    uint16_t result;
    P25RxState state;      // after the block confirm
    uint32_t bad_blocks;   // told to trunking
    bool decode_fail_log;  // "DUID(07) BLOCK DECODE FAIL" and a frame note without data
    uint32_t error_logs;   // log_Error of result 3
  };
  const Case cases[] = {
      {12, P25_RX_STARTING, 1, false, 0},  {13, P25_RX_STARTING, 1, true, 0},   {3, P25_RX_BLOCK_WAIT, 0, false, 1},
      {5, P25_RX_BLOCK_WAIT, 0, false, 0}, {1, P25_RX_CANCELLING, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "result " << c.result);
    OnCp([] {
      p25_RxTestReset();
      trk_EnableControlWindow(1);
      p25_LinkLogTapReset();
    });
    Starting();
    Confirm(7, kNac);
    rx::g_upcalls.clear();
    ClearLogs();
    Commands();
    DspP25RxBlock b = P25CrcBlock({0x80});
    b.result = c.result;
    Block(b);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(rx::TrkMessageResults(0), c.bad_blocks);
    EXPECT_EQ(p25_LinkLogTapCount("DUID(07) BLOCK DECODE FAIL"), c.decode_fail_log ? 1u : 0u);
    EXPECT_EQ(rx::UpcallCount(6), c.decode_fail_log ? 1u : 0u);
    if (c.decode_fail_log) {
      EXPECT_EQ(rx::g_upcalls[0].note.length, 0u);
    }
    EXPECT_EQ(LogCount(P25_RX_LOG_BLOCK_RESULT3), c.error_logs);
    EXPECT_EQ(p25_DecodersView().tsbk_calls, 0u);
  }
}

// Frame start by DUID in operating modes 0 and 3, every hunt state, with and
// without voice: the block requested (or a restart), the voice-active byte
// and the NAC word kept.
TEST_F(RxPathTest, DuidTable) {
  constexpr uint16_t kControlNac = 0x3A1;
  auto block_of = [](uint16_t duid) -> int {
    switch (duid) {
      case 0:
        return 0;
      case 5:
        return 1;
      case 10:
        return 2;
      case 15:
        return 3;
      case 7:
        return 7;
      case 12:
        return 4;
      default:
        return -1;  // 3 and the unknown DUIDs restart
    }
  };
  for (uint32_t mode : {0u, 3u}) {
    for (uint32_t hunt = 0; hunt <= 4; ++hunt) {
      for (uint8_t voice : {0, 1}) {
        for (int duid_word = 0; duid_word <= 16; ++duid_word) {
          // 16: a terminator with the idle frame word 0x7FF.
          const uint16_t duid = duid_word == 16 ? 15 : static_cast<uint16_t>(duid_word);
          const uint16_t word = duid_word == 16 ? 0x7FF : kNac;
          SCOPED_TRACE(testing::Message() << "mode " << mode << " hunt " << hunt << " voice " << int(voice) << " duid "
                                          << duid << " word " << word);
          OnCp([&] {
            p25_RxTestReset();
            p25_LinkLogTapReset();
            trk_HuntTestSet(hunt, trk_GetCchType());
            trk_HuntTestSet(trk_GetHuntState(), 1);
            RadioSharedState* s = cp_SharedStateModify();
            s->NetworkType = mode;
            s->LinkFlag = voice;
            s->ChannelWord = kControlNac;
            s->CallNac = 0xFFFF;
            s->CallType = 9;
            p25_RxTestSetState(P25_RX_STARTING, 0);
          });
          uint16_t want_duid = duid;
          uint16_t want_word = word;
          if (mode == 3 && word == 0x7FF && duid == 15) {
            if (hunt <= 2) want_duid = 7, want_word = kControlNac;
            if (voice != 0) want_duid = 5, want_word = kControlNac;  // after the previous DUID 0
          }
          Confirm(duid, word);
          const std::vector<int> req = Requests();
          ASSERT_EQ(req.size(), 1u);
          EXPECT_EQ(req[0], block_of(want_duid));
          const RadioSharedState s = Snapshot();
          EXPECT_EQ(s.CallNac, want_word);
          const bool known = block_of(want_duid) >= 0 || want_duid == 3;
          const uint8_t want_voice = !known ? voice : (want_duid == 0 || want_duid == 5 || want_duid == 10) ? 1 : 0;
          EXPECT_EQ(s.LinkFlag, want_voice);
          EXPECT_EQ(s.CallType, want_duid == 3 ? 0u : 9u);
          const std::string unknown = "UNKNOWN DUID (" + std::to_string(want_duid) + ")";
          EXPECT_EQ(p25_LinkLogTapCount(unknown.c_str()), known ? 0u : 1u);
          EXPECT_EQ(p25_LinkLogTapCount("STRM"), want_duid == 3 ? 1u : 0u);
        }
      }
    }
  }
}

TEST_F(RxPathTest, IdleTerminatorsDuringVoiceCycleHeaderLdu1Ldu2) {
  Shared([](RadioSharedState* s) {
    s->NetworkType = 3;
    s->LinkFlag = 1;
    s->ChannelWord = 0x3A1;
  });
  OnCp([] { trk_HuntTestSet(3, trk_GetCchType()); });
  std::vector<int> blocks;
  for (int i = 0; i < 5; ++i) {
    Starting();
    Confirm(15, 0x7FF);
    for (int r : Requests()) blocks.push_back(r);
  }
  // The previous DUID starts at 0: LDU1, LDU2, header, LDU1, LDU2.
  EXPECT_EQ(blocks, (std::vector<int>{1, 2, 0, 1, 2}));
}

TEST_F(RxPathTest, NacCopiedOnTwoEqualFrameWordsInMode3) {
  struct Case {
    uint32_t mode;
    uint16_t first, second;
    bool copied;
  };
  const Case cases[] = {{3, 0x123, 0x123, true}, {3, 0x123, 0x124, false}, {0, 0x123, 0x123, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.first << " " << c.second);
    Shared([&](RadioSharedState* s) {
      s->NetworkType = c.mode;
      s->CallNac = 0xFFFF;
      s->TxNac = 0x555;
      s->ChannelWord = 0x555;
    });
    OnCp([] { trk_HuntTestSet(4, trk_GetCchType()); });
    for (uint16_t w : {c.first, c.second}) {
      Starting();
      Confirm(7, w);
    }
    const RadioSharedState s = Snapshot();
    EXPECT_EQ(s.TxNac, c.copied ? c.first : 0x555);
    EXPECT_EQ(s.ChannelWord, c.copied ? c.first : 0x555);
  }
}

TEST_F(RxPathTest, Tsbk) {
  struct Case {
    bool bad_crc;
    uint8_t byte0;
    uint16_t word;  // 0xFFFF: NAC not known
    bool decoded;
    int next;  // block type requested, -1 restart
  };
  const Case cases[] = {
      {true, 0x80, kNac, false, -1},   // bad CRC: counted bad, logged, restart
      {false, 0x80, kNac, true, -1},   // last block: restart
      {false, 0x00, kNac, true, 7},    // more follow: the next TSBK of the frame, no new start
      {false, 0xC0, kNac, false, -1},  // protected: checked, not decoded
      {false, 0x80, 0xFFFF, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "crc " << c.bad_crc << " byte0 " << int(c.byte0) << " word " << c.word);
    OnCp([] {
      p25_RxTestReset();
      trk_EnableControlWindow(1);
      p25_DecodersTestReset();
      p25_LinkLogTapReset();
      trk_HuntTestSet(1, trk_GetCchType());
      p25_RxTestSetState(P25_RX_STARTING, 0);
    });
    Confirm(7, c.word);
    Commands();
    Paths();
    Block(P25CrcBlock({c.byte0, 0x11, 0x22}, c.bad_crc));
    EXPECT_EQ(Requests(), std::vector<int>{c.next});
    EXPECT_EQ(Paths(), std::vector<uint32_t>{15});
    EXPECT_EQ(Snapshot().CallType, 3u);
    EXPECT_EQ(trk_GetHuntState(), 2u);
    EXPECT_EQ(rx::TrkMessageResults(0), c.bad_crc ? 1u : 0u);
    EXPECT_EQ(rx::TrkMessageResults(1), c.bad_crc ? 0u : 1u);
    EXPECT_EQ(p25_LinkLogTapCount("TSBK CRC FAIL"), c.bad_crc ? 1u : 0u);
    EXPECT_EQ(p25_DecodersView().tsbk_calls, c.decoded ? 1u : 0u);
    if (c.decoded) {
      EXPECT_EQ(p25_DecodersView().last_tsbk_nac, c.word);
    }
  }
}

TEST_F(RxPathTest, DataHeaders) {
  struct Case {
    uint8_t format;
    uint8_t sap;
    bool bad_crc;
    bool collected;  // multi-block trunking: started, not handed on
    bool report;     // kind 4 with 0
  };
  const Case cases[] = {
      {0x15, 0x3D, false, true, false},  {0x17, 0x3D, false, true, false},  {0x15, 0x3F, false, false, false},
      {0x17, 0x3F, false, false, false}, {0x17, 0x20, false, false, false}, {0x15, 0x20, false, false, true},
      {0x16, 0x3D, false, false, true},  {0x15, 0x3D, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " sap " << int(c.sap) << " bad " << c.bad_crc);
    OnCp([] {
      p25_RxTestReset();
      trk_EnableControlWindow(1);
      p25_DecodersTestReset();
      p25_LinkLogTapReset();
      p25_RxTestSetState(P25_RX_STARTING, 0);
      // A packet of one block in progress at the packet data link: a header
      // handed on discards it, so its slot shows whether the link saw one.
      PlantPacketInProgress();
    });
    Confirm(12, kNac);
    EXPECT_EQ(Requests(), std::vector<int>{4});
    rx::g_upcalls.clear();
    Block(P25CrcBlock({c.format, c.sap, 0, 0, 0, 0, 1}, c.bad_crc));  // one block follows
    EXPECT_EQ(Snapshot().CallType, 5u);
    EXPECT_EQ(p25_DecodersView().mbt_headers, c.collected ? 1u : 0u);
    EXPECT_EQ(PacketDataSlots(), c.collected ? 1u : 0u);
    EXPECT_EQ(rx::UpcallCount(4), c.report ? 1u : 0u);
    EXPECT_EQ(rx::TrkMessageResults(0), c.bad_crc ? 1u : 0u);
    EXPECT_EQ(p25_LinkLogTapCount("DHDR CRC FAIL"), c.bad_crc ? 1u : 0u);
    // A collected message asks for its blocks; the packet data link's {2, 0}
    // restarts reception.
    EXPECT_EQ(Requests(), std::vector<int>{c.collected ? 6 : -1});
    if (!c.collected) continue;
    Block(P25CrcBlock({1, 2, 3}));  // the collector's last block
    EXPECT_EQ(p25_DecodersView().mbt_blocks, 1u);
    // Handed on, the block would have ended the planted packet.
    tk::RunFor(5);
    EXPECT_EQ(PacketDataSlots(), 1u);
    EXPECT_EQ(Requests(), std::vector<int>{-1});
    EXPECT_EQ(Snapshot().CallType, 6u);
  }
}

// The packet data link answers from the header it is given: its block count
// and its confirmed or unconfirmed form pick the next block request, and a
// packet the link does not keep restarts reception.
TEST_F(RxPathTest, PacketDataAnswersAndTheSequencingCallback) {
  static std::vector<uint16_t> seen;
  seen.clear();
  struct Case {
    uint8_t format;  // octet 0: 0x35 unconfirmed, 0x76 confirmed, 0x16 neither
    uint8_t blocks;  // blocks to follow
    bool sequencer;
    int next;
  };
  const Case cases[] = {
      {0x35, 3, false, 6}, {0x35, 1, false, 6}, {0x76, 3, false, 5}, {0x76, 1, false, 5},
      {0x16, 3, false, -1}, {0x35, 0, false, -1}, {0x16, 3, true, -1}, {0x76, 3, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " blocks " << int(c.blocks) << " sequencer "
                                    << c.sequencer);
    seen.clear();
    OnCp([&] {
      p25_RxTestReset();
      pd_RxTestReset();
      p25_TxSetSequencer(c.sequencer ? +[](uint32_t one, uint16_t what, uint16_t) -> uint8_t {
        seen.push_back(what);
        return static_cast<uint8_t>(one == 1 ? 0x30 + seen.size() : 0);
      }
                                     : nullptr);
      p25_RxTestSetState(P25_RX_STARTING, 0);
    });
    Confirm(12, kNac);
    const std::vector<rx::Cmd> header_req = Commands();
    ASSERT_EQ(header_req.size(), 1u);
    EXPECT_EQ(header_req[0].Word(8), c.sequencer ? 0x31 : 0);  // the route byte from the frame start call
    Block(P25CrcBlock({c.format, 0x20, 0, 0xFF, 0xFF, 0xFF, c.blocks}));
    const std::vector<rx::Cmd> next = Commands();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].opcode == 99 ? -1 : next[0].Word(2), c.next);
    // A packet with blocks to come holds a slot at the link until they come.
    EXPECT_EQ(PacketDataSlots(), c.next == -1 ? 0u : 1u);
    if (!c.sequencer) continue;
    const std::vector<uint16_t> want = c.next == 5 ? std::vector<uint16_t>{12, 0xFF02} : std::vector<uint16_t>{12};
    EXPECT_EQ(seen, want);
  }
  // The unconfirmed form: 0xFF01 before a block of type 6.
  seen.clear();
  OnCp([] {
    p25_RxTestReset();
    pd_RxTestReset();
    p25_RxTestSetState(P25_RX_STARTING, 0);
  });
  Confirm(12, kNac);
  Block(P25CrcBlock({0x35, 0x20, 0, 0xFF, 0xFF, 0xFF, 3}));
  EXPECT_EQ(seen, (std::vector<uint16_t>{12, 0xFF01}));
  OnCp([] {
    p25_TxSetSequencer(nullptr);
    pd_RxTestReset();
  });
}

// Voice frames on a control channel (operating mode 3) move the hunt state.
TEST_F(RxPathTest, HuntStateMovesOnVoice) {
  struct Case {
    uint32_t hunt;
    uint32_t cch;
    uint32_t new_hunt;
    bool voice_report;  // kind 3 with 1
    bool loss;
    bool handled;  // the header is handled (else reception restarts at once)
  };
  const Case cases[] = {
      {1, 0, 1, false, false, false}, {1, 1, 4, true, false, true},   {2, 1, 4, true, false, true},
      {2, 0, 0, false, true, false},  {3, 0, 4, true, false, true},   {4, 0, 4, true, false, true},
      {0, 2, 1, true, false, true},   {0, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hunt " << c.hunt << " cch " << c.cch);
    OnCp([&] {
      p25_RxTestReset();
      trk_EnableControlWindow(1);
      trk_HuntTestSet(c.hunt, c.cch);
      cp_SharedStateModify()->NetworkType = 3;
      p25_RxTestSetState(P25_RX_STARTING, 0);
      HuntTapCalls().calls.clear();
      trk_CounterSessionReset();
    });
    const uint32_t headers = trk_GetTrafficEvents();
    Confirm(0, kNac);
    Commands();
    rx::g_upcalls.clear();
    Block(P25HduBlock({}, 0, 0x80, 0, 0x1234));
    EXPECT_EQ(trk_GetHuntState(), c.new_hunt);
    EXPECT_EQ(rx::UpcallCount(3), c.voice_report ? 1u : 0u);
    EXPECT_EQ(Losses(), c.loss ? 1u : 0u);
    // A handled header counts a traffic event (variable 28) while counting is on.
    EXPECT_EQ(trk_GetTrafficEvents() - headers, c.handled ? 1u : 0u);
    EXPECT_EQ(Requests(), std::vector<int>{-1});
  }
}

TEST_F(RxPathTest, ThirdLdu1WithoutControlChannelRunsTheLossRoutine) {
  OnCp([] {
    trk_HuntTestSet(0, trk_GetCchType());
    trk_HuntTestSet(trk_GetHuntState(), 0);
    cp_SharedStateModify()->NetworkType = 3;
    HuntTapCalls().calls.clear();
  });
  std::vector<uint32_t> lc_reports;
  for (int frame = 1; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    rx::g_upcalls.clear();
    Starting();
    Confirm(5, kNac);
    Block(P25Ldu1Block({}, 0));
    for (const rx::Upcall& u : rx::g_upcalls)
      if (u.kind == 4) lc_reports.push_back(u.datum);
    EXPECT_EQ(Losses(), frame >= 3 ? 1u : 0u);
    EXPECT_EQ(p25_DecodersView().lc_calls, static_cast<uint32_t>(frame));  // LDU1 goes on
  }
  EXPECT_EQ(lc_reports, (std::vector<uint32_t>{1, 1, 1, 1}));
  OnCp([] { EXPECT_EQ(p25_RxView().hunt_frames, 1u); });
}

// A call start without a current channel waits on call-back pair B; the
// next frame's start runs the retry, which takes itself out of the pair.
TEST_F(RxPathTest, AFrameRunsTheCallStartRetryWaitingForAChannel) {
  auto waiting = [] {
    const TrkAdmissionView v = trk_AdmissionView();
    return v.pair_b[0] + v.pair_b[1] != 0;
  };
  OnCp([&waiting] {
    trk_AdmissionStart();
    cp_SharedStateModify()->ChannelKind = 2;  // the P25 link
    trk_SetCarrierIndicator(0x20);            // a synchronised link (state 1)
    ASSERT_EQ(trk_CheckCallStart({3, 1, 0, 1, 0}), TRK_CALL_START_WAIT);
    ASSERT_TRUE(waiting());
  });
  Starting();
  OnCp([&waiting] { EXPECT_TRUE(waiting()) << "nothing received yet"; });
  Confirm(5, kNac);
  OnCp([&waiting] { EXPECT_FALSE(waiting()); });
}

TEST_F(RxPathTest, VoiceCallFromTheScript) {
  board_DspP25RxSilent(false);
  const P25Mi mi = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const P25Lc lc = {0, 0, 1, 0, 0x12, 0x34, 0x10, 0, 7};  // group voice: options 1, source 0x100007
  for (uint8_t hold : {0, 1}) {
    SCOPED_TRACE(int(hold));
    Shared([&](RadioSharedState* s) {
      s->SiteFlag = hold;
      s->RxAlgorithmId = 0xFFFF;
    });
    OnCp([] {
      trk_CounterSessionReset();
      trk_EnableControlWindow(1);
    });
    rx::g_upcalls.clear();
    Paths();
    // The first call starts reception; the second finds its start waiting.
    if (hold == 0) Start();
    Script({P25Frame(P25_DUID_HDU, kNac, {P25HduBlock(mi, 0x90, 0x84, 0x1122, 0x1234)}),
            P25Frame(P25_DUID_LDU1, kNac, {P25Ldu1Block(lc, 0xA1A2)}),
            P25Frame(P25_DUID_LDU2, kNac, {P25Ldu2Block(mi, 0x84, 0x1122, 0xB1B2)}),
            P25Frame(P25_DUID_TDULC, kNac, {P25TdulcBlock(lc, 0xC1C2)})});
    RunFor(30);
    std::vector<int> want = {-1, 0, -1, 1, -1, 2, -1, 3, -1};
    if (hold != 0) want.erase(want.begin());
    EXPECT_EQ(Requests(), want);
    const RadioSharedState s = Snapshot();
    EXPECT_EQ(s.RxTalkgroup, 0x1234);
    EXPECT_EQ(s.RxMfid, 0x90);
    EXPECT_EQ(s.RxAlgorithmId, 0x84);
    EXPECT_EQ(s.RxKeyId, 0x1122);
    EXPECT_EQ(s.RxMessageIndicator[0], 0x0102);
    EXPECT_EQ(s.RxMessageIndicator[3], 0x0708);
    EXPECT_EQ(s.RxSourceUnit, 0x100007u);
    EXPECT_EQ(s.CallFlag, 1);
    EXPECT_EQ(s.CallType, 1u);  // the terminator's 4, then its group voice word's 1
    EXPECT_EQ(s.LinkFlag, 0);
    OnCp([] { EXPECT_EQ(p25_RxGetLowSpeedData(), 0xC1C2); });
    // Reports: frame notes with the 18 bytes, the header's and the
    // encryption sync's events, the link control, the terminator's end.
    std::vector<uint32_t> kinds;
    std::vector<uint32_t> events;
    for (const rx::Upcall& u : rx::g_upcalls) {
      kinds.push_back(u.kind);
      if (u.kind == 5) events.push_back(u.event_id);
      if (u.kind == 5 && u.event_id != 0x43) {
        EXPECT_EQ(u.bytes[0], 1);
        EXPECT_EQ(u.bytes[u.event_id == 73 ? 14 : 13], u.event_id == 73 ? 0x34 : 0xB2);
        EXPECT_EQ(u.bytes[u.event_id == 73 ? 15 : 14], 0);
      }
      if (u.kind == 6) {
        EXPECT_EQ(u.note.nac, kNac);
        EXPECT_EQ(u.bytes.size(), 18u);
      }
    }
    // The link-control words' group voice events (0x43): the terminator's
    // comes after its call-change report.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{6, 9, 5, 6, 5, 4, 6, 9, 5, 6, 10, 4, 5}));
    EXPECT_EQ(events, (std::vector<uint32_t>{73, 0x43, 74, 0x43}));
    // The encryption hold takes the place of the encryption sync's path request 14.
    EXPECT_EQ(Paths(),
              hold ? (std::vector<uint32_t>{14, 14, 14, 14, 15}) : (std::vector<uint32_t>{14, 14, 14, 14, 14, 14, 15}));
    // Voice frames mark the traffic session as carrying voice.
    EXPECT_EQ(trk_QualityView().secondary, 1u);
    EXPECT_EQ(p25_DecodersView().lc_terminator_calls, 1u);
    OnCp([] { p25_DecodersTestReset(); });
  }
}

}  // namespace
