// The channel sample machine on a booted radio: RF control takes the priority
// client, the DSP model answers the preparation command, and the signal and
// squelch reports arrive as DSP messages 1 and 5 (from the air the RF model
// has per frequency, or injected).
#include <gtest/gtest.h>

#include <vector>

#include "cp/core/cp_task.h"
#include "pers/status/sample_queue.h"
#include "platform/board/dsp_model.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/doubles/pers/sample_tap.h"
#include "tests/pers/alternate_radio_fixture.h"

namespace {

struct Done {
  uint32_t context, value;
  uint8_t rf_event;
  int32_t result;
  bool operator==(const Done&) const = default;
};
std::vector<Done> g_done;
void OnDone(uint32_t context, uint32_t value, uint8_t rf_event, int32_t result) {
  g_done.push_back({context, value, rf_event, result});
}

constexpr uint32_t kKey = 451'000'000;

class SampleQueueTest : public AlternateRadioTest {
 protected:
  void SetUp() override {
    AlternateRadioTest::SetUp();
    pers_SampleTapSet(nullptr);
    g_done.clear();
    board_DspClearLogs();
    tk::ClearLogs();
  }
  static SampleRequest Request(uint32_t key, uint8_t switch_rf, uint8_t prepare, uint32_t context = 7) {
    return SampleRequest{key, 0, 1, OnDone, switch_rf, prepare, 2, context};
  }
  static void Submit(const SampleRequest& r) {
    OnCp([&r] { pers_SampleSubmit(&r); });
  }
  static size_t Sent(uint16_t opcode) {
    size_t n = 0;
    for (const DspLoggedCommand& c : board_DspCommands()) n += c.opcode == opcode ? 1 : 0;
    return n;
  }
  // The sample's DSP traffic in order: 84, 85, 74 (squelch restart) and 73
  // as "73/index" (a receiver configuration).
  static std::vector<std::string> Traffic() {
    std::vector<std::string> out;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      if (c.opcode == 73 && !c.items.empty() && c.items[0].data.size() >= 2)
        out.push_back("73/" + std::to_string(c.items[0].data[0] << 8 | c.items[0].data[1]));
      else if (c.opcode == 84 || c.opcode == 85 || c.opcode == 74)
        out.push_back(std::to_string(c.opcode));
    }
    return out;
  }
  static IotxrxRfConfig Config() {
    IotxrxRfConfig c{};
    OnCp([&c] { c = iotxrx_GetRfConfig(); });
    return c;
  }
  // A signal report (message 1: threshold bits, level) for the tuned frequency.
  static void Signal(int16_t level) {
    const uint8_t p[4] = {0, 0, static_cast<uint8_t>(level >> 8), static_cast<uint8_t>(level)};
    board_DspInjectUnsolicited(1, p, 4);
    tk::RunFor(5);
  }
};

TEST_F(SampleQueueTest, KeyZeroCompletesWithoutRfOrDsp) {
  Submit(Request(0, 1, 1));
  tk::RunFor(20);
  EXPECT_EQ(g_done, (std::vector<Done>{{7, 1, 0, SAMPLE_NO_RESULT}}));
  EXPECT_EQ(pers_SampleState(), static_cast<uint32_t>(SAMPLE_IDLE));
  EXPECT_EQ(Sent(84) + Sent(85), 0u);
  EXPECT_EQ(pers_SampleStatusWord() & 0xFFFF, 0u) << "Idle, nothing queued";
}

// Without switchRf the sample completes at the owner result; the DSP
// preparation is sent only with prepareDsp, its undo always.
TEST_F(SampleQueueTest, WalkWithoutSwitchingTheReceiver) {
  struct Case {
    uint8_t prepare;
    size_t sent84;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}}) {
    SCOPED_TRACE(int(c.prepare));
    g_done.clear();
    board_DspClearLogs();
    const SampleRequest r = Request(kKey, 0, c.prepare);
    Submit(r);
    tk::RunFor(50);
    ASSERT_EQ(pers_SampleState(), static_cast<uint32_t>(SAMPLE_MEASURE));
    EXPECT_EQ(pers_SampleStatusWord() & 0xFFFF, (1u << 15) | (2u << 12) | (uint32_t{c.prepare} << 8) | SAMPLE_MEASURE);
    EXPECT_TRUE(pers_SampleBusy());
    Signal(-900);
    tk::RunFor(50);
    EXPECT_EQ(g_done, (std::vector<Done>{{7, 1, 0, -900}}));
    EXPECT_EQ(Sent(84), c.sent84);
    EXPECT_EQ(Sent(85), 1u);
    EXPECT_FALSE(pers_SampleBusy());
  }
}

