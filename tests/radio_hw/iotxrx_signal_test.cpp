#include <cstring>
#include <utility>

#include "pers/pers_cp_services.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_cal.h"
#include "tests/radio_hw/rf_events.h"

namespace {

constexpr uint32_t kHz = 425'000'000;

struct Call {
  int tag;
  int32_t a;  // signal or average
  uint32_t b, c, d;
  bool operator==(const Call&) const = default;
};

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

template <int Tag>
void Observer(int16_t signal, uint32_t hz, uint32_t kind, uint32_t state) {
  Calls().push_back({Tag, signal, hz, kind, state});
}

template <int Tag>
void Listener(int16_t signal, uint32_t hz, uint32_t kind, uint32_t crossed) {
  Calls().push_back({Tag, signal, hz, kind, crossed});
}

template <int Tag>
void Monitor(int16_t average, uint32_t state, uint32_t reason) {
  Calls().push_back({Tag, average, state, reason, 0});
}

template <int Tag>
void Lock(const uint32_t* code) {
  Calls().push_back({Tag, 0, *code, 0, 0});
}

class SignalTest : public RfControlTest {
 protected:
  void SetUp() override {
    RfControlTest::SetUp();
    Calls().clear();
    pers_EventFanoutTestSet(false, false);
    iotxrx_CalActiveSet(false);
  }
};

void Inject(uint16_t id, uint16_t bits, int16_t signal) {
  uint8_t p[4];
  sys_PutBe16(p, bits);
  sys_PutBe16(p + 2, static_cast<uint16_t>(signal));
  board_DspInjectUnsolicited(id, p, 4);
  tk::RunFor(2);
}

std::vector<int16_t> PairsSent(const DspLoggedCommand& c) {
  std::vector<int16_t> v;
  for (size_t i = 0; i < 20; i += 2) v.push_back(static_cast<int16_t>(sys_GetBe16(&c.items.at(1).data.at(i))));
  return v;
}

TEST_F(SignalTest, ThresholdBuildOverTheRequestFlags) {
  struct Case {
    const char* what;
    ThresholdRequest r;
    std::vector<int16_t> pairs;  // x 10
    std::vector<uint32_t> kinds;
  };
  // Factory values: normal -110 / 4, second -120 / 4, squelch pairs -115 / 4.
  const Case cases[] = {
      {"no squelch pair selected", {0, 0, 1, 0, 0, 0, 0, 0}, {-1190, -1150}, {0}},
      {"normal from the codeplug", {1, 1, 0, 0, 0, 0, 1, 0}, {-1140, -1100}, {1}},
      {"normal explicit", {1, 2, 0, 0, 0, 0, 0, -100}, {-1040, -1000}, {1}},
      {"second from the codeplug", {0, 0, 0, 0, 1, 0, 1, 0}, {-1240, -1200}, {2}},
      {"fixed", {0, 0, 0, 0, 0, 1, 0, 0}, {-1240, -1200}, {3}},
      {"all, in order", {1, 0, 1, 0, 1, 1, 0, -90}, {-1190, -1150, -940, -900, -940, -900, -1240, -1200}, {0, 1, 2, 3}},
  };
  StartOn({{0x02B15, 0, 1, nullptr, nullptr, 0},
           {0x02A17, 0, 40, nullptr, nullptr, 0},
           {0x02A0F, 0, 100, nullptr, nullptr, 0}});  // squelch pair 2: -100 / 4
  Inject(1, 0, -800);
  ASSERT_EQ(iotxrx_GetRssi(), -800);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    board_DspClearLogs();
    InThread([&] { iotxrx_SetThresholds(k.r); });
    const auto& log = board_DspCommands();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].opcode, 41u);
    ASSERT_EQ(log[1].opcode, 45u);
    ASSERT_EQ(log[1].items.size(), 4u);
    EXPECT_EQ(Word(log[1], 0), 1u);
    std::vector<int16_t> want = k.pairs;
    want.push_back(-600);  // the optional pair (-40 - 20, -40), enabled by 0x2B15
    want.push_back(-400);
    want.resize(10, 0);
    EXPECT_EQ(PairsSent(log[1]), want);
    EXPECT_EQ(log[1].items[2].data, std::vector<uint8_t>(10, 0));
    EXPECT_EQ(Word(log[1], 3), k.kinds.size() + 1);
    uint32_t kinds[IOTXRX_PAIRS];
    ASSERT_EQ(iotxrx_ThresholdPairs(nullptr, kinds), k.kinds.size() + 1);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + k.kinds.size()), k.kinds);
    EXPECT_EQ(iotxrx_GetRssi(), IOTXRX_SIGNAL_NONE);
  }
  // A custom pair replaces the normal threshold once.
  iotxrx_SetCustomThreshold(-70, 6);
  const ThresholdRequest normal{1, 0, 0, 0, 0, 0, 1, 0};
  int16_t pairs[IOTXRX_PAIRS][2];
  InThread([&] { iotxrx_SetThresholds(normal); });
  iotxrx_ThresholdPairs(pairs, nullptr);
  EXPECT_EQ(pairs[0][0], -76);
  InThread([&] { iotxrx_SetThresholds(normal); });
  iotxrx_ThresholdPairs(pairs, nullptr);
  EXPECT_EQ(pairs[0][0], -114);
  // Squelch pair selection: a lower threshold wins; index 4 stops the system.
  const ThresholdRequest squelch{0, 0, 1, 0, 0, 0, 0, 0};
  for (const auto& [index, low] : {std::pair{2, -104}, {0, -119}, {2, -119}}) {
    iotxrx_SelectSquelchPair(index);
    InThread([&] { iotxrx_SetThresholds(squelch); });
    iotxrx_ThresholdPairs(pairs, nullptr);
    EXPECT_EQ(pairs[0][0], low) << index;
  }
  EXPECT_FATAL(iotxrx_SelectSquelchPair(4), 4u, 3u);
}

