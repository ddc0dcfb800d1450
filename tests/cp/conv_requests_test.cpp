// The conventional request layer on a booted radio with the real channel
// machine on a scripted RF fake: refusals in the decision order, permission
// answers, the queue, the no-check mend, hang times, the transmission phases
// with and without the subaudible tail, abort, release, notify, stop, and
// the client table with the entry freeing mend.
#include "cp/channel/conv_requests.h"
#include "calls/signalling_requests.h"

#include "cp/cp_seq_services.h"
#include "cp/network/radio_state.h"
#include "drivers/radio_inhibit.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/tone_test_test_hooks.h"
#include "radio_hw/tone_test.h"
#include "tests/cp/conv_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/cp/signalling_queue.h"

namespace {

using conv::g_log;
using conv::Request;
using Strings = std::vector<std::string>;

// ---- Decisions --------------------------------------------------------------------

// One row per refusal condition, each set up alone, in the decision order;
// the last row is the accepted one with answer 5 pending.
TEST_F(ConvTest, EachRefusalConditionGivesItsBit) {
  struct Case {
    const char* name;
    std::function<void()> set;
    ConvRequest request;
    uint32_t bits;
    std::vector<uint32_t> answers;
  };
  const Case cases[] = {
      {"override", [] { cfg_SetOverrideFlag(1); }, Request(3, 0, 2, 0), 0x200, {}},
      {"stunned, kind 9", [] { (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 0); }, Request(9, 0, 2, 0), 0x200, {}},
      {"slot taken", [] {}, Request(1, 0, 2, 15), 0x80, {}},
      {"link not running", [] { cp_PhysChannel().link.state = 0; }, Request(0, 0, 2, 0), 0x40, {}},
      {"no transmit frequency", [] { cp_SetTxFrequency(0); }, Request(0, 0, 2, 0), 0x8000, {}},
      {"transmitter client", [] { iotxrx_TxClientDestroy(cp_GetTxClientHandle()); }, Request(0, 0, 2, 0), 0x4, {}},
      {"tx status (notify 2)", [] { cp_ConvNotify(false, 2, true); }, Request(0, 0, 2, 0), 0x1, {}},
      {"hardware inhibit", [] { iotxrx_Shutdown(); }, Request(0, 0, 2, 0), 0x2, {}},
      {"synthesizer (notify 0)", [] { cp_ConvNotify(false, 0, true); }, Request(0, 0, 2, 0), 0x2, {}},
      {"client result 1", [] { cp_ConvOnClientResult(1); }, Request(0, 0, 2, 0), 0x2, {}},
      {"client result 2", [] { cp_ConvOnClientResult(2); }, Request(0, 0, 2, 0), 0x8, {}},
      {"answer 1", [] {}, Request(0, 0, 2, 0), 0x20, {1}},
      {"answer 2", [] {}, Request(0, 0, 2, 0), 0x10, {2}},
      {"answer 3", [] {}, Request(0, 0, 2, 0), 0x2000, {3}},
      {"answer 4", [] {}, Request(0, 0, 2, 0), 0x4000, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Running();
    const uint32_t client = Client();
    conv::g_answers = c.answers;
    ConvRequest r = c.request;
    r.client = static_cast<uint8_t>(client);
    if (std::string(c.name) == "slot taken") {
      Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));  // takes slot 2
      g_log.clear();
    } else {
      OnCp(c.set);
    }
    Ask(r);
    const std::string bits = std::to_string(c.bits);
    EXPECT_EQ(g_log, (Strings{"0:" + std::to_string(client) + ":" + bits, "fail:" + bits, "done:0"}));
    EXPECT_EQ(cp_ConvRequestView().refusal & 0x3FFFFF, 0u) << "taken";
    EXPECT_EQ(cp_ConvRequestView().clients_used, 0u) << "freed after its refusal";
    (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0);
    TearDown();
  }
  // Kind 9 ignores the override flag; kinds 8 and above ignore the stun.
  SetUp();
  Running();
  OnCp([] { cfg_SetOverrideFlag(1); });
  Ask(Request(9, CP_CONV_CLIENT_NONE, 2, 0));
  EXPECT_EQ(g_log, (Strings{"done:1"}));
}

