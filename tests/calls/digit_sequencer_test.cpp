// The tone digit sequencer on the CP task and the virtual clock: its timer
// events go through the CP task's routes. The caller's operations record
// what they are asked, with the time, and report the tone started at once
// and stopped when the sequencer's tone timer has run out.
#include <gtest/gtest.h>

#include "calls/digit_sequencer.h"
#include "cp/channel/conv_adapter.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/cp_task.h"
#include "platform/kernel/kernel.h"
#include "tests/calls/calls_fixture.h"

namespace digit_sequencer_test {

struct Op {
  std::string what;
  uint32_t code;
  uint64_t ms;
};
std::vector<Op> g_ops;
bool g_report = true;  // the operations answer with the tone started report

uint64_t Ms() { return kern_Now() / KERN_COUNTS_PER_MS; }
void StartTone(uint32_t code) {
  g_ops.push_back({"start", code, Ms()});
  if (g_report) call_DigitToneStarted(code);
}
void StopTones(uint32_t) { g_ops.push_back({"stop", 0, Ms()}); }
void SequenceIdleOp(uint32_t) { g_ops.push_back({"idle", 0, Ms()}); }
constexpr DigitToneOps kDigitOps = {StartTone, StopTones, SequenceIdleOp};

class DigitSequencerTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_ops.clear();
    g_report = true;
    // The booted test radio's CP task stays in its start-up state, which
    // drops the timer events; the running state routes them.
    OnCp([this] {
      saved_state_ = cp_CpStateGet();
      cp_CpStateSet(CP_STATE_RUNNING);
      call_DigitSequencerReset();
      cp_ConvAdapterTestReset();
      cp_ConvTestSetTransmitting(false);
    });
  }
  void TearDown() override {
    OnCp([this] {
      call_DigitSequencerReset();
      cp_ConvAdapterTestReset();
      cp_ConvTestSetTransmitting(false);
      cp_CpStateSet(saved_state_);
    });
    CallsTest::TearDown();
  }
  // Start delay 100, tone 50, long tone 200, gap 30, idle 400.
  static void Start(uint8_t held = 1, uint16_t gap = 30, uint16_t idle = 400) {
    OnCp([=] {
      const DigitTimings t{TASK_CP, 100, 50, 200, gap, idle};
      call_DigitSequencerStart(&t, &kDigitOps, held);
    }, 0);
  }
  static void Queue(const std::string& digits) {
    OnCp([=] {
      for (char c : digits) c == '!' ? (void)call_DigitSequencerQueueStop() : (void)call_DigitSequencerQueueDigit(c);
    }, 0);
  }
  // The tone-stopped report once each tone timer ran: the channel service
  // turns the tone off when the next tone or the stop is asked for; here the
  // test reports it after the tone time.
  static void StoppedAt(uint64_t ms) {
    tk::RunFor(ms);
    OnCp([] { call_DigitToneStopped(); }, 0);
  }
  uint32_t saved_state_ = 0;
  static std::vector<std::string> Whats() {
    std::vector<std::string> v;
    for (const Op& o : g_ops) v.push_back(o.what + (o.what == "start" ? " " + std::to_string(o.code) : ""));
    return v;
  }
};

TEST_F(DigitSequencerTest, CharactersGiveTheirCodes) {
  const std::string chars = "0123456789ABCD#*-";
  for (uint32_t i = 0; i < chars.size(); ++i) EXPECT_EQ(call_DigitCode(chars[i]), i) << chars[i];
  for (char c : {'a', 'E', ' ', '\0', 'p'}) EXPECT_EQ(call_DigitCode(c), CALL_DIGIT_NONE) << int(c);
}

// "12#" and "1-", each with a stop mark behind: the start delay, then each
// next entry once the previous tone's timer ran out; codes 14 and 16 run
// the long tone time. After the tone-stopped report the idle timer ends the
// sequence.
TEST_F(DigitSequencerTest, DigitsPlayWithTheirToneTimes) {
  for (const std::string digits : {"12#", "1-"}) {
    SCOPED_TRACE(digits);
    g_ops.clear();
    const uint64_t t0 = Ms();
    Start();
    Queue(digits + "!");
    EXPECT_TRUE(g_ops.empty()) << "the start delay runs first";
    tk::RunFor(1000);
    std::vector<std::string> want;
    for (char c : digits) want.push_back("start " + std::to_string(call_DigitCode(c)));
    want.push_back("stop");
    ASSERT_EQ(Whats(), want);
    EXPECT_NEAR(double(g_ops[0].ms - t0), 100.0, 10.0);
    for (size_t i = 0; i < digits.size(); ++i) {
      const double tone = call_DigitCode(digits[i]) > 13 ? 200.0 : 50.0;
      EXPECT_NEAR(double(g_ops[i + 1].ms - g_ops[i].ms), tone, 10.0) << i;
    }
    const uint64_t stopped = Ms();
    OnCp([] { call_DigitToneStopped(); }, 450);
    EXPECT_EQ(g_ops.back().what, "idle");
    EXPECT_NEAR(double(g_ops.back().ms - stopped), 400.0, 10.0);
  }
}

