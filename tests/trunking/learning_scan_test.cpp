// Learning scan machine: every cell of its table, the batches it measures
// (known, out-of-band, type-2 and repeated frequencies left out), the
// choice of the frequency to tune with and without detection required, the
// refusals that end a scan or a candidate instead of the radio, and the
// candidates it offers the channel check. A booted radio with a small
// channel table; the machine's entries run for real except in the table
// test.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cp/channel/phys_channel.h"
#include "cp/scan/channel_sweep.h"
#include "tests/core/boot_fixture.h"
#include "tests/trunking/table_kit.h"
#include "trunking/learning_scan.h"
#include "trunking/operation_state.h"
#include "trunking/site_choice.h"
#include "trunking/site_list.h"

namespace learning_scan_test {

std::vector<uint32_t> g_learning_results;
void LearningCapture(uint32_t result) { g_learning_results.push_back(result); }

constexpr uint32_t kOutOfBandHz = 100'000'000;
// Frequencies of no channel table entry.
constexpr uint32_t NewHz(uint16_t n) { return kTableBaseHz + (300u + n) * kTableSpacingHz; }

class LearningScanTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TableKitRadio();
    g_learning_results.clear();
    Cp([] {
      TableKitStart();
      trk_LearningTestPowerUp();
      trk_SiteListTestSetFrequencies(nullptr, 0);
    });
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static void List(const std::vector<TrkSystemFrequency>& list) {
    trk_SiteListTestSetFrequencies(list.data(), static_cast<uint16_t>(list.size()));
  }
  static TrkSystemFrequency Freq(uint32_t rx, uint16_t type = 0) { return {rx, rx + 5'000'000, 0, type}; }
  static std::vector<uint8_t> Included() {
    std::vector<uint8_t> out;
    for (uint32_t j = 0; j < TRK_LEARNING_BATCH; ++j) out.push_back(trk_LearningTestIncluded(j));
    return out;
  }
};

// The table as designed: a next state, or ignored (kIg), invalid and
// logged (kIv), fatal (kFt).
constexpr int32_t kIg = -1;
constexpr int32_t kIv = -2;
constexpr int32_t kFt = -3;
constexpr int32_t kTable[TRK_LEARNING_STATES][TRK_LEARNING_EVENTS] = {
    //  0     1     2     3     4     5     6     7     8     9    10
    {  1,   8, kFt, kIv, kFt, kIv, kIv,   8, kIg, kIv, kFt},  // idle
    {kIv,   2,   8,   1,   3, kIv, kIv, kIg, kIg, kIv, kFt},  // measure batch
    {kIv, kIg, kFt,   7, kFt, kIv, kIv, kIg, kIg, kIv, kIg},  // measuring, stop pending
    {kIv,   6, kFt, kFt, kFt, kIv, kIv, kIg, kIg, kIv,   4},  // await hunt release
    {kIv,   6,   8, kFt, kFt,   5,   4, kIg, kIg, kIg, kFt},  // choose and tune
    {kIv,   8, kFt, kFt, kFt, kFt, kFt,   8,   4,   4, kFt},  // dwell
    {kIv, kIv, kFt, kFt, kFt,   8,   8, kIg, kIg, kIg,   8},  // stopping
    {kIv, kIv, kFt, kFt, kFt, kIg, kIg, kIg, kIg, kIg,   8},  // stop after measurement
    {kFt, kFt,   0, kFt, kFt, kFt, kFt, kFt, kFt, kFt, kFt},  // report
};

// The machine's table alone: its cells and invalid-event line on a machine
// of the test's own whose entries only note the state entered.
uint32_t g_entered = 0xFF;
template <uint32_t kState>
void NoteEntry() {
  g_entered = kState;
}
constexpr SmEntryFn kNotedEntries[] = {NoteEntry<0>, NoteEntry<1>, NoteEntry<2>, NoteEntry<3>, NoteEntry<4>,
                                       NoteEntry<5>, NoteEntry<6>, NoteEntry<7>, NoteEntry<8>};