TEST_F(ConvTest, PermissionAnswersImmediateAndPending) {
  struct Case {
    std::vector<uint32_t> answers;  // the check's answer, then the pending answers posted
    Strings log;
    uint32_t end_state;
  };
  const Case cases[] = {
      {{0}, {"1:0:0", "done:1"}, 0},
      {{6, 0}, {"1:0:0", "done:1"}, 0},
      {{6, 1}, {"0:0:32", "fail:32", "done:0"}, 0},
      {{6, 2}, {"0:0:16", "fail:16", "done:0"}, 0},
      {{6, 3}, {"0:0:8192", "fail:8192", "done:0"}, 0},
      {{6, 4}, {"0:0:16384", "fail:16384", "done:0"}, 0},
      {{6, 5}, {"1:0:0", "done:1"}, 0},
      {{6, 7}, {}, 3},  // logged, still pending
      {{5}, {}, 3},     // any other immediate answer: pending
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answers[0] << "," << (c.answers.size() > 1 ? c.answers[1] : 99));
    SetUp();
    Running();
    const uint32_t client = Client();
    ASSERT_EQ(client, 0u);
    conv::g_answers = {c.answers[0]};
    tk::ClearLogs();
    Ask(Request(0, 0, 2, 0));
    if (c.answers.size() > 1) {
      EXPECT_EQ(cp_ConvRequestView().request_state, 3u);
      cp_ConvTxPermissionResult(c.answers[1]);
      tk::RunFor(10);
    }
    EXPECT_EQ(g_log, c.log);
    EXPECT_EQ(cp_ConvRequestView().request_state, c.end_state);
    if (c.answers.size() > 1 && c.answers[1] == 5) {
      EXPECT_EQ(cp_ConvRequestView().refusal & 0x20000, 0x20000u);
    }
    if (c.answers.size() > 1 && c.answers[1] == 7) {
      EXPECT_EQ(tk::LogCount(CP_LOG_CONV_PERMIT_ANSWER), 1u);
    }
    TearDown();
  }
}

TEST_F(ConvTest, PermissionBlockCarriesParameterKindAndWait) {
  Running(2);
  Ask(Request(5, CP_CONV_CLIENT_NONE, 2, 0));
  ConvRequest no_check = Request(6, CP_CONV_CLIENT_NONE, 4, 13);
  no_check.no_check = 1;
  Ask(no_check);  // busy now: no check
  ASSERT_EQ(conv::g_checks.size(), 1u);
  const TxPermissionRequest& b = conv::g_checks[0];
  EXPECT_EQ(b.kind, 2u);
  EXPECT_EQ(b.tag, 5u);
  EXPECT_EQ(b.await_reading, 1);
  EXPECT_EQ(b.check_enabled, 1);
  EXPECT_EQ(b.no_wait, 0);
}

// Regression: a no-check request answered 6 stayed pending for ever (the
// check was told not to wait) and queued every later request behind it.
TEST_F(ConvTest, NoCheckUndecidedIsDecidedAtOnceByTheTimeoutRule) {
  for (uint32_t param : {2u, 1u}) {
    SCOPED_TRACE(param);
    SetUp();
    Running(param);
    conv::g_answers = {6};
    ConvRequest r = Request(0, CP_CONV_CLIENT_NONE, 2, 0);
    r.no_check = 1;
    Ask(r);
    ASSERT_EQ(conv::g_checks.size(), 1u);
    EXPECT_EQ(conv::g_checks[0].await_reading, 0);
    EXPECT_EQ(conv::g_checks[0].no_wait, 1);
    EXPECT_EQ(cp_ConvRequestView().request_state, 0u);
    EXPECT_EQ(g_log, param == 2 ? (Strings{"fail:32", "done:0"}) : (Strings{"done:1"}));
    TearDown();
  }
}

