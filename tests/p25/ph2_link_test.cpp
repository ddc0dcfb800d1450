// Phase 2 channel link: selection and release, the transmit machine cell by
// cell and through its scenarios, the request blocks, the status update,
// talker check, link status and periodic items.
#include <gtest/gtest.h>

#include <algorithm>

#include "cp/audio/signal_monitor.h"
#include "cp/channel/tx_timeout.h"
#include "cp/network/activity_monitor.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/p25/ph2_fixture.h"

using ph2::g_pers;
using ph2::g_up;

namespace {

using U16s = std::vector<uint16_t>;
using U32s = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

TEST_F(Ph2Test, SelectSendsChannelAndSiteAndResetsTheCallFields) {
  Shared([](RadioSharedState* s) {
    s->CurrentWacn = 0xABCDE;
    s->CurrentSystem = 0x123;
    s->LinkFlag = 1;
    s->CallType = 5;
    s->CallFlag = 0x80;
    s->RxTalkgroup = 9;
    s->RxSourceUnit = 10;
    s->RxTargetUnit = 11;
    s->RxMfid = 1;
    s->CallNac = 2;
    s->RxNac = 3;
    s->SiteFlag = 4;
    s->RxAlgorithmId = 0x84;
    s->RxKeyId = 7;
    s->RxMessageIndicator[0] = 0x1111;
    s->RxMessageIndicator[3] = 0x4444;
    s->NetWord1 = 1;
    s->NetWord2 = 2;
    s->NetFlag = 0x5A;
    s->AliasPending = 1;
  });
  struct Case {
    uint8_t net_byte;
    uint16_t number;
    uint16_t word;  // the first item
  };
  const Case cases[] = {{0, 1, 0x0001}, {1, 0, 0x8000}, {0, 7, 0x0000}, {1, 1, 0x8001}, {1, 7, 0x8001}};
  for (const Case& c : cases) {
    Shared([&](RadioSharedState* s) { s->NetByte = c.net_byte; });
    Select(c.number);
    const std::vector<ph2::Cmd> cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u) << c.number;
    EXPECT_EQ(cmds[0].opcode, 133);
    EXPECT_EQ(cmds[0].Word(0), c.word) << int(c.net_byte) << " " << c.number;
    EXPECT_EQ(cmds[0].items[1], (Bytes{0x00, 0x0A, 0xBC, 0xDE}));
    EXPECT_EQ(cmds[0].items[2], (Bytes{0x01, 0x23}));
    EXPECT_EQ(cmds[0].items[3], (Bytes{0x02, 0xA5}));
  }
  const RadioSharedState s = Snapshot();
  EXPECT_EQ(s.LinkFlag, 0);
  EXPECT_EQ(s.CallType, 0u);
  EXPECT_EQ(s.CallFlag, 0);
  EXPECT_EQ(s.RxTalkgroup, 0);
  EXPECT_EQ(s.RxSourceUnit, 0u);
  EXPECT_EQ(s.RxTargetUnit, 0u);
  EXPECT_EQ(s.RxMfid, 0xFFFF);
  EXPECT_EQ(s.CallNac, 0xFFFF);
  EXPECT_EQ(s.RxNac, 0xFFFF);
  EXPECT_EQ(s.SiteFlag, 0);
  EXPECT_EQ(s.RxAlgorithmId, 0xFFFF);
  EXPECT_EQ(s.RxKeyId, 0);
  EXPECT_EQ(s.RxMessageIndicator[0], 0);
  EXPECT_EQ(s.RxMessageIndicator[3], 0);
  EXPECT_EQ(s.NetWord1, 300);
  EXPECT_EQ(s.NetWord2, 0u);
  EXPECT_EQ(s.NetFlag, 0x5A);
  EXPECT_EQ(s.AliasPending, 1);
  // Five selections: the first initialised the machine, the others are logged.
  EXPECT_EQ(tk::LogCount(P25_PH2_LOG_REINIT), 4u);
  EXPECT_TRUE(View().on);
}

TEST_F(Ph2Test, SelectionAndReleaseComplete) {
  Select(1);
  Commands();
  OnCp([] { p25_Ph2TestSetFlags(1, 1, 1, 0); });
  Dsp1(87, 1);
  ASSERT_EQ(g_up.size(), 1u);
  EXPECT_EQ(g_up[0].kind, CP_MODE_SELECTED);
  EXPECT_EQ(g_up[0].datum, 0u);
  P25Ph2View v = View();
  EXPECT_EQ(v.flag_a + v.flag_b + v.flag_c, 0);  // status update 1
  g_up.clear();
  OnCp([] { p25_Ph2TestSetChannel(P25_PH2_MAC_ACTIVE, 0x55, 0); });
  OnCp([] { p25_Ph2LinkOps()->release(); });
  EXPECT_EQ(Opcodes(), U16s{134});
  v = View();
  EXPECT_FALSE(v.on);
  EXPECT_EQ(v.mac_state, P25_PH2_MAC_IDLE);
  EXPECT_EQ(v.talker, 0u);
  EXPECT_TRUE(g_up.empty());  // only message 88 completes the release
  Dsp1(88, 0);
  ASSERT_EQ(g_up.size(), 1u);
  EXPECT_EQ(g_up[0].kind, CP_MODE_RELEASED);
}

