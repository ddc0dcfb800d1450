// The trunking configuration and link upcall on a booted radio: applying a
// configuration by network type and mode report, the DSP's call and voice
// modes, the record completion of the P25 types, the upcall's kinds on both
// links, the forced-mode and registered-channel owners, the channel
// selection by network type, the channel change hook and the talkgroup
// lookup with and without defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "p25/link/rx_path.h"
#include "p25/phase2/ph2_link.h"
#include "pers/pers_cp_services.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/dsp_command.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/cp/network_register_tap.h"
#include "tests/doubles/trunking/key_report_tap.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/cp/network_fixture.h"
#include "tests/trunking/site_kit.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"

namespace {

using Strings = std::vector<std::string>;

Strings& ConfigLog() {
  static Strings v;
  return v;
}

Strings g_upcalls;
void Recorder(uint32_t context, uint32_t kind, uint32_t) {
  g_upcalls.push_back(std::to_string(context) + " " + std::to_string(kind));
}

uint32_t g_delivered;
void Delivered(const TrkEvent*) { g_delivered++; }

class TrkConfigTest : public NetworkFixture {
 protected:
  // The channel request the selection started, as "request type channel
  // analog start-option" in ConfigLog(); it is then ended, the sequencer idle.
  static void TakeRequest() {
    const TrkChannelRequestView v = trk_ChannelRequestView();
    if (v.attempts != 0) {
      ConfigLog().push_back("request " + std::to_string(v.type) + " " + std::to_string(v.current.channel) + " " +
                    std::to_string(v.current.analog) + " " + std::to_string(v.current.start_option));
      trk_ChannelRequestFinished(1, 0);
    }
  }
  // Each control channel report line sent since the last call as "report".
  static void TakeReports() {
    for (const std::string& line : scp_tap::Taps()->lines)
      if (line[0] == '~') ConfigLog().push_back("report");
    scp_tap::Taps()->lines.clear();
  }
  // The last DSP command 124 (the voice mode, after the secure audio path's),
  // -1 for none.
  static int LastVoiceMode() {
    int v = -1;
    for (const DspLoggedCommand& d : board_DspCommands())
      if (d.opcode == 124 && !d.items.empty() && d.items[0].data.size() >= 2)
        v = d.items[0].data[0] << 8 | d.items[0].data[1];
    return v;
  }
  void SetUp() override {
    NetworkFixture::SetUp();
    OnCp([] {
      HuntTapInto(HuntTapCalls());
      trk_KeyTestReset();
      trk_OperationTestPowerUp();
      trk_KeyReportTap([](uint32_t code, uint16_t value) {
        ConfigLog().push_back("key report " + std::to_string(code) + " " + std::to_string(value));
      });
      HuntTapCalls().log = &ConfigLog();
    });
    ConfigLog().clear();
    g_upcalls.clear();
    // The control channel report on, so that a selection's report shows.
    scp_TestSessionOpen();
    scp_tap::Taps()->lines.clear();
    OnCp([] {
      trk_ChannelRequestInit();
      trk_ReportSetControlChannel(1);
    });
  }

  void TearDown() override {
    HuntTapCalls().log = nullptr;
    NetworkFixture::TearDown();
  }

  // A configuration with every copied field distinct.
  static TrunkingConfig Config(uint32_t type) {
    TrunkingConfig c{};
    c.network_type = type;
    c.own_unit_id = 0x123456;
    c.system_id = 0x123;
    c.wacn = 0xABCDE;
    c.rx_nac = 0x293;
    c.tx_nac = 0x294;
    c.flag_11500 = 1;
    c.word_1c814 = 1;
    c.digital_mode = 1;
    c.talkgroup = 0x55;
    c.time1 = 1200;
    c.time2 = 4800;
    c.time3 = 7;
    c.net_words[0] = 0x11;
    c.net_words[1] = 0x22;
    c.channel = 1;
    c.network = 1;
    return c;
  }