TEST_F(ConvTest, QueuedRequestIsDecidedAfterTheAnswerAndACollisionIsRefused) {
  Running();
  const uint32_t a = Client(), b = Client(), c = Client();
  conv::g_answers = {6, 0};
  Ask(Request(1, static_cast<uint8_t>(a), 2, 0));
  Ask(Request(2, static_cast<uint8_t>(b), 1, 11));
  Ask(Request(2, static_cast<uint8_t>(c), 4, 13));  // kind 2 is queued already
  EXPECT_EQ(g_log, (Strings{"0:2:128", "fail:128", "done:0"}));
  EXPECT_EQ(cp_ConvRequestView().queued, 1u);
  g_log.clear();
  cp_ConvTxPermissionResult(0);
  tk::RunFor(10);
  EXPECT_EQ(g_log, (Strings{"1:0:0", "done:1", "1:1:0", "done:1"}));
  EXPECT_EQ(cp_ConvRequestView().queued, 0u);
  EXPECT_EQ(cp_ConvRequestView().slot_active[1], 1);
  EXPECT_EQ(cp_ConvRequestView().slot_active[0], 1);
}

// ---- Clients ------------------------------------------------------------------------

TEST_F(ConvTest, FullClientTableStops) {
  Running();
  for (uint32_t i = 0; i < CP_CONV_CLIENTS; ++i) EXPECT_EQ(Client(), i);
  EXPECT_FATAL(OnCp([] { (void)cp_ConvClientRegister(7, &conv::kClient); }), 7, 0);
}

// Regression: every requester registers a new entry per request and only an
// ended activity freed it, so the eleventh key-up on a busy channel stopped
// the radio.
TEST_F(ConvTest, ElevenRefusedRequestsInARowKeepRunning) {
  Running();
  conv::g_answers = {1};
  for (int i = 0; i < 11; ++i) {
    const uint32_t client = Client();
    ASSERT_EQ(client, 0u) << i;
    Ask(Request(0, static_cast<uint8_t>(client), 2, 0));
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
  // The refusal posted without a decision frees its entry too.
  const uint32_t client = Client();
  OnCp([&] { cp_ConvOperationPost(static_cast<uint8_t>(client), 0x55, 2, 5, 1, 0, 0x800); });
  EXPECT_EQ(g_log.back(), "fail:2048");
  EXPECT_EQ(cp_ConvRequestView().clients_used, 0u);
}

// ---- Transmission phases --------------------------------------------------------------

// A PTT-like request through the real machine: keying, transmitting, the
// pass, no hang for kind 0, ending, and the transmission's end message.
TEST_F(ConvTest, PttRequestRunsThePhasesThroughTheMachine) {
  Running();
  const uint32_t client = Client();
  Ask(Request(0, static_cast<uint8_t>(client), 2, 0));
  EXPECT_EQ(Phase(), 1u);
  Keyed();
  EXPECT_EQ(Phase(), 2u);
  EXPECT_EQ(cp_ConvRequestView().slot_started[1], 0) << "its start event ran";
  OnCp([] { cp_ConvActivityEnd(0, false); });
  tk::RunFor(5);
  EXPECT_EQ(Phase(), 5u) << "8000 ms is beyond the hang limit: no hang";
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
  Dekeyed();
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
  EXPECT_EQ(Phase(), 0u);
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_TX_ENDED), 1u);
  EXPECT_EQ(g_log, (Strings{"1:0:0", "done:1", "2:0:0"}));
  EXPECT_EQ(cp_ConvIsBusy(), 0);
}