// The expected cells: a state, I ignored, L logged, F fatal.
constexpr int8_t I = -1, L = -2, F = -3;
constexpr int8_t kExpected[9][9] = {
    {1, I, I, I, L, 8, L, F, F}, {F, F, L, L, L, 8, L, F, 2}, {F, 7, 3, 3, 4, 8, L, F, F},
    {I, I, 8, I, I, 8, 8, F, F}, {F, 7, 5, 6, L, 8, 8, F, F}, {F, I, I, I, L, 8, 8, F, F},
    {F, I, I, I, L, 8, 8, F, F}, {F, I, I, I, L, 8, 8, F, F}, {F, F, F, F, L, L, L, 0, F},
};

TEST_F(Ph2Test, EveryMachineCellTakesItsEntryActionOrIsDropped) {
  for (uint32_t s = 0; s < P25_PH2_STATES; ++s) {
    for (uint32_t e = 0; e < P25_PH2_EVENTS; ++e) {
      const int8_t want = kExpected[s][e];
      int32_t cell = 0;
      OnCp([&] { cell = p25_Ph2Cell(s, e); });
      ASSERT_EQ(cell, want) << s << "/" << e;
      if (want == F) continue;  // one fatal cell is run below, the machine stops there
      OnCp([&] {
        p25_Ph2TestReset();
        p25_Ph2TestSetState(s);
      });
      Clear();
      OnCp([&] { p25_Ph2LinkEvent(e); });
      const P25Ph2View v = View();
      const std::vector<ph2::Cmd> cmds = Commands();
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      EXPECT_EQ(tk::LogCount(P25_PH2_LOG_CELL), want == L ? 1u : 0u);
      EXPECT_EQ(v.last_event, P25_PH2_NO_EVENT);
      if (want == I || want == L) {
        EXPECT_EQ(v.state, s);
        EXPECT_TRUE(cmds.empty());
        EXPECT_TRUE(g_pers.empty());
        continue;
      }
      // DONE runs through to IDLE; every other state stays.
      EXPECT_EQ(v.state, want == 8 ? 0u : static_cast<uint32_t>(want));
      EXPECT_EQ(v.previous, want == 8 ? 8u : s);
      uint16_t opcode = 0;
      int32_t word = -1;
      if (!cmds.empty()) {
        opcode = cmds.back().opcode;
        if (opcode == 137) word = cmds.back().Word(0);
      }
      switch (want) {
        case 0:
          EXPECT_TRUE(cmds.empty());
          break;
        case 1:
          EXPECT_EQ(ph2::Kinds(), U32s{P25_PH2_UP_DECIDE});
          break;
        case 2:
          EXPECT_EQ(cmds.size(), 2u);
          EXPECT_EQ(cmds[0].opcode, 136);
          EXPECT_EQ(opcode, 138);
          break;
        case 3:
          EXPECT_EQ(word, 0);
          EXPECT_EQ(v.outcome, P25_PH2_FAILED);
          break;
        case 4:
          EXPECT_NE(ph2::PersOf(P25_PH2_MSG_TX_GRANTED), nullptr);
          break;
        case 5:
          EXPECT_EQ(word, 1);
          EXPECT_EQ(v.outcome, P25_PH2_ENDED_BY_PEER);
          break;
        case 6:
          EXPECT_EQ(word, 2);
          EXPECT_EQ(v.outcome, P25_PH2_ENDED_BY_PEER);
          break;
        case 7:
          EXPECT_EQ(word, 0);
          break;
        case 8:
          EXPECT_NE(ph2::PersOf(P25_PH2_EVT_NOT_BUSY), nullptr);
          EXPECT_NE(ph2::PersOf(0x0C50), nullptr);
          EXPECT_EQ(ph2::Kinds().back(), P25_PH2_UP_TX_DONE);
          break;
        default:
          break;
      }
      uint8_t busy = 0;
      OnCp([&] { busy = p25_Ph2LinkOps()->busy(); });
      EXPECT_EQ(busy, v.state != P25_PH2_IDLE ? 1 : 0);
    }
  }
}

TEST_F(Ph2Test, StopWhileTrunkingDecidesStaysFatal) {
  Select();
  OnCp([] { p25_Ph2TestSetState(P25_PH2_ASKING); });
  EXPECT_FATAL(OnCp([] { p25_Ph2LinkEvent(P25_PH2_EV_STOP); }), P25_PH2_ASKING, P25_PH2_EV_STOP);
}