static_assert(sizeof kNotedEntries / sizeof kNotedEntries[0] == TRK_LEARNING_STATES);

// Each cell: the state and its entry, the previous state, the last-event
// word back at 12, the invalid log with state and event, the fatal stop with
// state and event.
TEST_F(LearningScanTest, EveryCell) {
  SmCellDef def = trk_LearningDef();
  ASSERT_EQ(def.states, TRK_LEARNING_STATES);
  ASSERT_EQ(def.events, TRK_LEARNING_EVENTS);
  def.entry = kNotedEntries;
  for (uint32_t s = 0; s < TRK_LEARNING_STATES; ++s) {
    for (uint32_t e = 0; e < TRK_LEARNING_EVENTS; ++e) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      const int32_t cell = kTable[s][e];
      SmCellMachine m = {};
      sm_CellStart(&m, def);
      m.state = s;
      m.previous = s;
      g_entered = 0xFF;
      tk::ClearLogs();
      if (cell == kFt) {
        EXPECT_FATAL(sm_CellDispatch(&m, def, e), s, e);
        continue;
      }
      sm_CellDispatch(&m, def, e);
      EXPECT_EQ(m.last_event, TRK_LEARNING_EVENTS + 1);
      if (cell >= 0) {
        EXPECT_EQ(m.state, static_cast<uint32_t>(cell));
        EXPECT_EQ(g_entered, static_cast<uint32_t>(cell));
        EXPECT_EQ(m.previous, s);
      } else {
        EXPECT_EQ(m.state, s);
        EXPECT_EQ(g_entered, 0xFFu);
      }
      ASSERT_EQ(tk::LogCount(TRK_LOG_LEARNING_INVALID), cell == kIv ? 1u : 0u);
      if (cell == kIv) {
        EXPECT_EQ(tk::Logs().back().aux1, s);
        EXPECT_EQ(tk::Logs().back().aux2, e);
      }
    }
  }
}

// A list with nothing to measure finds nothing at once; a first batch holding only known,
// out-of-band and type-2 frequencies is skipped for the next 20; a repeat is
// measured once, in its batch or after an earlier one measured it; a type-2
// record does not keep a later record of the same frequency from being
// measured.
TEST_F(LearningScanTest, BatchesLeaveOutWhatNeedsNoMeasurement) {
  Cp([] {
    List({Freq(NewHz(0), 2)});
    trk_LearningStart(LearningCapture);
  });
  tk::RunFor(10);
  EXPECT_EQ(g_learning_results, std::vector<uint32_t>{TRK_SEARCH_NOT_FOUND});
  EXPECT_EQ(trk_LearningTestState(), TRK_LEARN_IDLE);
  // No list at all (its provider has none yet): the start waits for a stop
  // or a found control channel.
  g_learning_results.clear();
  Cp([] {
    List({});
    trk_LearningStart(LearningCapture);
    EXPECT_EQ(trk_LearningTestEdit()->waitingWithoutList, 1u);
    trk_LearningEvent(TRK_LEARN_EV_HUNT);
    trk_LearningEvent(TRK_LEARN_EV_FOUND);
    trk_LearningStart(LearningCapture);
    trk_LearningEvent(TRK_LEARN_EV_STOP);
  });
  tk::RunFor(10);
  EXPECT_EQ(g_learning_results, (std::vector<uint32_t>{TRK_SEARCH_FOUND, TRK_SEARCH_STOPPED}));
  EXPECT_EQ(trk_LearningTestState(), TRK_LEARN_IDLE);

  const uint32_t known = TableKitRxHz(1);
  const uint32_t a = NewHz(0), b = NewHz(1), c = NewHz(2), d = NewHz(3);
  std::vector<TrkSystemFrequency> list;
  for (uint32_t i = 0; i < 20; ++i) list.push_back(i % 3 == 0 ? Freq(known) : i % 3 == 1 ? Freq(kOutOfBandHz) : Freq(a, 2));
  list.insert(list.end(), {Freq(b), Freq(b), Freq(a), Freq(c, 2)});
  while (list.size() < 40) list.push_back(Freq(known));
  list.insert(list.end(), {Freq(b), Freq(d), Freq(known), Freq(d), Freq(kOutOfBandHz)});
  g_learning_results.clear();
  Cp([&list] {
    TableKitAdd(1, 1);
    List(list);
    // The sweep is busy: the request is refused, the batches stay readable.
    cp_ChannelSweepTestStateSet(CP_SWEEP_RUNNING);
    trk_LearningStart(LearningCapture);
    const LearningView* v = trk_LearningTestEdit();
    EXPECT_EQ(v->count, 45u);
    EXPECT_EQ(v->batchStart, 20u) << "the first 20 hold nothing to measure";
    EXPECT_EQ(v->batchSize, 20u);
    std::vector<uint8_t> want(TRK_LEARNING_BATCH, 0);
    want[0] = want[2] = 1;
    EXPECT_EQ(Included(), want);
    // The second batch after the first was measured (b at index 20).
    trk_LearningTestSetMeasured(20, -800, 0);
    trk_LearningTestSet(TRK_LEARN_MEASURE);
    trk_LearningTestEdit()->firstBatch = 0;
    trk_LearningTestDispatch(TRK_LEARN_EV_RESULTS);
    EXPECT_EQ(v->batchStart, 40u);
    EXPECT_EQ(v->batchSize, 5u);
    want.assign(TRK_LEARNING_BATCH, 0);
    want[1] = 1;
    EXPECT_EQ(Included(), want) << "b was measured, d is measured once";
    EXPECT_EQ(trk_LearningTestLevel(20), -800) << "an earlier batch's level stays";
    cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE);
    trk_LearningTestPowerUp();
  });
  tk::RunFor(10);
  EXPECT_EQ(g_learning_results, (std::vector<uint32_t>{TRK_SEARCH_NOT_FOUND, TRK_SEARCH_NOT_FOUND}))
      << "each refused batch ends its scan";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The choice from the measured levels: the strongest, the first of equals,
