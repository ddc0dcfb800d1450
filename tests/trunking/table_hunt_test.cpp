// Channel table hunt machine on a booted radio with a small channel table:
// the passes that give up at once, stops (a repeated one logged, one stopped
// result), invalid cells and the judgement of a measured pass by mode.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/core/boot_fixture.h"
#include "tests/trunking/table_kit.h"
#include "trunking/channel_table.h"
#include "trunking/operation_state.h"
#include "trunking/table_hunt.h"

namespace table_hunt_test {

std::vector<uint32_t> g_hunt_results;
void Capture(uint32_t result) { g_hunt_results.push_back(result); }

class TableHuntTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TableKitRadio();
    g_hunt_results.clear();
    Cp([] {
      TableKitStart();
      trk_TableHuntTestPowerUp();
      trk_TableHuntInit(Capture);
    });
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static uint32_t State() {
    uint32_t s = 0;
    Cp([&s] { s = trk_TableHuntTestState(); });
    return s;
  }
  static size_t InvalidLogged(uint32_t state, uint32_t event) {
    size_t n = 0;
    for (const HalLogRecord& r : tk::Logs())
      if (r.line == TRK_LOG_TABLE_HUNT_INVALID && r.aux1 == state && r.aux2 == event) ++n;
    return n;
  }
};

// Passes that end before any measurement: an empty table in mode 0, one
// candidate in mode 1.
TEST_F(TableHuntTest, GivesUpWithoutCandidates) {
  Cp([] { trk_TableHuntStart(0); });
  tk::RunFor(10);
  EXPECT_EQ(g_hunt_results, (std::vector<uint32_t>{TRK_SEARCH_NOT_FOUND}));
  EXPECT_EQ(State(), TRK_HUNT_IDLE);

  g_hunt_results.clear();
  Cp([] {
    trk_SetSearchState(TableKitAdd(1, 1), 3);
    trk_TableHuntStart(1);
  });
  tk::RunFor(100);
  EXPECT_EQ(State(), TRK_HUNT_PREPARE) << "the short hunt waits one step";
  EXPECT_TRUE(g_hunt_results.empty());
  tk::RunFor(200);
  EXPECT_EQ(g_hunt_results, (std::vector<uint32_t>{TRK_SEARCH_NOT_FOUND}));
  EXPECT_EQ(State(), TRK_HUNT_IDLE);
}

// A stop while idle or preparing reports "stopped" once; a second stop while
// stopping is logged and served by the same result; invalid cells are logged
// with the state and the event and change nothing.
TEST_F(TableHuntTest, StopsAndInvalidCells) {
  Cp([] { trk_TableHuntStop(); });
  tk::RunFor(10);
  EXPECT_EQ(g_hunt_results, (std::vector<uint32_t>{TRK_SEARCH_STOPPED}));
  EXPECT_EQ(State(), TRK_HUNT_IDLE);

  g_hunt_results.clear();
  Cp([] {
    TableKitAdd(1, 1);
    trk_TableHuntStart(0);
    EXPECT_TRUE(trk_TableHuntActive()) << "a posted start counts";
  });
  tk::RunFor(10);
  ASSERT_EQ(State(), TRK_HUNT_PREPARE);
  Cp([] {
    trk_TableHuntStop();
    trk_TableHuntStop();
  });
  tk::RunFor(500);
  EXPECT_EQ(g_hunt_results, (std::vector<uint32_t>{TRK_SEARCH_STOPPED}));
  EXPECT_EQ(InvalidLogged(TRK_HUNT_STOPPING, TRK_HUNT_EV_STOP), 1u);
  EXPECT_EQ(State(), TRK_HUNT_IDLE);
  EXPECT_EQ(tk::LastFatal(), nullptr);

  Cp([] {
    trk_TableHuntEvent(TRK_HUNT_EV_TUNED);
    trk_TableHuntEvent(TRK_HUNT_EV_DONE);
  });
  tk::RunFor(10);
  EXPECT_EQ(InvalidLogged(TRK_HUNT_IDLE, TRK_HUNT_EV_TUNED), 1u);
  EXPECT_EQ(InvalidLogged(TRK_HUNT_IDLE, TRK_HUNT_EV_DONE), 1u);
  EXPECT_EQ(State(), TRK_HUNT_IDLE);
}

// The judgement of a measured pass: a failed tuning is a pass without a
// site; in mode 0 without good candidates the second measurement gives up.
TEST_F(TableHuntTest, MeasuredPassByMode) {
  struct Case {
    const char* what;
    uint32_t mode;
    uint8_t marksCleared;
    std::vector<uint32_t> reports;  // trk_HuntMeasured(ok) in order
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      {"background, tuned", 2, 0, {1}, {TRK_SEARCH_FOUND}},
      {"preferred site, tuning failed", 3, 0, {0}, {TRK_SEARCH_NOT_FOUND}},
      {"short, tuning failed", 1, 0, {0}, {TRK_SEARCH_NOT_FOUND}},
      {"extended, tuning failed: another pass", 0, 0, {0}, {}},
      {"extended, tuning failed after the marks were cleared", 0, 1, {0}, {TRK_SEARCH_NOT_FOUND}},
      {"extended without good candidates: the second gives up", 0, 0, {1, 1, 1},
       {TRK_SEARCH_FOUND, TRK_SEARCH_NOT_FOUND, TRK_SEARCH_FOUND}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_hunt_results.clear();
    Cp([&c] {
      TableHuntView* v = trk_TableHuntTestEdit();
      v->activeMode = c.mode;
      v->marksCleared = c.marksCleared;
      v->emptyPasses = 0;
    });
    for (uint32_t ok : c.reports) {
      Cp([ok] { trk_HuntMeasured(ok); });
      tk::RunFor(10);
    }
    EXPECT_EQ(g_hunt_results, c.want);
  }
}

}  // namespace table_hunt_test