// Answers the DSP gives late or twice, and PDUs heard while trunking
// decides, are logged instead of stopping the radio.
TEST_F(Ph2Test, LateDspAnswersAndHeardEndsDoNotStopTheRadio) {
  Select();
  Dsp2(90, 0, 0);  // an end answer while idle
  Dsp2(89, 0, 0);  // a grant while idle
  OnCp([] { p25_Ph2TestSetState(P25_PH2_ASKING); });
  // An IDLE PDU heard while trunking decides: end path code 2, event 2.
  Block({0, 0, 2, 0, tk::Ph2MacPdu(3, {})});
  const P25Ph2View v = View();
  EXPECT_EQ(v.state, P25_PH2_ASKING);
  EXPECT_EQ(v.end_pending, 2u);  // set by the end path, kept
  EXPECT_EQ(tk::LogCount(P25_PH2_LOG_CELL), 3u);
}

TEST_F(Ph2Test, RefusedRequestsReport0C0A) {
  // Link off: 0x0C0A and nothing else.
  Request(5);
  ASSERT_EQ(ph2::PersIds(), U16s{P25_PH2_MSG_TX_REFUSED});
  EXPECT_EQ(g_pers[0].body[0], 5);
  EXPECT_EQ(g_pers[0].body[1], 0);
  EXPECT_EQ(ph2::HostU32(g_pers[0].body, 4), 0x100u);
  Select();
  Commands();
  // Busy (trunking has not decided): 0x0C0A and nothing else.
  Clear();
  Request(6);
  EXPECT_EQ(View().state, P25_PH2_ASKING);
  Clear();
  Request(7);
  EXPECT_EQ(ph2::PersIds(), U16s{P25_PH2_MSG_TX_REFUSED});
  EXPECT_EQ(g_pers[0].body[0], 7);
  EXPECT_TRUE(g_up.empty());
  EXPECT_EQ(View().state, P25_PH2_ASKING);
  // A record of kind 3 runs IDLE -> DONE -> IDLE with DONE's common steps.
  OnCp([] { p25_Ph2TestSetState(P25_PH2_IDLE); });
  Clear();
  Request(8, 3);
  const U16s ids = ph2::PersIds();
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], P25_PH2_MSG_TX_REFUSED);
  EXPECT_EQ(g_pers[0].body[0], 8);
  EXPECT_EQ(ph2::HostU32(g_pers[0].body, 4), 0x100u);
  EXPECT_NE(ph2::PersOf(P25_PH2_EVT_NOT_BUSY), nullptr);
  EXPECT_NE(ph2::PersOf(0x0C50), nullptr);
  EXPECT_EQ(ph2::Kinds(), U32s{P25_PH2_UP_TX_DONE});
  EXPECT_EQ(View().state, P25_PH2_IDLE);
  // Call type 3 is refused the same way.
  Shared([](RadioSharedState* s) { s->TxCallType = 3; });
  Clear();
  Request(9);
  EXPECT_EQ(ph2::PersIds().at(0), P25_PH2_MSG_TX_REFUSED);
  EXPECT_EQ(View().state, P25_PH2_IDLE);
}