TEST_F(SignalTest, InvalidThresholdIndexIsFatal) {
  Start();
  const ThresholdRequest r{1, 3, 0, 0, 0, 0, 1, 0};
  EXPECT_FATAL(InThread([&] { iotxrx_SetThresholds(r); }), 3u, 2u);
}

TEST_F(SignalTest, ReportsReachObserversAndListenersOfChangedPairs) {
  StartOn();
  iotxrx_SignalSetFrequency(kHz);
  InThread([] {
    iotxrx_SetThresholds(ThresholdRequest{1, 0, 0, 0, 0, 1, 1, 0});  // pairs: normal (kind 1), fixed (kind 3)
    iotxrx_StartSignalReports();
  });
  iotxrx_AddThresholdListener(1, &Listener<1>);
  iotxrx_AddThresholdListener(1, &Listener<1>);  // already there
  iotxrx_AddThresholdListener(3, &Listener<3>);
  iotxrx_AddSignalObserver(&Observer<10>, 0, 1, 0);
  iotxrx_AddSignalObserver(&Observer<11>, kHz + 1, 1, 1);
  iotxrx_AddSignalObserver(&Observer<12>, kHz, 6, 0);  // kind 6 is stored as 1
  iotxrx_AddSignalObserver(&Observer<13>, 0, 2, 0);    // a kind without a pair
  // The first full report notifies every configured pair.
  Inject(1, 0b01, -1000);
  EXPECT_EQ(Calls(), (std::vector<Call>{{10, -1000, kHz, 1, 2},
                                        {12, -1000, kHz, 1, 2},
                                        {13, -1000, kHz, 2, 0},
                                        {1, -1000, kHz, 1, 1},
                                        {3, -1000, kHz, 3, 0}}));
  Calls().clear();
  iotxrx_RemoveSignalObserver(&Observer<10>);
  iotxrx_RemoveSignalObserver(&Observer<12>);
  iotxrx_RemoveSignalObserver(&Observer<13>);
  Inject(2, 0b01, -990);  // unchanged
  Inject(2, 0b11, -980);
  Inject(4, 0b10, -970);
  Inject(1, 0b00, -960);  // not the first full report: no listener
  EXPECT_EQ(Calls(), (std::vector<Call>{{3, -980, kHz, 3, 1}, {1, -970, kHz, 1, 0}}));
  EXPECT_EQ(iotxrx_GetRssi(), -960);
  EXPECT_EQ(iotxrx_GetRssiFrequency(), kHz);
  pers_EventFanoutTestSet(true, true);
  Inject(3, 0, -500);
  pers_EventFanoutTestSet(false, false);
  EXPECT_EQ(iotxrx_GetRssi(), -960) << "held";
  // Inactive reports reach only report-always observers, and no listener.
  InThread([] { iotxrx_StopSignalReports(); });
  Calls().clear();
  iotxrx_AddSignalObserver(&Observer<14>, 0, 3, 1);
  Inject(1, 0b10, -950);
  Inject(2, 0b00, -950);
  EXPECT_EQ(Calls(), (std::vector<Call>{{14, -950, kHz, 3, 2}}));
}

