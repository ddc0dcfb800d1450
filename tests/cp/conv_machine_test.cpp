// The conventional channel machine on a booted radio: every cell of its
// table, start-up, re-key, the transmit interruption, the guard, the RF
// completion rules, the mode-0 operations, the signal average and the RF
// status reports. A scripted RF fake stands at the machine's RF seam and a
// fake hook table records the state hooks; one test runs the real RF control
// over the FPGA model.
#include "cp/scan/channel_sweep.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/vote_scan.h"
#include "cp/channel/conv_machine.h"

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "drivers/structured_log_test_hooks.h"
#include "core/time_base.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/cp_task_test_hooks.h"
#include "drivers/structured_log.h"
#include "location/gps/gps_fix.h"
#include "pers/pers_cp_services.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/channel_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/storage/codeplug_build.h"

namespace {

using chan::g_calls;

// ---- Scripted RF fake and hook table -----------------------------------------------

struct RfFake {
  IotxrxHopCallback startup_done;
  RfCallback rx_cb;
  RfCallback tx_cb;
  bool ready = false;
  bool configured = true;
  std::vector<int16_t> levels;  // sampled in order; 0 after the last
  size_t next_level;
};
RfFake g_rf;

std::string Cb(RfCallback cb) { return cb != nullptr ? "(cb)" : "()"; }
void FakeStartup(IotxrxHopCallback done) {
  g_calls.push_back("startup");
  g_rf.startup_done = done;
}
void FakeRxStart(RfClient*, RfCallback cb) {
  g_calls.push_back("rx_start" + Cb(cb));
  g_rf.rx_cb = cb;
}
void FakeTxPrepare(RfClient*, RfCallback cb) { g_calls.push_back("tx_prepare" + Cb(cb)); }
void FakeTxFull(RfClient*, RfCallback cb) {
  g_calls.push_back("tx_full" + Cb(cb));
  g_rf.tx_cb = cb;
}
void FakeTxStop(RfClient*, RfCallback cb) {
  g_calls.push_back("tx_stop" + Cb(cb));
  if (cb != nullptr) g_rf.tx_cb = cb;
}
void FakeRxWhenReady(RfCallback cb) {
  g_calls.push_back("rx_when_ready" + Cb(cb));
  g_rf.rx_cb = cb;
}
bool FakeReady() { return g_rf.ready; }
bool FakeConfigured(const RfClient*) { return g_rf.configured; }
int16_t FakeLevel() { return g_rf.next_level < g_rf.levels.size() ? g_rf.levels[g_rf.next_level++] : 0; }
const ConvRfOps kFakeRf{&FakeStartup,     &FakeRxStart, &FakeTxPrepare,  &FakeTxFull, &FakeTxStop,
                        &FakeRxWhenReady, &FakeReady,   &FakeConfigured, &FakeLevel};

template <int N>
void HookCall() {
  g_calls.push_back("h" + std::to_string(N));
}
const ConvStateHooks kHooks{&HookCall<0>, &HookCall<1>, &HookCall<2>, &HookCall<3>,
                            &HookCall<4>, &HookCall<5>, &HookCall<6>};

std::vector<uint16_t> g_routed;
void RouteTap(uint16_t id, const char*) { g_routed.push_back(id); }
size_t Routed(uint16_t id) {
  size_t n = 0;
  for (uint16_t r : g_routed) n += r == id ? 1 : 0;
  return n;
}

class ConvMachineTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    g_rf = RfFake{};
    g_routed.clear();
    cp_RouteTap(&RouteTap);
    Start(false);
    cp_ConvRfOpsSet(&kFakeRf);
    tk::ClearLogs();
  }
  void TearDown() override {
    cp_RouteTap(nullptr);
    ChannelTest::TearDown();
  }

  void Set(uint32_t state) {
    OnCp([=] { cp_ConvTestSetState(state, &kHooks); });
    g_calls.clear();
  }
  uint32_t State() { return cp_ConvMachineView().state; }
  void Event(uint32_t e) {
    OnCp([=] { cp_ConvMachineEvent(e); });
  }
  // An RF completion as the RF control gives it on IO_HI.
  static void Answer(RfCallback cb, uint32_t code, uint32_t value) {
    ASSERT_NE(cb, nullptr);
    const RfEvent e{0, code, value};
    cb(&e);
    tk::RunFor(5);
  }
};