  // The record of channel, built on the CP task as the channel link would.
  NetworkRecord Record(uint16_t channel) {
    NetworkRecord out{};
    OnCp([&] {
      cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
      cp_NetworkRecordCacheClear();
      (void)cp_NetworkChannelSelect(channel, 0, nullptr);
      NetworkRecord* r = cp_NetworkRecordBuild();
      out = *r;
      sys_Free(r);
      cp_NetworkRegisterTap(nullptr);
    });
    return out;
  }
};

// Network type x mode report: the shared state, the upcall registered only
// for the P25 types, the event bus restricted only on type 6 with report 0
// or 1, the voice mode, the link parameters, and the counters armed last.
TEST_F(TrkConfigTest, ApplyByTypeAndModeReport) {
  OnCp([] { ASSERT_TRUE(trk_EventSubscribe(Delivered, TRK_EVENT_ALL, trk_EventHandleAlloc())); });
  for (uint32_t type = 0; type <= 6; ++type) {
    for (uint32_t report = 0; report <= 2; ++report) {
      SCOPED_TRACE(testing::Message() << "type " << type << " report " << report);
      const bool p25 = type == 0 || type == 2 || type == 3 || type == 6;
      const bool restricted = type == 6 && report <= 1;
      ConfigLog().clear();
      g_upcalls.clear();
      g_delivered = 0;
      OnCp([&] {
        (void)cp_SetLinkUpcall(Recorder);
        RadioSharedState* s = cp_SharedStateModify();
        s->TrunkWord4 = report;
        s->VoiceMode = 1;
        s->TxTalkgroup = 0;
        s->OwnUnitId = 0;
        s->NacOverride = 0x777;
        trk_CounterSecondaryEvent();
        const TrunkingConfig c = Config(type);
        trk_ApplyConfiguration(&c);
        cp_OnChannelModeEvent(1, 4, 1);
        TrkEvent e{};
        trk_EventWrite(&e, TRK_EV_ID, 4, 0x3B);
        trk_EventPublish(&e);
      });
      tk::RunFor(20);
      const RadioSharedState& s = *cp_SharedStateGet();
      EXPECT_EQ(s.NetworkType, type);
      EXPECT_EQ(s.TxTalkgroup, type == 3 ? 0u : 0x55u);
      EXPECT_EQ(s.OwnUnitId, type == 3 ? 0u : 0x123456u);
      EXPECT_EQ(s.RegisteredUnitId, 0x123456u);
      EXPECT_EQ(s.RxNac, 0x293);
      EXPECT_EQ(s.TxNac, 0x294);
      EXPECT_EQ(s.TrunkWord3, 0x110022u);
      EXPECT_EQ(s.NacOverride, type == 6 ? 0x777 : 0xFFFF);
      // The unmute word: cleared without a selected talkgroup, and on type 3 when 1.
      EXPECT_EQ(s.NetWord2, type == 3 ? 0u : 1u);
      EXPECT_EQ(g_upcalls.empty(), p25) << "the upcall replaced for the P25 types only";
      EXPECT_EQ(g_delivered, restricted ? 0u : 1u);
      EXPECT_EQ(LastVoiceMode(), p25 ? 3 : 0);
      const uint16_t* words = trk_LinkParameterRecord();
      EXPECT_EQ((std::vector<uint16_t>(words, words + TRK_LINK_PARAMETER_WORDS)),
                (std::vector<uint16_t>{1200, 4800, 7, 0, 0, 0}));
      const TrkQualityView q = trk_QualityView();
      EXPECT_EQ(q.secondary + q.counted, 0) << "the traffic counters armed";
      EXPECT_EQ(q.first, 1);
      // The full identity for the bus's matches is the configured home
      // system's on type 3 (whatever site is being served), zeros otherwise.
      const TrunkingConfig applied = Config(type);
      EXPECT_TRUE(trk_EventMatchOwnSuid(type == 3 ? applied.wacn : 0, type == 3 ? applied.system_id : 0, 0x123456));
      if (type == 3) {
        EXPECT_FALSE(trk_EventMatchOwnSuid(applied.wacn, applied.system_id ^ 1, 0x123456));
      }
      EXPECT_TRUE(trk_ConfigIsApplied());
    }
  }
  OnCp([] {
    cp_SharedStateModify()->TrunkWord4 = 3;
    const TrunkingConfig c = Config(1);
    trk_ApplyConfiguration(&c);
  });
  EXPECT_FATAL(OnCp([] {
                 const TrunkingConfig c = Config(6);
                 trk_ApplyConfiguration(&c);
               }),
               3u, 6u);
}

TEST_F(TrkConfigTest, CallModeGoesToTheDspOnlyWhenKnownAndVoiceModeMapsToTheVocoder) {
  struct Case {
    uint32_t call_mode;
    uint32_t voice_mode;
    uint32_t type;
    int cmd125;  // -1: not sent
    uint8_t vocoder;
  };
  const Case cases[] = {{0, 0, 0, 0, 2}, {1, 1, 3, 1, 3}, {2, 2, 6, 2, 0}, {3, 0, 2, -1, 2}, {7, 0, 1, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "call mode " << c.call_mode << " type " << c.type);
    board_DspClearLogs();
    OnCp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->CallMode = c.call_mode;
      s->VoiceMode = c.voice_mode;
      s->TrunkWord4 = 2;
      const TrunkingConfig config = Config(c.type);
      trk_ApplyConfiguration(&config);
    });
    tk::RunFor(20);
    std::vector<uint16_t> sent;
    for (const DspLoggedCommand& d : board_DspCommands())
      if (d.opcode == 125 && !d.items.empty() && d.items[0].data.size() >= 2)
        sent.push_back(static_cast<uint16_t>(d.items[0].data[0] << 8 | d.items[0].data[1]));
    if (c.cmd125 < 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      EXPECT_EQ(sent, (std::vector<uint16_t>{static_cast<uint16_t>(c.cmd125)}));
    }
    EXPECT_EQ(LastVoiceMode(), c.vocoder);
  }
}