TEST_F(SignalTest, FullTablesAreFatal) {
  Start();
  iotxrx_AddSignalObserver(&Observer<0>, 0, 1, 0);
  iotxrx_AddSignalObserver(&Observer<1>, 0, 1, 0);
  iotxrx_AddSignalObserver(&Observer<2>, 0, 1, 0);
  iotxrx_AddSignalObserver(&Observer<3>, 0, 1, 0);
  iotxrx_AddSignalObserver(&Observer<4>, 0, 1, 0);
  iotxrx_AddSignalObserver(&Observer<4>, 5, 2, 0);  // updates its entry
  EXPECT_FATAL(iotxrx_AddSignalObserver(&Observer<5>, 0, 1, 0), 5u, 0u);
  EXPECT_FATAL(iotxrx_AddSignalObserver(&Observer<6>, 0, 7, 0), 7u, 6u);
  for (uint32_t k = 0; k < IOTXRX_LISTENERS; k++) iotxrx_AddThresholdListener(k, &Listener<0>);
  EXPECT_FATAL(iotxrx_AddThresholdListener(1, &Listener<1>), 8u, 0u);
  iotxrx_AddSquelchListener([](const uint8_t*) {});
  iotxrx_AddSquelchListener([](const uint8_t*) {});
  iotxrx_AddSquelchListener([](const uint8_t*) {});
  iotxrx_AddSquelchListener([](const uint8_t*) {});
  EXPECT_FATAL(iotxrx_AddSquelchListener([](const uint8_t*) {}), 4u, 0u);
}

TEST_F(SignalTest, AveragingMonitorWindowRepeatCrossingAndTimeOut) {
  EXPECT_EQ(iotxrx_MonitorWindow(1000), 20u);
  EXPECT_EQ(iotxrx_MonitorWindow(0), 1u);
  EXPECT_EQ(iotxrx_MonitorWindow(100'000), 500u);
  EXPECT_EQ(iotxrx_MonitorRepeat(0), 0u);
  EXPECT_EQ(iotxrx_MonitorRepeat(10), 1u);
  EXPECT_EQ(iotxrx_MonitorRepeat(100), 2u);
  Start();
  iotxrx_SignalSetFrequency(kHz);
  iotxrx_AddSignalMonitor(-90, -100, kHz, 0, 0, 0, &Monitor<0>);
  iotxrx_AddSignalMonitor(-90, -100, kHz, 0, 0, 0, &Monitor<0>);       // same call-back: ignored
  iotxrx_AddSignalMonitor(0, -10, kHz + 1, 0, 0, 0, &Monitor<1>);      // another frequency
  iotxrx_AddSignalMonitor(-90, -100, kHz, 100, 10, 100, &Monitor<2>);  // N 2, repeat 1, time-out 100 ms
  tk::RunFor(1);
  Inject(1, 0, -105);
  Inject(3, 0, -95);
  Inject(2, 0, -60);  // a crossing report feeds no monitor
  Inject(3, 0, -89);
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, -105, 0, 0, 0},
                                        {2, -100, 0, 0, 0},  // (-105 - 95) / 2
                                        {0, -89, 1, 2, 0},
                                        {2, -92, 0, 1, 0}}))  // no crossing above -90; repeat each report
      << "-95 after a first 0 does not cross, -89 crosses to 1";
  Calls().clear();
  tk::RunFor(150);
  EXPECT_EQ(Calls(), (std::vector<Call>{{2, IOTXRX_SIGNAL_TIMEOUT, 0, 3, 0}}));
  Calls().clear();
  iotxrx_RemoveSignalMonitor(&Monitor<0>);
  tk::RunFor(1);
  Inject(3, 0, -80);
  EXPECT_TRUE(Calls().empty()) << "the window refills after the time-out";
  Inject(3, 0, -80);
  EXPECT_EQ(Calls(), (std::vector<Call>{{2, -80, 1, 0, 0}}));
}

TEST_F(SignalTest, SquelchReport) {
  Start();
  uint8_t open = 9;
  EXPECT_EQ(iotxrx_GetSquelch(&open), 1u);
  static uint8_t heard;
  heard = 9;
  iotxrx_AddSquelchListener([](const uint8_t* o) { heard = *o; });
  const uint8_t value[2] = {0, 1};
  board_DspInjectUnsolicited(5, value, 2);
  tk::RunFor(2);
  EXPECT_EQ(heard, 1u);
  EXPECT_EQ(iotxrx_GetSquelch(&open), 0u);
  EXPECT_EQ(open, 1u);
  EXPECT_STREQ(iotxrx_TimingNames()[0], "RX_ON");
  EXPECT_STREQ(iotxrx_TimingNames()[7], "UNMUTE");
}