// at least -rssiAcceptance; with detection required only a detected choice
// counts, and after index 0 only indices not ruled out compete. A choice is
// consumed and its index kept.
TEST_F(LearningScanTest, ChoiceWithAndWithoutDetection) {
  int32_t acceptance = 0;
  Cp([&acceptance] { acceptance = trk_GetAcceptance(); });
  const auto edge = static_cast<int16_t>(-acceptance);
  struct Case {
    const char* what;
    uint8_t detect;
    std::vector<int16_t> levels;
    std::vector<uint32_t> heard;
    int32_t want;  // the index tuned, -1 nothing found
  };
  const Case cases[] = {
      {"strongest, first of equals", 0, {-900, -700, -700, -2000}, {0, 0, 0, 0}, 1},
      {"at the acceptance edge", 0, {edge, -2000, -2000, -2000}, {0, 0, 0, 0}, 0},
      {"below the acceptance", 0, {static_cast<int16_t>(edge - 1), -2000, -2000, -2000}, {1, 1, 1, 1}, -1},
      {"detected, the ruled-out stronger skipped", 1, {-900, -500, -800, -700}, {0, 2, 1, 1}, 3},
      {"strongest not detected", 1, {-900, -600, -800, -700}, {1, 0, 1, 1}, -1},
      {"index 0 ruled out still starts the choice", 1, {-500, -700, -800, -900}, {2, 1, 1, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_learning_results.clear();
    Cp([&c] {
      trk_LearningTestPowerUp();
      List({Freq(NewHz(0)), Freq(NewHz(1)), Freq(NewHz(2)), Freq(NewHz(3))});
      TrkLearningSlot slot{0xFFFF, 0, 0, 0};
      ASSERT_TRUE(trk_LearningNextCandidate(&slot));  // the list taken
      for (uint16_t i = 0; i < 4; ++i) trk_LearningTestSetMeasured(i, c.levels[i], c.heard[i]);
      trk_LearningTestEdit()->requireDetection = c.detect;
      trk_LearningTestEdit()->cursor = 0xFFFF;
      trk_LearningTestSet(TRK_LEARN_AWAIT_RELEASE);
      trk_LearningStart(LearningCapture);  // the completion stored; the start itself is logged here
      trk_LearningTestDispatch(TRK_LEARN_EV_RELEASED);
      if (c.want >= 0) {
        EXPECT_EQ(trk_LearningTestEdit()->cursor, c.want);
        EXPECT_EQ(trk_LearningTestLevel(static_cast<uint16_t>(c.want)), TRK_LEARNING_NO_LEVEL) << "consumed";
        EXPECT_EQ(trk_LearningTestHeard(static_cast<uint16_t>(c.want)), 0u);
      } else {
        EXPECT_EQ(trk_LearningTestState(), TRK_LEARN_IDLE);
      }
      trk_LearningTestPowerUp();  // a tuning completion finds the machine gone
    });
    tk::RunFor(300);
    EXPECT_EQ(g_learning_results, c.want >= 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{TRK_SEARCH_NOT_FOUND});
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// Tuning requests that are refused (one is pending) count as failed
// tunings: every other candidate is tried, then the scan finds nothing.
TEST_F(LearningScanTest, RefusedTuningTriesTheNextCandidate) {
  Cp([] {
    List({Freq(NewHz(0)), Freq(NewHz(1)), Freq(NewHz(2))});
    TrkLearningSlot slot{0xFFFF, 0, 0, 0};
    ASSERT_TRUE(trk_LearningNextCandidate(&slot));
    for (uint16_t i = 0; i < 3; ++i) trk_LearningTestSetMeasured(i, static_cast<int16_t>(-700 - i), 0);
    trk_LearningTestEdit()->requireDetection = 0;
    trk_LearningTestSet(TRK_LEARN_AWAIT_RELEASE);
    trk_LearningStart(LearningCapture);  // the completion stored; the start itself is logged here
    trk_LearningTestDispatch(TRK_LEARN_EV_RELEASED);
    ASSERT_EQ(trk_LearningTestEdit()->cursor, 0u) << "the first tuning is accepted and pending";
    trk_LearningTestSet(TRK_LEARN_AWAIT_RELEASE);
    trk_LearningTestDispatch(TRK_LEARN_EV_RELEASED);
  });
  tk::RunFor(20);
  EXPECT_EQ(g_learning_results, std::vector<uint32_t>{TRK_SEARCH_NOT_FOUND});
  Cp([] {
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(trk_LearningTestLevel(i), TRK_LEARNING_NO_LEVEL) << i;
    trk_LearningTestPowerUp();  // the pending tuning's completion finds the machine gone
  });
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The channel check's candidates: after the slot's index, wrapping, never
// the current receive frequency or a known one; none in an empty list or
// one of only such frequencies.
TEST_F(LearningScanTest, NextCandidateWrapsAndExcludes) {
  Cp([] {
    TrkLearningSlot slot{0xFFFF, 0, 0, 0};
    EXPECT_FALSE(trk_LearningNextCandidate(&slot)) << "empty list";
    TableKitAdd(1, 1);
    const uint32_t current = cp_GetRxFrequency();
    List({Freq(current), Freq(NewHz(0), 1), Freq(TableKitRxHz(1)), Freq(NewHz(1), 3)});
    std::vector<uint16_t> picked;
    for (int n = 0; n < 3; ++n) {
      ASSERT_TRUE(trk_LearningNextCandidate(&slot));
      picked.push_back(slot.index);
    }
    EXPECT_EQ(picked, (std::vector<uint16_t>{1, 3, 1}));
    EXPECT_EQ(slot.rx, NewHz(0));
    EXPECT_EQ(slot.tx, NewHz(0) + 5'000'000);
    EXPECT_EQ(slot.cchType, 1u);

    trk_LearningTestPowerUp();
    List({Freq(current), Freq(TableKitRxHz(1))});
    slot = {0xFFFF, 0, 0, 0};
    EXPECT_FALSE(trk_LearningNextCandidate(&slot));
  });
}

}  // namespace learning_scan_test
