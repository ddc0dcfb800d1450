// P25 link control on a booted radio: the link-state machine, selection per
// operating mode, the receive-mode, front-end and signal rules, the DSP
// messages it takes, its timers, and resume and restart.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/identity.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/conv_tx_change.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/diag/link_log.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/link_settings.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/p25_cp_handlers.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "radio_hw/iotxrx_control.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_resets.h"
#include "tests/cp/cp_audio_fixture.h"
#include "tests/doubles/cp/conv_start_tap.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "tests/doubles/p25/tx_session_tap.h"
#include "tests/p25/quiet_rf.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"

namespace {

using Report = std::pair<uint32_t, uint32_t>;  // kind, datum
std::vector<Report> g_up;
void Upcall(uint32_t context, uint32_t kind, uint32_t data) {
  if (context == 1) g_up.emplace_back(kind, data);
}
std::vector<Report> Kinds(std::vector<uint32_t> keep) {
  std::vector<Report> out;
  for (const Report& r : g_up)
    for (uint32_t k : keep)
      if (r.first == k) out.push_back(r);
  return out;
}

std::vector<void*> g_released;
void Release(void* item) { g_released.push_back(item); }
// The item of the requests that drive the machine (room for any item the
// sequencer reads).
uint8_t g_sent_item[64];

constexpr uint16_t kAudioVariant = 35;
constexpr uint16_t kModem = 8;
constexpr uint16_t kVariant = 123;

class P25LinkTest : public CpAudioTest {
 protected:
  void SetUp() override {
    CpAudioTest::SetUp();
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
    OnCp([] { iotxrx_BandTestReset(); });
    Codeplug();
    g_up.clear();
    g_released.clear();
    OnCp([] {
      cp_ChannelModesTestReset();
      ResetP25Link();
      session_tap::Reset();
      p25_TxQueueTestReset();
      ResetTransmit();
      p25_LinkLogTapReset();
      cp_ConvRfOpsSet(&kQuietRf);
      cp_ConvMachineInit();
      cp_ConvTestSetState(CONV_LISTENING, nullptr);
      (void)cp_SetLinkUpcall(&Upcall);
      p25_LayerReset();
    });
    tk::RunFor(5);
    Clear();
  }
  void TearDown() override {
    // After an expected stop the CP task no longer runs.
    if (tk::LastFatal() == nullptr) OnCp([] { ResetP25Link(); });
    cp_ConvStartTap(nullptr);
    (void)cp_SetLinkUpcall(nullptr);
    cp_ConvRfOpsSet(nullptr);
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
    CpAudioTest::TearDown();
  }
  static void Clear() {
    g_up.clear();
    board_DspClearLogs();
    session_tap::Reset();
    tk::ClearLogs();
  }
  // Runs fn on the CP task and lets what it posted run.
  void Cp(std::function<void()> fn, uint64_t ms = 5) {
    OnCp(std::move(fn));
    tk::RunFor(ms);
  }
  void Mode(uint32_t op, uint32_t sub = 0, uint32_t variant = 0) {
    Cp([=] {
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = op;
      s->TrunkWord4 = sub;
      s->ForcedMode = variant;
    });
  }
  void ConvBusy(bool busy) {
    Cp([=] { cp_ConvTestSetState(busy ? CONV_TRANSMITTING : CONV_LISTENING, nullptr); });
  }
  static const RadioSharedState* St() { return cp_SharedStateGet(); }
  // The session, the access client and the conventional request layer as
  // at start, the conventional machine listening.
  static void ResetTransmit() {
    p25_TxSessionTestReset();
    p25_AccessTestReset();
    p25_TxSequencerTestReset();
    cp_ConvRequestsTestReset();
    cp_ConvTestSetState(CONV_LISTENING, nullptr);
    // The request layer keeps the access request: no answer comes.
    cp_ConvStartTap([](const ConvRequest*, ConvCompletionFn, uint32_t) {});
  }
  void Access(uint32_t state) {
    OnCp([=] { p25_AccessTestSetState(state); });
  }
  P25TxRequest Request(void* item) { return P25TxRequest{6, 1, item, &Release}; }
  void Send(uint32_t event) {
    if (event == P25_LEV_TX_REQUEST) {
      const P25TxRequest r = Request(g_sent_item);
      Cp([=] { (void)p25_LinkTxRequest(&r); });
    } else {
      Cp([=] { (void)p25_LinkEvent(event); });
    }
  }
  // Drives the machine from LinkIdle into state s.
  void Into(uint32_t s) {
    static const std::vector<uint32_t> kPath[5] = {{}, {3}, {3, 0, 4}, {3, 0}, {3, 0, 1}};
    for (uint32_t e : kPath[s]) Send(e);
    ASSERT_EQ(p25_LinkStateGet(), s);
    Clear();
  }
};

TEST_F(P25LinkTest, InitialisationSetsTheReceiveDefaultsAndRegistersModeOne) {
  Cp([] {
    RadioSharedState* s = cp_SharedStateModify();
    s->RxMfid = s->RxAlgorithmId = s->CallNac = 7;
    s->CallType = 3;
    s->RxKeyId = 9;
    s->TxTargetUnit = s->SuidUnit = s->SuidWacn = 5;
    s->SuidSystem = 5;
    s->LinkMode = 2;
    p25_TxSetLowSpeedData(7);
    p25_TestCmd222Apply(1, 4);
    p25_TestCmd224Apply(1, 2);
    p25_TestCmd220Apply(1, 250);
    p25_LayerReset();
  });
  EXPECT_EQ(St()->RxMfid, 0xFFFF);
  EXPECT_EQ(St()->RxAlgorithmId, 0xFFFF);
  EXPECT_EQ(St()->CallNac, 0xFFFF);
  EXPECT_EQ(St()->CallType, 0u);
  EXPECT_EQ(St()->RxKeyId, 0u);
  EXPECT_EQ(St()->TxTargetUnit | St()->SuidUnit | St()->SuidSystem | St()->SuidWacn, 0u);
  EXPECT_EQ(St()->LinkMode, 0u);
  EXPECT_EQ(p25_TxGetLowSpeedData(), P25_LOW_SPEED_RESET) << "the link settings reset";
  // The five test overrides off; 220 off puts parameter 106 back to 100.
  const P25TestOverrides* o = p25_TestOverrides();
  EXPECT_EQ(o->param106_on | o->ldu1_on | o->terminators.on | o->new_header.on, 0);
  EXPECT_EQ(o->frame_type, 0u);
  EXPECT_EQ(p25_DspParam106View().cache, P25_PARAM106_RESET);
  const ChannelModeOps* ops = cp_GetChannelModeOps(1);
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(ops->linked, 0u);
  EXPECT_EQ(dsp_MessageEntry(43) != dsp_MessageEntry(46), true);
}

TEST_F(P25LinkTest, ModeSlots) {
  const ChannelModeOps* ops = cp_GetChannelModeOps(1);
  ASSERT_NE(ops, nullptr);
  uint32_t option = 0;
  Cp([&] {
    option = cp_AudioOptionGet(1);
    ops->suspend();
  });
  EXPECT_EQ(Log({89, kAudioVariant}), (std::vector<std::pair<uint16_t, uint32_t>>{{89, option}, {kAudioVariant, 1}}));
  board_DspClearLogs();
  Cp([&] { ops->resume(); });
  EXPECT_EQ(Log({kVariant}), (std::vector<std::pair<uint16_t, uint32_t>>{{kVariant, 0}}));
  const ChannelEventRecord record{0x1234, 2, 0};
  uint8_t item[P25_PERIODIC_ITEM_BYTES] = {};
  item[0] = 77;
  item[P25_PERIODIC_ITEM_BYTES - 1] = 78;
  uint8_t busy[2] = {9, 9};
  Cp([&] {
    busy[0] = ops->busy();
    cp_SharedStateModify()->TxCallType = 2;  // unit-to-unit: no talkgroup needed
    ops->event(&record);
    busy[1] = ops->busy();
    ops->periodic(item);
    item[0] = 0;  // posted as a copy
  });
  // The event became the queue's transmit request; the link, not selected,
  // refused it and the queue is idle again.
  EXPECT_EQ(p25_TxQueueView().in_progress, P25_TXQ_CHANNEL_EVENT);
  EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_IDLE);
  EXPECT_TRUE(tk::Logged(P25_LOG_TX_REJECTED));
  EXPECT_EQ(busy[0], 0);
  EXPECT_EQ(busy[1], 1);
  EXPECT_EQ(p25_TxState()->periodic_state, P25_SLOT_STORED);
  EXPECT_EQ(p25_TxState()->periodic_item[0], 77);
  EXPECT_EQ(p25_TxState()->periodic_item[P25_PERIODIC_ITEM_BYTES - 1], 78);
  EXPECT_EQ(ops->abort, nullptr);
  EXPECT_EQ(ops->notify, nullptr);
}