TEST_F(ConvTest, HangTimeByKind) {
  struct Case {
    uint32_t type, kind, hang_ms;
  };
  const Case cases[] = {{2, 1, 2000}, {2, 2, 2000}, {4, 13, 1500}, {2, 15, 0}, {2, 0, 0}, {2, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SetUp();
    Running();
    // A type-4 activity joins a keyed transmission (kind 15, no hang).
    Ask(Request(0, CP_CONV_CLIENT_NONE, 2, c.type == 4 ? 15 : c.kind));
    Keyed();
    if (c.type == 4) {
      Ask(Request(1, CP_CONV_CLIENT_NONE, 4, 13));
      OnCp([] { cp_ConvActivityEnd(15, true); });
      EXPECT_EQ(State(), uint32_t{CONV_TRANSMITTING});
    }
    OnCp([&] { cp_ConvActivityEnd(c.kind, true); });
    if (c.hang_ms != 0) {
      EXPECT_EQ(Phase(), 3u);
      tk::RunFor(c.hang_ms - 30);
      EXPECT_EQ(State(), uint32_t{CONV_TRANSMITTING});
      tk::RunFor(40);
    }
    EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
    EXPECT_EQ(Phase(), 5u);
    TearDown();
  }
}

TEST_F(ConvTest, RequestWhileEndingKeysAgain) {
  Running();
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  OnCp([] { cp_ConvActivityEnd(0, true); });
  ASSERT_EQ(Phase(), 5u);
  Ask(Request(1, CP_CONV_CLIENT_NONE, 2, 15));
  EXPECT_EQ(Phase(), 6u);
  Dekeyed();
  EXPECT_EQ(Phase(), 1u);
  EXPECT_EQ(State(), uint32_t{CONV_TX_STARTING});
  Keyed();
  EXPECT_EQ(Phase(), 2u);
  EXPECT_EQ(cp_ConvRequestView().slot_kind[1], 15u);
}

// A subaudible transmit tone with the transmit services started.
void SetTransmitTone() {
  SubaudibleSetup s{};
  sys_PutBe32(s.bytes, SIG_MODE_TONE);
  sig_EncoderSetup(&s);
  ioapas_StartTransmitServices();
}

// With a subaudible tone configured the tail takes slot 1 at key-up, starts
// only when it is the last activity (resource 2, 0x1007) and ends the
// transmission when the encoder has finished.
TEST_F(ConvTest, SubaudibleTailRunsLast) {
  Running();
  OnCp(&SetTransmitTone);
  tk::RunFor(50);
  ASSERT_TRUE(sig_EncoderActive());
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  EXPECT_EQ(cp_ConvRequestView().slot_active[0], 1);
  EXPECT_EQ(cp_ConvRequestView().slot_kind[0], 11u);
  EXPECT_EQ(cp_ConvRequestView().slot_started[0], 1) << "held";
  OnCp([] { cp_ConvActivityEnd(0, true); });
  tk::RunFor(10);
  EXPECT_EQ(cp_ConvRequestView().slot_started[0], 0) << "0x1007, then its start event";
  EXPECT_EQ(State(), uint32_t{CONV_TRANSMITTING});
  OnCp([] { sig_EncoderEndDone(0); });
  tk::RunFor(10);
  EXPECT_EQ(cp_ConvRequestView().slot_active[0], 0);
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
  Dekeyed();
  EXPECT_EQ(Phase(), 0u);

  // A tone set up after key-up: the pass asks for the tail (0x1006) once.
  OnCp([] {
    SubaudibleSetup none{};
    sig_EncoderSetup(&none);
  });
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  EXPECT_EQ(cp_ConvRequestView().slot_active[0], 0);
  OnCp(&SetTransmitTone);
  tk::RunFor(50);
  OnCp([] { cp_ConvActivityEnd(0, true); });
  tk::RunFor(10);
  EXPECT_EQ(cp_ConvRequestView().slot_active[0], 1);
  EXPECT_EQ(cp_ConvRequestView().slot_started[0], 0);
  OnCp([] { sig_EncoderEndDone(0); });
  tk::RunFor(10);
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
}

TEST_F(ConvTest, AlternateStateTellsTheP25Link) {
  Running();
  // The link's access client waits for the channel.
  OnCp([] {
    cp_CpStateSet(3);
    p25_AccessTestReset();
    p25_AccessTestSetState(P25_ACCESS_PENDING);
  });
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  // Operating mode 0: asked to transmit (access event 6: granted), then told
  // instead (8: the client, having given the channel back, restarts reception,
  // which the conventional machine, no longer transmitting, confirms at once).
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_GRANTED);
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING}) << "the link keys the machine itself";
  OnCp([] { cp_ConvTxStarted(); });
  OnCp([] {
    p25_AccessTestSetState(P25_ACCESS_RELEASED);
    cp_ConvActivityEnd(0, true);
  });
  tk::RunFor(10);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE);
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_TX_ENDED), 1u) << "not transmitting";
  OnCp([] { cp_CpStateSet(2); });
}