// The board's squelch reading: the audio test path's opcode 74 gets the
// current reading (closed on a quiet channel), a change is reported at once
// and never followed by a stale report, setting the same reading again
// reports nothing.
TEST_F(SignalTest, BoardSquelchReadingReachesTheListeners) {
  Start();
  static std::vector<uint8_t> heard;
  heard.clear();
  iotxrx_AddSquelchListener([](const uint8_t* o) { heard.push_back(*o); });
  InThread([] { iotxrx_AudioTestOn(); });
  uint8_t open = 9;
  EXPECT_EQ(iotxrx_GetSquelch(&open), 1u) << "cleared by the audio test path, not yet reported";
  tk::RunFor(2);
  EXPECT_EQ(heard, std::vector<uint8_t>{0});
  EXPECT_EQ(iotxrx_GetSquelch(&open), 0u);
  EXPECT_EQ(open, 0u);
  board_DspSetSquelch(true);
  board_DspSetSquelch(true);
  tk::RunFor(2);
  EXPECT_EQ(heard, (std::vector<uint8_t>{0, 1}));
  InThread([] { iotxrx_AudioTestOn(); });
  board_DspSetSquelch(false);
  tk::RunFor(2);
  EXPECT_EQ(heard, (std::vector<uint8_t>{0, 1, 0})) << "the change replaces opcode 74's report still waiting";
  EXPECT_EQ(iotxrx_GetSquelch(&open), 0u);
  EXPECT_EQ(open, 0u);
}

TEST_F(SignalTest, LockMonitorPollsReportsChangesAndRegisters) {
  Start();
  RfClient* c = iotxrx_RxClientCreate(RxConfig{kHz, 0, 0, 0, 0});
  ASSERT_TRUE(iotxrx_RxConfigureNow(c, c->rx));
  iotxrx_RegisterRxLockDetect(&Lock<0>);
  tk::RunFor(1);
  // A synthesizer that has not run yet is not unlocked.
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, IOTXRX_LOCK, 0, 0}}));
  iotxrx_RegisterRxLockDetect(&Lock<0>);
  tk::RunFor(1);
  EXPECT_EQ(Calls().back().b, uint32_t{IOTXRX_LD_ALREADY});
  EXPECT_STREQ(iotxrx_LockCodeText(IOTXRX_LD_ALREADY), "LD ALREADY REGISTERED");
  iotxrx_RegisterRxLockDetect(&Lock<1>);
  iotxrx_RegisterRxLockDetect(&Lock<2>);
  iotxrx_RegisterRxLockDetect(&Lock<3>);
  iotxrx_RegisterRxLockDetect(&Lock<4>);
  iotxrx_RegisterRxLockDetect(&Lock<5>);
  tk::RunFor(1);
  EXPECT_EQ(Calls().back(), (Call{5, 0, IOTXRX_LD_FAILED, 0, 0}));
  iotxrx_DeregisterRxLockDetect(&Lock<1>);
  iotxrx_DeregisterRxLockDetect(&Lock<2>);
  iotxrx_DeregisterRxLockDetect(&Lock<3>);
  iotxrx_DeregisterRxLockDetect(&Lock<4>);
  // An unlocked receiver: polled every 20 ms.
  board_RfFpgaSetForceUnlock(true);
  iotxrx_RxStart(c, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  tk::RunFor(30);
  EXPECT_EQ(iotxrx_LockState(IOTXRX_SIDE_RX), uint32_t{IOTXRX_UNLOCK});
  EXPECT_EQ(iotxrx_LockPeriodMs(IOTXRX_SIDE_RX), IOTXRX_LOCK_FAST_MS);
  // The running bit goes: locked after four more polls, polled every 50 ms.
  Calls().clear();
  iotxrx_RxStop(c, &RfCb<1>);
  ASSERT_TRUE(Wait(2));
  tk::RunFor(2 * IOTXRX_LOCK_FAST_MS + 5);
  EXPECT_EQ(iotxrx_LockState(IOTXRX_SIDE_RX), uint32_t{IOTXRX_UNLOCK});
  tk::RunFor(2 * IOTXRX_LOCK_FAST_MS);
  EXPECT_EQ(iotxrx_LockState(IOTXRX_SIDE_RX), uint32_t{IOTXRX_LOCK});
  EXPECT_EQ(iotxrx_LockPeriodMs(IOTXRX_SIDE_RX), IOTXRX_LOCK_SLOW_MS);
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, IOTXRX_LOCK, 0, 0}})) << "only a change is reported";
  // Calibration freezes the reported state.
  iotxrx_CalActiveSet(true);
  iotxrx_RxStart(c, &RfCb<2>);
  ASSERT_TRUE(Wait(3));
  tk::RunFor(60);
  EXPECT_EQ(iotxrx_LockState(IOTXRX_SIDE_RX), uint32_t{IOTXRX_LOCK});
  iotxrx_CalActiveSet(false);
  tk::RunFor(60);
  EXPECT_EQ(iotxrx_LockState(IOTXRX_SIDE_RX), uint32_t{IOTXRX_UNLOCK});
}

}  // namespace