// Every cell of the 5 x 5 machine: taken, next state and what the cell does.
TEST_F(P25LinkTest, MachineCells) {
  struct Cell {
    uint32_t state, event;
    uint32_t taken, next;
    uint32_t sessions, aborts, released_done, stops, ready_checks;
  };
  const Cell cells[] = {
      {P25_LINK_IDLE, 0, 0, P25_LINK_IDLE, 0, 0, 0, 0, 0},
      {P25_LINK_IDLE, 1, 0, P25_LINK_IDLE, 0, 0, 0, 0, 0},
      {P25_LINK_IDLE, 2, 1, P25_LINK_IDLE, 0, 0, 0, 0, 0},
      {P25_LINK_IDLE, 3, 1, P25_LINK_ACTIVE, 0, 0, 0, 0, 1},
      {P25_LINK_IDLE, 4, 1, P25_LINK_IDLE, 0, 0, 1, 0, 0},
      {P25_LINK_ACTIVE, 0, 1, P25_LINK_TX, 1, 0, 0, 0, 0},
      {P25_LINK_ACTIVE, 1, 0, P25_LINK_ACTIVE, 0, 0, 0, 0, 0},
      {P25_LINK_ACTIVE, 2, 1, P25_LINK_ACTIVE, 0, 0, 0, 0, 0},
      {P25_LINK_ACTIVE, 3, 1, P25_LINK_ACTIVE, 0, 0, 0, 0, 0},
      {P25_LINK_ACTIVE, 4, 1, P25_LINK_IDLE, 0, 0, 1, 1, 0},
      {P25_LINK_RELEASING, 0, 0, P25_LINK_RELEASING, 0, 0, 0, 0, 0},
      {P25_LINK_RELEASING, 1, 1, P25_LINK_RELEASING, 0, 0, 0, 0, 0},
      {P25_LINK_RELEASING, 2, 1, P25_LINK_IDLE, 0, 0, 1, 1, 0},
      {P25_LINK_RELEASING, 3, 0, P25_LINK_RELEASING, 0, 0, 0, 0, 0},
      {P25_LINK_RELEASING, 4, 1, P25_LINK_RELEASING, 0, 0, 0, 0, 0},
      {P25_LINK_TX, 0, 0, P25_LINK_TX, 0, 0, 0, 0, 0},
      {P25_LINK_TX, 1, 1, P25_LINK_TX_MORE, 0, 0, 0, 0, 0},
      {P25_LINK_TX, 2, 1, P25_LINK_ACTIVE, 0, 0, 0, 0, 1},
      {P25_LINK_TX, 3, 0, P25_LINK_TX, 0, 0, 0, 0, 0},
      {P25_LINK_TX, 4, 1, P25_LINK_RELEASING, 0, 1, 0, 0, 0},
      {P25_LINK_TX_MORE, 0, 1, P25_LINK_TX, 1, 0, 0, 0, 0},
      {P25_LINK_TX_MORE, 1, 0, P25_LINK_TX_MORE, 0, 0, 0, 0, 0},
      {P25_LINK_TX_MORE, 2, 1, P25_LINK_ACTIVE, 0, 0, 0, 0, 1},
      {P25_LINK_TX_MORE, 3, 0, P25_LINK_TX_MORE, 0, 0, 0, 0, 0},
      {P25_LINK_TX_MORE, 4, 1, P25_LINK_RELEASING, 0, 1, 0, 0, 0},
  };
  static_assert(sizeof cells / sizeof cells[0] == 25);
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " event " << c.event);
    Cp([] {
      ResetP25Link();
      ResetTransmit();
    });
    Into(c.state);
    // A transmit request meets an idle session (the one Into started keeps
    // waiting for access).
    if (c.event == 0) {
      Cp([] {
        ResetTransmit();
        p25_AccessTestSetState(P25_ACCESS_IDLE);
      });
    }
    const uint32_t session = p25_TxSessionStateGet();
    g_released.clear();

    const size_t queue_logs = tk::LogCount(P25_LOG_TXQ_NOT_TAKEN);
    int item = 0;
    uint32_t taken = 9;
    const P25TxRequest r = Request(&item);
    // On a trunked network a ready link has trunking re-check its control
    // channel: supervision restarts.
    Cp([&] {
      trk_StopSupervision();
      const uint32_t mode = cp_SharedStateGet()->NetworkType;
      cp_SharedStateModify()->NetworkType = 3;
      taken = c.event == 0 ? p25_LinkTxRequest(&r) : p25_LinkEvent(c.event);
      cp_SharedStateModify()->NetworkType = mode;
    });
    uint32_t supervision_ms = 0;
    Cp([&] {
      supervision_ms = trk_HuntTestTimerMs(0);
      trk_StopSupervision();
    });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(p25_LinkStateGet(), c.next);
    // A session started asks for access; an aborted one gives its item up.
    EXPECT_EQ(p25_TxSessionStateGet(), c.sessions == 1 ? P25_SESS_WAIT_ACCESS
                                       : c.aborts == 1 ? P25_SESS_ABORT_WAIT
                                                       : session);
    if (c.sessions == 1) {
      EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_PENDING);
      EXPECT_EQ(p25_AccessRecordGet()->kind, 6u) << "the request's frame code";
    }
    EXPECT_EQ(Kinds({CP_MODE_RELEASED}).size(), c.released_done);
    EXPECT_EQ(Kinds({P25_UP_LINK_STOPPED}).size(), c.stops);
    EXPECT_EQ(supervision_ms != 0, c.ready_checks != 0);
    // A transmit request not taken: completion 1 and the item released.
    const bool rejected = c.event == 0 && c.taken == 0;
    // The failure completion reaches the idle queue, which logs it.
    EXPECT_EQ(tk::LogCount(P25_LOG_TXQ_NOT_TAKEN) - queue_logs, rejected ? 1u : 0u);
    EXPECT_EQ(g_released, rejected   ? std::vector<void*>{&item}
                          : c.aborts ? std::vector<void*>{g_sent_item}
                                     : std::vector<void*>{});
    // Not taken, and event 2 where no transmission runs: logged.
    const bool logged = c.taken == 0 || (c.event == 2 && c.state <= P25_LINK_ACTIVE);
    EXPECT_EQ(tk::Logged(c.event == 0 ? P25_LOG_TX_REJECTED : P25_LOG_EVENT_NOT_TAKEN), logged);
  }
}