TEST_F(ConvMachineTest, TransmitVariantModeWordAndPostedMonitorMode) {
  Set(CONV_LISTENING);
  OnCp([] { cp_ConvTxRequestAlt(); });
  EXPECT_EQ(State(), uint32_t{CONV_TX_STARTING});
  EXPECT_EQ(cp_ConvTxVariantGet(), 1);
  Answer(g_rf.tx_cb, IOTXRX_EVT_READY, 5);
  // The mute arbiter's mode word is the transmitting flag.
  EXPECT_EQ(cp_ConvModeGet(), 1u);
  Set(CONV_LISTENING);
  OnCp([] { cp_ConvTxRequest(); });
  EXPECT_EQ(cp_ConvTxVariantGet(), 0);

  // The posted mode change restarts a running monitor in the new mode.
  OnCp([] { cp_SignalMonitorStart(); });
  cp_SignalMonitorModeSetPost(1);
  tk::RunFor(10);
  EXPECT_EQ(cp_SignalMonitorModeGet(), 1u);
  EXPECT_EQ(cp_SignalMonitorView().running, 1u);
  OnCp([] { cp_SignalMonitorStop(1); });
  cp_SignalMonitorModeSetPost(0);
  tk::RunFor(10);
  EXPECT_EQ(cp_SignalMonitorModeGet(), 0u);
  EXPECT_EQ(cp_SignalMonitorView().running, 0u);
}

// ---- The table ---------------------------------------------------------------------

TEST_F(ConvMachineTest, EveryCellGoesToItsStateIgnoresOrLogsOnce) {
  // The machine's table as written: a state number, '-' ignored, 'x' logged.
  const char* const kTable[CONV_STATES][CONV_EVENTS] = {
      /* 0 RECEIVING    */ {"x", "5", "x", "x", "8", "-", "2", "3", "x"},
      /* 1 TRANSMITTING */ {"x", "x", "6", "x", "6", "x", "-", "x", "x"},
      /* 2 LISTENING    */ {"-", "5", "x", "x", "8", "0", "-", "3", "x"},
      /* 3 RX_RESTART   */ {"4", "x", "x", "x", "x", "x", "-", "x", "x"},
      /* 4 READY        */ {"x", "5", "x", "x", "8", "-", "-", "4", "x"},
      /* 5 TX_STARTING  */ {"1", "x", "6", "x", "x", "x", "-", "x", "x"},
      /* 6 TX_STOPPING  */ {"7", "x", "x", "x", "x", "x", "-", "x", "x"},
      /* 7 TX_ENDED     */ {"x", "x", "x", "2", "x", "x", "-", "x", "x"},
      /* 8 RX_STARTING  */ {"2", "x", "x", "x", "-", "-", "-", "x", "x"},
      /* 9 STARTING     */ {"4", "x", "x", "x", "x", "x", "-", "x", "x"},
      /* 10 INITIAL     */ {"x", "x", "x", "x", "x", "x", "-", "x", "9"},
  };
  // Each state's entry action as the fakes see it, and where the machine
  // rests afterwards (TX_ENDED goes on to LISTENING at once).
  struct Entry {
    std::vector<std::string> calls;
    uint32_t rests_in;
  };
  const Entry kEntries[CONV_STATES] = {
      {{"h2"}, CONV_RECEIVING},
      {{"h4"}, CONV_TRANSMITTING},
      {{"h1"}, CONV_LISTENING},
      {{"rx_start(cb)"}, CONV_RX_RESTART},
      {{}, CONV_READY},
      {{"h3", "tx_prepare()", "tx_full(cb)"}, CONV_TX_STARTING},
      {{"h6", "rx_when_ready(cb)", "tx_stop()"}, CONV_TX_STOPPING},
      {{"h5", "h1"}, CONV_LISTENING},
      {{"h0", "rx_start(cb)"}, CONV_RX_STARTING},
      {{"startup"}, CONV_STARTING},
      {{}, CONV_INITIAL},
  };
  for (uint32_t s = 0; s < CONV_STATES; s++) {
    for (uint32_t e = 0; e < CONV_EVENTS; e++) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      Set(s);
      OnCp([] { iotxrx_AudioHoldRelease(CP_CONV_HOLD_RF); });
      tk::ClearLogs();
      Event(e);
      const std::string cell = kTable[s][e];
      if (cell == "-" || cell == "x") {
        EXPECT_EQ(State(), s);
        EXPECT_TRUE(g_calls.empty());
        ASSERT_EQ(tk::LogCount(CP_LINE_CONV_INVALID), cell == "x" ? 1u : 0u);
        if (cell == "x") {
          for (const HalLogRecord& r : tk::Logs()) {
            if (r.line != CP_LINE_CONV_INVALID) continue;
            EXPECT_EQ(r.aux1, s);
            EXPECT_EQ(r.aux2, e);
          }
        }
        continue;
      }
      const uint32_t next = static_cast<uint32_t>(std::stoul(cell));
      EXPECT_EQ(State(), kEntries[next].rests_in);
      EXPECT_EQ(g_calls, kEntries[next].calls);
      EXPECT_EQ(tk::LogCount(CP_LINE_CONV_INVALID), 0u);
      // The RF operations hold the audio and run under the guard.
      const bool rf = next == CONV_RX_RESTART || next == CONV_TX_STARTING || next == CONV_TX_STOPPING ||
                      next == CONV_RX_STARTING || next == CONV_STARTING;
      EXPECT_EQ((iotxrx_AudioHoldMask() & CP_CONV_HOLD_RF) != 0, rf);
      EXPECT_EQ(cp_ConvMachineView().guard_running, rf);
      EXPECT_EQ(cp_ConvIsTransmitting(), next == CONV_TRANSMITTING);
      OnCp([] { cp_ConvTestSetTransmitting(false); });
    }
  }
  EXPECT_TRUE(tk::Logs().empty() || tk::LogCount(CP_LINE_CONV_GUARD) == 0);
}