// The P25 completion: type 3 reads the trunked identity, hands the network
// to the trunked set-up and takes the next hunt's frequencies inside the
// band (0x2B14..0x2B13 of instance 0); it is never direct.
TEST_F(TrkConfigTest, TrunkedRecordCompletion) {
  struct Case {
    uint32_t hunt_rx, hunt_tx;
    uint32_t want_rx, want_tx;
  };
  const Case cases[] = {{452'500'000, 457'500'000, 452'500'000, 457'500'000},
                        {0, 470'000'001, 380'000'000, 380'000'000},
                        {379'999'999, 470'000'000, 380'000'000, 470'000'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hunt_rx);
    Build({{{0x1C800, 1}, 3},
           {{0x1E600, 1}, 0x2AB},
           {{0x1E601, 1}, 0xBEE00},
           {{0x1E605, 1}, 1},
           {{0x1E615, 1}, 1},
           {{0x1C801, 1}, 77}});
    OnCp([&] {
      trk_SetControlWindowTime(0);
      trk_SetNextHuntFrequencies(c.hunt_rx, c.hunt_tx);
    });
    const NetworkRecord r = Record(1);
    const TrunkingConfig& t = r.trunking;
    EXPECT_EQ(t.network_type, 3u);
    EXPECT_EQ(t.p25_digital, 1);
    EXPECT_EQ(t.second_digital, 0);
    EXPECT_EQ(t.system_id, 0x2AB);
    EXPECT_EQ(t.wacn, 0xBEE00u);
    EXPECT_EQ(t.own_unit_id, 77u);
    EXPECT_EQ(t.simplex, 0);
    EXPECT_EQ(r.conv.base.rx_frequency, c.want_rx);
    EXPECT_EQ(r.conv.base.tx_frequency, c.want_tx);
    EXPECT_EQ(r.conv.base.tx_level, 1u);
    // The network's configuration ran: the hold time 1000 ms, and the control
    // window follows it (1000 / 45 + 100 slots).
    EXPECT_EQ(trk_HuntTestHoldMs(), 1000u);
    EXPECT_EQ(trk_QualityView().size, 122u);
  }
  // Type 2: the digital switch from 0x1C815, no trunked identity.
  Build({{{0x1C800, 1}, 2}, {{0x1C815, 1}, 1}, {{0x1E600, 1}, 0x2AB}});
  const NetworkRecord two = Record(1);
  EXPECT_EQ(two.trunking.digital_mode, 1u);
  EXPECT_EQ(two.trunking.p25_digital, 0);
  EXPECT_EQ(two.trunking.system_id, 0);
}