TEST_F(SampleQueueTest, RefusedPreparationCompletesAtOnce) {
  board_DspSampleAnswer(DSP_SAMPLE_REFUSED);
  Submit(Request(kKey, 1, 1));
  tk::RunFor(50);
  EXPECT_EQ(g_done, (std::vector<Done>{{7, 1, 0, SAMPLE_NO_RESULT}}));
  EXPECT_EQ(Sent(85), 0u);
}

// Two submissions complete in order; the second starts from Complete.
TEST_F(SampleQueueTest, TwoRequestsInOrder) {
  const SampleRequest a = Request(0, 0, 0, 1), b = Request(0, 0, 0, 2);
  OnCp([&] {
    pers_SampleSubmit(&a);
    pers_SampleSubmit(&b);
  });
  tk::RunFor(20);
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].context, 1u);
  EXPECT_EQ(g_done[1].context, 2u);
  EXPECT_FALSE(tk::Logged(PERS_LOG_SAMPLE_IDLE_QUEUED));
}

// Unexpected events are logged with state and event, never a stop.
TEST_F(SampleQueueTest, InvalidEventsAreLogged) {
  OnCp([] {
    const SampleRequest r = Request(0, 0, 0);
    pers_SampleSubmit(&r);
    pers_SampleDspReady();
  });
  EXPECT_TRUE(tk::Logged(PERS_LOG_SAMPLE_INVALID));
  bool found = false;
  for (const HalLogRecord& l : tk::Logs())
    if (l.line == PERS_LOG_SAMPLE_INVALID) found = found || (l.aux1 == SAMPLE_IDLE && l.aux2 == 2);
  EXPECT_TRUE(found);
}

// With switchRf the receiver configuration is saved, the sample's applied
// between the audio test switched off and on, and the saved one put back the
// same way after the DSP's undo; the RF event is the squelch reading of the
// sampled frequency, the result code its signal.
TEST_F(SampleQueueTest, SwitchingTheReceiverAroundTheSample) {
  const IotxrxRfConfig before = Config();
  ASSERT_NE(before.index, 1u);
  for (const bool carrier : {true, false}) {
    SCOPED_TRACE(carrier);
    g_done.clear();
    board_DspClearLogs();
    board_RfFpgaSetAirAt(kKey, -900, carrier);
    const SampleRequest r{kKey, 1, 3, OnDone, 1, 1, 2, 7};
    Submit(r);
    tk::RunFor(100);
    EXPECT_EQ(g_done, (std::vector<Done>{{7, 3, carrier ? uint8_t{1} : uint8_t{0}, -900}}));
    const std::string saved = "73/" + std::to_string(before.index);
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"84", "73/1", "74", "74", "85", saved, "74", "74"}))
        << "preparation; configuration and its squelch restart, audio test on; undo; the saved one, audio test on";
    const IotxrxRfConfig after = Config();
    EXPECT_EQ((std::vector<uint32_t>{after.kind, after.index, after.value}),
              (std::vector<uint32_t>{before.kind, before.index, before.value}));
  }
}

// A configuration RF control would stop the radio on is logged and not
// applied: nothing saved, switched or restored, and the sample completes at
// its owner result as one without switchRf.
TEST_F(SampleQueueTest, AnOutOfRangeConfigurationIsLoggedAndNotApplied) {
  board_RfFpgaSetAirAt(kKey, -900, true);
  const SampleRequest r{kKey, 1, 7, OnDone, 1, 1, 0, 7};  // kind 0 takes values 0..2
  Submit(r);
  tk::RunFor(100);
  EXPECT_EQ(g_done, (std::vector<Done>{{7, 7, 0, -900}}));
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"84", "85"}));
  bool found = false;
  for (const HalLogRecord& l : tk::Logs())
    found = found || (l.line == PERS_LOG_SAMPLE_CONFIG_RANGE && l.aux1 == (0u << 16 | 1u) && l.aux2 == 7u);
  EXPECT_TRUE(found);
}