TEST_F(P25LinkTest, RejectedRequestWithoutAnItemIsLogged) {
  const P25TxRequest r{6, 1, nullptr, &Release};
  Cp([&] { (void)p25_LinkTxRequest(&r); });
  EXPECT_TRUE(tk::Logged(P25_LOG_TX_NO_ITEM));
  EXPECT_EQ(tk::LogCount(P25_LOG_TXQ_NOT_TAKEN), 1u) << "the failure completion reached the queue";
  EXPECT_TRUE(g_released.empty());
}

TEST_F(P25LinkTest, ReleaseDuringATransmissionReportsOnlyAfterItEnded) {
  Into(P25_LINK_TX);
  Cp([] { p25_OpRelease(); });
  EXPECT_EQ(p25_LinkStateGet(), P25_LINK_RELEASING);
  EXPECT_EQ(p25_TxSessionStateGet(), P25_SESS_ABORT_WAIT) << "the session aborted";
  EXPECT_TRUE(Kinds({CP_MODE_RELEASED}).empty());
  Send(P25_LEV_TX_DONE_MORE);
  EXPECT_TRUE(Kinds({CP_MODE_RELEASED}).empty());
  Send(P25_LEV_TX_ENDED);
  EXPECT_EQ(p25_LinkStateGet(), P25_LINK_IDLE);
  EXPECT_EQ(Kinds({P25_UP_LINK_STOPPED, CP_MODE_RELEASED}),
            (std::vector<Report>{{P25_UP_LINK_STOPPED, 0}, {CP_MODE_RELEASED, 0}}));
  EXPECT_EQ(p25_LinkLogTapCount("RxStop"), 1u);
}