TEST_F(Ph2Test, AcceptedRequestIsGrantedAndEndedByThePeer) {
  Select();
  Commands();
  OnCp([] {
    ChannelConfigRecord r{};
    r.has_tx = 1;
    r.timeout_enabled = 1;
    r.timeout_s = 60;
    cp_SetTxTimeoutConfig(&r);
  });
  EXPECT_NE(cp_SignalMonitorView().running, 0u);
  ph2::g_decide = 1;
  Request(0x21);
  P25Ph2View v = View();
  EXPECT_EQ(v.state, P25_PH2_REQUESTING);
  EXPECT_EQ(cp_SignalMonitorView().running, 0u);  // stopped while asking
  EXPECT_EQ(ioapas_PathMode(), 2u);
  EXPECT_EQ(v.source, 0x00A1B2C3u);
  EXPECT_EQ(v.group, 0x1234);
  EXPECT_EQ(ph2::Kinds(), U32s{P25_PH2_UP_DECIDE});
  std::vector<ph2::Cmd> cmds = Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].opcode, 136);
  EXPECT_EQ(cmds[0].items[0], (Bytes{0x00, 0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(cmds[0].items[1], (Bytes{0x12, 0x34}));
  EXPECT_EQ(cmds[1].opcode, 138);
  EXPECT_EQ(cmds[1].Word(0), 0);
  EXPECT_EQ(cmds[1].items[1][2], 0x01);  // the plain group block
  Clear();
  Dsp2(89, 0, 0);
  EXPECT_EQ(View().state, P25_PH2_TRANSMITTING);
  ASSERT_FALSE(g_up.empty());
  EXPECT_EQ(g_up[0].kind, P25_PH2_UP_TX_STARTED);
  EXPECT_EQ(g_up[0].datum, 1u);
  U16s ids = ph2::PersIds();
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], P25_PH2_MSG_TX_GRANTED);
  EXPECT_EQ(ph2::HostU32(g_pers[0].body, 0), 0x21u);
  EXPECT_EQ(ids[1], 0x0C07);
  EXPECT_EQ(g_pers[1].body.at(1), 1);
  EXPECT_EQ(ids[2], 0x0C4F);
  EXPECT_EQ(cp_TxTimeoutView().transmitting, 1);
  EXPECT_TRUE(cp_TxTimeoutView().timeout_running);
  Clear();
  Dsp2(90, 0, 0);
  v = View();
  EXPECT_EQ(v.state, P25_PH2_IDLE);
  EXPECT_EQ(v.outcome, P25_PH2_ENDED_BY_PEER);
  ids = ph2::PersIds();
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], P25_PH2_MSG_TX_ENDED_BY_PEER);
  EXPECT_EQ(ph2::HostU32(g_pers[0].body, 0), 0x21u);
  EXPECT_EQ(ph2::HostU32(g_pers[0].body, 4), 0x100u);
  EXPECT_EQ(ids[1], P25_PH2_EVT_NOT_BUSY);
  EXPECT_EQ(ids[2], 0x0C50);
  // End-pending 1: kind 3, then the completion's kind 8.
  EXPECT_EQ(ph2::Kinds(), (U32s{P25_PH2_UP_ACTIVITY, P25_PH2_UP_TX_DONE}));
  EXPECT_EQ(g_up[0].datum, 1u);
  EXPECT_EQ(cp_TxTimeoutView().transmitting, 0);
  EXPECT_FALSE(cp_TxTimeoutView().timeout_running);
  EXPECT_NE(cp_SignalMonitorView().running, 0u);
  EXPECT_EQ(ioapas_PathMode(), 1u);
}

TEST_F(Ph2Test, RefusedGrantAndStopWhileTransmitting) {
  Select();
  ph2::g_decide = 1;
  Request(0x31);
  Clear();
  Dsp2(89, 0, 5);
  EXPECT_EQ(ph2::PersIds().at(0), P25_PH2_MSG_TX_REFUSED);
  EXPECT_EQ(View().state, P25_PH2_IDLE);
  // Trunking says no: refused the same way.
  ph2::g_decide = 0;
  Clear();
  Request(0x32);
  ASSERT_NE(ph2::PersOf(P25_PH2_MSG_TX_REFUSED), nullptr);
  EXPECT_EQ(ph2::PersOf(P25_PH2_MSG_TX_REFUSED)->body[0], 0x32);
  EXPECT_TRUE(Commands().empty());
  // A stop naming another request is logged; the current one stops.
  ph2::g_decide = 1;
  Request(0x33);
  Dsp2(89, 0, 0);
  Commands();
  Clear();
  Stop(0x34);
  EXPECT_EQ(tk::LogCount(P25_PH2_LOG_STOP_CODE), 1u);
  EXPECT_EQ(View().state, P25_PH2_TRANSMITTING);
  Stop(0x33);
  const std::vector<ph2::Cmd> cmds = Commands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].opcode, 137);
  EXPECT_EQ(cmds[0].Word(0), 0);
  Clear();
  Dsp2(90, 0, 0);
  ASSERT_FALSE(g_pers.empty());
  EXPECT_EQ(g_pers[0].id, P25_PH2_MSG_TX_DONE);
  EXPECT_EQ(ph2::HostU32(g_pers[0].body, 0), 0x33u);
}