// Kinds 0..11 on the P25 link (1) and the Phase 2 link (2), on a trunked
// channel whose supervision runs (and, on a traffic channel, its traffic
// timer).
TEST_F(TrkConfigTest, UpcallKindsOnBothLinks) {
  // The networks' traffic channel times (ms): a traffic channel's timer runs.
  Rows times;
  for (uint16_t n = 0; n < 3; ++n) {
    times[{0x1C824, n}] = 3'000;
    times[{0x1C825, n}] = 6'000;
  }
  Build(times);
  struct Case {
    uint32_t kind;
    uint32_t data;
    uint32_t hunt;  // the hunt state before
    Strings calls;  // "%c" is the context
    bool supervised;
    bool traffic_timer;
    uint32_t hunt_after;
  };
  const Case cases[] = {
      {0, 1, 2, {}, false, false, 2},
      {0, 0, 2, {}, true, false, 2},
      {1, 2, 4, {"listener 2"}, true, false, 4},
      {2, 0, 2, {"pair A"}, true, false, 2},
      {2, 1, 2, {"pair A"}, true, false, 2},
      {3, 1, 2, {}, false, false, 2},
      // No control channel entry to return to: its tune is refused and the hunt
      // starts again.
      {3, 0, 4, {"trk_HuntControlChannelLost"}, true, true, 4},
      {4, 9, 3, {"pair A"}, false, true, 4},
      {4, 0, 2, {"pair A", "trk_HuntControlChannelLost"}, true, false, 0},
      {8, 0, 2, {"key report 3 0"}, true, false, 2},
      {9, 0, 2, {"key report 1 65535"}, true, false, 2},
      {10, 0, 2, {"key report 3 0"}, true, false, 2},
      {11, 1, 2, {}, true, false, 2},
      {0xFFFFFFFF, 1, 2, {}, true, false, 2},
  };
  // The link mode change reaches the link listeners; kind 2 runs pair A.
  OnCp([] {
    trk_AdmissionStart();
    trk_AddChannelListener([](const TrkChannelReport* r, uint32_t) { ConfigLog().push_back("listener " + std::to_string(r->value)); },
                           0);
    trk_AddPairA([](uint32_t previous) {
      ConfigLog().push_back("pair A");
      return previous;
    });
  });
  for (uint32_t context : {1u, 2u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "context " << context << " kind " << c.kind << " data " << c.data);
      OnCp([&] {
        cp_SharedStateModify()->NetworkType = 3;
        // The control channel to return to: the kit's site entry, of the home system.
        trk_NetworkSetupTestSetHome({kKitWacn, kKitSystem, 1, 0});
        (void)TrkKitTableEntry(0, {1, 20});
        trk_HuntTestSet(c.hunt, 0);
        // A tuning request waits as the sequencer's current one (the
        // channel held by the event fan-out).
        trk_ChannelRequestTestReset();
        trk_NetworkTuningReset();
        pers_EventFanoutTestSet(true, true);
        trk_StopTrafficTimer();
        trk_OnTrafficActivity(0);
        trk_RestartSupervision();
        // Both keys loaded, the received call's key unknown: kind 8 and 10
        // release their own side, kind 9 reports the key not found.
        RadioSharedState* keys = cp_SharedStateModify();
        keys->AlgorithmId = 0x80;
        keys->RxAlgorithmId = 0x84;
        keys->RxKeyId = 0x0999;
        ConfigLog().clear();
        trk_LinkUpcall(context, c.kind, c.data);
        EXPECT_EQ(cp_SharedStateGet()->AlgorithmId == 0xFFFF, c.kind == 8);
        EXPECT_EQ(cp_SharedStateGet()->RxAlgorithmId == 0xFFFF, c.kind == 10);
        EXPECT_EQ(trk_HuntTestTimerMs(0) != 0, c.supervised);
        EXPECT_EQ(trk_HuntTestTimerMs(2) != 0, c.traffic_timer);
        EXPECT_EQ(trk_GetHuntState(), c.hunt_after);
        pers_EventFanoutTestSet(false, false);
        trk_StopSupervision();
        trk_StopTrafficTimer();
      });
      Strings want;
      for (std::string s : c.calls) {
        const size_t at = s.find("%c");
        if (at != std::string::npos) s.replace(at, 2, std::to_string(context));
        want.push_back(s);
      }
      EXPECT_EQ(ConfigLog(), want);
    }
  }
  // Kind 7: the P25 link's carries no completion; the Phase 2 link's
  // decision hears "go ahead".
  static uint32_t decided;
  decided = 9;
  ConfigLog().clear();
  OnCp([] {
    trk_LinkUpcall(1, 7, 0);
    const P25Ph2Decision d{[](uint32_t yes) { decided = yes; }};
    p25_LinkReportWithRecordFrom(2, 7, &d);
  });
  EXPECT_EQ(ConfigLog(), (Strings{"key report 2 0"}));
  EXPECT_EQ(decided, 9u) << "the Phase 2 link's upcall was not set";
  OnCp([] { (void)cp_SetLinkUpcall(trk_LinkUpcall); });
  ConfigLog().clear();
  OnCp([] {
    const P25Ph2Decision d{[](uint32_t yes) { decided = yes; }};
    p25_LinkReportWithRecordFrom(2, 7, &d);
    const uint8_t bytes[24] = {1, 2, 3};
    const P25Ph2BlockNote note{1, 4, 2, 18, bytes};
    p25_LinkReportWithRecordFrom(2, 6, &note);
    const P25FrameNote frame{0, 0x293, 7, 0, nullptr};
    p25_LinkReportWithRecordFrom(1, 6, &frame);
  });
  EXPECT_EQ(ConfigLog(), (Strings{"key report 2 0"}));
  EXPECT_EQ(decided, 1u);
}