// Selection per operating mode: receive mode, link receive code, digital
// flags, the modem configuration (DSP 8 or 123) and selection done.
TEST_F(P25LinkTest, SelectionPerOperatingMode) {
  struct Case {
    uint32_t op, sub;
    uint32_t rx_mode, hunt, digital;
    std::vector<std::pair<uint16_t, uint32_t>> dsp;  // DSP 8 (count only) and 123
  };
  // Digital variant 1. Modes 2 and 6 start reception in receive mode 0 with
  // the analog modem first; the digital modes apply modem configuration 0
  // (DSP 8, mode word B idle) and send 123 at step 3 and at 5.
  const Case cases[] = {
      {0, 0, 2, 5, 0, {{kModem, 0}, {kVariant, 1}, {kModem, 0}, {kVariant, 1}}},
      {1, 0, 0, 0, 0, {{kModem, 0}}},
      {2, 0, 0, 0, 0, {{kModem, 0}, {kModem, 0}}},
      {3, 0, 2, 7, 0, {{kModem, 0}, {kVariant, 1}, {kModem, 0}, {kVariant, 1}}},
      {6, 0, 0, 0, 0, {{kModem, 0}, {kModem, 0}}},
      {6, 1, 1, 0, 0, {{kModem, 0}, {kModem, 0}, {kModem, 0}, {kVariant, 0}}},
      {6, 2, 2, 5, 1, {{kModem, 0}, {kModem, 0}, {kVariant, 1}, {kModem, 0}, {kVariant, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.op << " sub " << c.sub);
    Cp([] {
      ResetP25Link();
      p25_RxTestReset();
      RadioSharedState* s = cp_SharedStateModify();
      s->ChannelKind = 0;
      s->HuntState = 7;
      s->DigitalActive = s->DigitalCapable = 9;
    });
    Mode(c.op, c.sub, 1);
    Clear();
    Cp([] {
      const uint8_t lc[P25_LC_BYTES] = {3};
      p25_TxSetLinkControl(lc);
      p25_OpSelect();
    });
    EXPECT_EQ(p25_LinkStateGet(), P25_LINK_ACTIVE);
    EXPECT_EQ(St()->ChannelKind, c.rx_mode);
    EXPECT_EQ(St()->HuntState, c.hunt);
    if (c.op == 6) {
      EXPECT_EQ(St()->DigitalActive, c.digital);
      EXPECT_EQ(St()->DigitalCapable, c.digital);
    }
    auto dsp = Log({kModem, kVariant});
    for (auto& d : dsp)
      if (d.first == kModem) d.second = 0;
    EXPECT_EQ(dsp, c.dsp);
    EXPECT_EQ((Kinds({CP_MODE_SELECTED})), (std::vector<Report>{{CP_MODE_SELECTED, 0}}));
    EXPECT_EQ(p25_TxState()->one_shot_flag, P25_SLOT_EMPTY);
    EXPECT_EQ(tk::Logged(P25_LOG_MODE1_MODEM), c.op == 1);
    // Reception started (not busy): the receive path waits for the 99's
    // answer. Mode 1 receives only on a trunking data channel.
    EXPECT_EQ(p25_RxView().state, c.op == 1 ? P25_RX_IDLE : P25_RX_STARTING);
    Cp([] { p25_OpRelease(); });
  }
}

// Operating modes 4, 5 and 7, and mixed sub-mode 3, stop the radio at
// selection (a stop ends the machine, so one case per test).
class P25LinkInvalidMode : public P25LinkTest, public testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {};
TEST_P(P25LinkInvalidMode, SelectionIsFatal) {
  const auto [op, sub] = GetParam();
  Mode(op, sub);
  EXPECT_FATAL(Cp([] { p25_OpSelect(); }), op == 6 ? sub : op, op == 6 ? 6 : 3);
}
INSTANTIATE_TEST_SUITE_P(Modes, P25LinkInvalidMode,
                         testing::Values(std::pair<uint32_t, uint32_t>{4, 0}, std::pair<uint32_t, uint32_t>{5, 0},
                                         std::pair<uint32_t, uint32_t>{7, 0}, std::pair<uint32_t, uint32_t>{6, 3}),
                         [](const testing::TestParamInfo<std::pair<uint32_t, uint32_t>>& info) {
                           return "Mode" + std::to_string(info.param.first) + "Sub" + std::to_string(info.param.second);
                         });

// Receive-mode changes: the mode, audio variant, DSP 123 and the kind-2 report.
TEST_F(P25LinkTest, ReceiveModeRules) {
  struct Case {
    uint32_t request;
    bool forced, busy;
    uint32_t op;
    uint8_t data_flag;
    uint32_t before;
    uint32_t after;
    int32_t variant;  // -1: none sent
    int32_t dsp123;   // -1: none sent
    uint32_t datum;
  };
  const Case cases[] = {
      {1, false, false, 0, 0, 0, 1, 0, 0, 1},  {1, false, false, 2, 0, 0, 1, 2, 0, 1},
      {1, false, false, 6, 0, 1, 1, 2, 0, 0},  {1, false, false, 1, 1, 0, 1, 2, 0, 1},
      {1, true, false, 2, 0, 0, 1, 0, 0, 1},   {1, false, true, 6, 1, 0, 1, 0, 0, 1},
      {2, false, false, 0, 0, 0, 2, 1, 2, 1},  {2, true, true, 3, 0, 2, 2, 1, 2, 0},
      {0, false, false, 2, 0, 2, 0, 2, -1, 1}, {0, true, false, 2, 0, 2, 2, -1, -1, 0},
      {0, false, true, 0, 0, 1, 1, -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.request << " forced " << c.forced << " busy " << c.busy << " op "
                                    << c.op << " flag " << int{c.data_flag});
    Mode(c.op, 0, 2);
    ConvBusy(c.busy);
    Cp([&] {
      ResetP25Link();
      p25_LinkTestSetForced(c.forced ? 1 : 0);
      trk_ConfigTestSetFlags(c.data_flag, 0);
      cp_SharedStateModify()->ChannelKind = c.before;
    });
    Clear();
    Cp([&] { p25_SetRxMode(c.request); });
    EXPECT_EQ(St()->ChannelKind, c.after);
    const auto variants = Log({kAudioVariant});
    EXPECT_EQ(variants, (c.variant < 0 ? decltype(variants){} : decltype(variants){{kAudioVariant, c.variant}}));
    const auto d123 = Log({kVariant});
    EXPECT_EQ(d123, (c.dsp123 < 0 ? decltype(d123){} : decltype(d123){{kVariant, c.dsp123}}));
    EXPECT_EQ((Kinds({P25_UP_RX_MODE})), (std::vector<Report>{{P25_UP_RX_MODE, c.datum}}));
    // Held: the change takes effect, nothing is reported.
    Cp([&] {
      cp_SharedStateModify()->ChannelKind = c.before;
      p25_OnScanNotice(0);
    });
    Clear();
    Cp([&] { p25_SetRxMode(c.request); });
    EXPECT_EQ(St()->ChannelKind, c.after);
    EXPECT_TRUE(Kinds({P25_UP_RX_MODE}).empty());
  }
  ConvBusy(false);
}

TEST_F(P25LinkTest, SignalEventsAndCarrierHold) {
  // Operating mode 6 sub-mode 2: a P25 signal switches to digital unless the
  // trunking data-channel mode is 1.
  for (uint32_t data_mode : {0u, 1u}) {
    Mode(6, 2, 1);
    Cp([&] {
      ResetP25Link();
      trk_SetDataChannelMode(data_mode);
      cp_SharedStateModify()->ChannelKind = 1;
    });
    Clear();
    Cp([] { p25_OnSignalType(P25_SIG_P25); });
    EXPECT_EQ(St()->ChannelKind, data_mode == 1 ? 1u : 2u);
    EXPECT_EQ(St()->LinkMode, 2u);
    EXPECT_EQ((Kinds({P25_UP_SIGNAL})), (std::vector<Report>{{P25_UP_SIGNAL, 2}}));
  }
  // Operating mode 2 on digital receive: the signal ends while the carrier is
  // there; the carrier hold runs, receive mode drops to none, and the
  // expiry switches to analog.
  Mode(2, 0, 0);
  Cp([] {
    ResetP25Link();
    RadioSharedState* s = cp_SharedStateModify();
    s->ChannelKind = 2;
    s->NetWord1 = 300;
    cp_SignalMonitorTestSet(1, 0);
  });
  Clear();
  Cp([] { p25_OnSignalType(P25_SIG_ENDED); });
  EXPECT_TRUE(p25_LinkView().carrier_hold_running);
  EXPECT_EQ(St()->ChannelKind, 0u);
  EXPECT_EQ(Log({kModem}).size(), 1u) << "the analog modem for the ended signal";
  EXPECT_EQ(Kinds({P25_UP_RX_MODE, P25_UP_SIGNAL}), (std::vector<Report>{{P25_UP_RX_MODE, 1}, {P25_UP_SIGNAL, 3}}));
  g_up.clear();
  // Cp() already ran 5 ms; the hold fires 300 ms after the signal's end at
  // the earliest and within one more tick.
  tk::RunFor(294);
  EXPECT_EQ(St()->ChannelKind, 0u);
  tk::RunFor(20);
  EXPECT_EQ(St()->ChannelKind, 1u);
  EXPECT_EQ((Kinds({P25_UP_RX_MODE})), (std::vector<Report>{{P25_UP_RX_MODE, 1}}));
  // The monitor drops: hold stopped, receive mode none. An expiry without the
  // carrier reports 0.
  Cp([] { p25_OnSignalMonitor(1); });
  Cp([] { cp_SharedStateModify()->ChannelKind = 2; });
  Cp([] { p25_OnSignalType(P25_SIG_NONE); });
  EXPECT_TRUE(p25_LinkView().carrier_hold_running);
  Cp([] { p25_OnSignalMonitor(0); });
  EXPECT_FALSE(p25_LinkView().carrier_hold_running);
  EXPECT_EQ(St()->ChannelKind, 0u);
  Cp([] {
    p25_OnSignalMonitor(1);
    cp_SignalMonitorTestSet(0, 0);
  });
  g_up.clear();
  tk::RunFor(310);
  EXPECT_EQ((Kinds({P25_UP_RX_MODE})), (std::vector<Report>{{P25_UP_RX_MODE, 0}}));
  Cp([] { trk_SetDataChannelMode(0); });
  EXPECT_FATAL(Cp([] { p25_OnSignalMonitor(3); }), 3, 0);
}

TEST_F(P25LinkTest, ScanNotices) {
  Mode(0, 0, 1);
  Cp([] { cp_SharedStateModify()->ChannelKind = 2; });
  Cp([] { p25_OnScanNotice(0); });
  EXPECT_EQ(p25_LinkView().hold, 1);
  Cp([] { p25_SetRxMode(P25_RX_ANALOG); });
  Cp([] { p25_OnScanNotice(0); });  // held already: the saved mode stays 2
  EXPECT_EQ(p25_LinkView().saved_rx_mode, 2u);
  Clear();
  Cp([] { p25_OnScanNotice(1); });
  EXPECT_EQ(St()->ChannelKind, 2u);
  EXPECT_EQ(p25_LinkView().hold, 0);
  EXPECT_EQ(p25_LinkView().restore_pending, 1);
  EXPECT_EQ((Kinds({P25_UP_RX_MODE})), (std::vector<Report>{{P25_UP_RX_MODE, 1}}));
  Cp([] { p25_OnSignalType(P25_SIG_NONE); });
  EXPECT_EQ(p25_LinkView().restore_pending, 0);
  Cp([] {
    p25_OnScanNotice(0);
    p25_OnScanNotice(2);
  });
  EXPECT_EQ(p25_LinkView().hold, 0);
  Cp([] {
    p25_OnScanNotice(0);
    p25_OnScanNotice(3);
  });
  EXPECT_EQ(p25_LinkView().hold, 0);
  EXPECT_EQ(St()->ChannelKind, 0u);
  EXPECT_FATAL(Cp([] { p25_OnScanNotice(4); }), 4, 0);
}

TEST_F(P25LinkTest, SignalMessagesReachTheLinkOnlyWhenNotIdle) {
  Mode(0, 0, 1);
  Cp([] { cp_CpStateSet(3); });
  const uint8_t payload[2] = {0, 0};
  board_DspInjectUnsolicited(43, payload, 2);
  tk::RunFor(5);
  EXPECT_TRUE(g_up.empty());
  EXPECT_EQ(St()->LinkMode, 0u);
  Into(P25_LINK_ACTIVE);
  // A group voice word waiting for its source-ID extension; the signal's end drops it.
  Cp([] {
    const uint8_t lc[9] = {0, 0, 0, 1, 0x12, 0x34, 0, 0xAB, 0xCD};
    (void)p25_DecodeLinkControl(lc, 0);
  });
  EXPECT_EQ(p25_DecodersView().held_id, 0x43u);
  const std::pair<uint16_t, uint32_t> msgs[] = {{43, 2}, {47, 1}, {46, 3}};
  for (const auto& [id, type] : msgs) {
    board_DspInjectUnsolicited(id, payload, 2);
    tk::RunFor(5);
    EXPECT_EQ(St()->LinkMode, type) << id;
  }
  EXPECT_EQ(Kinds({P25_UP_SIGNAL}), (std::vector<Report>{{1, 2}, {1, 1}, {1, 3}}));
  EXPECT_EQ(p25_DecodersView().held_id, 64u);
}

// Conventional machine transmitting at the start of reception: signal event
// 0 and the 5000 ms transition supervision; message 22 ends it.
TEST_F(P25LinkTest, ReceiverTransition) {
  Mode(0, 0, 1);
  Cp([] { p25_OnRxTransitionDone(nullptr); });
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_OFF) << "22 without a transition does nothing";
  EXPECT_TRUE(Log({6}).empty());
  ConvBusy(true);
  Cp([] { p25_LinkStartReceive(); });
  EXPECT_TRUE(p25_LinkView().transition_running);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_OFF);
  ConvBusy(false);
  Cp([] {
    cp_SharedStateModify()->ChannelKind = 2;
    p25_TxAnalogRequestSet();
  });
  tk::RunFor(4000);
  Cp([] { p25_OnRxTransitionDone(nullptr); });
  EXPECT_FALSE(p25_LinkView().transition_running);
  EXPECT_FALSE(p25_TxAnalogRequestGet());
  EXPECT_EQ(St()->ChannelKind, 1u) << "the one-shot analog request";
  EXPECT_EQ(Log({6}).size(), 1u) << "audio reset";
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE) << "reception restarted";
  // The expiry: the log line, then the stop.
  ConvBusy(true);
  Cp([] { p25_LinkStartReceive(); });
  ConvBusy(false);
  EXPECT_FATAL(tk::RunFor(5000), 0, 0);
  EXPECT_EQ(p25_LinkLogTapCount("APCO RX TRANSITION TIMER EXPIRED"), 1u);
}