// A signal report while the receiver is on another frequency does not reach
// the sample's owner result: nothing changes until its own frequency reports.
TEST_F(SampleQueueTest, AReportForAnotherFrequencyChangesNothing) {
  Submit(Request(kKey, 0, 0));
  tk::RunFor(50);
  ASSERT_EQ(pers_SampleState(), static_cast<uint32_t>(SAMPLE_MEASURE));
  RunOnTask(TASK_IO_HI, [] { iotxrx_SignalSetFrequency(kKey + 12'500); });
  Signal(-800);
  tk::RunFor(50);
  EXPECT_TRUE(g_done.empty());
  EXPECT_EQ(pers_SampleState(), static_cast<uint32_t>(SAMPLE_MEASURE));
  RunOnTask(TASK_IO_HI, [] { iotxrx_SignalSetFrequency(kKey); });
  Signal(-900);
  tk::RunFor(50);
  EXPECT_EQ(g_done, (std::vector<Done>{{7, 1, 0, -900}}));
}

// With a second-kind threshold pair configured, an owner result below its
// high value (kind 2, state 1) ends the wait for the RF event; above it
// (state 2) the sample waits for the squelch reading.
TEST_F(SampleQueueTest, ASecondKindResultBelowItsThresholdEndsTheRfWait) {
  OnCp([] {
    ThresholdRequest t{};
    t.second = 1;
    t.explicit_dbm = -80;
    iotxrx_SetThresholds(t);
  });
  board_DspSquelchSilent(true);
  struct Case {
    int16_t level;
    bool completes;
  };
  for (const Case c : {Case{-900, true}, Case{-700, false}}) {
    SCOPED_TRACE(c.level);
    g_done.clear();
    board_RfFpgaSetAirAt(kKey, c.level, true);
    Submit(Request(kKey, 1, 1));
    tk::RunFor(100);
    EXPECT_EQ(g_done.size(), c.completes ? 1u : 0u);
    if (!c.completes) {
      EXPECT_EQ(pers_SampleState(), static_cast<uint32_t>(SAMPLE_MEASURE));
      board_DspSquelchSilent(false);
      board_DspSetSquelch(true);  // a squelch report at once: the carrier of the air there
      tk::RunFor(50);
      ASSERT_EQ(g_done.size(), 1u);
    }
    EXPECT_EQ(g_done[0].result, c.level);
    EXPECT_EQ(g_done[0].rf_event, c.completes ? 0 : 1);
  }
}

// On a radio listening on its own channel the sample takes the receiver as
// the priority client and gives it back: the normal client is on its
// channel again afterwards.
class SampleOnARunningChannel : public StartedRadioTest {};

TEST_F(SampleOnARunningChannel, TheReceiverReturnsToTheChannel) {
  SelectChannelZero();
  ASSERT_EQ(board_RfFpgaRxFrequency(), 451'000'000);
  pers_SampleTapSet(nullptr);
  g_done.clear();
  const SampleRequest r{452'000'000, 0, 1, OnDone, 0, 1, 2, 9};
  RunOnTask(TASK_CP, [&r] { pers_SampleSubmit(&r); });
  ASSERT_EQ(tk::RunUntil([] { return pers_SampleState() == SAMPLE_MEASURE; }, 200), KERN_RUN_CONDITION);
  tk::RunFor(5);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), 452'000'000, 10) << "within the synthesizer's step";
  // Nothing on the air there yet: the owner result comes with the report.
  const uint8_t p[4] = {0, 0, static_cast<uint8_t>(-700 >> 8), static_cast<uint8_t>(-700 & 0xFF)};
  board_DspInjectUnsolicited(1, p, 4);
  tk::RunFor(100);
  EXPECT_EQ(g_done, (std::vector<Done>{{9, 1, 0, -700}}));
  EXPECT_EQ(board_RfFpgaRxFrequency(), 451'000'000);
  EXPECT_EQ(cp_ConvMachineView().state, CONV_LISTENING);
}

}  // namespace