TEST_F(Ph2Test, RequestBlocksForEveryForm) {
  struct Case {
    uint32_t type;
    bool roaming, site2, registered_differs;
    Bytes want;  // length, then the block bytes
  };
  const Bytes id = {0xAB, 0xCD, 0xE1, 0x23, 0x0F, 0xED, 0xCB};  // home WACN/System, registered unit
  auto with_id = [&](Bytes b) {
    b.insert(b.end(), id.begin(), id.end());
    return b;
  };
  const Case cases[] = {
      {1, false, false, false, {0, 7, 0x01, 0xC5, 0x12, 0x34, 0xA1, 0xB2, 0xC3}},
      {1, true, false, false, with_id({0, 14, 0x21, 0xC5, 0x12, 0x34, 0xA1, 0xB2, 0xC3})},
      {1, false, true, false, {0, 8, 0x80, 0x90, 0x40, 0x12, 0x34, 0xA1, 0xB2, 0xC3}},
      {1, true, true, false, with_id({0, 15, 0xA0, 0x90, 0x40, 0x12, 0x34, 0xA1, 0xB2, 0xC3})},
      {2, false, false, false, {0, 8, 0x02, 0xC5, 0x44, 0x55, 0x66, 0xA1, 0xB2, 0xC3}},
      {2, true, false, false, with_id({0, 15, 0x22, 0xC5, 0x44, 0x55, 0x66, 0xA1, 0xB2, 0xC3})},
      {2, false, false, true, with_id({0, 15, 0x22, 0xC5, 0x44, 0x55, 0x66, 0xA1, 0xB2, 0xC3})},
      {8, false, false, false, {0, 7, 0x03, 0xC5, 0x00, 0x00, 0xA1, 0xB2, 0xC3}},
      {3, true, true, true, {0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t item[26];
    OnCp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->StateFlags = 0x03C5;
      s->HomeWacn = 0xABCDE;
      s->HomeSystem = 0x123;
      s->RegisteredUnitId = 0x0FEDCB;
      s->TxTargetUnit = 0x445566;
      s->NetworkType = 3;
      s->RoamHold = 0;
      s->CurrentWacn = c.roaming ? 0x11111 : s->HomeWacn;
      s->CurrentSystem = s->HomeSystem;
      s->SuidWacn = c.registered_differs ? 0x22222 : s->CurrentWacn;
      s->SuidSystem = s->CurrentSystem;
      s->SiteByte2 = c.site2 ? 1 : 0;
      p25_Ph2RequestBlockBuild(c.type, 0x00A1B2C3, c.type == 1 ? 0x1234 : 0, item);
    });
    Bytes want = c.want;
    want.resize(26, 0);
    EXPECT_EQ(Bytes(item, item + 26), want) << c.type << c.roaming << c.site2 << c.registered_differs;
  }
}

TEST_F(Ph2Test, StatusUpdateFlagsDecideTheCallFields) {
  enum Result { kNothing, kReset, kGoOn };
  struct Case {
    uint32_t n;
    uint8_t a, b, c;
    bool off;
    bool source_is_own;
    uint16_t algorithm;
    uint8_t want_a, want_b, want_c;
    uint32_t want_pending;
    Result result;
  };
  const Case cases[] = {
      {1, 1, 1, 1, false, false, 0xFFFF, 0, 0, 0, 6, kReset},
      {3, 0, 0, 0, false, false, 0xFFFF, 1, 0, 0, 6, kNothing},
      {3, 0, 1, 1, true, false, 0xFFFF, 1, 1, 1, 6, kGoOn},
      {4, 1, 1, 1, true, false, 0x84, 0, 1, 1, 6, kNothing},
      {4, 1, 0, 0, false, false, 0xFFFF, 0, 0, 0, 6, kReset},
      {2, 1, 1, 1, true, false, 0xFFFF, 1, 0, 1, 0, kNothing},
      {5, 1, 1, 0, false, false, 0xFFFF, 1, 0, 0, 0, kNothing},
      {6, 1, 1, 1, false, false, 0xFFFF, 0, 0, 1, 6, kReset},
      {7, 1, 0, 0, true, false, 0xFFFF, 1, 1, 1, 6, kGoOn},
      {7, 1, 0, 1, true, true, 0xFFFF, 1, 1, 0, 6, kNothing},
      {9, 1, 1, 1, true, false, 0xFFFF, 1, 1, 1, 6, kGoOn},
      {8, 0, 1, 1, false, false, 0xFFFF, 0, 1, 1, 6, kReset},
  };
  for (const Case& c : cases) {
    Clear();
    OnCp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->CallType = 99;
      s->RxSourceUnit = c.source_is_own ? s->OwnUnitId : 0x777;
      s->RxAlgorithmId = c.algorithm;
      s->RxTalkgroup = 5;
      p25_Ph2TestSetFlags(c.a, c.b, c.c, 6);
      // No channel: the path is on exactly while the squelch override is 3.
      s->ChannelKind = 0;
      s->NetworkType = 0;
      cp_SquelchOverrideTestSet(c.off ? 0 : 3);
      path_Request(PATH_REEVALUATE);
      ASSERT_EQ(path_IsOff(), c.off);
      p25_Ph2LinkStatusUpdate(c.n);
    });
    const P25Ph2View v = View();
    const RadioSharedState s = Snapshot();
    SCOPED_TRACE(testing::Message() << "update " << c.n << " off " << c.off);
    EXPECT_EQ(v.flag_a, c.want_a);
    EXPECT_EQ(v.flag_b, c.want_b);
    EXPECT_EQ(v.flag_c, c.want_c);
    EXPECT_EQ(v.pending_call_type, c.want_pending);
    EXPECT_EQ(s.CallType, c.result == kNothing ? 99u : c.want_pending);
    EXPECT_EQ(s.RxTalkgroup, c.result == kReset ? 0 : 5);
    if (c.result == kReset) {
      EXPECT_EQ(s.RxAlgorithmId, 0xFFFF);
    }
    EXPECT_EQ(ph2::Kinds(), c.n == 4 && c.algorithm != 0xFFFF ? (U32s{P25_PH2_UP_CRYPTO_END}) : (U32s{}));
  }
}