TEST_F(P25LinkTest, TransmitTimersOfMessages26And27) {
  Mode(0, 0, 1);
  ConvBusy(false);
  Cp([] { p25_OnDspMsg26(nullptr); });
  P25LinkView v = p25_LinkView();
  EXPECT_TRUE(v.timer_a_running);
  EXPECT_TRUE(v.timer_b_running);
  EXPECT_EQ(v.tx_active, 1);
  EXPECT_EQ((Kinds({P25_UP_LINK_STARTED})), (std::vector<Report>{{0, 1}}));
  EXPECT_EQ(cp_ConvTxVariantGet(), 1) << "the variant transmit request";
  // Timer A applies a pending channel change.
  const uint32_t changes = iotxrx_ChannelChangeCount();
  Cp([] { cp_ConvTxChannelChangeSet(0x55); });
  tk::RunFor(1000);
  EXPECT_EQ(iotxrx_ChannelChangeCount(), changes + 1);
  EXPECT_EQ(iotxrx_ChannelChangeLast(), 0x55u);
  // Message 27 with the machine not transmitting: plain request, flag cleared.
  EXPECT_EQ(cp_ConvStateCode(), 3u) << "the variant request starts the conventional transmission";
  ConvBusy(false);
  Access(P25_ACCESS_GRANTED);
  Clear();
  Cp([] { p25_OnDspMsg27(nullptr); });
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_DSP_TX) << "the DSP transmit notice";
  EXPECT_EQ(p25_LinkView().tx_active, 0);
  EXPECT_EQ(cp_ConvTxVariantGet(), 0);
  EXPECT_EQ(Kinds({P25_UP_LINK_STARTED, P25_UP_SIGNAL}), (std::vector<Report>{{0, 1}, {1, 0}}));
  // Timer B with the transmission no longer active cancels the handshake.
  tk::RunFor(9000);
  EXPECT_EQ(tk::LogCount(P25_LOG_HS_NOT_TAKEN), 1u) << "the cancel reached the idle handshake";
  // Re-armed by a control-channel transmit start; active at its expiry: fatal.
  Cp([] { p25_TxSupervisionRearm(); });
  EXPECT_TRUE(p25_LinkView().timer_b_running);
  Cp([] { p25_OnDspMsg26(nullptr); });
  EXPECT_FATAL(tk::RunFor(10020), P25_TX_TIMER_B_MS, 1);  // within a tick of its 10 s
}