// A digit queued while a tone is on waits for the tone timer.
TEST_F(DigitSequencerTest, DigitQueuedDuringToneWaitsForTheToneTimer) {
  Start();
  Queue("1");
  tk::RunFor(110);
  ASSERT_EQ(Whats(), (std::vector<std::string>{"start 1"}));
  Queue("2");
  tk::RunFor(20);
  EXPECT_EQ(Whats(), (std::vector<std::string>{"start 1"}));
  tk::RunFor(40);
  EXPECT_EQ(Whats(), (std::vector<std::string>{"start 1", "start 2"}));
}

TEST_F(DigitSequencerTest, IdleNotAboveGapRunsAsGapPlusTen) {
  tk::ClearLogs();
  Start(1, 300, 200);
  tk::RunFor(1);
  EXPECT_EQ(call_DigitSequencerView().idleMs, 310);
  EXPECT_EQ(tk::LogCount(CALL_LOG_DIGIT_IDLE_SHORT), 1u);
}

TEST_F(DigitSequencerTest, StopMarkAfterTwoDigitsStopsOnceBothStarted) {
  Start();
  Queue("12!");
  tk::RunFor(120);
  EXPECT_EQ(Whats(), (std::vector<std::string>{"start 1"}));
  StoppedAt(60);
  tk::RunFor(40);
  EXPECT_EQ(Whats(), (std::vector<std::string>{"start 1", "start 2"}));
  StoppedAt(60);
  tk::RunFor(40);
  EXPECT_EQ(Whats(), (std::vector<std::string>{"start 1", "start 2", "stop"}));
}

// Fault mended: the ring holds 16 unsent entries; a 17th used to overtake
// the read index and lose the whole sequence. It is refused and logged, the
// 16 queued stay and play in order; a non-digit is logged and not queued.
TEST_F(DigitSequencerTest, SeventeenthUnsentEntryIsRefused) {
  tk::ClearLogs();
  Start();
  Queue("0123456789ABCD#*");
  bool seventeenth = true, letter = true;
  OnCp([&] {
    seventeenth = call_DigitSequencerQueueDigit('5');
    letter = call_DigitSequencerQueueDigit('x');
  }, 0);
  EXPECT_FALSE(seventeenth);
  EXPECT_FALSE(letter);
  EXPECT_EQ(tk::LogCount(CALL_LOG_DIGIT_RING_FULL), 1u);
  EXPECT_EQ(tk::LogCount(CALL_LOG_DIGIT_BAD_CHAR), 1u);
  EXPECT_EQ(call_DigitSequencerView().count, 16u);
  tk::RunFor(120);
  EXPECT_EQ(Whats(), (std::vector<std::string>{"start 0"}));
}

// Without the channel held and no channel mode busy, the pump asks the
// conventional channel for its transmitter: while it transmits the pump goes
// on at once; else it goes on when the channel enters TRANSMITTING; a second
// wait while one is pending is refused and logged (line 736).
TEST_F(DigitSequencerTest, WithoutTheChannelThePumpWaitsForTheTransmitter) {
  enum Transmitter { kTransmitting, kKeyedLater, kOtherPending };
  for (const Transmitter c : {kTransmitting, kKeyedLater, kOtherPending}) {
    SCOPED_TRACE(c);
    g_ops.clear();
    tk::ClearLogs();
    OnCp([c] {
      call_DigitSequencerReset();
      cp_ConvAdapterTestReset();
      cp_ConvTestSetTransmitting(c == kTransmitting);
      if (c == kOtherPending) (void)cp_ConvCallWhenTransmitting([] {});
    });
    Start(0);
    Queue("7");
    tk::RunFor(150);
    if (c == kTransmitting) {
      EXPECT_EQ(Whats(), (std::vector<std::string>{"start 7"})) << "the transmitter answered at once";
      EXPECT_EQ(tk::LogCount(CALL_LOG_DIGIT_NO_CHANNEL), 0u);
      continue;
    }
    EXPECT_TRUE(g_ops.empty());
    if (c == kOtherPending) {
      EXPECT_GE(tk::LogCount(CALL_LOG_DIGIT_NO_CHANNEL), 1u) << "the channel refused a second one-shot";
      EXPECT_GE(tk::LogCount(CP_LOG_ADAPTER_ONE_SHOT), 1u);
      continue;
    }
    EXPECT_GE(tk::LogCount(CALL_LOG_DIGIT_NO_CHANNEL), 1u) << "the start event's pump found the queue's one pending";
    ASSERT_NE(cp_ConvAdapterView().one_shot, nullptr);
    OnCp([] { cp_ConvHookTable()->on_transmitting(); }, 5);
    EXPECT_EQ(Whats(), (std::vector<std::string>{"start 7"})) << "the entry to TRANSMITTING posted the pump";
  }
}

}  // namespace digit_sequencer_test