TEST_F(Ph2Test, TalkerCheckWhileTheRadioTransmits) {
  struct Case {
    uint32_t mac;
    uint32_t talker;  // before; 1 = the radio itself
    uint32_t status;
    bool present;
    uint32_t source;  // 1 = the radio itself
    uint8_t count_before;
    uint32_t want_talker;
    uint8_t want_count;
    bool ends;  // event 2: TRANSMITTING -> ENDING
  };
  const Case cases[] = {
      {P25_PH2_MAC_ACTIVE, 0, 0x18, true, 1, 0, 1, 0, false},                // own talker: counter cleared
      {P25_PH2_MAC_ACTIVE, 0, 0x18, true, 0x999, 0, 0x999, 0, true},         // another talker
      {P25_PH2_MAC_HANGTIME, 0x999, 0x18, true, 0x999, 0, 0x999, 1, false},  // hangtime: counts
      {P25_PH2_MAC_IDLE, 0, 0x18, true, 0x999, 0, 0, 1, false},              // none: counts up
      {P25_PH2_MAC_IDLE, 0, 0x18, false, 0x999, 2, 0, 3, true},              // reaches NetWord3 (3)
      {P25_PH2_MAC_ACTIVE, 0, 0x08, true, 0x999, 0, 0x999, 0, false},        // not on the air: no check
      {P25_PH2_MAC_ACTIVE, 0x999, 0x18, false, 1, 0, 0x999, 0, true},        // not present: talker kept
  };
  for (const Case& c : cases) {
    Clear();
    OnCp([&] {
      const uint32_t own = cp_SharedStateGet()->OwnUnitId;
      p25_Ph2TestReset();
      p25_Ph2TestSetState(P25_PH2_TRANSMITTING);
      p25_Ph2TestSetChannel(c.mac, c.talker == 1 ? own : c.talker, c.status);
      for (uint8_t i = 0; i < c.count_before; ++i) p25_Ph2LinkBlockSeen(2, false, 0);
      p25_Ph2TestSetChannel(c.mac, c.talker == 1 ? own : c.talker, c.status);
      p25_Ph2LinkBlockSeen(2, c.present, c.source == 1 ? own : c.source);
    });
    const P25Ph2View v = View();
    SCOPED_TRACE(testing::Message() << "mac " << c.mac << " source " << c.source);
    EXPECT_EQ(v.talker, c.want_talker == 1 ? 0x00A1B2C3u : c.want_talker);
    EXPECT_EQ(v.state, c.ends ? P25_PH2_ENDING : P25_PH2_TRANSMITTING);
    if (!c.ends) {
      EXPECT_EQ(v.talker_count, c.want_count);
    }
    EXPECT_EQ(v.pending_call_type, 2u);
  }
}

TEST_F(Ph2Test, LinkStatusAndDspStatusBits) {
  Select();
  struct Case {
    uint32_t value;
    uint32_t status_before;
    uint32_t want_status;
    uint32_t want_kind2;  // ChannelKind after
    U32s kinds;
  };
  const Case cases[] = {
      {0, 0x00, 0x04, 0, {}},
      {1, 0x04, 0x00, 0, {}},
      {2, 0x00, 0x02, 2, {P25_PH2_UP_SIGNAL, P25_PH2_UP_RX_MODE}},
      {2, 0x02, 0x02, 2, {P25_PH2_UP_SIGNAL, P25_PH2_UP_RX_MODE}},
      {3, 0x02, 0x00, 0, {P25_PH2_UP_SIGNAL, P25_PH2_UP_RX_MODE}},
  };
  Shared([](RadioSharedState* s) { s->ChannelKind = 0; });
  uint32_t previous_kind = 0;
  for (const Case& c : cases) {
    OnCp([&] { p25_Ph2TestSetChannel(0, 0, c.status_before); });
    Clear();
    Dsp1(94, c.value);
    const RadioSharedState s = Snapshot();
    const P25Ph2View v = View();
    EXPECT_EQ(v.link_status, c.want_status) << c.value;
    EXPECT_EQ(ph2::Kinds(), c.kinds) << c.value;
    EXPECT_EQ(s.ChannelKind, c.want_kind2);
    if (c.value <= 1) {
      EXPECT_EQ(s.LinkFlag, c.value == 0 ? 1 : 0);
      EXPECT_EQ(v.flag_a, c.value == 0 ? 1 : 0);
    } else {
      EXPECT_EQ(s.LinkMode, c.value);
      EXPECT_EQ(g_up[0].datum, c.value);
      EXPECT_EQ(g_up[1].datum, previous_kind != c.want_kind2 ? 1u : 0u);
    }
    previous_kind = s.ChannelKind;
  }
  // Ignored while the receiver-side notice is set; unknown values logged.
  OnCp([] { p25_Ph2LinkOps()->notify(true, 1, true); });
  Clear();
  Dsp1(94, 2);
  EXPECT_TRUE(g_up.empty());
  OnCp([] { p25_Ph2LinkOps()->notify(true, 1, false); });
  Dsp1(94, 4);
  EXPECT_EQ(tk::LogCount(P25_PH2_LOG_DSP_VALUE), 1u);
  // Message 91 replaces bits 3-4 only.
  OnCp([] { p25_Ph2TestSetChannel(0, 0, 0x0E); });
  Dsp1(91, 0x10);
  EXPECT_EQ(View().link_status, 0x16u);
  Dsp1(91, 0xFFFFFFE7);
  EXPECT_EQ(View().link_status, 0x06u);
}