// An expiry of timer A or B queued while the CP task is busy, and a
// message 26 that then restarts both: the queued expiries are dropped and
// counted (B's would find the new transmission active and stop the radio),
// and each timer acts a full period after the restart.
uint64_t g_restart_ms;
uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }
// Runs up to ms after the last restart.
void RunToAfterRestart(uint64_t ms) { tk::RunFor(g_restart_ms + ms - NowMs()); }
void RestartAfterQueuedExpiry() {
  kern_ThreadDelay(200);  // the expiry falls in here: queued
  p25_OnDspMsg26(nullptr);
  g_restart_ms = NowMs();
}

TEST_F(P25LinkTest, StaleTimerBExpiryAfterARestartIsNotFatal) {
  Mode(0, 0, 1);
  ConvBusy(false);
  Cp([] {
    p25_OnDspMsg26(nullptr);
    g_restart_ms = NowMs();
  });
  const uint32_t changes = iotxrx_ChannelChangeCount();
  RunToAfterRestart(P25_TX_TIMER_A_MS - 100);
  Cp([] {
    cp_ConvTxChannelChangeSet(0x77);
    RestartAfterQueuedExpiry();
  }, 300);
  EXPECT_EQ(iotxrx_ChannelChangeCount(), changes) << "timer A's stale expiry applied the change";
  EXPECT_EQ(p25_LinkView().stale_tx_expiries, 1u);
  RunToAfterRestart(P25_TX_TIMER_A_MS + 10);
  EXPECT_EQ(iotxrx_ChannelChangeCount(), changes + 1) << "applied 1 s after the restart";
  EXPECT_EQ(iotxrx_ChannelChangeLast(), 0x77u);
  RunToAfterRestart(P25_TX_TIMER_B_MS - 100);
  Cp([] { RestartAfterQueuedExpiry(); }, 300);
  EXPECT_EQ(p25_LinkView().stale_tx_expiries, 2u);
  EXPECT_EQ(p25_LinkView().tx_active, 1);
  EXPECT_TRUE(p25_LinkView().timer_b_running);
  RunToAfterRestart(P25_TX_TIMER_B_MS - 50);
  // Still transmitting 10 s after the restart: the supervision stop.
  EXPECT_FATAL(tk::RunFor(100), P25_TX_TIMER_B_MS, 1);
}

