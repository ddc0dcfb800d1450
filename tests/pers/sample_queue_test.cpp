// The channel sample machine on a booted radio: RF control takes the priority
// client, the DSP model answers the preparation command, and the signal and
// squelch reports arrive as DSP messages 1 and 5.
#include <gtest/gtest.h>

#include <vector>

#include "cp/core/cp_task.h"
#include "pers/status/sample_queue.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/iotxrx_rx.h"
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

}  // namespace