TEST_F(ConvMachineTest, StateCodes) {
  const uint32_t kCodes[CONV_STATES] = {1, 2, 0, 4, 4, 3, 4, 4, 4, 4, 4};
  for (uint32_t s = 0; s < CONV_STATES; s++) {
    Set(s);
    EXPECT_EQ(cp_ConvStateCode(), kCodes[s]) << s;
  }
  OnCp([] { cp_ConvMachineTestReset(); });
  EXPECT_EQ(cp_ConvStateCode(), 4u) << "not initialised";
}

TEST_F(ConvMachineTest, StartUpReachesReadyAndSendsTheReadyEventOnceInTheRadiosLife) {
  // The boot ran the start-up with the real RF control.
  EXPECT_EQ(State(), uint32_t{CONV_READY});
  EXPECT_EQ(cp_ConvMachineView().ready_reported, 1);
  OnCp([] {
    cp_ConvMachineTestReset();
    cp_ConvRfOpsSet(&kFakeRf);
  });
  g_calls.clear();
  g_routed.clear();
  OnCp([] { cp_ConvMachineInit(); });
  EXPECT_EQ(State(), uint32_t{CONV_STARTING});
  EXPECT_EQ(cp_ConvMachineView().previous, uint32_t{CONV_INITIAL});
  EXPECT_EQ(g_calls, std::vector<std::string>{"startup"});
  ASSERT_NE(g_rf.startup_done, nullptr);
  g_rf.startup_done(nullptr);  // the RF control's hop on IO_HI
  tk::RunFor(20);
  EXPECT_EQ(State(), uint32_t{CONV_READY});
  EXPECT_EQ(Routed(0x1000), 1u);
  EXPECT_EQ(Routed(0x105C), 1u);
  EXPECT_FALSE(cp_ConvMachineView().guard_running);
  // A second start-up call does not start again; READY reached again (through
  // RX_RESTART) sends nothing.
  OnCp([] { cp_ConvMachineInit(); });
  EXPECT_EQ(State(), uint32_t{CONV_READY});
  Set(CONV_RX_RESTART);
  Event(CONV_EV_RF_DONE);
  EXPECT_EQ(State(), uint32_t{CONV_READY});
  tk::RunFor(100);
  EXPECT_EQ(Routed(0x105C), 1u);
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_GUARD), 0u);
}

TEST_F(ConvMachineTest, TxRequestWhileStoppingIsLoggedAndKeysAgainAfterListening) {
  Set(CONV_TRANSMITTING);
  OnCp([] { cp_ConvTxEnd(); });
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
  OnCp([] { cp_ConvTxRequest(); });
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_INVALID), 1u);
  EXPECT_EQ(cp_ConvMachineView().rekey_pending, 1);
  g_calls.clear();
  Answer(g_rf.rx_cb, IOTXRX_EVT_READY, 0);  // the receiver's ready report ends the de-key
  EXPECT_EQ(State(), uint32_t{CONV_TX_STARTING});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"h5", "h1", "h3", "tx_prepare()", "tx_full(cb)"}));
  EXPECT_EQ(cp_ConvMachineView().rekey_pending, 0);
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_INVALID), 1u);

  // A de-key request during TX_STOPPING cancels the re-key.
  Set(CONV_TRANSMITTING);
  OnCp([] {
    cp_ConvTxEnd();
    cp_ConvTxRequest();
    cp_ConvTxEnd();
  });
  Answer(g_rf.rx_cb, IOTXRX_EVT_READY, 0);
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
}

