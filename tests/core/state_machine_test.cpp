// Cell-coded state machines: every cell code in both code variants, the
// history ring, the record-argument dispatch and out-of-range events.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/state_machine.h"
#include "platform/testkit/testkit.h"

namespace {

constexpr uint32_t kS = 3;
constexpr uint32_t kE = 3;
constexpr uint32_t kLine = 4711;

int32_t g_cells[kS * kE];
SmCellMachine g_m;
SmHistory g_hist;
std::vector<int> g_entered;
// Set by a test: state 0's entry dispatches this event once (-1: none).
int g_redispatch = -1;
uint32_t g_seen_state;
uint32_t g_seen_event;

void Enter0();
void Enter1() { g_entered.push_back(1); }
// State 2 has no entry handler: transitions into it are not taken.
constexpr SmEntryFn kEntries[kS] = {Enter0, Enter1, nullptr};
constexpr SmCellDef kStd = {kS, kE, g_cells, kEntries, kLine, 0};
constexpr SmCellDef kSwapped = {kS, kE, g_cells, kEntries, kLine, SM_SWAPPED_CODES};
constexpr SmCellDef kDropping = {kS, kE, g_cells, kEntries, kLine, SM_DROP_HIGH_EVENTS};
const SmCellDef* g_def = &kStd;

void Enter0() {
  g_entered.push_back(0);
  g_seen_state = g_m.state;
  g_seen_event = g_m.last_event;
  if (g_redispatch >= 0) {
    const auto e = static_cast<uint32_t>(g_redispatch);
    g_redispatch = -1;
    sm_CellDispatch(&g_m, *g_def, e);
  }
}

class StateMachineTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    Reset();
  }
  // A fresh machine and table between the cases of one test.
  void Reset() {
    tk::ClearLogs();
    g_m = {};
    g_hist = {};
    g_entered.clear();
    g_redispatch = -1;
    g_def = &kStd;
    for (int32_t& c : g_cells) c = sm_Ignore(kS);
  }
  void Start(const SmCellDef& def, bool history = true) {
    g_def = &def;
    g_m.history = history ? &g_hist : nullptr;
    sm_CellStart(&g_m, def);
    g_entered.clear();
  }
};

TEST_F(StateMachineTest, CellCodesInBothVariants) {
  enum Outcome { kNone, kLog, kFatal };
  struct Case {
    bool swapped;
    int32_t cell;
    uint32_t state, previous;
    int entered;  // -1: no entry handler ran
    uint32_t index;
    Outcome outcome;
  };
  const Case cases[] = {
      {false, 0, 0, 1, 0, 1, kNone},  {false, 1, 1, 1, 1, 1, kNone},   {false, 2, 1, 0, -1, 1, kNone},
      {false, 3, 1, 0, -1, 1, kNone}, {false, 4, 1, 0, -1, 0, kNone},  {false, 5, 1, 0, -1, 1, kLog},
      {false, 6, 1, 0, -1, 1, kFatal}, {false, 7, 1, 0, -1, 1, kFatal},
      {true, 0, 0, 1, 0, 1, kNone},   {true, 1, 1, 1, 1, 1, kNone},    {true, 2, 1, 0, -1, 1, kNone},
      {true, 3, 1, 0, -1, 1, kNone},  {true, 4, 1, 0, -1, 0, kNone},   {true, 5, 1, 0, -1, 1, kFatal},
      {true, 6, 1, 0, -1, 1, kLog},   {true, 7, 1, 0, -1, 1, kLog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "swapped " << c.swapped << " cell " << c.cell);
    Reset();
    Start(c.swapped ? kSwapped : kStd);
    g_m.state = 1;
    g_cells[1 * kE + 2] = c.cell;
    if (c.outcome == kFatal) {
      EXPECT_FATAL(sm_CellDispatch(&g_m, *g_def, 2), 1u, 2u);
    } else {
      sm_CellDispatch(&g_m, *g_def, 2);
      EXPECT_EQ(g_m.last_event, kE + 1);
    }
    EXPECT_EQ(g_m.state, c.state);
    EXPECT_EQ(g_m.previous, c.previous);
    EXPECT_EQ(g_entered, c.entered < 0 ? std::vector<int>{} : std::vector<int>{c.entered});
    EXPECT_EQ(g_hist.index, c.index);
    EXPECT_EQ(g_hist.ring[0].event, 2);
    EXPECT_EQ(g_hist.ring[0].cell, c.cell);
    EXPECT_EQ(g_hist.ring[0].started, hal_DataAddr32(&g_m));
    EXPECT_EQ(tk::LogCount(kLine), c.outcome == kLog ? 1u : 0u);
    if (c.outcome == kLog) {
      EXPECT_EQ(tk::Logs().back().aux1, 1u);
      EXPECT_EQ(tk::Logs().back().aux2, 2u);
    }
  }
}

TEST_F(StateMachineTest, NotStartedIgnoresEverything) {
  g_cells[0] = sm_Invalid(kS);
  g_m.history = &g_hist;
  g_m.last_event = 77;
  sm_CellDispatch(&g_m, kStd, 0);
  sm_CellDispatch(&g_m, kStd, 9);
  const int32_t rec[2] = {0, 5};
  sm_CellDispatchRecord(&g_m, kStd, rec);
  EXPECT_EQ(g_m.last_event, 77u);
  EXPECT_EQ(g_hist.ring[0].cell, 0);
  EXPECT_FALSE(tk::Logged(kLine));
  EXPECT_TRUE(g_entered.empty());
}