// Records that are gone, and an activity code out of range, stop the radio.
TEST_F(TrkConfigTest, UpcallWithAStaleEventRecordStops) {
  EXPECT_FATAL(OnCp([] { trk_LinkUpcall(1, 5, 0xDEAD); }), TRK_FATAL_UPCALL_NO_RECORD, 5u);
}
TEST_F(TrkConfigTest, UpcallWithAStaleNoteRecordStops) {
  EXPECT_FATAL(OnCp([] { trk_LinkUpcall(2, 6, 0xDEAD); }), TRK_FATAL_UPCALL_NO_RECORD, 6u);
}
TEST_F(TrkConfigTest, UpcallWithAnActivityCodeAbove3Stops) {
  EXPECT_FATAL(OnCp([] { trk_LinkUpcall(1, 1, 4); }), TRK_FATAL_UPCALL_CODE, 4u);
}

// Forced modes 0..2 by the owner operations they register, a mode above 2
// logged and not requested; the completion runs once, after take-over.
TEST_F(TrkConfigTest, ForcedModes) {
  struct Case {
    uint32_t mode;
    uint32_t kind;          // of the mode record
    uint32_t network_type;  // written by the take-over
    uint32_t digital;
  };
  const Case cases[] = {{0, 0, 1, 0}, {1, 1, 0, 0}, {2, 1, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    static uint32_t done;
    done = 0;
    OnCp([&] {
      const TrunkingConfig config = Config(0);
      trk_ApplyConfiguration(&config);
      RadioSharedState* s = cp_SharedStateModify();
      s->TxTalkgroup = 0;
      s->DigitalActive = 0;
      const TrkForcedModeRequest r{c.mode, [] { done++; }};
      trk_RequestForcedMode(&r);
      const ChannelOwnerOps* ops = trk_ConfigForcedOwnerOps();
      ChannelConfigRecord* rec = ops->get_config();
      EXPECT_EQ(rec->kind, c.kind);
      ops->prepare(rec);
      EXPECT_EQ(done, 0u);
      ops->running(rec);
      ops->running(rec);
      ops->release_config(rec);
    });
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(trk_ForcedModeTestGet(), static_cast<int32_t>(c.mode));
    EXPECT_EQ(cp_SharedStateGet()->NetworkType, c.network_type);
    EXPECT_EQ(cp_SharedStateGet()->DigitalActive, c.digital);
    EXPECT_EQ(cp_SharedStateGet()->TxTalkgroup, c.mode == 1 ? 0x55 : 0) << "the home talkgroup for mode 1";
  }
  OnCp([] {
    trk_ConfigTestReset();
    trk_SetForcedModeRequest(3);
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_FORCED_MODE));
  EXPECT_EQ(trk_ForcedModeTestGet(), -1);
}

// The registered channel takes the shared state over with its fixed values.
TEST_F(TrkConfigTest, RegisteredChannelTakeOver) {
  static uint32_t done;
  done = 0;
  OnCp([] {
    cp_SetRxFrequency(452'000'000);
    const TrkRegisteredChannel c{0x1234, 0x77, 1, [] { done++; }};
    trk_SetRegisteredChannel(&c);
    EXPECT_EQ(cp_SharedStateGet()->NetworkType, 0u);
    const ChannelOwnerOps* ops = trk_ConfigRegisteredOwnerOps();
    ChannelConfigRecord* rec = ops->get_config();
    EXPECT_EQ(rec->kind, 2u);
    EXPECT_EQ(rec->channel_number, 1u);
    EXPECT_EQ(rec->rx_frequency, 452'000'000u);
    ops->prepare(rec);
    ops->running(rec);
    ops->release_config(rec);
  });
  const RadioSharedState& s = *cp_SharedStateGet();
  EXPECT_EQ(s.CurrentWacn, 1u);
  EXPECT_EQ(s.CurrentSystem, 1u);
  EXPECT_EQ(s.RxNac, 1u);
  EXPECT_EQ(s.AlgorithmId, 0x80u);
  EXPECT_EQ(s.KeyId, 0u);
  EXPECT_EQ(s.StateFlags, 1u);
  EXPECT_EQ(s.OwnUnitId, 0x1234u);
  EXPECT_EQ(s.TxTalkgroup, 0x77u);
  EXPECT_EQ(done, 1u);
}

// Selection by the channel's network type; types 4, 5 and 7 select nothing
// and are logged (the radio keeps running).
TEST_F(TrkConfigTest, SelectionByNetworkType) {
  struct Case {
    uint32_t type;
    Strings calls;
  };
  const Case cases[] = {
      // The hunt controller asks for the network change itself; the change
      // taken, the hunt hears its candidate.
      {3, {"trk_HuntSelectChannel 1 1", "request 1 0 0 0", "trk_HuntCandidateFound", "report"}},
      {0, {"request 0 1 0 5", "report"}},
      {2, {"request 0 1 0 5", "report"}},
      {1, {"request 0 1 1 5", "report"}},
      {6, {"request 0 1 0 0", "report"}},
      {4, {}},
      {5, {}},
      {7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Build({{{0x1C800, 1}, c.type}});
    ConfigLog().clear();
    tk::ClearLogs();
    const uint32_t notices = cp_ChannelListenersNotifyCount();
    OnCp([] {
      // The previous case's hunt and its requests forgotten; the control
      // channel report switched on again (a posted switch, taken before the
      // next block).
      trk_HuntTestPowerUp();
      trk_OperationTestPowerUp();
      trk_NetworkTuningReset();
      trk_ChannelRequestInit();
      trk_ReportSetControlChannel(1);
    });
    OnCp([] {
      cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
      const TrkSelectRequest r{1, 1, 5};
      trk_SelectTrunkingChannel(&r);
      cp_NetworkRegisterTap(nullptr);
      TakeRequest();
    });
    TakeReports();
    EXPECT_EQ(ConfigLog(), c.calls);
    EXPECT_EQ(tk::Logged(TRK_LOG_SELECT_TYPE), c.calls.empty());
    EXPECT_EQ(cp_ChannelListenersNotifyCount(), notices + 1) << "the refresh flag";
  }
  // The network context's selection: type 3 takes the trunked path, others
  // the conventional one with the talkaround byte as start option.
  Build({{{0x1C800, 1}, 3}});
  ConfigLog().clear();
  OnCp([] {
    cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
    trk_ChannelSelectRequest(1, 1);
    TakeRequest();
    trk_ChannelSelectRequest(0, 1);
    TakeRequest();
    trk_SelectConventionalChannel(0);
    TakeRequest();
    trk_SelectConventionalChannel(0xFFFF);
    TakeRequest();
    cp_NetworkRegisterTap(nullptr);
  });
  TakeReports();
  // The hunt controller's own requests follow its select: the network
  // change, taken with the group lists of network 1 (whose configuration the
  // earlier trunked case's first pass applied), then (the candidate found)
  // the first pass's tuning.
  EXPECT_EQ(ConfigLog(), (Strings{"trk_HuntSelectChannel 1 1", "request 1 0 0 0", "trk_HuntCandidateFound", "request 3 0 0 0", "request 0 0 1 1", "request 0 0 1 0", "report"}));
}

// The channel change hook: the last control channel's home identity (a
// trunked network's from its talkgroup record, others' from the network),
// and the operation state started from UNINITIALISED or STOPPED only.
TEST_F(TrkConfigTest, ChannelChangeHook) {
  Build({{{0x1C800, 1}, 3},
         {{0x1E600, 1}, 0x2AB},
         {{0x1E601, 1}, 0xBEE},
         {{0x1E600, 0}, 0x111},
         {{0x1CA00, 0}, 0},
         {{0x1CA01, 0}, 0}});
  struct Case {
    uint16_t channel;
    uint32_t operation;
    uint8_t refresh;
    TrkHomeIdentity want;
    uint32_t operation_after;
  };
  const TrkHomeIdentity zero{};
  const Case cases[] = {
      // INITIALISE with an empty channel table tunes to the fallback
      // frequency; the second case's tuning is refused while the first
      // one's pends, and it goes on to LEARNING at once.
      {0, 0, 0, {1, 0x111, 0xABCDE}, TRK_OP_INITIALISE},
      {1, 2, 0, {1, 0, 0}, TRK_OP_LEARNING},
      {0, 3, 0, {1, 0x111, 0xABCDE}, 3},
      {1, 9, 1, zero, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    OnCp([&] {
      cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
      trk_ConfigTestReset();
      trk_OperationTestSet(c.operation);
      const TrkSelectRequest r{c.channel, 0, 0};
      trk_SelectTrunkingChannel(&r);
      trk_OnChannelChanged(c.refresh);
      cp_NetworkRegisterTap(nullptr);
    });
    EXPECT_EQ(trk_ConfigGetHomeIdentity(), c.want);
    EXPECT_EQ(trk_GetTrunkingOperation(), c.operation_after);
    if (c.refresh == 0) {
      EXPECT_EQ(trk_GetConfigChannelIndex(), c.channel);
    }
  }
}

// Talkgroup records of a list: with defaults a record's WACN / System ID of 0
// stands for the network's own; without, the first record of the group.
TEST_F(TrkConfigTest, TalkgroupLookupWithAndWithoutDefaults) {
  static const FcFieldRun kTalkgroups[] = {{1, 32, 0, 1}, {3, 16, 0, 1}, {8, 1, 0, 1}, {1, 1, 0, 1}};
  Build({{{0x1CA00, 1}, 0x11111}, {{0x1CA01, 1}, 0x222}, {{0x1CA02, 1}, 0x55}, {{0x1CA03, 1}, 2},
         {{0x1CA00, 2}, 0},       {{0x1CA01, 2}, 0},     {{0x1CA02, 2}, 0x55}, {{0x1CA03, 2}, 2},
         {{0x1CA00, 3}, 0},       {{0x1CA01, 3}, 0},     {{0x1CA02, 3}, 0x55}, {{0x1CA03, 3}, 3},     {{0x1E600, 1}, 0x123}, {{0x1E601, 1}, 0xABCDE}},
        {{0xCA, 4}}, {}, {{0xCA, 4, kTalkgroups, 4, 13}});
  OnCp([] {
    TrunkingConfig c{};
    c.network = 1;
    trk_ApplyConfiguration(&c);
  });
  struct Case {
    TrkHomeIdentity sgid;
    uint16_t list;
    bool defaults;
    uint16_t want;
  };
  const Case cases[] = {
      {{0x55, 0x123, 0xABCDE}, 2, true, 2},   // the record's zeros are the network's own
      {{0x55, 0x222, 0x11111}, 2, true, 1},
      {{0x55, 0x222, 0x99999}, 2, true, 0xFFFF},
      {{0x55, 0x999, 0x99999}, 2, false, 1},  // without defaults the first of the group
      {{0x55, 0, 0}, 3, true, 0xFFFF},        // record 3 holds 0: only the network's own
      {{0x55, 0x123, 0xABCDE}, 3, true, 3},
      {{0x56, 0x123, 0xABCDE}, 2, true, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sgid.system_id << " list " << c.list);
    uint16_t got = 0;
    OnCp([&] { got = trk_FindTalkgroupRecord(c.sgid, c.list, c.defaults); });
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace

namespace {

// The system, site and unit records of the factory codeplug's trunked
// network 2 (WACN ABCDE, System 123; one record each in list 1, holding 0
// for the own system): found with the own identity, not with another, and
// not in another list, group or unit; the site lookup only for the
// network's own system while no site is known.
TEST_F(TrkConfigTest, SystemSiteAndUnitRecordsOfTheFactoryCodeplug) {
  constexpr uint16_t kNone = 0xFFFF;
  Build({});
  // Each case's lookup on the CP task against its wanted record.
  auto Check = [this](const auto& cases, auto lookup) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      uint16_t got = 0;
      OnCp([&] { got = lookup(c); });
      EXPECT_EQ(got, c.want);
    }
  };
  struct SystemCase {
    const char* name;
    TrkSystemQuery query;
    uint16_t want;
  };
  const SystemCase systems[] = {
      {"own system, defaults", {1, 0x123, 0, 0xABCDE, 1, true}, 0},
      {"own system, no defaults", {1, 0x123, 0, 0xABCDE, 1, false}, kNone},
      {"zeros, no defaults", {1, 0, 0, 0, 1, false}, 0},
      {"another system", {1, 0x124, 0, 0xABCDE, 1, true}, kNone},
      {"another WACN", {1, 0x123, 0, 0xABCDF, 1, true}, kNone},
      {"another list", {2, 0x123, 0, 0xABCDE, 1, true}, kNone},
      {"another group", {1, 0x123, 0, 0xABCDE, 2, true}, kNone},
      {"another value", {1, 0x123, 5, 0xABCDE, 1, true}, kNone},
  };
  Check(systems, [](const auto& c) { return trk_FindSystemRecord(c.query, 2); });
  struct SiteCase {
    const char* name;
    TrkSystemQuery query;
    uint16_t channel;
    uint16_t want;
  };
  const SiteCase sites[] = {
      {"the channel's own system", {1, 0x123, 0, 0xABCDE, 1, true}, 2, 0},
      {"a system neither own nor the site's", {1, 0x124, 0, 0xABCDE, 1, true}, 2, kNone},
      {"no such channel", {1, 0x123, 0, 0xABCDE, 1, true}, 40, kNone},
  };
  Check(sites, [](const auto& c) { return trk_FindSiteRecordForChannel(c.query, c.channel); });
  struct UnitCase {
    const char* name;
    TrkUnitQuery query;
    uint16_t channel;
    uint16_t want;
  };
  const UnitCase units[] = {
      {"own unit", {1, 1, 0xABCDE, 0x123}, 2, 0},
      {"another unit", {1, 2, 0xABCDE, 0x123}, 2, kNone},
      {"another system", {1, 1, 0xABCDE, 0x124}, 2, kNone},
      {"another list", {0, 1, 0xABCDE, 0x123}, 2, kNone},
      {"no such channel", {1, 1, 0xABCDE, 0x123}, 40, kNone},
  };
  Check(units, [](const auto& c) { return trk_FindUnitRecord(c.query, c.channel); });
  // The talkgroup list of channel 2: talkgroup 1 of the own system.
  uint16_t own = 0;
  uint16_t other = 0;
  OnCp([&] {
    TrunkingConfig applied{};
    applied.network = 2;
    trk_ApplyConfiguration(&applied);
    own = trk_FindTalkgroupRecordForChannel({1, 0x123, 0xABCDE}, 2);
    other = trk_FindTalkgroupRecordForChannel({2, 0x123, 0xABCDE}, 2);
  });
  EXPECT_EQ(own, 0);
  EXPECT_EQ(other, kNone);
}

}  // namespace