TEST_F(ConvMachineTest, TransmitCodeTwoInterruptsAndStopsWithoutAStep) {
  Set(CONV_LISTENING);
  OnCp([] { cp_ConvTxRequest(); });
  Answer(g_rf.tx_cb, IOTXRX_EVT_READY, 5);  // ramped: TRANSMITTING
  EXPECT_EQ(State(), uint32_t{CONV_TRANSMITTING});
  EXPECT_TRUE(cp_ConvIsTransmitting());
  g_routed.clear();
  g_calls.clear();
  Answer(g_rf.tx_cb, IOTXRX_EVT_TX_STAGE, 0);
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
  EXPECT_EQ(Routed(0x1000), 0u);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"h6", "rx_when_ready(cb)", "tx_stop()"}));
  EXPECT_TRUE(tk::PlaceholderReached("cp_ConvTxInterrupted") || cp_ConvRequestView().phase != 1);
  // Unconfigured receiver: the de-key itself completes.
  Set(CONV_TRANSMITTING);
  g_rf.configured = false;
  OnCp([] { cp_ConvTxEnd(); });
  EXPECT_EQ(g_calls, (std::vector<std::string>{"h6", "tx_stop(cb)"}));
  Answer(g_rf.tx_cb, IOTXRX_EVT_IDLE, 0);
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
  EXPECT_FALSE(cp_ConvIsTransmitting());
}

TEST_F(ConvMachineTest, OnAirReportAfterTheRampIsAnInvalidStepInTransmitting) {
  Set(CONV_LISTENING);
  OnCp([] { cp_ConvTxRequest(); });
  Answer(g_rf.tx_cb, IOTXRX_EVT_READY, 5);
  tk::ClearLogs();
  Answer(g_rf.tx_cb, IOTXRX_EVT_TX_ON, 0);
  EXPECT_EQ(State(), uint32_t{CONV_TRANSMITTING});
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_INVALID), 1u);
}

TEST_F(ConvMachineTest, GuardSynthesisesTheReadyReportOnlyInTxStopping) {
  struct Case {
    uint32_t state;
    bool ready;
    uint32_t cp_state;
    uint32_t then;  // state after the guard
    size_t logs;
  };
  const Case cases[] = {
      {CONV_TX_STOPPING, true, CP_STATE_RUNNING, CONV_LISTENING, 0},
      {CONV_TX_STOPPING, false, CP_STATE_RUNNING, CONV_TX_STOPPING, 1},
      {CONV_RX_STARTING, true, CP_STATE_RUNNING, CONV_RX_STARTING, 1},
      {CONV_TX_STARTING, false, CP_STATE_RUNNING, CONV_TX_STARTING, 1},
      {CONV_RX_STARTING, false, CP_STATE_SHUTDOWN, CONV_RX_STARTING, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " ready " << c.ready << " cp " << c.cp_state);
    // Entered through its event, so that the entry starts the guard.
    Set(c.state == CONV_TX_STOPPING ? CONV_TRANSMITTING : c.state == CONV_RX_STARTING ? CONV_LISTENING : CONV_READY);
    Event(c.state == CONV_TX_STOPPING   ? CONV_EV_TX_END_REQUEST
          : c.state == CONV_RX_STARTING ? CONV_EV_RECONFIGURE
                                        : CONV_EV_TX_REQUEST);
    ASSERT_EQ(State(), c.state);
    g_rf.ready = c.ready;
    OnCp([=] { cp_CpStateSet(c.cp_state); });
    tk::ClearLogs();
    tk::RunFor(70);
    EXPECT_EQ(State(), c.state) << "not before 80 ms";
    tk::RunFor(40);
    EXPECT_EQ(State(), c.then);
    EXPECT_EQ(tk::LogCount(CP_LINE_CONV_GUARD), c.logs);
    OnCp([] { cp_CpStateSet(CP_STATE_RUNNING); });
  }
}

TEST_F(ConvMachineTest, GuardPausesAndResumesWithTheTimeLeft) {
  Set(CONV_LISTENING);
  Event(CONV_EV_RECONFIGURE);
  tk::RunFor(30);
  OnCp([] { cp_ConvGuardPause(); });
  const uint32_t saved = cp_ConvMachineView().guard_saved_ms;
  EXPECT_GT(saved, 30u);
  EXPECT_LE(saved, 60u);
  EXPECT_FALSE(cp_ConvMachineView().guard_running);
  tk::RunFor(500);
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_GUARD), 0u);
  OnCp([] { cp_ConvGuardResume(); });
  tk::RunFor(saved + 20);
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_GUARD), 1u);
  // The completion clears the saved time: a resume then starts nothing.
  Set(CONV_LISTENING);
  Event(CONV_EV_RECONFIGURE);
  OnCp([] {
    cp_ConvGuardPause();
    cp_ConvRfOperationDone();
    cp_ConvGuardResume();
  });
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
  EXPECT_EQ(cp_ConvMachineView().guard_saved_ms, 0u);
  EXPECT_FALSE(cp_ConvMachineView().guard_running);
}