TEST_F(StateMachineTest, StartEntersStateZeroAlreadyStarted) {
  g_m.state = 2;
  g_m.previous = 1;
  g_cells[0 * kE + 1] = 1;
  g_redispatch = 1;
  g_def = &kStd;
  sm_CellStart(&g_m, kStd);
  EXPECT_EQ(g_entered, (std::vector<int>{0, 1}));
  EXPECT_EQ(g_seen_state, 0u);
  EXPECT_EQ(g_seen_event, kE + 1);
  EXPECT_EQ(g_m.state, 1u);
  EXPECT_EQ(g_m.previous, 0u);
}

TEST_F(StateMachineTest, EntryDispatchSeesNewStateAndNestsInHistory) {
  Start(kStd);
  g_m.state = 1;
  g_cells[1 * kE + 0] = 0;  // 1 --0--> 0, whose entry sends 2
  g_cells[0 * kE + 2] = 1;  // 0 --2--> 1
  g_redispatch = 2;
  sm_CellDispatch(&g_m, kStd, 0);
  EXPECT_EQ(g_seen_state, 0u);
  EXPECT_EQ(g_seen_event, 0u);
  EXPECT_EQ(g_entered, (std::vector<int>{0, 1}));
  EXPECT_EQ(g_m.state, 1u);
  EXPECT_EQ(g_m.previous, 0u);
  EXPECT_EQ(g_m.last_event, kE + 1);
  // The cause first, then the event its entry sent; nothing skipped.
  EXPECT_EQ(g_hist.index, 2u);
  EXPECT_EQ(g_hist.ring[0].event, 0);
  EXPECT_EQ(g_hist.ring[0].cell, 0);
  EXPECT_EQ(g_hist.ring[1].event, 2);
  EXPECT_EQ(g_hist.ring[1].cell, 1);
}

TEST_F(StateMachineTest, HistoryRingWrapsAndUnrecordedEntryIsOverwritten) {
  Start(kStd);
  g_cells[0 * kE + 0] = sm_IgnoreUnrecorded(kS);
  g_cells[0 * kE + 1] = sm_Ignore(kS);
  sm_CellDispatch(&g_m, kStd, 0);
  EXPECT_EQ(g_hist.index, 0u);
  EXPECT_EQ(g_hist.ring[0].event, 0);
  for (uint32_t i = 0; i < SM_HISTORY_ENTRIES; ++i) sm_CellDispatch(&g_m, kStd, 1);
  EXPECT_EQ(g_hist.index, 0u);
  EXPECT_EQ(g_hist.ring[0].event, 1);
  sm_CellDispatch(&g_m, kStd, 0);  // the 51st entry lands on the first
  EXPECT_EQ(g_hist.ring[0].event, 0);
  EXPECT_EQ(g_hist.ring[0].cell, sm_IgnoreUnrecorded(kS));
  EXPECT_EQ(g_hist.ring[1].event, 1);
}

TEST_F(StateMachineTest, OutOfRangeEventsAndStates) {
  Start(kStd);
  EXPECT_FATAL(sm_CellDispatch(&g_m, kStd, kE), 0u, kE);
  Reset();
  Start(kDropping);
  sm_CellDispatch(&g_m, kDropping, kE);
  EXPECT_EQ(g_m.last_event, kE + 1);
  EXPECT_EQ(g_hist.index, 0u);
  EXPECT_FALSE(tk::Logged(kLine));
  g_m.state = kS;
  EXPECT_FATAL(sm_CellDispatch(&g_m, kDropping, 0), kS, 0u);
  Reset();
  Start(kStd);
  g_cells[0] = sm_Invalid(kS) + 3;  // not a cell code: a broken table
  EXPECT_FATAL(sm_CellDispatch(&g_m, kStd, 0), 0u, 0u);
}

TEST_F(StateMachineTest, RecordArgumentDispatch) {
  struct Case {
    int32_t event;
    bool fatal;
    uint32_t index;
    int entered;
  };
  const Case cases[] = {
      {0, false, 1, 1},
      {static_cast<int32_t>(kE) - 1, false, 1, -1},
      {static_cast<int32_t>(kE), false, 0, -1},  // dropped, no log
      {1000, false, 0, -1},
      {-1, true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    Reset();
    Start(kStd);
    g_cells[0 * kE + 0] = 1;
    g_cells[0 * kE + 2] = sm_Invalid(kS);
    const int32_t rec[3] = {c.event, 0x55, 0x66};
    if (c.fatal) {
      EXPECT_FATAL(sm_CellDispatchRecord(&g_m, kStd, rec), 0u, 0xFFFFFFFFu);
    } else {
      sm_CellDispatchRecord(&g_m, kStd, rec);
      EXPECT_EQ(g_m.last_event, kE + 1);
      EXPECT_EQ(tk::LogCount(kLine), c.event == 2 ? 1u : 0u);
    }
    EXPECT_EQ(g_hist.index, c.index);
    EXPECT_EQ(g_entered, c.entered < 0 ? std::vector<int>{} : std::vector<int>{c.entered});
  }
}

}  // namespace
