// Channel quality and traffic statistics on a booted radio: the window size
// from the configured time, the decode rate and the quality limit before
// and after the window fills, lost slots counted through silence on the
// virtual clock, the slots that do not count, the per-message report
// 0x2C0A, the handed-over link quality, and the persistent traffic
// counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pers/core/pers_routing.h"
#include "storage/nv_store.h"
#include "tests/cp/channel_check_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_quality.h"
#include "trunking/unit_services_send.h"
#include "p25/diag/link_override.h"

namespace {

class QualityTest : public ChannelCheckTest {
 protected:
  void SetUp() override {
    ChannelCheckTest::SetUp();
    OnCp([] {
      trk_QualityInit();
      trk_OperationTestPowerUp();
      Network(3);
      trk_HuntTestSet(2, trk_GetCchType());
    });
  }
  // The window of the configured time, on and empty.
  void Window(uint32_t ms) {
    OnCp([=] {
      trk_SetControlWindowTime(ms);
      trk_EnableControlWindow(1);
    });
  }
  void Slots(uint32_t n, uint32_t lost_every = 0) {
    OnCp([=] {
      for (uint32_t i = 0; i < n; ++i) trk_ControlMessageResult(lost_every != 0 && i % lost_every == 0 ? 0 : 1);
    });
  }
  static uint16_t Clamp(uint16_t value) { return trk_ClampToQualityLimit(value); }
};

TEST_F(QualityTest, WindowSizeFollowsTheConfiguredTime) {
  struct Case {
    uint32_t ms;
    uint16_t size;
  };
  for (const Case c : {Case{0, 100}, Case{44, 100}, Case{45, 101}, Case{4499, 199}, Case{40500, 1000},
                       Case{60000, 1000}, Case{65535, 1000}}) {
    SCOPED_TRACE(c.ms);
    Window(c.ms);
    EXPECT_EQ(trk_QualityView().size, c.size);
  }
  // A new size starts the window again; the same size keeps it.
  Window(0);
  Slots(5);
  OnCp([] { trk_SetControlWindowTime(44); });
  EXPECT_EQ(trk_QualityView().index, 5u);
  OnCp([] { trk_SetControlWindowTime(45); });
  EXPECT_EQ(trk_QualityView().index, 0u);
}

// 100 slots with 10 lost: 9000, known once the hundredth slot is in; before
// that the limit is not known and clamps to 0xF0FF.
TEST_F(QualityTest, RateAndLimitAsTheWindowFills) {
  Window(0);
  Slots(99, 10);  // slots 0, 10, .. 90 lost
  TrkQualityView v = trk_QualityView();
  EXPECT_EQ(v.lost, 10u);
  EXPECT_EQ(v.full, 0u);
  EXPECT_EQ(v.limit, TRK_QUALITY_UNKNOWN);
  EXPECT_EQ(Clamp(5000), TRK_QUALITY_UNKNOWN);
  uint16_t limit = 0;
  OnCp([&] { limit = trk_GetQualityLimit(5000); });
  EXPECT_EQ(limit, TRK_QUALITY_UNKNOWN);

  Slots(1);
  v = trk_QualityView();
  EXPECT_EQ(v.full, 1u);
  EXPECT_EQ(v.index, 0u) << "the index wraps at the window size";
  EXPECT_EQ(v.rate, 9000u);
  EXPECT_EQ(v.limit, 9000u);
  EXPECT_EQ(Clamp(5000), 5000u);
  EXPECT_EQ(Clamp(9500), 9000u);
  OnCp([&] { limit = trk_GetQualityLimit(10000); });
  EXPECT_EQ(limit, 9000u);
  EXPECT_EQ(trk_GetControlChannelRate(), 9000u);

  // Slot 0 (lost) received again: one loss leaves the window.
  Slots(1);
  EXPECT_EQ(trk_QualityView().rate, 9100u);

  // Stopping clears it: rate 10000, limit not known.
  OnCp([] { trk_StopControlWindow(); });
  v = trk_QualityView();
  EXPECT_EQ(v.enabled, 0u);
  EXPECT_EQ(v.rate, 10000u);
  EXPECT_EQ(Clamp(5000), TRK_QUALITY_UNKNOWN);
}

// A lost message starts the 45 ms loss timer: with the message itself, 90 ms
// of silence hold two lost slots; a received message stops the count.
TEST_F(QualityTest, SilenceCountsLostSlots) {
  Window(0);
  OnCp([] { trk_ControlMessageResult(0); });
  tk::RunFor(90);
  EXPECT_EQ(trk_QualityView().lost, 2u);
  EXPECT_EQ(trk_QualityView().index, 2u);
  tk::RunFor(60);
  EXPECT_EQ(trk_QualityView().lost, 3u);
  Slots(1);
  tk::RunFor(500);
  EXPECT_EQ(trk_QualityView().lost, 3u);
  EXPECT_EQ(trk_QualityView().index, 4u);
}

TEST_F(QualityTest, SlotsCountOnlyOnTheOwnControlChannel) {
  struct Case {
    const char* what;
    uint32_t hunt, operation, override_mode;
    bool enabled;
    bool counts;
  };
  const Case cases[] = {
      {"on the control channel", 2, 3, 0, true, true},
      {"window off", 2, 3, 0, false, false},
      {"going to a traffic channel", 3, 3, 0, true, false},
      {"on a traffic channel", 4, 3, 0, true, false},
      {"searching", 1, 7, 0, true, false},
      {"override mode", 2, 3, 5, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window(0);
    OnCp([&] {
      if (!c.enabled) trk_StopControlWindow();
      trk_HuntTestSet(c.hunt, trk_GetCchType());
      trk_OperationTestSet(c.operation);
      p25_LinkOverrideTestEdit()->active = c.override_mode != 0 ? 1 : 0;
      trk_ControlMessageResult(0);
      p25_LinkOverrideTestEdit()->active = 0;
    });
    EXPECT_EQ(trk_QualityView().index, c.counts ? 1u : 0u);
  }
}

TEST_F(QualityTest, MessageReportPerSlot) {
  static std::vector<std::vector<uint8_t>> bodies;
  bodies.clear();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == TRK_MSG_QUALITY_REPORT) bodies.emplace_back(b, b + n);
  });
  Window(0);
  Slots(1);  // the report is off after the reset
  OnCp([] {
    trk_SetMessageReport(1);
    trk_ControlMessageResult(1);
    trk_ControlMessageResult(0);
  });
  tk::RunFor(20);
  pers_MessageTap(nullptr);
  EXPECT_EQ(bodies, (std::vector<std::vector<uint8_t>>{{1, 0, 0, 0}, {0, 0, 0, 0}}));
}