// ---- RF completion rules -------------------------------------------------------------

TEST_F(ConvMachineTest, CompletionsByCodeAndValue) {
  enum Outcome { kStepRelease, kStep, kLogStep, kLogOnly, kInterrupt };
  constexpr Outcome SR = kStepRelease, S = kStep, LS = kLogStep, LO = kLogOnly, I = kInterrupt;
  const uint32_t kValues[4] = {0, 7, 10, 1};
  struct Row {
    uint32_t code;
    Outcome rx[4], tx[4];  // by value 0, 7, 10, 1
  };
  const Row rows[] = {
      {0, {SR, LS, LS, LS}, {SR, LS, LS, LS}},  {2, {S, LS, LS, LS}, {I, I, I, I}},
      {3, {SR, LS, LS, LS}, {SR, SR, SR, SR}},  {5, {S, LS, LS, LS}, {SR, LS, LS, LS}},
      {8, {LO, LO, LO, LO}, {LO, LO, LO, LO}},  {9, {S, S, LS, LS}, {S, LS, S, LS}},
      {10, {LO, LO, LO, LO}, {LO, LO, LO, LO}},
  };
  struct Case {
    uint32_t code, value;
    Outcome rx, tx;
  };
  std::vector<Case> cases;
  for (const Row& r : rows) {
    for (size_t v = 0; v < 4; v++) cases.push_back({r.code, kValues[v], r.rx[v], r.tx[v]});
  }
  for (const Case& c : cases) {
    for (const bool tx : {false, true}) {
      SCOPED_TRACE(testing::Message() << (tx ? "tx " : "rx ") << c.code << "/" << c.value);
      // LISTENING ignores RF_DONE, so the step is seen only as the message.
      Set(CONV_LISTENING);
      OnCp([] { iotxrx_AudioHoldAcquire(CP_CONV_HOLD_RF); });
      g_routed.clear();
      tk::ClearLogs();
      const RfEvent e{0, c.code, c.value};
      if (tx) {
        cp_ConvPostTxEvent(&e);
      } else {
        cp_ConvPostRxEvent(&e);
      }
      tk::RunFor(10);
      const Outcome o = tx ? c.tx : c.rx;
      const uint32_t unexpected = tx ? CP_LINE_CONV_TX_UNEXPECTED : CP_LINE_CONV_RX_UNEXPECTED;
      const uint32_t other = tx ? CP_LINE_CONV_TX_CODE : CP_LINE_CONV_RX_CODE;
      EXPECT_EQ(Routed(0x1000), o == kStep || o == kStepRelease || o == kLogStep ? 1u : 0u);
      EXPECT_EQ((iotxrx_AudioHoldMask() & CP_CONV_HOLD_RF) == 0, o == kStepRelease);
      EXPECT_EQ(tk::LogCount(unexpected), o == kLogOnly ? 1u : 0u);
      EXPECT_EQ(tk::LogCount(other), o == kLogStep ? 1u : 0u);
      // The interruption de-keys: event 2, invalid in LISTENING.
      EXPECT_EQ(tk::LogCount(CP_LINE_CONV_INVALID), o == kInterrupt ? 1u : 0u);
    }
  }
}

// ---- Mode 0 operations ---------------------------------------------------------------

std::vector<std::string> g_upcalls;
void Upcall(uint32_t context, uint32_t kind, uint32_t data) {
  g_upcalls.push_back(std::to_string(context) + "," + std::to_string(kind) + "," + std::to_string(data));
}
bool g_selected;