// Regression: in CP state 3 the P25 link's activity (a control-channel
// burst) ended while the layer was still keying, before the channel machine
// that the link's DSP message 26 keys reported transmitting (the CP task late
// on a loaded host). The end found no pass to run, the transmit-started step
// found no activity: the layer stayed transmitting, the link was never told
// the transmission ended, and its transmit supervision (timer B, armed by
// message 26) stopped the radio 10 s later. Now the pass runs at transmit
// start, its hang end tells the link, the link restarts reception and its
// transmit-active flag clears.
TEST_F(ConvTest, ActivityEndedWhileKeyingStillEndsTheP25Transmission) {
  Running();
  OnCp([] {
    cp_CpStateSet(3);
    ResetP25Link();
    p25_AccessTestReset();
    p25_AccessTestSetState(P25_ACCESS_PENDING);
  });
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  ASSERT_EQ(p25_AccessStateGet(), P25_ACCESS_GRANTED);
  ASSERT_EQ(Phase(), 1u);
  OnCp([] { p25_OnDspMsg26(nullptr); });
  ASSERT_EQ(p25_LinkView().tx_active, 1);
  ASSERT_EQ(State(), uint32_t{CONV_TX_STARTING}) << "message 26 keys the machine";
  // The burst is over and the channel given back before the machine keyed.
  OnCp([] {
    p25_AccessTestSetState(P25_ACCESS_RELEASED);
    cp_ConvActivityEnd(0, true);
  });
  EXPECT_EQ(Phase(), 1u);
  TxAnswer();  // the machine transmits: the transmit-started step
  tk::RunFor(10);
  EXPECT_EQ(Phase(), 5u) << "the pass ran at transmit start: hang end";
  EXPECT_EQ(p25_LinkView().tx_active, 0) << "the link's restart stopped its transmit timers";
  EXPECT_FALSE(p25_LinkView().timer_b_running);
  Dekeyed();
  OnCp([] { p25_OnRxTransitionDone(nullptr); });  // the DSP's receiver is back
  EXPECT_EQ(Phase(), 0u);
  EXPECT_EQ(p25_AccessStateGet(), P25_ACCESS_IDLE);
  tk::RunFor(P25_TX_TIMER_B_MS);  // past the supervision message 26 armed
  EXPECT_EQ(tk::LastFatal(), nullptr);
  OnCp([] { cp_CpStateSet(2); });
}

// No path sets a slot's exemption yet: with one set, keying reads the
// pending network's tone plan record (0x11524) and keeps its option (0x13503).
TEST_F(ConvTest, ExemptKeyingReadsThePendingChannelsOption) {
  static std::vector<FcValue> values;
  FcInstance one = fc_FactoryInstance(1);
  values.assign(one.values, one.values + one.valueCount);
  for (FcValue& v : values)
    if (v.id == 0x13503 && v.record == 0) v.number = 1;
  one.values = values.data();
  one.valueCount = static_cast<uint32_t>(values.size());
  ASSERT_EQ(BuildCodeplugInstance(1, one), 0u);
  Running();
  cp_PendingChannelSet(1, 0);
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  EXPECT_EQ(cp_ConvRequestView().exempt_option, 0) << "not exempt: not read";
  EXPECT_FALSE(cp_ConvTxExempt());
  Keyed();
  OnCp([] { cp_ConvActivityEnd(0, true); });
  Dekeyed();
  OnCp([] { cp_ConvTestSetExempt(2, true); });
  EXPECT_TRUE(cp_ConvTxExempt());
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  EXPECT_EQ(cp_ConvRequestView().exempt_option, 1);
}

// ---- Abort, release, notify, stop -----------------------------------------------