TEST_F(P25LinkTest, Message27WhileTheMachineTransmitsAppliesTheChange) {
  Mode(0, 0, 1);
  Cp([] { p25_OnDspMsg26(nullptr); });
  ConvBusy(true);
  const uint32_t changes = iotxrx_ChannelChangeCount();
  Cp([] { cp_ConvTxChannelChangeSet(0x66); });
  Cp([] { p25_OnDspMsg27(nullptr); });
  EXPECT_FALSE(p25_LinkView().timer_a_running);
  EXPECT_EQ(iotxrx_ChannelChangeCount(), changes + 1);
  EXPECT_EQ(iotxrx_ChannelChangeLast(), 0x66u);
  EXPECT_EQ(p25_LinkView().tx_active, 1);
  ConvBusy(false);
}

// Resume (asked to transmit) and restart (told instead) per operating mode.
TEST_F(P25LinkTest, ResumeAndRestartPerOperatingMode) {
  constexpr uint32_t kParamA = 11, kParamC = 33;
  constexpr uint32_t kPending = P25_ACCESS_PENDING, kGranted = P25_ACCESS_GRANTED;
  struct Case {
    uint32_t op, sub, digital, cch, hunt, link_parameter;
    uint32_t access;                 // the waiting access client after resume
    std::vector<uint32_t> param106;  // DSP 106 values sent
    std::vector<uint16_t> pers;      // resume's PERS events
    uint32_t rx_after;               // ChannelKind after resume
    uint32_t started_reports;        // kind 0
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, kGranted, {}, {}, 2, 0},
      {1, 0, 0, 0, 0, 0, kPending, {}, {P25_EVT_TX_STARTED}, 2, 0},
      {2, 0, 0, 0, 0, 0, kPending, {}, {P25_EVT_TX_STARTED}, 1, 0},
      {6, 2, 1, 0, 0, 0, kGranted, {}, {}, 2, 0},
      {3, 0, 0, 2, 0, 3, kGranted, {0}, {}, 2, 1},
      {3, 0, 0, 2, 0, 1, kGranted, {kParamA}, {}, 2, 1},
      {3, 0, 0, 0, 1, 1, kGranted, {kParamC}, {}, 2, 1},
      {3, 0, 0, 1, 3, 1, kGranted, {kParamC}, {}, 2, 0},
      {3, 0, 0, 3, 0, 1, kPending, {}, {}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.op << " cch " << c.cch << " hunt " << c.hunt);
    Mode(c.op, c.sub, 1);
    Cp([&] {
      ResetP25Link();
      p25_LinkSettingsReset();  // parameter 106's cache back to 100
      p25_DspParam106StoreA(kParamA);
      p25_DspParam106StoreC(kParamC);
      RadioSharedState* s = cp_SharedStateModify();
      s->ChannelKind = 2;
      s->DigitalActive = c.digital;
      s->LinkParameter = c.link_parameter;
      trk_HuntTestSet(trk_GetHuntState(), c.cch);
      trk_HuntTestSet(c.hunt, trk_GetCchType());
    });
    Cp([] {
      ResetTransmit();
      p25_AccessTestSetState(P25_ACCESS_PENDING);
    });
    Clear();
    Events().clear();
    Cp([] { p25_LinkResume(); });
    EXPECT_EQ(p25_AccessStateGet(), c.access);
    std::vector<uint32_t> sent;
    for (const auto& d : Log({106})) sent.push_back(d.second);
    EXPECT_EQ(sent, c.param106);
    EXPECT_EQ(Events(), c.pers);
    EXPECT_EQ(St()->ChannelKind, c.rx_after);
    EXPECT_EQ(Kinds({P25_UP_LINK_STARTED}).size(), c.started_reports);
    EXPECT_EQ(tk::Logged(P25_LOG_RESUME_CCH), c.cch > 2);
    // Told instead.
    // The client has given the channel back: restart takes it on to
    // restarting reception, which the idle conventional machine confirms.
    Access(P25_ACCESS_RELEASED);
    Clear();
    Events().clear();
    Cp([] { p25_LinkRestartPost(); });
    if (c.op == 1) {
      EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_RELEASED);
      EXPECT_EQ(Events(), std::vector<uint16_t>{P25_EVT_TX_ENDED});
    } else if (c.op == 2) {
      EXPECT_EQ(Events(), std::vector<uint16_t>{P25_EVT_TX_ENDED}) << "analog: reception started again";
      EXPECT_EQ(p25_LinkView().forced, 0);
    } else {
      EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE) << "told instead";
    }
  }
  // Nothing while the conventional machine transmits (modes 0 and 3).
  Mode(3, 0, 1);
  ConvBusy(true);
  Access(P25_ACCESS_PENDING);
  Clear();
  Cp([] { p25_LinkResume(); });
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_PENDING);
  EXPECT_TRUE(Log({106}).empty());
  ConvBusy(false);
  // An access event the machine does not take is fatal.
  // An access event the machine does not take is fatal: asked to transmit
  // while the client holds the channel already.
  Mode(0, 0, 1);
  Access(P25_ACCESS_GRANTED);
  EXPECT_FATAL(Cp([] { p25_LinkResume(); }), P25_ACC_TX_ASKED, 0);
}

TEST_F(P25LinkTest, ResumeAndRestartInInvalidModesAreFatal) {
  Mode(4);
  EXPECT_FATAL(Cp([] { p25_LinkRestart(); }), 4, P25_ACC_TOLD_INSTEAD);
}

}  // namespace