TEST_F(ConvMachineTest, SelectionReconfiguresAndInstallsTheRecordsHooksAtListening) {
  static ChannelConfigRecord record{};
  record.kind = 0;
  record.conv_hooks = &kHooks;
  OnCp([] {
    cp_SetChannelModeOps(0, cp_ConvModeOps());
    cp_SetLinkUpcall(&Upcall);
    cp_ConvTestSetState(CONV_READY, nullptr);
    cp_SharedStateModify()->NetworkType = 1;
    cp_SharedStateModify()->ChannelKind = 2;
    iotxrx_AudioHoldAcquire(CP_CONV_HOLD_SELECT);
  });
  g_calls.clear();
  g_upcalls.clear();
  g_selected = false;
  OnCp([] { (void)cp_SelectChannelMode(0, &record, [] { g_selected = true; }); });
  // RECONFIGURE from READY: RX_STARTING with the old (do-nothing) hooks.
  EXPECT_EQ(State(), uint32_t{CONV_RX_STARTING});
  EXPECT_EQ(g_calls, std::vector<std::string>{"rx_start(cb)"});
  EXPECT_EQ(cp_ConvMachineView().record, &record);
  EXPECT_EQ(cp_SharedStateGet()->ChannelKind, 1u);
  EXPECT_EQ(g_upcalls, std::vector<std::string>{"0,2,1"});
  EXPECT_EQ(iotxrx_AudioHoldMask() & CP_CONV_HOLD_SELECT, 0u);
  EXPECT_FALSE(g_selected);
  Answer(g_rf.rx_cb, IOTXRX_EVT_READY, 0);
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
  EXPECT_TRUE(g_selected) << "the selection completes at LISTENING";
  EXPECT_EQ(cp_ConvMachineView().hooks, &kHooks);
  EXPECT_EQ(g_calls.back(), "h1");
  EXPECT_EQ(cp_GetActiveChannelMode(), 0u);

  // A second selection with ChannelKind already 1 reports 0; kind 3 does not
  // reconfigure.
  record.kind = 3;
  g_calls.clear();
  g_upcalls.clear();
  OnCp([] { (void)cp_SelectChannelMode(0, &record, nullptr); });
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_upcalls, std::vector<std::string>{"0,2,0"});

  // A null record is logged and the selection goes on.
  OnCp([] { cp_ConvSelect(nullptr); });
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_NULL_RECORD), 1u);
  EXPECT_EQ(State(), uint32_t{CONV_RX_STARTING});
  OnCp([] { cp_SharedStateModify()->NetworkType = 0; });
}

TEST_F(ConvMachineTest, ReleaseAndSuspend) {
  OnCp([] {
    cp_SetChannelModeOps(0, cp_ConvModeOps());
    cp_SetLinkUpcall(&Upcall);
  });
  static ChannelConfigRecord record{};
  record.kind = 3;
  OnCp([] { (void)cp_SelectChannelMode(0, &record, nullptr); });
  Set(CONV_LISTENING);
  OnCp([] { (void)cp_ConvSelectDone(); });
  ASSERT_EQ(cp_GetActiveChannelMode(), 0u);
  g_selected = false;
  OnCp([] { (void)cp_ReleaseChannelMode([] { g_selected = true; }); });
  EXPECT_TRUE(g_selected) << "released at once";
  EXPECT_NE(iotxrx_AudioHoldMask() & CP_CONV_HOLD_SELECT, 0u);
  // The suspend reads audio option 0 from the codeplug.
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
  const uint32_t before = pers_StatusModuleView().refreshes;
  OnCp([] { cp_ConvSuspend(); });
  EXPECT_EQ(pers_StatusModuleView().refreshes, before + 1);
}

// ---- Signal average --------------------------------------------------------------------

