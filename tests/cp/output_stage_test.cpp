// The output stage machine on the virtual clock, the classification, the
// minimum level conversion, volume requests and the output level.
#include <gtest/gtest.h>

#include "radio_hw/audio_routes.h"
#include "tests/cp/cp_audio_fixture.h"

namespace {

using Cmds = std::vector<std::pair<uint16_t, uint32_t>>;

class OutputStageTest : public CpAudioTest {
 protected:
  struct Change {
    uint32_t ms, state;
  };
  // Posts the events at their times (ms from now) and records each state
  // change with its time, for run_ms.
  std::vector<Change> Run(std::vector<std::pair<uint32_t, uint32_t>> events, uint32_t run_ms) {
    std::vector<Change> out;
    uint32_t last = cp_OutputStageView().state;
    size_t next = 0;
    for (uint32_t t = 0; t <= run_ms; ++t) {
      while (next < events.size() && events[next].first == t) cp_StateMachineEventSelect(events[next++].second);
      tk::RunFor(1);
      const uint32_t s = cp_OutputStageView().state;
      if (s != last) out.push_back({t, s});
      last = s;
    }
    return out;
  }
  static void ExpectNear(const std::vector<Change>& got, const std::vector<Change>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].state, want[i].state) << i;
      // Timers run whole 10 ms ticks and never early: up to a tick and a
      // half late each, two timers in a row at most.
      EXPECT_GE(got[i].ms, want[i].ms) << i;
      EXPECT_LE(got[i].ms, want[i].ms + 22) << i;
    }
  }
};

TEST_F(OutputStageTest, MachineOnTheVirtualClock) {
  OnCp([] { cp_OutputStageInit(); });
  // A burst from off: starting for 50 ms, releasing for 50 ms, off.
  ExpectNear(Run({{0, 2}}, 200), {{0, 1}, {50, 2}, {100, 0}});
  // A second burst while releasing extends it by 50 ms from that moment.
  ExpectNear(Run({{0, 2}, {80, 2}}, 250), {{0, 1}, {50, 2}, {130, 0}});
  // Full on while starting: on when the step timer expires, not before.
  ExpectNear(Run({{0, 2}, {20, 1}}, 100), {{0, 1}, {50, 3}});
  // Release from on: releasing, then off; full on while releasing: on at once.
  ExpectNear(Run({{0, 0}, {30, 1}, {60, 0}}, 200), {{0, 2}, {30, 3}, {60, 2}, {110, 0}});
  // Release during starting: pending cleared, the step still leads to off.
  ExpectNear(Run({{0, 1}, {10, 0}}, 200), {{0, 1}, {50, 2}, {100, 0}});
  EXPECT_EQ(cp_OutputStageView().pending, 0u);
}

TEST_F(OutputStageTest, ClassificationAndLevels) {
  OnCp([] { cp_AudioLevelsInit(5); });  // no instance 1: fixed and minimum 32
  EXPECT_EQ(cp_OutputStageView().fixed, 32u);
  EXPECT_EQ(cp_OutputStageView().minimum, 32u);
  struct Case {
    uint16_t bits;
    uint8_t a, b, override2, minimum;
    uint32_t kind;
  };
  const Case cases[] = {
      {0x1, 1, 0, 0, 64, 0},  {0x0, 0, 1, 0, 64, 1}, {0x0, 0, 0, 0, 64, 0},  {0x4, 0, 0, 0, 64, 0},
      {0x4, 0, 0, 1, 64, 0},  // volume 5 <= 7
      {0x10, 0, 0, 0, 64, 2}, {0x8, 0, 0, 0, 64, 0}, {0x1, 0, 0, 0, 64, 1}, {0x1, 0, 0, 0, 0, 0},
      {0x12, 0, 0, 0, 8, 1},
  };
  for (const Case& c : cases) {
    OnCp([&] {
      cp_AudioMinLevelSet(c.minimum);
      cp_OutputStageUpdate(c.override2);
      const StatusSlotSummary s{c.bits, c.a, c.b};
      EXPECT_EQ(cp_RecordClassify(&s), c.kind) << c.bits << int(c.a) << int(c.b) << int(c.override2);
    });
  }
  for (const auto& [step, level] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 13}, {2, 26}, {3, 38}, {20, 255}}) {
    EXPECT_EQ(cp_AudioLevelFromStep(step), level) << step;
  }
  EXPECT_FALSE(tk::Logged(CP_LOG_LEVEL_STEP));
  EXPECT_EQ(cp_AudioLevelFromStep(21), 12u);
  EXPECT_TRUE(tk::Logged(CP_LOG_LEVEL_STEP));
}

TEST_F(OutputStageTest, VolumeRequestsAndTheOutputLevel) {
  Codeplug();  // fixed level 32, minimum step 3 (38)
  OnCp([] { cp_AudioLevelsInit(0); });
  EXPECT_EQ(cp_OutputStageView().minimum, 38u);
  board_DspClearLogs();
  OnCp([] {
    cp_AudioLevelApply(0x8);         // unit 3: the volume (0)
    cp_AudioVolumeRequest(100, 1);   // set and lock
    cp_AudioVolumeRequest(20, 0);    // locked: kept
    cp_AudioLevelApply(0x1);         // unit 0: the volume, above the minimum
    cp_AudioVolumeRequest(20, 2);    // unlock and set
    cp_AudioLevelApply(0x1);         // raised to the minimum
    cp_AudioLevelApply(0);           // nothing on
    ioapas_Common2On();
    cp_AudioLevelApply(0x1);         // special route: the fixed level
    ioapas_Common2Off();
  });
  EXPECT_EQ(Log({145}), (Cmds{{145, 0}, {145, 100}, {145, 100}, {145, 100}, {145, 38}, {145, 38}, {145, 0}, {145, 32}}));
  EXPECT_EQ(cp_OutputStageView().volume, 20u);
  EXPECT_EQ(cp_OutputStageView().locked, 0u);
}

}  // namespace