TEST_F(ConvTest, AbortFlushesEndsTheCurrentAndTheActivities) {
  Running();
  PendingWithQueued();
  OnCp([] { cp_ConvAbort(); });
  EXPECT_EQ(g_log, (Strings{"1:1:0", "done:0", "1:0:0", "2:0:0", "done:0"}));
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_TX_ENDED), 1u);
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_ABORTED), 1u);
  EXPECT_EQ(cp_ConvRequestView().clients_used, 0u);

  // Busy: the activities end, the transmission with them.
  conv::g_answers = {0};
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  OnCp([] { cp_ConvAbort(); });
  EXPECT_EQ(cp_ConvRequestView().slot_active[1], 0);
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
}

// An abort that finds the layer busy reports 0x0C0D once, when the layer is
// idle again (the emergency's channel step waits for it); an abort of an
// idle layer reports at once, and later ends report nothing more.
TEST_F(ConvTest, AbortOfABusyLayerReportsOnceIdle) {
  Running();
  conv::g_answers = {0};
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  chan::g_pers.clear();
  OnCp([] { cp_ConvAbort(); });
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_ABORTED), 0u) << "still busy";
  OnCp([] { cp_ConvAbort(); });  // a second abort while busy: still one report
  Dekeyed();
  EXPECT_EQ(cp_ConvIsBusy(), 0);
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_ABORTED), 1u);
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_TX_ENDED), 1u) << "the transmission's own end";
  // A later keying and end, without an abort: no report.
  conv::g_answers = {0};
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  OnCp([] { cp_ConvActivityEnd(0, true); });
  Dekeyed();
  tk::RunFor(2'100);
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_ABORTED), 1u);
  OnCp([] { cp_ConvAbort(); });
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_ABORTED), 2u) << "idle: at once";
}