TEST_F(ConvMachineTest, SignalAverageTakesOnlyLevelsBetweenMinus1199AndMinus1) {
  struct Case {
    std::vector<int16_t> levels;
    int16_t average;
    int last_valid;  // index of the last valid sample, -1 none
  };
  const Case cases[] = {
      {{0}, 0, -1},
      {{-1200}, 0, -1},
      {{-1}, -1, 0},
      {{-1199, 0}, -1199, 0},
      {{-101, -100}, -100, 1},
      {{-100, -101}, -100, 1},
      {{-1300, -500, 0, -300, -1200}, -400, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.levels[0]);
    g_rf.levels = c.levels;
    g_rf.next_level = 0;
    uint64_t on_ms = 0;
    OnCp([&] {
      on_ms = sys_NowMs();
      path_SwitchOn(0);  // the path owner call-back reports 1
    });
    tk::RunFor(CP_CONV_SAMPLE_MS * c.levels.size() + 100);
    OnCp([] { path_SwitchOff(0); });
    const ConvSignalAverage a = cp_ConvSignalAverageGet();
    EXPECT_EQ(a.sampling, 0);
    EXPECT_EQ(g_rf.next_level, c.levels.size()) << "one sample at once, then one every 500 ms";
    EXPECT_EQ(a.average, c.average);
    if (c.last_valid < 0) {
      EXPECT_EQ(a.time_ms, 0u);
    } else {
      const uint64_t want = on_ms + CP_CONV_SAMPLE_MS * static_cast<uint32_t>(c.last_valid);
      EXPECT_GE(a.time_ms, static_cast<uint32_t>(want));
      EXPECT_LE(a.time_ms, static_cast<uint32_t>(want + 30));
    }
    // Off: no more samples.
    const size_t taken = g_rf.next_level;
    g_rf.levels.push_back(-50);
    tk::RunFor(2'000);
    EXPECT_EQ(g_rf.next_level, taken);
  }
}

// ---- RF status reports -----------------------------------------------------------------

TEST_F(ConvMachineTest, RfReportsGoToTheirTasksAndEachChangeWritesOneDiagnosticsRecord) {
  gps_SetLatestFix(nullptr);
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
  log_SmlogTestReset();
  log_SmlogStart();
  ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_DIAGNOSTICS)->active != 0; }, 10'000),
            KERN_RUN_CONDITION);
  chan::g_pers.clear();
  g_routed.clear();
  struct Step {
    int kind;  // 0 four-state, 1 two-state, 2 notice
    uint32_t value;
    std::vector<uint16_t> pers;  // what the PERS task gets
  };
  const Step steps[] = {
      {0, 0, {0x0C0C}}, {0, 1, {0x0C0C}}, {0, 1, {0x0C0C}}, {0, 2, {0x0C0C}}, {0, 3, {0x0C0C}},
      {0, 0, {0x0C0C}}, {1, 1, {0x0C46}}, {1, 1, {0x0C46}}, {1, 0, {0x0C47}}, {1, 2, {}},
      {2, 1, {0x0402}}, {2, 2, {0x0403}}, {2, 3, {}},
  };
  std::vector<uint32_t> bands;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.kind << "/" << s.value);
    chan::g_pers.clear();
    const uint32_t v = s.value;
    if (s.kind == 0) cp_PostTemperatureBand(v);
    if (s.kind == 1) cp_RfTwoStateReport(&v);
    if (s.kind == 2) cp_ReportSupplyCondition(v);
    tk::RunFor(20);
    // The PERS task answers a 0x0C0C itself with its radio state notice 0x1C65,
    // which the MMI engine gets a copy of and answers with its UI notices 0x1CA0.
    std::vector<uint16_t> ids;
    for (const auto& p : chan::g_pers)
      if (p.id != 0x1C65 && p.id != 0x1CA0) ids.push_back(p.id);
    // A supply notice (0x0402, 0x0403) is a power-off message to the PERS
    // system messages: what they answer follows it (the CP event's answer,
    // the power-down request and its sequence). Only the notice counts here.
    if (s.kind == 2 && ids.size() > s.pers.size()) ids.resize(s.pers.size());
    EXPECT_EQ(ids, s.pers);
    if (s.kind == 0 && !chan::g_pers.empty()) {
      ASSERT_EQ(chan::g_pers[0].body.size(), 4u);
      EXPECT_EQ(sys_GetBe32(chan::g_pers[0].body.data()), v);
    }
  }
  EXPECT_EQ(Routed(0x0803), 2u);
  EXPECT_EQ(Routed(0x0804), 1u);
  tk::RunFor(2'000);  // the log's file writes

  FsFile* f = nullptr;
  ASSERT_EQ(fs_Open(&f, LOG_SMLOG_DIAGNOSTICS.path), 0u);
  std::vector<uint8_t> bytes(fs_GetSize(f));
  ASSERT_EQ(fs_Read(f, 0, static_cast<uint32_t>(bytes.size()), bytes.data()), 0u);
  fs_Close(&f);
  // Records: flags, 6-byte stamp, u32 uptime, 8-byte position (no fix), code.
  const uint8_t kNoFix[8] = {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  std::vector<uint8_t> codes;
  const uint32_t now = static_cast<uint32_t>(sys_NowMs());
  for (size_t at = 0; at + 20 <= bytes.size() && bytes[at] != 0xFF; at += 20) {
    if ((bytes[at] & 0x10) == 0) continue;  // a summary record
    const uint32_t uptime = sys_GetBe32(&bytes[at + 7]);
    EXPECT_LE(uptime, now);
    EXPECT_GE(uptime + 3'000, now);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at + 11, bytes.begin() + at + 19),
              std::vector<uint8_t>(kNoFix, kNoFix + 8));
    codes.push_back(bytes[at + 19]);
  }
  EXPECT_EQ(codes, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5}));
}