TEST_F(Ph2Test, NoticesSetClearAndEndTheCurrentRequest) {
  Select();
  struct Case {
    uint32_t kind;
    bool current;
    uint32_t bit;
    uint32_t want_state;  // from TRANSMITTING
    int32_t word;         // 137's word, -1 none
  };
  const Case cases[] = {
      {1, true, 0x01, P25_PH2_TRANSMITTING, -1},  {1, false, 0x01, P25_PH2_TRANSMITTING, -1},
      {0, false, 0x04, P25_PH2_TRANSMITTING, -1}, {0, true, 0x04, P25_PH2_ENDING, 1},
      {2, false, 0x02, P25_PH2_TRANSMITTING, -1}, {2, true, 0x02, P25_PH2_ENDING_ALT, 2},
  };
  for (const Case& c : cases) {
    OnCp([] {
      p25_Ph2TestSetState(P25_PH2_TRANSMITTING);
      p25_Ph2LinkOps()->notify(true, 0, false);
      p25_Ph2LinkOps()->notify(true, 1, false);
      p25_Ph2LinkOps()->notify(true, 2, false);
    });
    Commands();
    OnCp([&] { p25_Ph2LinkOps()->notify(c.current, c.kind, true); });
    P25Ph2View v = View();
    EXPECT_EQ(v.notices, c.bit) << c.kind << c.current;
    EXPECT_EQ(v.state, c.want_state) << c.kind << c.current;
    const std::vector<ph2::Cmd> cmds = Commands();
    EXPECT_EQ(cmds.empty() ? -1 : cmds[0].Word(0), c.word);
    if (c.kind == 2 && c.current) {
      EXPECT_EQ(v.end_pending, 1u);
    }
    OnCp([&] { p25_Ph2LinkOps()->notify(c.current, c.kind, false); });
    EXPECT_EQ(View().notices, 0u);
  }
  OnCp([] { p25_Ph2LinkOps()->notify(true, 5, true); });
  EXPECT_EQ(tk::LogCount(P25_PH2_LOG_NOTIFY_KIND), 1u);
}

TEST_F(Ph2Test, EndPathWhileIdleReportsAtOnce) {
  Select();
  Clear();
  OnCp([] { p25_Ph2LinkEnd(2, true); });
  ASSERT_EQ(ph2::EventIds(), U32s{P25_PH2_EVENT_END_PENDING});
  EXPECT_EQ(trk_EventRead(&g_up[0].ev, TRK_EV_TARGET, 4), 0xFFFFFFu);
  EXPECT_EQ(trk_EventRead(&g_up[0].ev, TRK_EV_NAC, 2), 0xFFFFu);
  EXPECT_EQ(View().end_pending, 0u);
  Clear();
  OnCp([] { p25_Ph2LinkEnd(1, false); });
  EXPECT_EQ(ph2::Kinds(), U32s{P25_PH2_UP_ACTIVITY});
  // Off: logged.
  OnCp([] { p25_Ph2LinkOps()->release(); });
  OnCp([] { p25_Ph2LinkEnd(2, true); });
  EXPECT_EQ(tk::LogCount(P25_PH2_LOG_OFF), 1u);
  // The conventional layer's de-key while not busy: 0x0C06.
  Clear();
  OnCp([] { p25_Ph2LinkTxEnd(); });
  EXPECT_EQ(ph2::PersIds(), U16s{P25_PH2_EVT_NOT_BUSY});
}