// The handed-over link quality: the limit off a trunked control channel and
// on a traffic channel; the signal strength goes to the unit services once
// per change, x 15 / 2.
TEST_F(QualityTest, HandedOverLinkQuality) {
  auto set = [this](uint16_t quality, uint16_t b, uint16_t signal) {
    const uint8_t r[TRK_LINK_QUALITY_SIZE] = {uint8_t(quality >> 8), uint8_t(quality), uint8_t(b >> 8),
                                              uint8_t(b),            uint8_t(signal >> 8), uint8_t(signal)};
    OnCp([&] { trk_SetLinkQuality(r); });
  };
  set(8000, 0xFFFB, 100);
  EXPECT_EQ(trk_UnitSignalStrengthGet(), 750u);
  EXPECT_EQ(Clamp(9000), TRK_QUALITY_UNKNOWN) << "a trunked control channel keeps its own limit";
  EXPECT_EQ(trk_GetQualityParamB(), 0xFFFB);
  EXPECT_EQ(trk_GetSignalStrength(), 100u);
  OnCp([] { trk_HuntTestSet(4, trk_GetCchType()); });
  set(8000, TRK_QUALITY_B_UNKNOWN, 100);
  EXPECT_EQ(Clamp(9000), 8000u);
  EXPECT_EQ(trk_GetQualityParamB(), TRK_QUALITY_B_UNKNOWN);
  uint16_t limit = 0;
  OnCp([&] { limit = trk_GetQualityLimit(7000); });
  EXPECT_EQ(limit, 7000u);
  OnCp([] { Network(0); });
  set(TRK_QUALITY_UNKNOWN, 0, 0);
  EXPECT_EQ(Clamp(100), TRK_QUALITY_UNKNOWN);
  EXPECT_EQ(trk_UnitSignalStrengthGet(), 0u);
}

uint32_t Counter(uint16_t item) {
  uint32_t v = 0;
  (void)nv_Read(item, &v, sizeof v);
  return v;
}

std::vector<uint32_t> Counters() {
  return {Counter(TRK_NV_COUNTER_TRAFFIC), Counter(TRK_NV_COUNTER_PLAIN), Counter(TRK_NV_COUNTER_FIRST),
          Counter(TRK_NV_COUNTER_FIRST_PLAIN)};
}

// Counting only with variable 29 = 1; once per session; the first event
// after power-up (or a configuration) also counts in 26 and 25; events of a
// session with the secondary event stay out of 27 and 25.
TEST_F(QualityTest, TrafficCounters) {
  OnCp([] {
    trk_CountersReset();
    trk_CountersDisable();
    trk_CounterTrafficEvent();
  });
  EXPECT_EQ(Counters(), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(trk_CountersEnabled(), 0u);
  OnCp([] {
    trk_CountersEnable();
    trk_CounterTrafficEvent();
    trk_CounterTrafficEvent();  // the same session
  });
  EXPECT_EQ(trk_CountersEnabled(), 1u);
  EXPECT_EQ(Counters(), (std::vector<uint32_t>{1, 1, 1, 1}));
  OnCp([] {
    trk_CounterSessionReset();
    trk_CounterSecondaryEvent();
    trk_CounterTrafficEvent();
  });
  EXPECT_EQ(Counters(), (std::vector<uint32_t>{2, 1, 1, 1}));
  OnCp([] {
    trk_CountersArm();
    trk_CounterSecondaryEvent();
    trk_CounterTrafficEvent();
  });
  EXPECT_EQ(Counters(), (std::vector<uint32_t>{3, 1, 2, 1}));
  EXPECT_EQ(trk_GetTrafficEvents(), 3u);
  EXPECT_EQ(trk_GetTrafficEventsPlain(), 1u);
  EXPECT_EQ(trk_GetFirstTrafficEvents(), 2u);
  EXPECT_EQ(trk_GetFirstTrafficEventsPlain(), 1u);
  OnCp([] { trk_CountersReset(); });
  EXPECT_EQ(Counters(), (std::vector<uint32_t>{0, 0, 0, 0}));
  OnCp([] { trk_CountersDisable(); });
}

}  // namespace