TEST_F(ConvMachineTest, ChannelNoticesBecomePersEvents) {
  chan::g_pers.clear();
  for (const uint16_t id : {0x0801, 0x0802}) {
    const TaskMessage m{sizeof(TaskMessage), id, MSG_KIND_PLAIN};
    sys_SendCopy(TASK_CP, &m);
  }
  tk::RunFor(20);
  std::vector<uint16_t> ids;
  for (const auto& p : chan::g_pers) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x0C04, 0x0C05}));
}

// ---- The step message ------------------------------------------------------------------

TEST_F(ConvMachineTest, StepMessageCompletesAtOnceUnlessAScanHoldsTheChannel) {
  struct Case {
    uint32_t roaming, vote, sweep, stopped;
    uint8_t busy;
    bool at_once;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, true},  {1, 0, 1, 0, 0, true},  {0, 1, 0, 0, 1, true},
      {1, 0, 0, 0, 0, false}, {0, 1, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roaming << c.vote << c.sweep << c.stopped << int{c.busy});
    OnCp([&] {
      cp_SetChannelModeOps(0, &chan::kMode0);
      cp_ChannelModesReset();
      (void)cp_SelectChannelMode(0, &chan::g_owner[0].record, nullptr);
      cp_OnChannelModeEvent(0, CP_MODE_SELECTED, 0);
    });
    chan::g_busy[0] = c.busy;
    cp_ChannelSweepTestStateSet(c.sweep == 0 ? CP_SWEEP_IDLE : c.stopped != 0 ? CP_SWEEP_STOPPED : CP_SWEEP_RUNNING);
    cp_ConvScanTestStateSet(c.roaming != 0 ? 1 : 0);  // state 1 roams, state 0 does not
    if (c.vote != 0) {
      (void)cp_VoteSessionTestCreate(1);  // a session holding the channel
    } else {
      cp_VoteSessionTestFree();
    }
    Set(CONV_LISTENING);
    Event(CONV_EV_RECONFIGURE);
    ASSERT_EQ(State(), uint32_t{CONV_RX_STARTING});
    bool done = false;
    bool paused = false;
    OnCp([&] {
      const TaskMessage m{sizeof(TaskMessage), 0x1000, MSG_KIND_PLAIN};
      cp_OnConvStepMessage(const_cast<TaskMessage*>(&m));
      done = cp_ConvMachineView().state == CONV_LISTENING;
      paused = !cp_ConvMachineView().guard_running && cp_ConvMachineView().guard_saved_ms != 0;
    });
    if (c.at_once) {
      EXPECT_TRUE(done);
    } else {
      // Deferred until the system is quiet (at once when it already is),
      // the guard paused meanwhile.
      EXPECT_TRUE(done || paused);
      tk::RunFor(50);
      EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
    }
    EXPECT_FALSE(cp_ConvMachineView().guard_running);
    tk::RunFor(100);
    EXPECT_EQ(tk::LogCount(CP_LINE_CONV_GUARD), 0u);
  }
  cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE);
  chan::g_busy[0] = 0;
}

// ---- The real RF control ----------------------------------------------------------------

TEST_F(ConvMachineTest, ReceivesKeysAndDeKeysOnTheRealRfControl) {
  OnCp([] {
    cp_ConvRfOpsSet(nullptr);
    cp_ConvTestSetState(CONV_READY, &kHooks);
    cp_SetRxFrequency(451'000'000);
    cp_SetTxFrequency(456'000'000);
  });
  tk::RunFor(50);
  g_calls.clear();
  OnCp([] { EXPECT_EQ(cp_ConvReconfigure(), 1u); });
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 1'000), KERN_RUN_CONDITION);
  OnCp([] { cp_ConvTxRequest(); });
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_TRANSMITTING; }, 1'000), KERN_RUN_CONDITION);
  EXPECT_TRUE(cp_ConvIsTransmitting());
  tk::RunFor(200);  // the on-air report: RF_DONE in TRANSMITTING is logged
  EXPECT_EQ(State(), uint32_t{CONV_TRANSMITTING});
  OnCp([] { cp_ConvTxEnd(); });
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 1'000), KERN_RUN_CONDITION);
  EXPECT_FALSE(cp_ConvIsTransmitting());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"h0", "h1", "h3", "h4", "h6", "h5", "h1"}));
  EXPECT_EQ(iotxrx_AudioHoldMask() & CP_CONV_HOLD_RF, 0u);
  tk::RunFor(200);
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_GUARD), 0u);
  EXPECT_EQ(tk::LogCount(CP_LINE_CONV_RX_CODE) + tk::LogCount(CP_LINE_CONV_TX_CODE), 0u);
}

}  // namespace