TEST_F(Ph2Test, AbortAndConventionalEndWhileBusy) {
  Select();
  OnCp([] { p25_Ph2TestSetState(P25_PH2_TRANSMITTING); });
  Commands();
  OnCp([] { p25_Ph2LinkTxEnd(); });
  EXPECT_EQ(View().state, P25_PH2_ENDING);
  OnCp([] { p25_Ph2TestSetState(P25_PH2_TRANSMITTING); });
  Commands();
  OnCp([] { p25_Ph2LinkOps()->abort(); });
  EXPECT_EQ(View().state, P25_PH2_STOPPING);
  EXPECT_EQ(Commands().at(0).Word(0), 0);
  OnCp([] { p25_Ph2TestSetState(P25_PH2_IDLE); });
  Clear();
  OnCp([] { p25_Ph2LinkOps()->abort(); });
  EXPECT_EQ(ph2::PersIds(), U16s{P25_PH2_EVT_NOT_BUSY});
}

TEST_F(Ph2Test, PeriodicItemsGoOutAsDataBlocks) {
  Select();
  Commands();
  struct Case {
    Bytes item;  // flags, byte 1, opcode, length, data
    Bytes want;  // 138's block, empty: nothing sent
    bool cut;
  };
  Bytes data(18);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xD0 + i);
  auto item = [&](uint8_t flags, uint8_t length) {
    Bytes b = {flags, 0x5B, 0x13, length};
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  auto block = [&](Bytes head, size_t n) {
    Bytes b = {0, static_cast<uint8_t>(head.size() + n)};
    b.insert(b.end(), head.begin(), head.end());
    b.insert(b.end(), data.begin(), data.begin() + static_cast<long>(n));
    b.resize(26, 0);
    return b;
  };
  const Case cases[] = {
      {item(0x00, 4), {}, false},
      {item(0x01, 0), {}, false},
      {item(0x01, 4), block({0x93, 0x5B}, 4), false},
      {item(0x01, 15), block({0x93, 0x5B}, 15), false},
      {item(0x01, 16), block({0x93, 0x5B}, 15), true},
      {item(0x03, 14), block({0x93, 0x5B, 17}, 14), false},
      {item(0x03, 15), block({0x93, 0x5B, 18}, 14), true},
  };
  for (const Case& c : cases) {
    tk::ClearLogs();
    OnCp([&] { p25_Ph2LinkOps()->periodic(c.item.data()); });
    tk::RunFor(5);
    const std::vector<ph2::Cmd> cmds = Commands();
    SCOPED_TRACE(testing::Message() << "flags " << int(c.item[0]) << " length " << int(c.item[3]));
    if (c.want.empty()) {
      EXPECT_TRUE(cmds.empty());
      continue;
    }
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].opcode, 138);
    EXPECT_EQ(cmds[0].Word(0), 1);
    EXPECT_EQ(cmds[0].items[1], c.want);
    EXPECT_EQ(tk::LogCount(P25_PH2_LOG_PERIODIC_CUT), c.cut ? 1u : 0u);
  }
}

TEST_F(Ph2Test, SuspendAndResumeSequences) {
  Select();
  Commands();
  board_DspClearLogs();
  OnCp([] { p25_Ph2LinkOps()->suspend(); });
  U16s ops;
  for (const DspLoggedCommand& c : board_DspCommands())
    if (c.opcode == 89 || c.opcode == 34 || c.opcode == 140 || c.opcode == 4 || c.opcode == 5 || c.opcode == 6 ||
        c.opcode == 19)
      ops.push_back(c.opcode);
  // The route lists applied afterwards may reset the audio again; no stored
  // parameter: no 19.
  ASSERT_GE(ops.size(), 6u);
  EXPECT_EQ(U16s(ops.begin(), ops.begin() + 6), (U16s{89, 34, 140, 5, 4, 6}));
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 19), 0);
  board_DspClearLogs();
  OnCp([] { p25_Ph2LinkOps()->resume(); });
  ops.clear();
  for (const DspLoggedCommand& c : board_DspCommands())
    if (c.opcode == 140 || c.opcode == 4 || c.opcode == 5 || c.opcode == 6) ops.push_back(c.opcode);
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(U16s(ops.begin(), ops.begin() + 4), (U16s{140, 5, 4, 6}));
}

TEST_F(Ph2Test, DspMessagesAreDroppedOutsideTheRunningStates) {
  Select();
  OnCp([] { (void)cp_CpStateSet(CP_STATE_SHUTDOWN); });
  Clear();
  const uint8_t payload[2] = {0, 1};
  board_DspInjectUnsolicited(87, payload, 2);
  tk::RunFor(20);
  EXPECT_TRUE(g_up.empty());
  EXPECT_EQ(tk::LogCount(P25_PH2_LOG_DROPPED), 1u);
  OnCp([] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
  board_DspInjectUnsolicited(87, payload, 2);
  tk::RunFor(20);
  EXPECT_EQ(ph2::Kinds(), U32s{CP_MODE_SELECTED});
}

}  // namespace
