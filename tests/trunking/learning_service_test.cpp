// The learning scan on a radio in trunked service (the site model's control
// channel, the operation LEARNING): the channel sweep measures the list's
// frequencies, the network starts again on the control channel, and the
// strongest frequencies are tuned one after another, each for a dwell of
// 1000 ms when no site is heard there; a stop while the sweep measures
// waits for its results and for the network start before it reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "platform/board/rf_fpga_model.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/learning_scan.h"
#include "trunking/operation_state.h"
#include "trunking/site_list.h"

namespace learning_service_test {

std::vector<uint32_t> g_service_results;
void ServiceCapture(uint32_t result) { g_service_results.push_back(result); }

// Frequencies of no site and no channel table entry.
constexpr uint32_t kQuietA = 453'750'000;
constexpr uint32_t kQuietB = 453'800'000;
constexpr uint32_t kTypeTwo = 453'850'000;

class LearningServiceTest : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    Registered();
    ASSERT_EQ(tk::RunUntil([] { return !cp_IsChannelModeBusy(); }, 2'000), KERN_RUN_CONDITION);
    g_service_results.clear();
    RunOnTask(TASK_CP, [] {
      trk_OperationTestSet(TRK_OP_LEARNING);  // hunt events go to the learning scan
      trk_StopSupervision();
    });
    board_RfFpgaSetAirAt(kQuietA, -700, false);
    board_RfFpgaSetAirAt(kQuietB, -800, false);
    board_RfFpgaSetAirAt(kTypeTwo, -600, false);
  }
  static void Start(std::vector<TrkSystemFrequency> list) {
    RunOnTask(TASK_CP, [&list] {
      trk_SiteListTestSetFrequencies(list.data(), static_cast<uint16_t>(list.size()));
      trk_LearningStart(ServiceCapture);
    });
  }
  static TrkSystemFrequency Freq(uint32_t rx, uint16_t type = 0) { return {rx, rx + 5'000'000, 0, type}; }
  static int64_t Khz(int64_t hz) { return (hz + 500) / 1000 * 1000; }
  struct Visit {
    int64_t hz;  // rounded to 1 kHz
    uint64_t ms;
  };
  // The receive frequencies the radio takes, with the time it got there,
  // until the scan reports.
  static std::vector<Visit> VisitsUntilReport(uint64_t limit_ms) {
    std::vector<Visit> visits;
    EXPECT_EQ(tk::RunUntil(
                  [&] {
                    const int64_t f = Khz(board_RfFpgaRxFrequency());
                    if (visits.empty() || visits.back().hz != f) visits.push_back({f, kern_Now() / KERN_COUNTS_PER_MS});
                    return !g_service_results.empty();
                  },
                  limit_ms),
              KERN_RUN_CONDITION);
    return visits;
  }
};

// A stop while the sweep measures: the results are still taken, the
// network starts again, and only then the scan reports "stopped", without
// tuning any candidate.
TEST_F(LearningServiceTest, StopWhileMeasuringReportsAfterResultsAndRestart) {
  Start({Freq(kQuietA), Freq(kQuietB)});
  RunOnTask(TASK_CP, [] {
    ASSERT_EQ(trk_LearningTestState(), TRK_LEARN_MEASURE);
    trk_LearningEvent(TRK_LEARN_EV_STOP);
  });
  std::vector<uint32_t> states;
  ASSERT_EQ(tk::RunUntil(
                [&] {
                  const uint32_t s = trk_LearningTestState();
                  if (states.empty() || states.back() != s) states.push_back(s);
                  return !g_service_results.empty();
                },
                15'000),
            KERN_RUN_CONDITION);
  EXPECT_EQ(g_service_results, std::vector<uint32_t>{TRK_SEARCH_STOPPED});
  EXPECT_EQ(states, (std::vector<uint32_t>{TRK_LEARN_MEASURING, TRK_LEARN_STOP_AFTER_MEASURE, TRK_LEARN_IDLE}));
  RunOnTask(TASK_CP, [] {
    EXPECT_NEAR(trk_LearningTestLevel(0), -700, 30) << "the results were copied";
    EXPECT_NEAR(trk_LearningTestLevel(1), -800, 30);
  });
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50) << "the network started again";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// Without detection required (network field 0x1E606 = 1): the type-2
// record is never measured or tuned; the stronger frequency is tuned first,
// kept 1000 ms without a site, then the weaker one, then nothing is left.
TEST_F(LearningServiceTest, DwellWithoutASiteTriesTheNext) {
  uint16_t network = 0;
  RunOnTask(TASK_CP, [&network] { network = trk_GetConfigNetworkIndex(); });
  ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, {{{0x1E606, network}, 1}})), 0u);
  ASSERT_EQ(tk::RunUntil([] { return !cp_IsChannelModeBusy(); }, 2'000), KERN_RUN_CONDITION);
  g_service_results.clear();

  Start({Freq(kQuietB), Freq(kTypeTwo, 2), Freq(kQuietA)});
  const std::vector<Visit> visits = VisitsUntilReport(20'000);
  EXPECT_EQ(g_service_results, std::vector<uint32_t>{TRK_SEARCH_NOT_FOUND});
  RunOnTask(TASK_CP, [] { EXPECT_EQ(trk_LearningTestEdit()->requireDetection, 0u); });

  std::vector<int64_t> hz;
  for (const Visit& v : visits) hz.push_back(v.hz);
  std::vector<int64_t> want;
  for (int64_t f : {kRegCchHz, kQuietB, kQuietA, kRegCchHz, kQuietA, kQuietB}) want.push_back(Khz(f));
  ASSERT_EQ(hz, want) << "measured in list order, back on the control channel, then tuned strongest first";
  const uint64_t onA = visits[4].ms - visits[3].ms;
  const uint64_t dwellA = visits[5].ms - visits[4].ms;
  EXPECT_GE(dwellA, 1000u) << "after " << onA << " ms back home";
  EXPECT_LT(dwellA, 1500u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace learning_service_test