// Regression: an abort in the hang wait that an ended activity left (kind 1:
// 2000 ms, kind 13: 1500 ms) kept the layer keyed and busy until the hang
// ran out. The channel modes' abort is what a trunked channel request uses
// to free the channel right after the link's inbound request (kind 13).
TEST_F(ConvTest, AbortInTheHangWaitEndsTheTransmissionAtOnce) {
  for (uint32_t kind : {1u, 13u}) {
    SCOPED_TRACE(kind);
    SetUp();
    Running();
    Ask(Request(0, CP_CONV_CLIENT_NONE, 2, kind == 13 ? 15 : kind));
    Keyed();
    if (kind == 13) {
      Ask(Request(1, CP_CONV_CLIENT_NONE, 4, 13));
      OnCp([] { cp_ConvActivityEnd(15, true); });
    }
    OnCp([kind] { cp_ConvActivityEnd(kind, true); });
    ASSERT_EQ(Phase(), 3u) << "hang wait";
    OnCp([] { cp_ConvAbort(); });
    EXPECT_EQ(Phase(), 5u);
    EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
    Dekeyed();
    EXPECT_EQ(cp_ConvIsBusy(), 0);
    tk::RunFor(2'100);  // the hang's time passes: nothing keys or ends again
    EXPECT_EQ(Phase(), 0u);
    EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
    EXPECT_EQ(chan::PersCount(CP_EVT_CONV_TX_ENDED), 1u);
    TearDown();
  }
}

TEST_F(ConvTest, ReleaseFlushesWithSlotThree) {
  Running();
  PendingWithQueued();
  OnCp([] { cp_ConvRequestRelease(); });
  EXPECT_EQ(g_log, (Strings{"3:1:0", "done:0", "1:0:0", "3:0:0", "done:0"}));
}

TEST_F(ConvTest, NotifyKinds) {
  Running();
  OnCp([] { cp_ConvNotifyCallbackSet([] { conv::Log("notify"); }); });
  tk::RunFor(5);
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  // Kind 0 set while current: refusal bit, the interruption, the callback.
  OnCp([] { cp_ConvNotify(true, 0, true); });
  EXPECT_EQ(cp_ConvRequestView().refusal & 0x2, 0x2u);
  EXPECT_EQ(Phase(), 4u);
  EXPECT_EQ(cp_ConvRequestView().slot_active[1], 0);
  EXPECT_EQ(g_log.back(), "notify");
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
  Dekeyed();
  EXPECT_EQ(Phase(), 0u);
  OnCp([] { cp_ConvNotify(true, 0, false); });
  EXPECT_EQ(cp_ConvRequestView().refusal & 0x2, 0u);
  // Kind 2 sets and clears bit 0x1; kind 1 holds and releases the audio.
  OnCp([] { cp_ConvNotify(false, 2, true); });
  EXPECT_EQ(cp_ConvRequestView().refusal & 0x1, 0x1u);
  OnCp([] { cp_ConvNotify(false, 2, false); });
  EXPECT_EQ(cp_ConvRequestView().refusal & 0x1, 0u);
  OnCp([] { cp_ConvNotify(true, 1, true); });
  EXPECT_NE(iotxrx_AudioHoldMask() & 2, 0u);
  OnCp([] { cp_ConvNotify(true, 1, false); });
  EXPECT_EQ(iotxrx_AudioHoldMask() & 2, 0u);
  OnCp([] { cp_ConvNotify(true, 7, true); });
  EXPECT_EQ(tk::LogCount(CP_LOG_CONV_NOTIFY_KIND), 1u);
}

// Transmit completion code 2 while transmitting: the activities end at once,
// the machine de-keys, and the end of the transmission returns to idle.
TEST_F(ConvTest, TransmitCodeTwoInterruptsTheActivities) {
  Running();
  const uint32_t client = Client();
  conv::g_answers = {6};
  Ask(Request(0, static_cast<uint8_t>(client), 2, 0));
  Ask(Request(1, CP_CONV_CLIENT_NONE, 1, 11));  // queued behind the pending check
  cp_ConvTxPermissionResult(0);
  tk::RunFor(10);
  Keyed();
  TxAnswer(IOTXRX_EVT_TX_STAGE, 0);
  EXPECT_EQ(Phase(), 4u);
  EXPECT_EQ(cp_ConvIsBusy(), 1);
  EXPECT_EQ(cp_ConvRequestView().slot_active[1], 0);
  EXPECT_EQ(cp_ConvRequestView().slot_active[0], 0);
  Dekeyed();
  EXPECT_EQ(Phase(), 0u);
  EXPECT_EQ(cp_ConvIsBusy(), 0);
  EXPECT_EQ(cp_ConvRequestView().clients_used, 0u);
}

// A client result ends the activities and takes the transmitter off even
// while it is still keying; a request accepted before the end keys again.
TEST_F(ConvTest, ClientResultInterruptsWhileKeying) {
  Running();
  const uint32_t client = Client();
  Ask(Request(0, static_cast<uint8_t>(client), 2, 0));
  ASSERT_EQ(State(), uint32_t{CONV_TX_STARTING});
  OnCp([] { cp_ConvOnClientResult(2); });
  EXPECT_EQ(Phase(), 4u);
  EXPECT_EQ(g_log, (Strings{"1:0:0", "done:1", "2:0:0"}));
  EXPECT_EQ(State(), uint32_t{CONV_TX_STOPPING});
  OnCp([] { cp_ConvOnClientResult(0); });  // clears 0x8 again
  Ask(Request(1, CP_CONV_CLIENT_NONE, 2, 15));
  EXPECT_EQ(Phase(), 6u);
  Dekeyed();
  EXPECT_EQ(Phase(), 1u);
  EXPECT_EQ(State(), uint32_t{CONV_TX_STARTING});
}

TEST_F(ConvTest, StopByClientAndByKind) {
  Running();
  const uint32_t a = Client();
  OnCp([&] { (void)cp_ConvClientRegister(9, &conv::kClient); });  // code 9 at index 1
  conv::g_answers = {6};
  Ask(Request(0, static_cast<uint8_t>(a), 2, 0));
  Ask(Request(1, 1, 4, 13));
  uint8_t stop[8] = {9, 0, 0, 0, 0, 0, 0, 0};
  OnCp([&] { cp_ConvStopRequest(stop); });
  EXPECT_EQ(g_log, (Strings{"1:1:0", "done:0"})) << "the queued request of code 9";
  EXPECT_EQ(cp_ConvRequestView().queued, 0u);
  g_log.clear();
  OnCp([&] { EXPECT_EQ(cp_ConvStopByKey(a), 1u); });
  EXPECT_EQ(g_log, (Strings{"1:0:0", "2:0:0", "done:0"}));
  OnCp([&] { EXPECT_EQ(cp_ConvStopByKey(a), 0u); });

  // By kind: 2 ends the type-2 activity now, 4 the kind-13 one after its delay.
  conv::g_answers = {0};
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  ConvRequest t = Request(1, CP_CONV_CLIENT_NONE, 4, 13);
  t.end_delay_ms = 100;
  Ask(t);
  tk::RunFor(5);
  sys_PutBe32(stop + 4, 4u << 18);
  stop[0] = 3;
  OnCp([&] { cp_ConvStopRequest(stop); });
  EXPECT_EQ(cp_ConvRequestView().slot_active[3], 1);
  tk::RunFor(110);
  EXPECT_EQ(cp_ConvRequestView().slot_active[3], 0);
  sys_PutBe32(stop + 4, 2u << 18);
  OnCp([&] { cp_ConvStopRequest(stop); });
  EXPECT_EQ(cp_ConvRequestView().slot_active[1], 0);
}

// ---- Activity actions ----------------------------------------------------------------

TEST_F(ConvTest, ActivityStartAndEndActions) {
  struct Case {
    uint32_t kind;
    Strings steps;
  };
  // Kinds 4 and 9 end the signalling services' status activities: both
  // stop the call services' current request (9 also starts the profile
  // service's hold timer). Kind 6, the sequential tone send, is real: its own
  // tests cover it.
  const Case cases[] = {
      {4, {"queue request stopped"}},
      // Kind 7, the single in-band tone: the tone test's encoder started at
      // the start (a 500 ms tone set up) and aborted at the end.
      {7, {"tone encoder started", "tone encoder aborted"}},
      {9, {"queue request stopped"}},
      // Kind 14, the in-band code sender's burst, is real: burst_sender_test.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SetUp();
    Running();
    OnCp([] {
      sig_ToneTestTestReset();
      sig_ToneTestEncoderSet(1000, 0, 500);
      sigq::StartWaiting();  // the call services' current request
    });
    Ask(Request(0, CP_CONV_CLIENT_NONE, 2, c.kind));
    Keyed();
    const bool started = sig_ToneTestEncoderTimerExists();
    OnCp([&] { cp_ConvActivityEnd(c.kind, true); });
    Strings steps;
    if (started) steps.emplace_back("tone encoder started");
    if (started && !sig_ToneTestEncoderTimerExists()) steps.emplace_back("tone encoder aborted");
    OnCp([] { sig_ToneTestTestReset(); });
    if (sigq::Stopped()) steps.emplace_back("queue request stopped");
    EXPECT_EQ(steps, c.steps);
    TearDown();
  }
  SetUp();
  Running();
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 12));
  Keyed();
  EXPECT_EQ(tk::LogCount(CP_LOG_CONV_ACTIVITY_KIND), 1u);
  EXPECT_FATAL(OnCp([] { cp_ConvOnActivityEndEvent(2); }), 12, 0);
}

TEST_F(ConvTest, EndDuringTheStartPhaseTellsTheClientOnly) {
  Running();
  const uint32_t client = Client();
  ConvRequest r = Request(0, static_cast<uint8_t>(client), 2, 6);
  r.start_delay_ms = 500;
  Ask(r);
  Keyed();
  OnCp([] { cp_ConvActivityEnd(6, false); });
  EXPECT_EQ(g_log, (Strings{"1:0:0", "done:1", "2:0:0"}));
  tk::RunFor(600);
  EXPECT_EQ(g_log, (Strings{"1:0:0", "done:1", "2:0:0"})) << "the stopped start timer sends nothing";
}

}  // namespace
